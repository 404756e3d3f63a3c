// The state chunk through the plug-in: round trips, damaged chunks, the reader's value rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "platform/iplug/IParam.h"
#include "state/PresetXMLTree.h"
#include "state/StateChunk.h"
#include "state/support/StateTestSupport.h"

#include "common/AllocCounter.h"

using k3test::StateStream;
using k3test::PlugHolder;
using k3test::TempDataHome;
using namespace k3state;

namespace
{

// Runs the plug-in's VST 3 getState into an in-memory stream and returns every byte written: the
// state chunk followed by a 4-byte little-endian flag, which the tests below read as the bypass
// state.
std::vector<uint8_t> GetState(Kelvane3& plug)
{
  StateStream s;
  EXPECT_EQ(static_cast<Steinberg::Vst::IComponent&>(plug).getState(&s), Steinberg::kResultOk);
  return s.mBytes;
}

// Feeds the bytes back through setState. The damaged-chunk test calls this with clampingStream
// both false and true, so every refused input is tried against both stream variants.
Steinberg::tresult SetState(Kelvane3& plug, const std::vector<uint8_t>& bytes, bool clampingStream = false)
{
  StateStream s(bytes);
  s.mClampNegativeSeek = clampingStream;
  return static_cast<Steinberg::Vst::IComponent&>(plug).setState(&s);
}

double BypassValue(Kelvane3& plug) { return plug.getParamNormalized(iplug::kBypassParamID); }

// Returns the name of the currently selected preset. The tests compare it with the name they wrote
// into preset 0 before saving.
std::string SlotName(Kelvane3& plug) { return plug.GetPreset(plug.GetCurrentPresetIdx())->mName; }

// Copies raw bytes into an IByteChunk so UnserializeState and CheckStateChunk can be called
// directly, without the VST 3 stream and its trailing flag.
iplug::IByteChunk ToChunk(const std::vector<uint8_t>& bytes)
{
  iplug::IByteChunk c;
  c.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
  return c;
}

// Builds preset XML for the given values. The defaults match the vendor and version text the
// plug-in writes, as StateWriterOutput checks, so passing another vendor or version is how a test
// produces a foreign or legacy text.
std::string ParamText(const std::vector<XMLParamValue>& values, const char* name = "P", const char* vendor = "Zentara",
                      const char* version = "v3.5.4")
{
  return PrintPresetXML(vendor, "Kelvane3", version, name, values);
}

// A chunk of the given parameter text and, unless null, A/B text.
std::vector<uint8_t> MakeChunk(const std::string& paramText, const std::string* abText)
{
  iplug::IByteChunk c;
  AppendStateChunk(c, paramText, abText);
  return std::vector<uint8_t>(c.GetData(), c.GetData() + c.Size());
}

// Overwrites 4 bytes at pos, least significant first. For example, 0x12345678 becomes 78 56 34 12.
// There is no bounds check, so callers keep pos + 4 within the vector.
void PutU32At(std::vector<uint8_t>& b, size_t pos, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    b[pos + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t U32At(const std::vector<uint8_t>& b, size_t pos)
{
  // Reads the same little-endian layout back. The top byte is widened to uint32_t before its
  // 24-bit shift so a value of 0x80 or more does not shift into an int's sign bit.
  return b[pos] | (b[pos + 1] << 8) | (b[pos + 2] << 16) | (static_cast<uint32_t>(b[pos + 3]) << 24);
}

// Returns the offset of the first match only. This relies on the tag bytes not also appearing
// earlier, for example inside the parameter text.
size_t FindTag(const std::vector<uint8_t>& b, const char* tag)
{
  for (size_t i = 0; i + 4 <= b.size(); ++i)
    if (std::memcmp(b.data() + i, tag, 4) == 0)
      return i;
  return std::string::npos;
}

// Appends most significant byte first, the byte order of the VST 2 program header fields.
void PutBE32(std::vector<uint8_t>& v, uint32_t x)
{
  for (int s = 24; s >= 0; s -= 8)
    v.push_back(static_cast<uint8_t>(x >> s));
}

// A VST 2 program file around an opaque chunk: "CcnK", size, "FPCh", ..., chunk size at 56.
std::vector<uint8_t> VST2Program(const std::vector<uint8_t>& chunk, uint32_t claimedSize)
{
  // The size after "CcnK" stays 0, and every header byte between "FPCh" and offset 56 is zero. The
  // tests here depend only on the chunk size field at 56.
  std::vector<uint8_t> fxp = {'C', 'c', 'n', 'K'};
  PutBE32(fxp, 0);
  fxp.insert(fxp.end(), {'F', 'P', 'C', 'h'});
  fxp.resize(56, 0);
  // The claimed chunk size is written independently of chunk.size(), so a test can claim more
  // bytes than follow.
  PutBE32(fxp, claimedSize);
  fxp.insert(fxp.end(), chunk.begin(), chunk.end());
  return fxp;
}

// The 28 bytes of a chunk header up to the parameter text's length field.
std::vector<uint8_t> HeaderOnly()
{
  // The layout is: "RIFF" at 0, RIFF size at 4, version at 8, form tag "QVCM" at 12, "QVCS" at 16,
  // QVCS size at 20, QVCS version at 24. The text length would start at 28. These are the same
  // offsets the damaged-chunk cases patch.
  std::vector<uint8_t> h = {'R', 'I', 'F', 'F', 20, 0, 0, 0, 1, 0, 0, 0, 'Q', 'V', 'C', 'M',
                            'Q', 'V', 'C', 'S', 8, 0, 0, 0, 1, 0, 0, 0};
  return h;
}

// Each test gets its own TempDataHome, which is constructed before and destroyed after the test
// body.
class StateChunk : public ::testing::Test
{
protected:
  TempDataHome mHome;
};

} // namespace

TEST_F(StateChunk, RoundTripKeepsEveryValueTheABStoreTheNameAndTheBypassFlag)
{
  std::mt19937 rng(1234);
  bool seen[2][2] = {};
  auto allSeen = [&] { return seen[0][0] && seen[0][1] && seen[1][0] && seen[1][1]; };
  // The loop runs at most 32 times and stops early, after at least 4 iterations, once all four
  // combinations of QVCS and QVEA size parity have occurred.
  for (int iter = 0; iter < 32 && !(iter >= 4 && allSeen()); ++iter)
  {
    PlugHolder a;
    k3test::RandomizeParams(*a, rng);
    a->CopyToABStore();
    k3test::RandomizeParams(*a, rng);
    // Names of 1 to 4 x's change the text length by one from iteration to iteration, which is what
    // makes both parities appear.
    const std::string name = "Preset " + std::string(static_cast<size_t>(1 + iter % 4), 'x');
    k3state::SetPresetName(*a->GetPreset(0), name.c_str());

    std::vector<uint8_t> bytes = GetState(*a);
    ASSERT_GE(bytes.size(), 4u);
    const iplug::IByteChunk chunk = ToChunk(bytes);
    const uint32_t qvcs = U32At(bytes, 20);
    const size_t qvea = FindTag(bytes, "QVEA");
    ASSERT_NE(qvea, std::string::npos);
    // QVEA must start right behind the QVCS data plus one pad byte when that size is odd. For
    // example, qvcs = 1001 gives 24 + 1001 + 1 = 1026.
    EXPECT_EQ(qvea, 24 + qvcs + (qvcs & 1));
    // Indexed by the parity of each sub-chunk size, so that both padded and unpadded layouts get
    // loaded.
    seen[qvcs & 1][U32At(bytes, qvea + 4) & 1] = true;

    // The flag behind the chunk is 0 here; a bypassed save writes 1.
    const bool bypassed = iter % 2 == 1;
    PutU32At(bytes, bytes.size() - 4, bypassed ? 1u : 0u);

    PlugHolder b;
    ASSERT_EQ(SetState(*b, bytes), Steinberg::kResultOk) << iter;
    EXPECT_EQ(k3test::ParamValues(*b), k3test::ParamValues(*a)) << iter;
    EXPECT_EQ(k3test::ABValues(*b), k3test::ABValues(*a)) << iter;
    EXPECT_EQ(SlotName(*b), name);
    EXPECT_EQ(BypassValue(*b), bypassed ? 1.0 : 0.0);

    // Saving again gives the same chunk.
    std::vector<uint8_t> again = GetState(*b);
    // The flag is cut from both buffers so only the chunk bytes are compared.
    again.resize(again.size() - 4);
    bytes.resize(bytes.size() - 4);
    EXPECT_EQ(again, bytes) << iter;
  }
  // If 32 iterations were not enough to reach some parity combination, the test reports which one
  // is missing.
  for (int p = 0; p < 2; ++p)
    for (int q = 0; q < 2; ++q)
      EXPECT_TRUE(seen[p][q]) << "text length parities " << p << q << " not covered";
}

TEST_F(StateChunk, DamagedChunksChangeNothing)
{
  PlugHolder src;
  std::mt19937 rng(99);
  k3test::RandomizeParams(*src, rng);
  src->CopyToABStore();
  std::vector<uint8_t> good = GetState(*src);
  good.resize(good.size() - 4); // the chunk alone
  const size_t qvea = FindTag(good, "QVEA");
  ASSERT_NE(qvea, std::string::npos);
  // The real QVCS size, so some cases can claim sizes relative to it.
  const uint32_t qvcsSize = U32At(good, 20);

  const std::string okParams = ParamText({{"Threshold", -33.0}});
  const std::string okAB = ParamText({{"Threshold", -44.0}}, "AB");

  struct Case
  {
    const char* what;
    std::function<std::vector<uint8_t>()> make;
    int expected; // reader result at position 0
  };
  // Each factory copies a prefix of good. It captures good by reference, which stays valid because
  // cases is used only inside this test.
  auto cut = [&](size_t n) { return [&good, n] { return std::vector<uint8_t>(good.begin(), good.begin() + n); }; };
  auto patch = [&](size_t pos, uint32_t v) {
    return [&good, pos, v] {
      std::vector<uint8_t> b = good;
      PutU32At(b, pos, v);
      return b;
    };
  };
  auto tag = [&](size_t pos, const char* t) {
    return [&good, pos, t] {
      std::vector<uint8_t> b = good;
      std::memcpy(b.data() + pos, t, 4);
      return b;
    };
  };
  // Only inputs whose first four bytes are not "RIFF" (empty, 3 bytes, "RIFX") expect 0; every
  // other damaged input expects -1. "RIFF size odd and one too large" claims one byte past
  // good.size() - 8, the data behind the RIFF header.
  const std::vector<Case> cases = {
    {"empty", [] { return std::vector<uint8_t>(); }, 0},
    {"3 bytes", cut(3), 0},
    {"not RIFF", tag(0, "RIFX"), 0},
    {"cut after the tag", cut(4), -1},
    {"cut inside the RIFF size", cut(6), -1},
    {"cut after the RIFF size", cut(8), -1},
    {"10 bytes", cut(10), -1},
    {"cut after the version", cut(12), -1},
    {"cut after the form tag", cut(16), -1},
    {"cut after the QVCS tag", cut(20), -1},
    {"cut after the QVCS size", cut(24), -1},
    {"cut after the QVCS version", cut(28), -1},
    {"cut after the text length", cut(32), -1},
    {"cut inside the parameter text", cut(100), -1},
    {"cut before QVEA", cut(qvea), -1},
    {"cut inside the A/B header", cut(qvea + 10), -1},
    {"cut inside the A/B text", cut(good.size() - 20), -1},
    {"cut before the last byte", cut(good.size() - 1), -1},
    {"RIFF version 2", patch(8, 2), -1},
    {"form tag QVCX", tag(12, "QVCX"), -1},
    {"QVEA where QVCS belongs", tag(16, "QVEA"), -1},
    {"QVCS size 0", patch(20, 0), -1},
    {"QVCS version 2", patch(24, 2), -1},
    {"QVCS size huge", patch(20, 0xFFFFFFFFu), -1},
    {"QVCS size past the RIFF data", patch(20, qvcsSize + 100000), -1},
    {"QVCS size into the A/B part", patch(20, qvcsSize + 40), -1},
    {"QVCS size odd with its text", patch(20, qvcsSize + 1), -1},
    {"QVCS size too small for its text", patch(20, 9), -1},
    {"text length huge", patch(28, 0x7FFFFFF0u), -1},
    {"text length past the sub-chunk", patch(28, qvcsSize), -1},
    {"RIFF size huge", patch(4, 0xFFFFFFFEu), -1},
    {"RIFF size odd and one too large", patch(4, static_cast<uint32_t>(good.size() - 8 + 1)), -1},
    {"RIFF size ends inside QVCS", patch(4, 40), -1},
    {"QVEA size 0", patch(qvea + 4, 0), -1},
    {"QVEA version 2", patch(qvea + 8, 2), -1},
    {"QVEA size huge", patch(qvea + 4, 0x80000001u), -1},
    {"A/B text length huge", patch(qvea + 12, 0xFFFFFF00u), -1},
    {"foreign vendor", [&] { return MakeChunk(ParamText({{"Threshold", -33.0}}, "P", "Other"), &okAB); }, -1},
    {"foreign vendor in the A/B part", [&] { return MakeChunk(okParams, nullptr); }, 0 /* filled below */},
    {"broken parameter XML",
     [&] {
       std::string t = okParams;
       t.resize(t.size() / 2);
       return MakeChunk(t, &okAB);
     },
     -1},
    {"broken A/B XML",
     [&] {
       std::string t = okAB;
       t.resize(t.size() - 20);
       return MakeChunk(okParams, &t);
     },
     -1},
    {"not XML at all", [&] { const std::string junk(200, 'x'); return MakeChunk(junk, &junk); }, -1},
  };

  PlugHolder plug;
  for (const Case& c : cases)
  {
    std::vector<uint8_t> bytes = c.make();
    int expected = c.expected;
    // For this case the generator's chunk and its expected 0 are both replaced. The A/B text then
    // names vendor "Other", and -1 is expected.
    if (std::string(c.what) == "foreign vendor in the A/B part")
    {
      const std::string foreign = ParamText({{"Threshold", -44.0}}, "AB", "Other");
      bytes = MakeChunk(okParams, &foreign);
      expected = -1;
    }
    // Fresh parameter values, A/B store and preset name before each case, so any partly applied
    // load would show up as a change in the checks below.
    k3test::RandomizeParams(*plug, rng);
    plug->CopyToABStore();
    k3test::RandomizeParams(*plug, rng);
    k3state::SetPresetName(*plug->GetPreset(0), "before");
    const auto params = k3test::ParamValues(*plug);
    const auto ab = k3test::ABValues(*plug);
    const double bypass = BypassValue(*plug);

    EXPECT_EQ(plug->UnserializeState(ToChunk(bytes), 0), expected) << c.what;
    // A stream cut inside the chunk ends there; any other stream carries the flag behind it.
    std::vector<uint8_t> withFlag = bytes;
    const uint8_t one[4] = {1, 0, 0, 0};
    // Names starting with "cut" get no flag, because a truncated stream ends inside the chunk.
    // Every other case gets flag 1 appended, so a refused load cannot be confused with a missing
    // flag.
    if (std::string(c.what).rfind("cut", 0) != 0)
      withFlag.insert(withFlag.end(), one, one + 4);
    EXPECT_NE(SetState(*plug, withFlag), Steinberg::kResultOk) << c.what;
    EXPECT_NE(SetState(*plug, withFlag, true), Steinberg::kResultOk) << c.what;

    // A refused chunk must leave parameters, the A/B store, the bypass value and the preset name
    // exactly as they were.
    EXPECT_EQ(k3test::ParamValues(*plug), params) << c.what;
    EXPECT_EQ(k3test::ABValues(*plug), ab) << c.what;
    EXPECT_EQ(BypassValue(*plug), bypass) << c.what;
    EXPECT_EQ(SlotName(*plug), "before") << c.what;
  }
}

TEST_F(StateChunk, ValidChunkShapes)
{
  PlugHolder plug;
  const std::string ab = ParamText({{"Threshold", -80.0}, {"GUI scale", 2.0}, {"Ratio", 7.0}}, "AB");
  const auto abBefore = k3test::ABValues(*plug);

  // Without an A/B part: the store keeps its values; the result is the end of the parameter part.
  std::vector<uint8_t> record = MakeChunk(ParamText({{"Threshold", -33.0}}, "NoAB"), nullptr);
  iplug::IByteChunk rc = ToChunk(record);
  const uint32_t qvcs = U32At(record, 20);
  // With no QVEA, the result is the end of QVCS including its pad. For example, qvcs = 501 gives
  // 24 + 501 + 1 = 526.
  EXPECT_EQ(plug->UnserializeState(rc, 0), static_cast<int>(24 + qvcs + (qvcs & 1)));
  EXPECT_EQ(plug->GetParam(kThreshold_dBFS)->Value(), -33.0);
  EXPECT_EQ(k3test::ABValues(*plug), abBefore);
  EXPECT_EQ(SlotName(*plug), "NoAB");

  // At a later start position, behind other bytes, and with an unknown sub-chunk behind QVEA.
  std::vector<uint8_t> full = MakeChunk(ParamText({{"Threshold", -21.0}}), &ab);
  // An unknown 12-byte sub-chunk: tag, size 4, four data bytes. The RIFF size grows by 12 so the
  // reader has to step over it.
  std::vector<uint8_t> extra = {'J', 'U', 'N', 'K', 4, 0, 0, 0, 1, 2, 3, 4};
  full.insert(full.end(), extra.begin(), extra.end());
  PutU32At(full, 4, U32At(full, 4) + static_cast<uint32_t>(extra.size()));
  // Seven filler bytes come before the chunk, which is read from position 7. The returned end is
  // an absolute offset, which here is the whole buffer's size.
  std::vector<uint8_t> shifted(7, 0xEE);
  shifted.insert(shifted.end(), full.begin(), full.end());
  EXPECT_EQ(plug->UnserializeState(ToChunk(shifted), 7), static_cast<int>(shifted.size()));
  EXPECT_EQ(plug->GetParam(kThreshold_dBFS)->Value(), -21.0);

  // The A/B part is stored as read; only kPresetParams entries exist in the store.
  int thresholdEntry = -1, ratioEntry = -1;
  for (int i = 0; i < plug->ABStoreSize(); ++i)
  {
    if (plug->ABStoreIndex(i) == kThreshold_dBFS)
      thresholdEntry = i;
    if (plug->ABStoreIndex(i) == kRatio)
      ratioEntry = i;
  }
  // The store must hold Threshold, and with the A/B text's values. The text also names "GUI
  // scale", yet the store still has exactly 94 entries.
  ASSERT_GE(thresholdEntry, 0);
  EXPECT_EQ(plug->ABStoreValue(thresholdEntry), -80.0);
  EXPECT_EQ(plug->ABStoreValue(ratioEntry), 7.0);
  EXPECT_EQ(plug->ABStoreSize(), 94);
}

TEST_F(StateChunk, ReaderValueRules)
{
  PlugHolder plug;
  auto load = [&](const std::vector<XMLParamValue>& values, const char* version = "v3.5.4") {
    const std::vector<uint8_t> b = MakeChunk(ParamText(values, "P", "Zentara", version), nullptr);
    return plug->UnserializeState(ToChunk(b), 0);
  };
  // Out-of-range values are brought into range rather than refused: 2.6 stages reads as 3, -99 dB
  // is clamped to -60, and a ratio of 1000 is clamped to 100.
  EXPECT_GT(load({{"Saturation stages", 2.6}, {"Threshold", -99.0}, {"Ratio", 1000.0}}), 0);
  EXPECT_EQ(plug->GetParam(kSatstages)->Value(), 3.0);
  EXPECT_EQ(plug->GetParam(kThreshold_dBFS)->Value(), -60.0);
  EXPECT_EQ(plug->GetParam(kRatio)->Value(), 100.0);
  EXPECT_EQ(plug->mSatstages, 3); // the whole-set recall reached the mirrors

  // No val (or an unusable one) reads 0.0; a name without its trailing blank matches nothing.
  plug->GetParam(kLookAheadReleaseTime)->Set(1.0);
  const std::vector<uint8_t> b = MakeChunk(
    "<?xml version=\"1.0\" ?><PresetXMLTree version=\"1\"><PluginVendor>Zentara</PluginVendor><PluginName>Kelvane3"
    "</PluginName><PluginVersion>v3.5.4</PluginVersion><Preset name=\"x\"><Parameter><Param name=\"Threshold\" />"
    "<Param name=\"Ratio\" val=\"nan\" /><Param name=\"LA compensated release time\" val=\"0\" />"
    "<Param name=\"Knee\" val=\"inf\" /></Parameter></Preset></PresetXMLTree>",
    nullptr);
  EXPECT_GT(plug->UnserializeState(ToChunk(b), 0), 0);
  EXPECT_EQ(plug->GetParam(kThreshold_dBFS)->Value(), 0.0);
  // Knee read "inf" and Threshold had no val at all, and both end at 0.0.
  EXPECT_EQ(plug->GetParam(kRatio)->Value(), 1.0); // 0.0 clamped
  EXPECT_EQ(plug->GetParam(kKnee_dB)->Value(), 0.0);
  EXPECT_EQ(plug->GetParam(kLookAheadReleaseTime)->Value(), 1.0);

  // In the A/B part too, values that are not finite read as 0.0 (stored as read otherwise).
  const std::string abNan =
    "<?xml version=\"1.0\" ?><PresetXMLTree version=\"1\"><PluginVendor>Zentara</PluginVendor><PluginName>"
    "Kelvane3</PluginName><PluginVersion>v3.5.4</PluginVersion><Preset name=\"AB\"><Parameter>"
    "<Param name=\"Ratio\" val=\"nan\" /><Param name=\"Knee\" val=\"-inf\" /><Param name=\"Mix\" val=\"1e400\" />"
    "</Parameter></Preset></PresetXMLTree>";
  const std::vector<uint8_t> withAB = MakeChunk(ParamText({{"Threshold", -20.0}}), &abNan);
  // With an A/B part, the reader's result is the end of the whole chunk.
  ASSERT_EQ(plug->UnserializeState(ToChunk(withAB), 0), static_cast<int>(withAB.size()));
  for (int i = 0; i < plug->ABStoreSize(); ++i)
  {
    const int idx = plug->ABStoreIndex(i);
    // 1e400 overflows double to infinity, so all three listed values must be stored as 0.0.
    if (idx == kRatio || idx == kKnee_dB || idx == kMix_pct)
    {
      EXPECT_EQ(plug->ABStoreValue(i), 0.0) << idx;
    }
    // Every entry is checked for finiteness, not only the three written here.
    EXPECT_TRUE(std::isfinite(plug->ABStoreValue(i)));
  }

  // Values saved by version 3.2.0 pass through the legacy conversion ("LA budget" 1 -> "10ms").
  EXPECT_GT(load({{"LA budget", 1.0}}, "v3.2.0"), 0);
  EXPECT_EQ(plug->GetParam(kLookAheadBudget)->Value(), 4.0);
  EXPECT_GT(load({{"LA budget", 1.0}}, "v3.5.4"), 0);
  EXPECT_EQ(plug->GetParam(kLookAheadBudget)->Value(), 1.0);

  // With the preset-parameters-only flag, "GUI scale" and "Bypass" are passed over.
  plug->mPresetParamsOnly = true;
  EXPECT_GT(load({{"GUI scale", 2.5}, {"Parameter AB", 1.0}, {"Threshold", -12.0}}), 0);
  plug->mPresetParamsOnly = false;
  EXPECT_EQ(plug->GetParam(kGUIScale)->Value(), 1.0);
  EXPECT_EQ(plug->GetParam(kParameterAB)->Value(), 0.0);
  EXPECT_EQ(plug->GetParam(kThreshold_dBFS)->Value(), -12.0);
}

TEST_F(StateChunk, StateWriterOutput)
{
  PlugHolder plug;
  iplug::IByteChunk chunk;
  chunk.PutBytes("xy", 2); // appends behind what is there
  ASSERT_TRUE(plug->SerializeState(chunk));
  // The RIFF tag sits at offset 2, directly behind the two existing bytes.
  ASSERT_TRUE(TagAt(chunk, 2, "RIFF"));
  StateChunkLayout layout;
  ASSERT_EQ(CheckStateChunk(chunk, 2, layout), EChunkCheck::kValid);
  EXPECT_TRUE(layout.hasQVEA);
  // layout.end equal to the buffer size means the writer puts nothing behind the chunk.
  EXPECT_EQ(layout.end, chunk.Size());

  std::string text;
  int64_t end = 0;
  // Extracts the parameter text between the offsets CheckStateChunk found. The text and doc
  // variables are reused for the A/B part below.
  ASSERT_TRUE(GetChunkText(chunk, layout.qvcsText, layout.qvcsEnd, text, end));
  PresetXMLDoc doc;
  ASSERT_TRUE(ParsePresetXML(text.data(), text.size(), "Zentara", "Kelvane3", doc));
  // All 114 parameters are written in index order, each under the name GetParam(i) reports.
  ASSERT_EQ(doc.params.size(), 114u);
  for (int i = 0; i < 114; ++i)
    EXPECT_EQ(doc.params[static_cast<size_t>(i)].name, plug->GetParam(i)->GetName());
  EXPECT_EQ(doc.versionText, "v3.5.4");
  EXPECT_EQ(doc.presetName, "Init");
  // Values are written with six decimals.
  EXPECT_NE(text.find("<Param name=\"Threshold\" val=\"-18.000000\" />"), std::string::npos);

  ASSERT_TRUE(GetChunkText(chunk, layout.qveaText, layout.qveaEnd, text, end));
  ASSERT_TRUE(ParsePresetXML(text.data(), text.size(), "Zentara", "Kelvane3", doc));
  EXPECT_EQ(doc.presetName, "AB");
  // 94 entries, the same count as the store in ValidChunkShapes.
  ASSERT_EQ(doc.params.size(), 94u);
  EXPECT_EQ(doc.params[0].name, "Main processing mode");
}

TEST_F(StateChunk, AHeaderThatEndsTheBufferIsReadOnlyInsideIt)
{
  // The buffer ends right behind the QVCS version: the text length field is not there. The buffer
  // is larger than the chunk's reserve, so it holds exactly these bytes.
  std::vector<uint8_t> bytes(5000, 0x20);
  const std::vector<uint8_t> header = HeaderOnly();
  bytes.insert(bytes.end(), header.begin(), header.end());
  iplug::IByteChunk exact;
  exact.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
  StateChunkLayout layout;
  // The missing text length must make the check report kBroken.
  EXPECT_EQ(CheckStateChunk(exact, 5000, layout), EChunkCheck::kBroken);

  // The same through a VST 2 program whose chunk ends after the header.
  PlugHolder plug;
  std::vector<uint8_t> inner = {0xE8, 0x03, 0, 0}; // a 1000-byte text to skip, and one byte more
  inner.resize(inner.size() + 1001, 'x');
  inner.insert(inner.end(), header.begin(), header.end());
  const auto before = k3test::ParamValues(*plug);
  // The claimed size equals the inner bytes exactly, so only the truncated header inside can cause
  // the refusal.
  EXPECT_NE(SetState(*plug, VST2Program(inner, static_cast<uint32_t>(inner.size()))), Steinberg::kResultOk);
  EXPECT_EQ(k3test::ParamValues(*plug), before);
}

TEST_F(StateChunk, AVST2SizeBeyondTheStreamIsRefusedWithoutAllocatingForIt)
{
  PlugHolder plug;
  const auto before = k3test::ParamValues(*plug);
  // Every claimed size exceeds the 4 chunk bytes present. 0x0FFFFFF0 is 268435440 bytes.
  for (uint32_t claimed : {0x0FFFFFF0u, 100000u, 8u})
  {
    // A 64-byte file: the header and 4 of the claimed bytes.
    const std::vector<uint8_t> fxp = VST2Program({0, 0, 0, 0}, claimed);
    // 56 header bytes, the 4-byte size and 4 chunk bytes.
    ASSERT_EQ(fxp.size(), 64u);
    // Reset before each call, then bounded at 1 MiB, so any allocation of the claimed size fails
    // the test.
    k3test::gLargestAllocation = 0;
    EXPECT_NE(SetState(*plug, fxp), Steinberg::kResultOk) << claimed;
    EXPECT_LT(k3test::gLargestAllocation.load(), 1u << 20) << claimed;
  }
  EXPECT_EQ(k3test::ParamValues(*plug), before);
}

TEST_F(StateChunk, AnOddRIFFSizeIsFollowedByItsPadByte)
{
  // Writers that leave the last sub-chunk's pad out of the RIFF size make it the final pad.
  std::string odd = ParamText({{"Threshold", -27.0}}, "Odd");
  // If the text length is even, one more character in the name makes it odd.
  if (odd.size() % 2 == 0)
    odd = ParamText({{"Threshold", -27.0}}, "Odd1");
  for (bool withAB : {false, true})
  {
    std::vector<uint8_t> bytes = MakeChunk(withAB ? ParamText({{"Threshold", -27.0}}, "AB1") : odd,
                                           withAB ? &odd : nullptr);
    // The last sub-chunk is QVEA when an A/B part is present, and QVCS at offset 16 otherwise.
    const size_t last = withAB ? FindTag(bytes, "QVEA") : 16;
    const uint32_t lastSize = U32At(bytes, last + 4);
    // An odd size is followed by a pad byte, which the writer counts in an even RIFF size.
    ASSERT_EQ(lastSize % 2, 1u) << withAB;
    const uint32_t riff = U32At(bytes, 4);
    ASSERT_EQ(riff % 2, 0u);
    PutU32At(bytes, 4, riff - 1); // the pad byte is now the chunk's final pad
    const uint8_t flag[4] = {1, 0, 0, 0};
    bytes.insert(bytes.end(), flag, flag + 4);

    PlugHolder plug;
    // The reader's end includes the pad byte and stops before the flag.
    EXPECT_EQ(plug->UnserializeState(ToChunk(bytes), 0), static_cast<int>(bytes.size() - 4)) << withAB;
    EXPECT_EQ(plug->GetParam(kThreshold_dBFS)->Value(), -27.0);
    // Changed so that the setState load below visibly restores -27.
    plug->GetParam(kThreshold_dBFS)->Set(-18.0);
    ASSERT_EQ(SetState(*plug, bytes), Steinberg::kResultOk) << withAB;
    EXPECT_EQ(plug->GetParam(kThreshold_dBFS)->Value(), -27.0);
    // The flag of 1 appended behind the chunk must set bypass.
    EXPECT_EQ(BypassValue(*plug), 1.0);
  }
}

// The fuzzers start from these seeds (their first byte picks the fuzzer's mode): each must stay a
// state or preset the plug-in accepts, or the fuzzers would start far from the formats they test.
TEST_F(StateChunk, TheFuzzSeedsAreAccepted)
{
  auto seed = [](const std::string& name) {
    // Returns an empty vector when the file cannot be opened, which the size assertions below then
    // catch.
    std::FILE* f = std::fopen((std::string(K3_SOURCE_DIR) + "/fuzz/corpus/" + name).c_str(), "rb");
    std::vector<uint8_t> bytes;
    if (!f)
      return bytes;
    uint8_t buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
      bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
  };
  for (const char* stream : {"state_chunk_fuzz/saved_state", "state_chunk_fuzz/vst2_program"})
  {
    const std::vector<uint8_t> bytes = seed(stream);
    ASSERT_GT(bytes.size(), 1u) << stream;
    PlugHolder plug;
    // The first byte is dropped before the stream is loaded.
    EXPECT_EQ(SetState(*plug, std::vector<uint8_t>(bytes.begin() + 1, bytes.end())), Steinberg::kResultOk) << stream;
    // Both stream seeds must set Threshold to -24.
    EXPECT_EQ(plug->GetParam(kThreshold_dBFS)->Value(), -24.0) << stream;
  }
  const std::vector<uint8_t> chunk = seed("state_chunk_fuzz/state_chunk");
  ASSERT_GT(chunk.size(), 1u);
  PlugHolder plug;
  iplug::IByteChunk c;
  c.PutBytes(chunk.data() + 1, static_cast<int>(chunk.size() - 1));
  // The chunk seed must be read to its last byte.
  EXPECT_EQ(plug->UnserializeState(c, 0), c.Size());
  const std::vector<uint8_t> preset = seed("preset_file_fuzz/preset");
  ASSERT_GT(preset.size(), 1u);
  PresetXMLDoc doc;
  // The preset seed, without its first byte, must parse as preset XML for this vendor and plug-in
  // name.
  EXPECT_TRUE(ParsePresetXML(reinterpret_cast<const char*>(preset.data() + 1), preset.size() - 1, "Zentara",
                             "Kelvane3", doc));
}
