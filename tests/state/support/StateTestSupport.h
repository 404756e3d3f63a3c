#pragma once
// Helpers for the state and preset tests: a private data folder, a plug-in instance, a memory
// stream for the VST 3 state calls, and random parameter values.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/Kelvane3.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/vst3/vst3_base.h"
#include "platform/vst3/vst3_controller.h"
#include "state/EditorCommands.h"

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
class StateStream : public Steinberg::IBStream
{
public:
  StateStream() = default;
  explicit StateStream(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) {}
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
  bool mClampNegativeSeek = false; // as some hosts' streams do
};

// Counts what the plug-in tells the host.
class CountingHandler : public Steinberg::Vst::IComponentHandler
{
public:
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
  {
    if (obj)
      *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }
  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) override { ++begins; return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue) override
  {
    edits.push_back(static_cast<int>(id));
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) override { ++ends; return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32) override { return Steinberg::kResultOk; }

  std::vector<int> edits;
  int begins = 0;
  int ends = 0;
};

// A stand-in editor: a size and scale, the preset bar's path and the plug-in menu's last choices.
class FakeEditor : public iplug::igraphics::IGraphics, public IEditorCommandSource
{
public:
  int Width() const override { return width; }
  int Height() const override { return height; }
  float GetDrawScale() const override { return scale; }
  void Resize(int w, int h, float s) override
  {
    width = w;
    height = h;
    scale = s;
  }
  int NControls() const override { return 0; }
  void SetParameterValueFromDelegate(int, double, bool) override {}
  void SendControlMsgFromDelegate(int, int, int, const void*) override {}
  bool GetPresetBarPath(std::string& path) const override
  {
    path = presetPath;
    return hasPresetBar;
  }
  bool GetMenuLastChoice(bool scaleMenu, int& index) const override
  {
    index = scaleMenu ? scaleChoice : layoutChoice;
    return hasMenu;
  }

  int width = 832;
  int height = 576;
  float scale = 1.f;
  std::string presetPath;
  bool hasPresetBar = true;
  bool hasMenu = true;
  int scaleChoice = 0;
  int layoutChoice = 0;
};

// Opens a FakeEditor on the plug-in; returns it (owned by the plug-in until the editor closes).
FakeEditor* OpenFakeEditor(Kelvane3& plug);

// Sets a parameter from the editor: value, host told, OnParamChange(kUI).
void EditFromUI(Kelvane3& plug, int paramIdx, double plainValue);

// Every parameter's current value.
std::vector<double> ParamValues(const Kelvane3& plug);
// A random value inside the parameter's range, on its step when it is stepped.
double RandomValue(const iplug::IParam& param, std::mt19937& rng);
// Sets every parameter to a random value (stored only: no recall).
void RandomizeParams(Kelvane3& plug, std::mt19937& rng);
// The A/B store's values.
std::vector<double> ABValues(const Kelvane3& plug);
// Writes a text file.
void WriteFile(const std::string& path, const std::string& text);
// A preset file text with the given vendor, plug-in name and Param elements.
std::string PresetFileText(const std::string& presetName, const std::vector<std::pair<std::string, std::string>>& params,
                           const char* vendor = "Zentara", const char* plugName = "Kelvane3");

} // namespace k3test
