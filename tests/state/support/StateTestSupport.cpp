/*
 * Test fixtures for plug-in state. TempDataHome points XDG_DATA_HOME at a fresh folder and puts
 * the old value back on destruction. PlugHolder owns one plug-in instance, and StateStream is a
 * growable byte buffer with a cursor that serves the state read and write calls. The free
 * functions drive a plug-in the way an editor or host would, read back parameter and A/B values,
 * draw repeatable random parameter values from an engine the caller owns, and write preset XML
 * files to disk.
 */
#include "state/support/StateTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/iplug/IParam.h"

namespace k3test
{

TempDataHome::TempDataHome()
{
  // mkdtemp replaces the six X characters in place, so the template must be a writable array, not
  // a string literal.
  char tmpl[] = "/tmp/k3stateXXXXXX";
  const char* made = mkdtemp(tmpl);
  // If mkdtemp fails, the root falls back to /tmp itself, which the destructor then leaves in
  // place.
  mRoot = made ? made : "/tmp";
  if (const char* old = std::getenv("XDG_DATA_HOME"))
  {
    mHadOld = true;
    mOldValue = old;
  }
  // The overwrite flag 1 replaces any existing value, so the folder is used even when the variable
  // was already set.
  setenv("XDG_DATA_HOME", mRoot.c_str(), 1);
}

TempDataHome::~TempDataHome()
{
  if (mHadOld)
    setenv("XDG_DATA_HOME", mOldValue.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  std::error_code ec;
  // This guard covers the fallback case, so remove_all never deletes all of /tmp. The error_code
  // overload keeps a failed removal from throwing inside a destructor.
  if (mRoot != "/tmp")
    std::filesystem::remove_all(mRoot, ec);
}

PlugHolder::PlugHolder() : mPlug(new Kelvane3(iplug::InstanceInfo{})) {}
PlugHolder::~PlugHolder() { delete mPlug; }

Steinberg::tresult PLUGIN_API StateStream::queryInterface(const Steinberg::TUID, void** obj)
{
  if (obj)
    *obj = nullptr;
  return Steinberg::kNoInterface;
}

Steinberg::tresult PLUGIN_API StateStream::read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead)
{
  // A negative count reads nothing, and the count is clamped to what remains. With 10 bytes and
  // mPos 8, a request for 5 copies 2 and leaves mPos at 10. With mPos past the end, left is
  // negative and nothing is copied.
  int64_t n = numBytes < 0 ? 0 : numBytes;
  const int64_t left = static_cast<int64_t>(mBytes.size()) - mPos;
  if (n > left)
    n = left > 0 ? left : 0;
  if (n > 0)
    std::memcpy(buffer, mBytes.data() + mPos, static_cast<size_t>(n));
  mPos += n;
  if (numBytesRead)
    *numBytesRead = static_cast<Steinberg::int32>(n);
  return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API StateStream::write(void* buffer, Steinberg::int32 numBytes,
                                                  Steinberg::int32* numBytesWritten)
{
  if (numBytes < 0)
    return Steinberg::kInvalidArgument;
  // Writing at or past the end grows the buffer. With 4 bytes and mPos 6, writing 2 resizes to 8,
  // and the skipped bytes 4 and 5 are zero.
  if (mPos + numBytes > static_cast<int64_t>(mBytes.size()))
    mBytes.resize(static_cast<size_t>(mPos + numBytes));
  std::memcpy(mBytes.data() + mPos, buffer, static_cast<size_t>(numBytes));
  mPos += numBytes;
  if (numBytesWritten)
    *numBytesWritten = numBytes;
  return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API StateStream::seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result)
{
  // Any mode other than current or end is measured from the start. Targets past the end are
  // accepted, and reads there return 0 bytes.
  int64_t base = mode == kIBSeekCur ? mPos : mode == kIBSeekEnd ? static_cast<int64_t>(mBytes.size()) : 0;
  int64_t target = base + pos;
  // A negative target either clamps to 0 or is refused with mPos unchanged, depending on
  // mClampNegativeSeek.
  if (target < 0 && mClampNegativeSeek)
    target = 0;
  if (target < 0)
    return Steinberg::kInvalidArgument;
  mPos = target;
  if (result)
    *result = mPos;
  return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API StateStream::tell(Steinberg::int64* pos)
{
  if (pos)
    *pos = mPos;
  return Steinberg::kResultOk;
}

FakeEditor* OpenFakeEditor(Kelvane3& plug)
{
  // The factory installs FakeEditor as the editor that OpenWindow creates.
  plug.mMakeGraphicsFunc = [] { return new FakeEditor(); };
  plug.mLayoutFunc = nullptr;
  plug.OpenWindow(nullptr);
  // The result is null if the opened UI is not a FakeEditor.
  return dynamic_cast<FakeEditor*>(plug.GetUI());
}

void EditFromUI(Kelvane3& plug, int paramIdx, double plainValue)
{
  // The plain value goes through the parameter's own ToNormalized, because the UI path takes
  // normalized values.
  plug.SendParameterValueFromUI(paramIdx, plug.GetParam(paramIdx)->ToNormalized(plainValue));
}

std::vector<double> ParamValues(const Kelvane3& plug)
{
  std::vector<double> v;
  for (int i = 0; i < plug.NParams(); ++i)
    v.push_back(plug.GetParam(i)->Value());
  return v;
}

double RandomValue(const iplug::IParam& param, std::mt19937& rng)
{
  std::uniform_real_distribution<double> u(param.GetMin(), param.GetMax());
  double v = u(rng);
  // Stepped parameters and non-double types are rounded to whole numbers.
  if (param.GetStepped() || param.Type() != iplug::IParam::kParamTypeDouble)
    v = std::round(v);
  else
    v = std::round(v * 1e6) / 1e6; // what "%f" keeps
  // Rounding can leave the range, so Constrain gets the last word. For example, with a range of
  // 0.3 to 2.7 a draw of 0.4 rounds to 0.
  return param.Constrain(v);
}

void RandomizeParams(Kelvane3& plug, std::mt19937& rng)
{
  // Parameters are drawn in index order from one engine, so the same seed gives the same values.
  for (int i = 0; i < plug.NParams(); ++i)
    plug.GetParam(i)->Set(RandomValue(*plug.GetParam(i), rng));
}

std::vector<double> ABValues(const Kelvane3& plug)
{
  std::vector<double> v;
  for (int i = 0; i < plug.ABStoreSize(); ++i)
    v.push_back(plug.ABStoreValue(i));
  return v;
}

void WriteFile(const std::string& path, const std::string& text)
{
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

std::string PresetFileText(const std::string& presetName, const std::vector<std::pair<std::string, std::string>>& params,
                           const char* vendor, const char* plugName)
{
  std::string t = "<?xml version=\"1.0\" ?>\n<PresetXMLTree version=\"1\">\n    <PluginVendor>";
  t += vendor;
  t += "</PluginVendor>\n    <PluginName>";
  t += plugName;
  t += "</PluginName>\n    <PluginVersion>v3.5.4</PluginVersion>\n    <Preset name=\"" + presetName +
       "\">\n        <Parameter>\n";
  // Names and values are inserted verbatim, with no XML escaping.
  for (const auto& p : params)
    t += "            <Param name=\"" + p.first + "\" val=\"" + p.second + "\" />\n";
  t += "        </Parameter>\n    </Preset>\n</PresetXMLTree>\n";
  return t;
}

} // namespace k3test
