// libFuzzer target: the preset-file readers and the XML checks, on raw bytes and mutated presets.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Kelvane3.h"
#include "fuzz/FuzzFixture.h"
#include "platform/iplug/IParam.h"
#include "state/PresetXMLTree.h"

namespace
{

struct Fixture
{
  Fixture()
  {
    // This runs before the plug-in is constructed, so XDG_DATA_HOME is already set when the
    // constructor runs. With no folder, both paths stay empty.
    const std::string dir = UseFuzzDataFolder();
    if (!dir.empty())
    {
      path = dir + "/fuzz.qvx";
      savedPath = dir + "/saved.qvx";
    }
    plug = new Kelvane3(iplug::InstanceInfo{});
    // When savedPath is empty, the fopen below fails and seed stays empty. Every input is then
    // used as raw bytes.
    plug->SavePresetXML(savedPath.c_str(), "Seed");
    if (FILE* f = std::fopen(savedPath.c_str(), "rb"))
    {
      char buf[4096];
      size_t n = 0;
      while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        seed.append(buf, n);
      std::fclose(f);
    }
  }
  Kelvane3* plug = nullptr;
  std::string path;
  std::string savedPath;
  std::string seed;
};

Fixture& Get()
{
  // The fixture is built once, on the first input, and shared by all later ones, so the plug-in
  // keeps its state across inputs.
  static Fixture f;
  return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  Fixture& f = Get();
  if (size == 0)
    return 0;
  // The first byte picks the mode: 0 takes the payload as raw text, 1 overwrites bytes of the
  // seed, 2 inserts into it. The remaining bytes are the payload.
  const uint8_t mode = data[0] % 3;
  ++data;
  --size;
  std::string text;
  if (mode == 0 || f.seed.empty())
    text.assign(reinterpret_cast<const char*>(data), size);
  else
  {
    // The saved preset with patches: (16-bit position, byte) pairs; mode 2 also inserts them.
    text = f.seed;
    for (size_t i = 0; i + 3 <= size; i += 3)
    {
      // The position is two bytes, little-endian, wrapped to the text length. For example, 0x10
      // 0x02 gives 528, which on a 500-byte seed is position 28.
      const size_t pos = (static_cast<size_t>(data[i]) | (static_cast<size_t>(data[i + 1]) << 8)) % text.size();
      if (mode == 2)
        text.insert(pos, 1, static_cast<char>(data[i + 2]));
      else
        text[pos] = static_cast<char>(data[i + 2]);
    }
  }

  k3state::PresetXMLDoc doc;
  k3state::ParsePresetXML(text.data(), text.size(), "Zentara", "Kelvane3", doc);

  FILE* file = std::fopen(f.path.c_str(), "wb");
  if (!file)
    return 0;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);

  std::vector<double> values(static_cast<size_t>(kNumParams), 0.5);
  WDL_String name;
  // The low bits of the payload size pick the reader flags, so inputs of different lengths reach
  // each flag combination.
  f.plug->ReadPresetXMLFile(f.path.c_str(), values.data(), name, (size & 1) != 0);
  f.plug->LoadPresetXMLFile(f.path.c_str(), name, (size & 2) != 0, false, (size & 4) != 0);
  for (int i = 0; i < kNumParams; ++i)
  {
    const iplug::IParam* p = f.plug->GetParam(i);
    const double v = p->Value();
    // A NaN fails isfinite and ends in abort, which the fuzzer reports as a crash.
    if (!std::isfinite(v) || v < p->GetMin() || v > p->GetMax())
      std::abort(); // a loaded value always lies in its range
  }
  return 0;
}
