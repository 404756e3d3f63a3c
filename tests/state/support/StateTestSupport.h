#pragma once
// Helpers for the state and preset tests: a private data folder, a plug-in instance, a memory
// stream for the VST 3 state calls, and random parameter values.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/Kelvane3.h"
#include "platform/vst3/vst3_base.h"

namespace k3test
{

// Points XDG_DATA_HOME at a fresh temporary folder for its lifetime; removes it afterwards.
class TempDataHome
{
public:
  TempDataHome();
  ~TempDataHome();
  const std::string& Root() const { return mRoot; }
  std::string DataFolder() const { return mRoot + "/Kelvane3"; }
  std::string VST3Folder() const { return mRoot + "/Kelvane3/VST3"; }

private:
  std::string mRoot;
  std::string mOldValue;
  bool mHadOld = false;
};

// One plug-in instance, released with the holder.
class PlugHolder
{
public:
  PlugHolder();
  ~PlugHolder();
  Kelvane3* operator->() const { return mPlug; }
  Kelvane3& operator*() const { return *mPlug; }
  Kelvane3* get() const { return mPlug; }

private:
  Kelvane3* mPlug;
};

// In-memory IBStream.
class MemoryStream : public Steinberg::IBStream
{
public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) {}
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }
  Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
  Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                      Steinberg::int32* numBytesWritten) override;
  Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
  Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;

  std::vector<uint8_t> mBytes;
  int64_t mPos = 0;
};

// Every parameter's current value.
std::vector<double> ParamValues(const Kelvane3& plug);
// A random value inside the parameter's range, on its step when it is stepped.
double RandomValue(const iplug::IParam& param, std::mt19937& rng);
// Sets every parameter to a random value and recalls them all (source reset).
void RandomizeParams(Kelvane3& plug, std::mt19937& rng);
// The A/B store's values.
std::vector<double> ABValues(const Kelvane3& plug);
// Writes a text file.
void WriteFile(const std::string& path, const std::string& text);
// A preset file text with the given vendor, plug-in name and Param elements.
std::string PresetFileText(const std::string& presetName, const std::vector<std::pair<std::string, std::string>>& params,
                           const char* vendor = "Zentara", const char* plugName = "Kelvane3");

} // namespace k3test
