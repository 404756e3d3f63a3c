// The VST 3 wrapper seen from a host: parameter queues, host bypass, gain reduction, interface
// lookup, reference counting, bus arrangements, set-up, buffers and state.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/iplug/IParam.h"
#include "platform/iplug/IPlugVST3.h"
#include "platform/support/FakeVST3Host.h"
#include "platform/support/StubGraphics.h"

using namespace k3test;
using iplug::EParamSource;

namespace
{

// Four parameters, each 0..100. The wrapper adds a bypass parameter after them, so
// getParameterCount reports kTestParams + 1.
constexpr int kTestParams = 4;

iplug::Config TestConfig()
{
  iplug::Config c;
  c.nParams = kTestParams;
  // BusArrangementsFollowTheChannelConfigurations lists which bus arrangements these
  // configurations accept and refuse.
  c.channelIOStr = "1.1-1 1.2-1 2.2-2";
  c.pluginName = "TestPlug";
  c.productName = "TestPlug";
  c.mfrName = "Test";
  c.vendorVersion = 0x00010000;
  return c;
}

// Records what the wrapper calls; its host table knows two names.
class TestPlug final : public iplug::IPlugVST3
{
public:
  // Change stores the parameter's value as read during the call, so a test can check that the
  // parameter was set before OnParamChange ran.
  struct Change
  {
    int idx;
    int source;
    int offset;
    double value;
  };

  TestPlug() : IPlugVST3(iplug::InstanceInfo(), TestConfig())
  {
    for (int i = 0; i < kTestParams; ++i)
      GetParam(i)->InitDouble(("P" + std::to_string(i)).c_str(), 0.0, 0.0, 100.0, 0.01);
    ++sLive;
  }
  ~TestPlug() override { --sLive; }

  void OnParamChange(int idx, EParamSource source, int offset) override
  {
    // GetParam is checked so that an index without a parameter records 0.0 instead of
    // dereferencing null.
    mChanges.push_back({idx, static_cast<int>(source), offset, GetParam(idx) ? GetParam(idx)->Value() : 0.0});
  }
  void OnHostBypassChanged(bool bypassed) override { mBypassCalls.push_back(bypassed); }
  // The reported gain is the lower of the two, and tests set mGain directly before reading it
  // through the host interface.
  double GetGainReduction() override { return std::min(mGain[0], mGain[1]); }
  void OnReset() override { ++mResets; }
  void OnActivate(bool active) override { mActivations.push_back(active); }
  // The block's length and connection state are recorded before any sample is touched. Output is
  // half of input on channels 0 and 1, so tests can predict every output sample. All four input
  // pointers are read, so the wrapper must hand over four valid pointers even for channels the
  // host left out, and tests expect silence in them.
  void ProcessBlock(iplug::sample** in, iplug::sample** out, int nFrames) override
  {
    mBlockLengths.push_back(nFrames);
    mConnectedIn = NChannelsConnected(iplug::kInput);
    mConnectedOut = NChannelsConnected(iplug::kOutput);
    for (int c = 0; c < 4; ++c)
      mConnectedFlags[c] = IsChannelConnected(iplug::kInput, c);
    for (int c = 0; c < 2; ++c)
      mConnectedFlags[4 + c] = IsChannelConnected(iplug::kOutput, c);
    for (int c = 0; c < 2; ++c)
      for (int s = 0; s < nFrames; ++s)
        out[c][s] = in[c][s] * 0.5;
    // ReadInputs runs before the inputs are appended to mSeen, so channels filled only on demand
    // are captured after they hold the host's samples.
    if (mReadSidechain)
      ReadInputs(4);
    for (int c = 0; c < 4; ++c)
      mSeen[c].insert(mSeen[c].end(), in[c], in[c] + nFrames);
  }
  // The sidechain's buffers filled only when ProcessBlock asks (readSidechain) for them.
  void ReadSidechainOnDemand(bool readSidechain)
  {
    // Output is taken as always written and only the first two inputs as always read;
    // InputsReadOnDemandAreTheHostsWhenAskedFor shows channels from 2 on filled only once
    // ReadInputs is called.
    SetProcessWritesOutputs();
    SetInputsReadAlways(2);
    mReadSidechain = readSidechain;
  }
  // The host name is matched by substring, so "Ardour 8.4" gives 28 and "Wavelab Pro 12" gives 31;
  // any other name gives 0.
  int LookUpHostCode(const char* name) const override
  {
    if (std::strstr(name, "Ardour"))
      return 28;
    if (std::strstr(name, "Wavelab"))
      return 31;
    return 0;
  }

  // sLive is constructions minus destructions, so tests can see when the last reference destroys
  // the object.
  static inline int sLive = 0;
  std::vector<Change> mChanges;
  std::vector<bool> mBypassCalls;
  std::vector<bool> mActivations;
  std::vector<int> mBlockLengths;
  double mGain[2] = {1.0, 1.0};
  int mResets = 0;
  int mConnectedIn = -1;
  int mConnectedOut = -1;
  bool mConnectedFlags[6] = {}; // inputs 0-3, outputs 0-1, as ProcessBlock saw them
  bool mReadSidechain = false;
  std::vector<double> mSeen[4]; // the input channels ProcessBlock saw, block after block
};

class WrapperTest : public ::testing::Test
{
protected:
  // Each test starts with one reference. TearDown releases it unless the test handed that
  // reference on and set plug to null.
  void SetUp() override { plug = new TestPlug(); }
  void TearDown() override
  {
    if (plug)
      plug->release();
  }
  void Init(const char* hostName = "K3 Test Host")
  {
    host.mName = hostName;
    // initialize recalls every parameter, so mChanges is cleared afterwards to leave only the
    // changes the test itself causes.
    ASSERT_EQ(plug->initialize(&host), kResultOk);
    plug->mChanges.clear();
  }
  void Process(FakeParamChanges& changes, int nFrames = 64)
  {
    // The block has two main inputs, two side inputs and two outputs, with numInputs 2.
    ProcessBlock block(nFrames, 2, 2, 2);
    block.mData.inputParameterChanges = &changes;
    ASSERT_EQ(plug->process(block.mData), kResultOk);
  }

  FakeHostApplication host;
  TestPlug* plug = nullptr;
};

} // namespace

// Queues are applied in the order they were added and each queue's points in order, so parameter
// 1's three points come before parameter 2's even though its offset 5 is smaller. Each normalised
// value lands on the 0..100 range, so 0.1 becomes 10.0.
TEST_F(WrapperTest, EveryQueuePointReachesOnParamChangeInOrderWithItsOffset)
{
  Init();
  FakeParamChanges changes;
  changes.Add(1, {{0, 0.1}, {32, 0.2}, {64, 0.3}});
  changes.Add(2, {{5, 1.0}});
  Process(changes, 128);

  ASSERT_EQ(plug->mChanges.size(), 4u);
  const int offsets[] = {0, 32, 64, 5};
  const int indices[] = {1, 1, 1, 2};
  const double values[] = {10.0, 20.0, 30.0, 100.0};
  for (size_t i = 0; i < 4; ++i)
  {
    EXPECT_EQ(plug->mChanges[i].idx, indices[i]);
    EXPECT_EQ(plug->mChanges[i].source, iplug::kHost);
    EXPECT_EQ(plug->mChanges[i].offset, offsets[i]);
    EXPECT_NEAR(plug->mChanges[i].value, values[i], 1e-9) << "the parameter is set before the call";
  }
  EXPECT_NEAR(plug->GetParam(1)->Value(), 30.0, 1e-9) << "the last point wins";
}

TEST_F(WrapperTest, UndeliveredPointsAndForeignIdsAreSkipped)
{
  Init();
  FakeParamChanges changes;
  // The point at index 1 is marked undelivered, so only offsets 0 and 20 should reach the plug-in.
  auto& q = changes.Add(0, {{0, 0.5}, {10, 0.7}, {20, 0.9}});
  q.mPoints[1].deliver = false;
  // Id 4 is one past the last parameter, and both foreign ids must be ignored without reaching
  // OnParamChange or the bypass hook.
  changes.Add(kTestParams, {{0, 1.0}});     // beyond the parameters
  changes.Add(65537, {{0, 1.0}});           // between bypass and the MIDI ids
  Process(changes);
  ASSERT_EQ(plug->mChanges.size(), 2u);
  EXPECT_EQ(plug->mChanges[0].offset, 0);
  EXPECT_EQ(plug->mChanges[1].offset, 20);
  EXPECT_TRUE(plug->mBypassCalls.empty());
}

// Values above 0.5 mean bypassed, and the hook fires only when the state flips: {1.0, 0.0, 0.0,
// 1.0} gives true, then false, nothing for the repeated 0.0, then true. Bypass points never reach
// OnParamChange.
TEST_F(WrapperTest, HostBypassHookRunsOnlyOnAChange)
{
  Init();
  struct Case
  {
    std::vector<double> points;
    std::vector<bool> calls;
  };
  // Each case starts from "not bypassed".
  const Case cases[] = {
    {{0.5}, {}},                     // exactly 0.5 is not bypassed
    {{0.51, 0.9}, {true}},           // two points above 0.5: one call
    {{1.0, 0.0, 0.0, 1.0}, {true, false, true}},
  };
  for (const Case& c : cases)
  {
    // A fresh instance for each case, so every case starts from not bypassed.
    delete plug;
    plug = new TestPlug();
    Init();
    FakeParamChanges changes;
    std::vector<FakeParamQueue::Point> pts;
    for (size_t i = 0; i < c.points.size(); ++i)
      pts.push_back({static_cast<int32>(i), c.points[i]});
    changes.Add(iplug::kBypassParamID, pts);
    Process(changes);
    EXPECT_EQ(plug->mBypassCalls, c.calls);
    EXPECT_EQ(plug->GetBypassed(), c.calls.empty() ? false : c.calls.back());
    EXPECT_TRUE(plug->mChanges.empty());
  }
}

TEST_F(WrapperTest, GainReductionForTheHost)
{
  Init();
  // queryAs adds a reference, which the release at the end of the test balances.
  auto* gr = queryAs<Presonus::IGainReductionInfo>(static_cast<IComponent*>(plug));
  ASSERT_NE(gr, nullptr);
  struct Case
  {
    double left, right, dB;
  };
  // The lower gain is converted to dB: 0.5 and 0.25 give 20·log10(0.25), about -12.04 dB, while a
  // gain of 0 gives -144 instead of minus infinity.
  const Case cases[] = {
    {1.0, 1.0, 0.0},
    {0.5, 1.0, 20.0 * std::log10(0.5)},
    {0.5, 0.25, 20.0 * std::log10(0.25)},
    {0.0, 1.0, -144.0}, // silence floor instead of minus infinity
  };
  for (const Case& c : cases)
  {
    plug->mGain[0] = c.left;
    plug->mGain[1] = c.right;
    EXPECT_NEAR(gr->getGainReductionValueInDb(), c.dB, 1e-9);
  }
  // The loop's last case, gains 0.0 and 1.0, is still set here.
  EXPECT_NEAR(gr->getGainReductionValueInDb(), -144.0, 1e-9);

  // With a gain of 0.25 still set, the host bypass must make the host read no reduction at all.
  plug->mGain[0] = 0.25;
  FakeParamChanges changes;
  changes.Add(iplug::kBypassParamID, {{0, 1.0}});
  Process(changes);
  EXPECT_EQ(gr->getGainReductionValueInDb(), 0.0) << "host bypass reads as no reduction";
  gr->release();
}

// Each expected pointer is plug cast to that base, so the query must return the matching
// sub-object, not the object's start, and add exactly one reference. FUnknown resolves to the
// IComponent sub-object. The test never calls initialize, so lookup works on a bare instance.
TEST_F(WrapperTest, InterfaceLookupAddsOneReferenceAndYieldsTheSubObject)
{
  struct Case
  {
    const char* name;
    const char* iid;
    void* expected;
  };
  const Case cases[] = {
    {"IMidiMapping", IMidiMapping::iid, static_cast<IMidiMapping*>(plug)},
    {"IInfoListener", ChannelContext::IInfoListener::iid, static_cast<ChannelContext::IInfoListener*>(plug)},
    {"IGainReductionInfo", Presonus::IGainReductionInfo::iid, static_cast<Presonus::IGainReductionInfo*>(plug)},
    {"IComponent", IComponent::iid, static_cast<IComponent*>(plug)},
    {"IAudioProcessor", IAudioProcessor::iid, static_cast<IAudioProcessor*>(plug)},
    {"IEditController", IEditController::iid, static_cast<IEditController*>(plug)},
    {"FUnknown", FUnknown::iid, static_cast<IComponent*>(plug)},
    {"ITimerHandler", Linux::ITimerHandler::iid, static_cast<Linux::ITimerHandler*>(plug)},
  };
  for (const Case& c : cases)
  {
    const uint32 before = plug->GetRefCount();
    void* obj = nullptr;
    ASSERT_EQ(plug->queryInterface(reinterpret_cast<const char*>(c.iid), &obj), kResultOk) << c.name;
    EXPECT_EQ(obj, c.expected) << c.name;
    EXPECT_EQ(plug->GetRefCount(), before + 1) << c.name;
    // Releasing through the returned pointer restores the count for the next case.
    static_cast<FUnknown*>(obj)->release();
  }
  // obj is preset non-null so the test can see that a refusal writes null.
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(plug->queryInterface(IPluginFactory::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(plug->queryInterface(IConnectionPoint::iid, &obj), kNoInterface) << "single component: no connection";
  // After the lookups only the fixture's reference remains.
  EXPECT_EQ(plug->GetRefCount(), 1u);

  // Every interface leads back to the same object.
  auto* gr = queryAs<Presonus::IGainReductionInfo>(static_cast<IAudioProcessor*>(plug));
  // Querying from the gain-reduction sub-object must still reach the same controller sub-object.
  auto* ctrl = queryAs<IEditController>(gr);
  EXPECT_EQ(ctrl, static_cast<IEditController*>(plug));
  ctrl->release();
  gr->release();
}

// The object must live while any interface pointer still holds a reference. plug is set to null so
// TearDown does not release again. Each release returns the count left: proc's returns 1 for ctrl,
// then ctrl's returns 0 and the destructor runs.
TEST_F(WrapperTest, TheObjectLivesUntilTheLastReferenceOfAnyInterface)
{
  const int live = TestPlug::sLive;
  auto* proc = queryAs<IAudioProcessor>(static_cast<IComponent*>(plug));
  auto* ctrl = queryAs<IEditController>(proc);
  static_cast<IComponent*>(plug)->release(); // host drops the component first
  TestPlug* raw = plug;
  plug = nullptr;
  EXPECT_EQ(TestPlug::sLive, live);
  EXPECT_EQ(proc->getLatencySamples(), 0u);
  EXPECT_EQ(proc->release(), 1u);
  EXPECT_EQ(TestPlug::sLive, live);
  // The count includes the bypass parameter: 4 + 1.
  EXPECT_EQ(ctrl->getParameterCount(), kTestParams + 1);
  EXPECT_EQ(ctrl->release(), 0u);
  EXPECT_EQ(TestPlug::sLive, live - 1);
  (void)raw;
}

// Each accepted request must read back as set, with input bus 1 reported as an aux bus. A refused
// one must leave the last accepted buses in place.
TEST_F(WrapperTest, BusArrangementsFollowTheChannelConfigurations)
{
  using namespace SpeakerArr;
  Init();
  struct Case
  {
    const char* name;
    std::vector<SpeakerArrangement> in, out;
    tresult result;
  };
  const Case cases[] = {
    {"mono, mono sidechain", {kMono, kMono}, {kMono}, kResultTrue},
    {"mono, stereo sidechain", {kMono, kStereo}, {kMono}, kResultTrue},
    {"stereo, stereo sidechain", {kStereo, kStereo}, {kStereo}, kResultTrue},
    {"stereo without sidechain", {kStereo}, {kStereo}, kResultFalse},
    {"stereo in, mono out", {kStereo, kStereo}, {kMono}, kResultFalse},
    {"three input buses", {kStereo, kStereo, kStereo}, {kStereo}, kResultFalse},
    {"two output buses", {kStereo, kStereo}, {kStereo, kStereo}, kResultFalse},
  };
  for (const Case& c : cases)
  {
    // Copies, because setBusArrangements takes non-const pointers.
    auto in = c.in;
    auto out = c.out;
    EXPECT_EQ(plug->setBusArrangements(in.data(), static_cast<int32>(in.size()), out.data(),
                                       static_cast<int32>(out.size())),
              c.result)
      << c.name;
    if (c.result == kResultTrue)
    {
      for (int32 b = 0; b < static_cast<int32>(in.size()); ++b)
      {
        SpeakerArrangement arr = 0;
        EXPECT_EQ(plug->getBusArrangement(Vst::kInput, b, arr), kResultOk);
        EXPECT_EQ(arr, in[static_cast<size_t>(b)]) << c.name;
      }
      BusInfo info;
      ASSERT_EQ(plug->getBusInfo(kAudio, Vst::kInput, 1, info), kResultOk);
      EXPECT_EQ(info.busType, kAux);
    }
  }
  // A refused request leaves the last accepted buses (stereo) in place.
  SpeakerArrangement arr = 0;
  plug->getBusArrangement(Vst::kOutput, 0, arr);
  EXPECT_EQ(arr, kStereo);
  // Setting arrangements connects no channel; only a processed block does that.
  EXPECT_EQ(plug->NChannelsConnected(iplug::kInput), 0) << "channels stay unconnected until a block arrives";
}

// With an Ardour host (code 28) the request is answered with kResultTrue yet changes nothing: two
// input buses, one stereo output bus.
TEST_F(WrapperTest, ArdourKeepsItsBusesWhateverItAsksFor)
{
  using namespace SpeakerArr;
  Init("Ardour 8.4");
  SpeakerArrangement in[] = {kStereo};
  SpeakerArrangement out[] = {kMono, kMono};
  EXPECT_EQ(plug->setBusArrangements(in, 1, out, 2), kResultTrue);
  EXPECT_EQ(plug->getBusCount(kAudio, Vst::kInput), 2);
  EXPECT_EQ(plug->getBusCount(kAudio, Vst::kOutput), 1);
  SpeakerArrangement arr = 0;
  plug->getBusArrangement(Vst::kOutput, 0, arr);
  EXPECT_EQ(arr, kStereo);
}

// GetHost is -1 until initialize looks the name up; a second initialize with another name keeps
// the first code.
TEST_F(WrapperTest, HostNameIsTakenOnceAtInitialize)
{
  EXPECT_EQ(plug->GetHost(), -1);
  Init("Ardour 8.4");
  EXPECT_EQ(plug->GetHost(), 28);
  EXPECT_STREQ(plug->GetHostName(), "Ardour 8.4");
  plug->terminate();
  host.mName = "Other";
  plug->initialize(&host);
  EXPECT_EQ(plug->GetHost(), 28) << "identified once per instance";
}

// initialize is called directly instead of through Init, so the recall is kept: one kReset change
// per parameter, in index order.
TEST_F(WrapperTest, InitializeRecallsEveryParameterWithSourceReset)
{
  plug->initialize(&host);
  ASSERT_EQ(plug->mChanges.size(), static_cast<size_t>(kTestParams));
  for (int i = 0; i < kTestParams; ++i)
  {
    EXPECT_EQ(plug->mChanges[static_cast<size_t>(i)].idx, i);
    EXPECT_EQ(plug->mChanges[static_cast<size_t>(i)].source, iplug::kReset);
  }
  EXPECT_EQ(plug->getParameterCount(), kTestParams + 1);
  ParameterInfo info;
  // The bypass parameter sits at index kTestParams with id 65536, the title "Bypass" and the
  // bypass flag.
  ASSERT_EQ(plug->getParameterInfo(kTestParams, info), kResultOk);
  EXPECT_EQ(info.id, 65536u);
  EXPECT_EQ(k3::vst3::toUtf8(info.title), "Bypass");
  EXPECT_TRUE(info.flags & ParameterInfo::kIsBypass);
}

// A zero, negative, NaN or infinite rate and a zero or negative block size are each refused
// without reaching OnReset, and the accepted 48000 Hz and 256 frames stay in force.
TEST_F(WrapperTest, SetUpRefusesRatesAndBlockSizesTheDSPCannotRunAt)
{
  Init();
  auto ok = MakeSetup(48000.0, 256);
  ASSERT_EQ(plug->setupProcessing(ok), kResultOk);
  const int resets = plug->mResets;
  const ProcessSetup bad[] = {MakeSetup(0.0, 256), MakeSetup(-44100.0, 256), MakeSetup(NAN, 256),
                              MakeSetup(INFINITY, 256), MakeSetup(48000.0, 0), MakeSetup(48000.0, -5)};
  for (ProcessSetup s : bad)
    EXPECT_NE(plug->setupProcessing(s), kResultOk);
  EXPECT_EQ(plug->mResets, resets) << "a refused set-up reaches no reset";
  EXPECT_EQ(plug->GetSampleRate(), 48000.0);
  EXPECT_EQ(plug->GetBlockSize(), 256);
}

// setupProcessing resets once, setProcessing(true) does not, setProcessing(false) resets again,
// and each setActive reaches OnActivate with its flag.
TEST_F(WrapperTest, ResetOnSetUpAndOnProcessingOffActivationHookOnBoth)
{
  Init();
  auto s = MakeSetup(44100.0, 128);
  plug->setupProcessing(s);
  EXPECT_EQ(plug->mResets, 1);
  plug->setActive(true);
  plug->setProcessing(true);
  EXPECT_EQ(plug->mResets, 1);
  plug->setProcessing(false);
  EXPECT_EQ(plug->mResets, 2);
  plug->setActive(false);
  EXPECT_EQ(plug->mActivations, (std::vector<bool>{true, false}));
}

// With a set-up block of 64, a 150-frame block is split into 64, 64 and 22. Input i + c must come
// out as 0.5·(i + c) on every frame, across the split points too, and all four inputs and both
// outputs count as connected.
TEST_F(WrapperTest, BuffersAreConvertedAndLongBlocksSplit)
{
  Init();
  auto s = MakeSetup(48000.0, 64);
  plug->setupProcessing(s);
  ProcessBlock block(150, 2, 2, 2);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 150; ++i)
      block.mIn[static_cast<size_t>(c)][static_cast<size_t>(i)] = static_cast<float>(i + c);
  ASSERT_EQ(plug->process(block.mData), kResultOk);
  EXPECT_EQ(plug->mBlockLengths, (std::vector<int>{64, 64, 22}));
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 150; ++i)
      ASSERT_FLOAT_EQ(block.mOut[static_cast<size_t>(c)][static_cast<size_t>(i)], 0.5f * (i + c));
  EXPECT_EQ(plug->mConnectedIn, 4);
  EXPECT_EQ(plug->mConnectedOut, 2);

  // Without a sidechain bus only the main channels count as connected.
  ProcessBlock noSide(16, 2, 0, 2);
  // numInputs 1 leaves out the sidechain bus, so only the two main channels count.
  noSide.mData.numInputs = 1;
  plug->process(noSide.mData);
  EXPECT_EQ(plug->mConnectedIn, 2);

  // A flush call with no audio only applies parameters.
  const size_t blocks = plug->mBlockLengths.size();
  // A block with no frames and no buses must still succeed, and ProcessBlock must not run.
  ProcessBlock flush(0, 2, 2, 2);
  flush.mData.numInputs = 0;
  flush.mData.numOutputs = 0;
  flush.mData.inputs = nullptr;
  flush.mData.outputs = nullptr;
  EXPECT_EQ(plug->process(flush.mData), kResultOk);
  EXPECT_EQ(plug->mBlockLengths.size(), blocks);
}

TEST_F(WrapperTest, InputsReadOnDemandAreTheHostsWhenAskedFor)
{
  // Channels from 2 on filled only when ProcessBlock asks: then they hold the host's samples,
  // in blocks split at the set-up size too, and a missing channel reads as silence; the first
  // two are filled either way.
  struct SCase
  {
    bool ask;
    int frames;
    bool missing;
  };
  // Each case uses its own plug-in and host, leaving the fixture's instance untouched. 150 frames
  // also test the split at 64, and in the missing case channel 3 is nulled only in the second
  // round, so samples left from the first round would show. All the values are multiples of 0.25,
  // exact in float, so exact comparisons are valid.
  for (const SCase k : {SCase{true, 48, false}, SCase{true, 150, false}, SCase{true, 48, true}, SCase{false, 48, false}})
  {
    SCOPED_TRACE(std::to_string(k.ask) + " " + std::to_string(k.frames) + " " + std::to_string(k.missing));
    TestPlug* p = new TestPlug();
    FakeHostApplication h;
    ASSERT_EQ(p->initialize(&h), kResultOk);
    auto s = MakeSetup(48000.0, 64);
    p->setupProcessing(s);
    p->ReadSidechainOnDemand(k.ask);
    for (int round = 0; round < 2; ++round)
    {
      ProcessBlock block(k.frames, 2, 2, 2);
      for (int c = 0; c < 4; ++c)
        for (int i = 0; i < k.frames; ++i)
          block.mIn[static_cast<size_t>(c)][static_cast<size_t>(i)] = static_cast<float>(0.25 * (i + 1) + c + round);
      if (k.missing && round == 1)
        block.mInPtrs[3] = nullptr;
      ASSERT_EQ(p->process(block.mData), kResultOk);
      for (int c = 0; c < 4; ++c)
      {
        if (c >= 2 && !k.ask)
          continue;
        const std::vector<double>& seen = p->mSeen[c];
        // mSeen grows across rounds and split blocks, so after round r it holds (r + 1)·frames
        // samples.
        ASSERT_EQ(seen.size(), static_cast<size_t>((round + 1) * k.frames));
        for (int i = 0; i < k.frames; ++i)
        {
          // A missing channel must read as 0.0, not as the previous round's samples.
          const double want = c == 3 && k.missing && round == 1 ? 0.0 : block.mIn[static_cast<size_t>(c)][static_cast<size_t>(i)];
          ASSERT_EQ(seen[static_cast<size_t>(round * k.frames + i)], want) << c << " " << i;
        }
      }
    }
    // The loop's instance is shut down and released here; its own host goes out of scope after it.
    p->terminate();
    p->release();
  }
}

// With kSample64 in both the set-up and the block, 1/3 + i must come back as exactly half of
// itself, which would fail if the samples went through float.
TEST_F(WrapperTest, DoublePrecisionBuffersPassThroughUnrounded)
{
  Init();
  ProcessSetup s = MakeSetup(48000.0, 64);
  s.symbolicSampleSize = kSample64;
  ASSERT_EQ(plug->setupProcessing(s), kResultOk);
  std::vector<std::vector<double>> in(4, std::vector<double>(64)), out(2, std::vector<double>(64, 0.0));
  std::vector<double*> inPtrs, outPtrs;
  for (auto& c : in)
  {
    for (size_t i = 0; i < c.size(); ++i)
      c[i] = 1.0 / 3.0 + static_cast<double>(i);
    inPtrs.push_back(c.data());
  }
  for (auto& c : out)
    outPtrs.push_back(c.data());
  // Zero-initialised buses leave every other field, silence flags included, at 0.
  AudioBusBuffers buses[3] = {};
  buses[0].numChannels = 2;
  buses[0].channelBuffers64 = inPtrs.data();
  buses[1].numChannels = 2;
  buses[1].channelBuffers64 = inPtrs.data() + 2;
  buses[2].numChannels = 2;
  buses[2].channelBuffers64 = outPtrs.data();
  ProcessData data{};
  data.symbolicSampleSize = kSample64;
  data.numSamples = 64;
  data.numInputs = 2;
  data.numOutputs = 1;
  data.inputs = buses;
  data.outputs = buses + 2;
  ASSERT_EQ(plug->process(data), kResultOk);
  for (int c = 0; c < 2; ++c)
    for (size_t i = 0; i < 64; ++i)
      ASSERT_EQ(out[static_cast<size_t>(c)][i], 0.5 * (1.0 / 3.0 + static_cast<double>(i)));
}

// Eight cases in two rounds change the sample type, the second output channel and the sidechain
// from block to block. The frame count grows with the case index. Output buffers of both types
// start at -7, so a write to the wrong type or to a channel that was not handed over is caught.
TEST_F(WrapperTest, SampleSizeAndChannelsMayChangeFromBlockToBlock)
{
  // Each block writes its own outputs in its own sample type, whatever the block before had: a
  // missing output channel is left alone and the connected counts follow the block.
  Init();
  ProcessSetup setup = MakeSetup(48000.0, 64);
  ASSERT_EQ(plug->setupProcessing(setup), kResultOk);
  struct SCase
  {
    bool doubles;
    bool secondOut; // the output's second channel handed over
    bool sidechain;
  };
  const SCase cases[] = {{false, true, true},  {true, true, true},   {false, false, true}, {true, false, false},
                         {true, true, false},  {false, true, false}, {true, true, true},   {false, true, true}};
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < std::size(cases); ++i)
    {
      const SCase& k = cases[i];
      SCOPED_TRACE("round " + std::to_string(round) + ", case " + std::to_string(i));
      const int frames = 24 + static_cast<int>(i);
      std::vector<std::vector<double>> in64(4, std::vector<double>(static_cast<size_t>(frames)));
      std::vector<std::vector<float>> in32(4, std::vector<float>(static_cast<size_t>(frames)));
      std::vector<std::vector<double>> out64(2, std::vector<double>(static_cast<size_t>(frames), -7.0));
      std::vector<std::vector<float>> out32(2, std::vector<float>(static_cast<size_t>(frames), -7.0f));
      for (int c = 0; c < 4; ++c)
        for (int f = 0; f < frames; ++f)
        {
          // Both input sets change with the round, so samples carried over from a previous block
          // would not match.
          in64[static_cast<size_t>(c)][static_cast<size_t>(f)] = 1.0 / 3.0 + f + 10 * c + round;
          in32[static_cast<size_t>(c)][static_cast<size_t>(f)] = static_cast<float>(0.25 * f + c + round);
        }
      double* inPtrs64[4];
      float* inPtrs32[4];
      double* outPtrs64[2];
      float* outPtrs32[2];
      for (int c = 0; c < 4; ++c)
      {
        inPtrs64[c] = in64[static_cast<size_t>(c)].data();
        inPtrs32[c] = in32[static_cast<size_t>(c)].data();
      }
      for (int c = 0; c < 2; ++c)
      {
        // When the second output channel is not handed over, its pointer is null in both sample
        // types.
        outPtrs64[c] = c == 1 && !k.secondOut ? nullptr : out64[static_cast<size_t>(c)].data();
        outPtrs32[c] = c == 1 && !k.secondOut ? nullptr : out32[static_cast<size_t>(c)].data();
      }
      AudioBusBuffers buses[3] = {};
      buses[0].numChannels = 2;
      buses[1].numChannels = 2;
      buses[2].numChannels = 2;
      if (k.doubles)
      {
        buses[0].channelBuffers64 = inPtrs64;
        buses[1].channelBuffers64 = inPtrs64 + 2;
        buses[2].channelBuffers64 = outPtrs64;
      }
      else
      {
        buses[0].channelBuffers32 = inPtrs32;
        buses[1].channelBuffers32 = inPtrs32 + 2;
        buses[2].channelBuffers32 = outPtrs32;
      }
      ProcessData data{};
      data.symbolicSampleSize = k.doubles ? kSample64 : kSample32;
      data.numSamples = frames;
      data.numInputs = k.sidechain ? 2 : 1;
      data.numOutputs = 1;
      data.inputs = buses;
      data.outputs = buses + 2;
      ASSERT_EQ(plug->process(data), kResultOk);
      EXPECT_EQ(plug->mConnectedIn, k.sidechain ? 4 : 2);
      EXPECT_EQ(plug->mConnectedOut, k.secondOut ? 2 : 1);
      for (int c = 0; c < 2; ++c)
        for (int f = 0; f < frames; ++f)
        {
          const size_t cc = static_cast<size_t>(c), ff = static_cast<size_t>(f);
          const bool written = c == 0 || k.secondOut;
          if (k.doubles)
            ASSERT_EQ(out64[cc][ff], written ? 0.5 * in64[cc][ff] : -7.0) << c << " " << f;
          else
            ASSERT_EQ(out32[cc][ff], written ? static_cast<float>(0.5 * in32[cc][ff]) : -7.0f) << c << " " << f;
          // The buffers of the type this block does not use must stay at -7.
          ASSERT_EQ(k.doubles ? out32[cc][ff] : out64[cc][ff], -7.0) << c << " " << f; // the other type untouched
        }
    }
}

TEST_F(WrapperTest, MissingBusArraysOrChannelsReadAsUnconnected)
{
  Init();
  ProcessBlock block(32, 2, 2, 2);
  // numInputs still says 2, yet no input counts as connected while both outputs do.
  block.mData.inputs = nullptr; // claims two input buses but hands none
  ASSERT_EQ(plug->process(block.mData), kResultOk);
  EXPECT_EQ(plug->mConnectedIn, 0);
  EXPECT_EQ(plug->mConnectedOut, 2);

  // Channel 1 of each main bus and the whole sidechain array are missing, so one input and one
  // output channel count as connected.
  ProcessBlock holes(32, 2, 2, 2);
  holes.mInPtrs[1] = nullptr;
  holes.mOutPtrs[1] = nullptr;
  holes.mBuses[1].channelBuffers32 = nullptr;
  ASSERT_EQ(plug->process(holes.mData), kResultOk);
  EXPECT_EQ(plug->mConnectedIn, 1);
  EXPECT_EQ(plug->mConnectedOut, 1);

  // A channel that goes missing after blocks of audio reads as silence, in shorter blocks and in
  // longer ones.
  for (const int frames : {48, 16, 64, 64})
  {
    ProcessBlock full(frames, 2, 2, 2), gap(frames, 2, 2, 2);
    for (auto& ch : full.mIn)
      std::fill(ch.begin(), ch.end(), 0.75f);
    ASSERT_EQ(plug->process(full.mData), kResultOk);
    gap.mInPtrs[1] = nullptr;
    for (auto& ch : gap.mIn)
      std::fill(ch.begin(), ch.end(), 0.75f);
    ASSERT_EQ(plug->process(gap.mData), kResultOk);
    for (int i = 0; i < frames; ++i)
    {
      ASSERT_EQ(gap.mOut[0][static_cast<size_t>(i)], 0.375f) << frames;
      ASSERT_EQ(gap.mOut[1][static_cast<size_t>(i)], 0.0f) << frames << " " << i;
    }
  }
}

TEST_F(WrapperTest, ConnectionFlagsFollowEachBlockAndTheBusChanges)
{
  // Each channel's flag and the counts as ProcessBlock sees them, block after block: patterns
  // that repeat, change, and repeat after a bus arrangement has cleared the flags in between.
  using namespace SpeakerArr;
  Init();
  struct SCase
  {
    unsigned missing; // bits 0-3: input channels handed null, 4-5: output channels
    bool rearrange;   // the buses set again (every flag cleared) before the block
  };
  // In the missing masks, 0x2 drops input 1, 0x28 drops input 3 and output 1, 0x0c drops inputs 2
  // and 3, and 0x3f drops all six channels. Some patterns repeat in consecutive blocks, and some
  // repeat after a rearrangement has cleared every flag.
  const SCase cases[] = {{0, false},    {0, false},     {0, true},  {0x2, false}, {0x2, false}, {0x2, true},
                         {0x28, false}, {0x0c, false},  {0x0c, true}, {0x3f, false}, {0x3f, true}, {0, false}};
  for (size_t i = 0; i < std::size(cases); ++i)
  {
    const SCase& k = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    if (k.rearrange)
    {
      SpeakerArrangement in[2] = {kStereo, kStereo}, out[1] = {kStereo};
      ASSERT_EQ(plug->setBusArrangements(in, 2, out, 1), kResultTrue);
      // Setting the buses again must clear the flags before the next block sets them.
      ASSERT_EQ(plug->NChannelsConnected(iplug::kInput), 0);
      ASSERT_FALSE(plug->IsChannelConnected(iplug::kInput, 0));
    }
    ProcessBlock block(16, 2, 2, 2);
    for (int c = 0; c < 4; ++c)
      if (k.missing >> c & 1)
        block.mInPtrs[static_cast<size_t>(c)] = nullptr;
    for (int c = 0; c < 2; ++c)
      if (k.missing >> (4 + c) & 1)
        block.mOutPtrs[static_cast<size_t>(c)] = nullptr;
    ASSERT_EQ(plug->process(block.mData), kResultOk);
    int in = 0, out = 0;
    for (int c = 0; c < 6; ++c)
    {
      const bool want = !(k.missing >> c & 1);
      EXPECT_EQ(plug->mConnectedFlags[c], want) << c;
      // After the block, IsChannelConnected must agree with what ProcessBlock saw during it.
      EXPECT_EQ(plug->IsChannelConnected(c < 4 ? iplug::kInput : iplug::kOutput, c < 4 ? c : c - 4), want) << c;
      (c < 4 ? in : out) += want;
    }
    EXPECT_EQ(plug->mConnectedIn, in);
    EXPECT_EQ(plug->mConnectedOut, out);
  }
}

TEST_F(WrapperTest, EachChannelIsItsBusChannelWhereTheHostHandsIt)
{
  // Every way of handing the input buses (fewer or more of them, fewer or more channels than
  // their arrangements, no channel array, null channels), with the output bus handed in as many
  // ways, against the rule per channel: a channel of the configuration is its bus's channel while
  // that bus is in the block with a channel array, that many channels and a pointer there. Only
  // the output buses of the configuration that are handed channels lose their silence flags.
  Init();
  ProcessSetup setup = MakeSetup(48000.0, 64);
  ASSERT_EQ(plug->setupProcessing(setup), kResultOk);
  const int frames = 8;
  std::vector<std::vector<float>> in(6, std::vector<float>(frames)), out(4, std::vector<float>(frames));
  // Bits 0-1 give numInputs (0..3), bits 2-3 and 4-5 each input bus's channel count, bits 6 and 7
  // a missing array for buses 0 and 1, bits 8 and 9 a null pointer for channels 1 and 2. outCode =
  // code·7 mod 48 spreads the output variants over the same codes: code 5 gives one input bus of
  // one channel and outCode 35, that is two output buses of three channels with channel 1 null.
  for (int code = 0; code < 1024; ++code)
  {
    const int numInputs = code & 3, inChannels[2] = {(code >> 2) & 3, (code >> 4) & 3};
    const bool inArray[2] = {(code & 64) == 0, (code & 128) == 0};
    const bool inNull[4] = {false, (code & 256) != 0, (code & 512) != 0, false};
    const int outCode = (code * 7) % 48;
    const int numOutputs = outCode % 3, outChannels = (outCode / 3) % 4;
    const bool outArray = (outCode / 12) % 2 == 0, outNull1 = outCode / 24 != 0;
    SCOPED_TRACE("code " + std::to_string(code));

    float* inPtrs[2][4];
    float* outPtrs[4];
    for (int c = 0; c < 6; ++c)
      std::fill(in[static_cast<size_t>(c)].begin(), in[static_cast<size_t>(c)].end(), 1.0f + c + code);
    for (int k = 0; k < 4; ++k)
    {
      inPtrs[0][k] = k < 2 && inNull[k] ? nullptr : in[static_cast<size_t>(k)].data();
      // Bus 1 takes in[2] to in[5]; the min keeps index 5 as the limit. Its channels 2 and 3 lie
      // beyond its arrangement, and inNull[2 + k] can null only its first channel, since inNull[3]
      // is always false.
      inPtrs[1][k] = k < 2 && inNull[2 + k] ? nullptr : in[static_cast<size_t>(std::min(2 + k, 5))].data();
      std::fill(out[static_cast<size_t>(k)].begin(), out[static_cast<size_t>(k)].end(), -7.0f);
      outPtrs[k] = k == 1 && outNull1 ? nullptr : out[static_cast<size_t>(k)].data();
    }
    AudioBusBuffers inBuses[3] = {}, outBuses[2] = {};
    for (int b = 0; b < 3; ++b)
    {
      inBuses[b].numChannels = b < 2 ? inChannels[b] : 2;
      // The third input bus, used only when numInputs is 3, is beyond the configuration.
      inBuses[b].channelBuffers32 = b < 2 && !inArray[b] ? nullptr : inPtrs[b % 2];
    }
    for (AudioBusBuffers& bus : outBuses)
    {
      bus.numChannels = outChannels;
      bus.channelBuffers32 = outArray ? outPtrs : nullptr;
      // Silence flags start at 0xff so the test can see which buses the wrapper clears.
      bus.silenceFlags = 0xff;
    }
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = numInputs;
    data.numOutputs = numOutputs;
    data.inputs = inBuses;
    data.outputs = outBuses;
    // mSeen is cleared so each code checks only its own block.
    plug->mSeen[0].clear();
    plug->mSeen[1].clear();
    plug->mSeen[2].clear();
    plug->mSeen[3].clear();
    ASSERT_EQ(plug->process(data), kResultOk);

    int wantIn = 0, wantOut = 0;
    for (int c = 0; c < 4; ++c)
    {
      const int b = c / 2, k = c % 2;
      // A channel is connected only if its bus is among the first min(numInputs, 2), has a channel
      // array, has more channels than k, and its pointer is not null. Every other channel must
      // read 0.
      const bool on = b < std::min(numInputs, 2) && inArray[b] && k < inChannels[b] && !inNull[c];
      wantIn += on;
      for (double v : plug->mSeen[c])
        ASSERT_EQ(v, on ? 1.0f + c + code : 0.0f) << "input " << c;
    }
    for (int c = 0; c < 2; ++c)
    {
      const bool on = numOutputs >= 1 && outArray && c < outChannels && !(c == 1 && outNull1);
      wantOut += on;
      // Frame 0 of each output is checked against half of what ProcessBlock saw on the same
      // channel.
      ASSERT_EQ(out[static_cast<size_t>(c)][0], on ? 0.5f * plug->mSeen[c][0] : -7.0f) << "output " << c;
    }
    EXPECT_EQ(plug->mConnectedIn, wantIn);
    EXPECT_EQ(plug->mConnectedOut, wantOut);
    EXPECT_EQ(outBuses[0].silenceFlags, numOutputs >= 1 && outChannels > 0 ? 0u : 0xffu);
    EXPECT_EQ(outBuses[1].silenceFlags, 0xffu); // no second output bus in the configuration
  }
}

// Parameters are set to 10, 20, 30 and 40 and the host bypass is turned on through a block. The
// state is then four doubles followed by a 4-byte flag, 36 bytes in all, with the flag equal to 1.
TEST_F(WrapperTest, StateRoundTripCarriesTheHostBypassFlag)
{
  Init();
  for (int i = 0; i < kTestParams; ++i)
    plug->GetParam(i)->Set(10.0 * (i + 1));
  FakeParamChanges changes;
  changes.Add(iplug::kBypassParamID, {{0, 1.0}});
  Process(changes);

  MemoryStream stream;
  ASSERT_EQ(static_cast<IComponent*>(plug)->getState(&stream), kResultOk);
  ASSERT_EQ(stream.mData.size(), kTestParams * sizeof(double) + 4);
  int32 flag = 0;
  std::memcpy(&flag, stream.mData.data() + kTestParams * sizeof(double), 4);
  EXPECT_EQ(flag, 1);

  // The second instance is initialised and its changes cleared, so only the recall done by
  // setState is counted.
  TestPlug* other = new TestPlug();
  other->initialize(&host);
  other->mChanges.clear();
  stream.Rewind();
  ASSERT_EQ(static_cast<IComponent*>(other)->setState(&stream), kResultOk);
  for (int i = 0; i < kTestParams; ++i)
    EXPECT_EQ(other->GetParam(i)->Value(), 10.0 * (i + 1));
  EXPECT_EQ(other->getParamNormalized(iplug::kBypassParamID), 1.0) << "bypass flag reaches the controller side";
  EXPECT_EQ(other->mChanges.size(), static_cast<size_t>(kTestParams)) << "whole-set recall after restore";
  other->release();
}

TEST_F(WrapperTest, TruncatedOrForeignStateFailsAndChangesNothing)
{
  Init();
  plug->GetParam(0)->Set(42.0);
  struct Case
  {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Each case is shorter than four doubles plus the flag; "one value short" holds three zero
  // doubles, 24 bytes.
  const Case cases[] = {
    {"empty", {}},
    {"three bytes", {1, 2, 3}},
    {"one value short", std::vector<uint8_t>((kTestParams - 1) * sizeof(double), 0)},
  };
  for (const Case& c : cases)
  {
    MemoryStream stream;
    stream.mData = c.bytes;
    EXPECT_NE(static_cast<IComponent*>(plug)->setState(&stream), kResultOk) << c.name;
    EXPECT_EQ(plug->GetParam(0)->Value(), 42.0) << c.name;
  }
}

TEST_F(WrapperTest, ReadErrorsEndTheStateReadExceptForWavelab)
{
  // The stream holds 5, 6, 7 and 8 and a zero flag, and readError makes every read that delivers
  // bytes report failure. For another host the read stops at the first failure and parameter 3
  // stays at its initial 0.
  for (const char* hostName : {"K3 Test Host", "Wavelab Pro 12"})
  {
    delete plug;
    plug = new TestPlug();
    Init(hostName);
    MemoryStream stream;
    for (int i = 0; i < kTestParams; ++i)
    {
      const double v = 5.0 + i;
      const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
      stream.mData.insert(stream.mData.end(), p, p + 8);
    }
    stream.mData.insert(stream.mData.end(), {0, 0, 0, 0});
    stream.mReadError = true;
    const tresult r = static_cast<IComponent*>(plug)->setState(&stream);
    if (std::string(hostName) == "Wavelab Pro 12")
    {
      // Every block was kept, so the values were read; the bypass read then reports the error.
      EXPECT_EQ(plug->GetParam(3)->Value(), 8.0);
      EXPECT_NE(r, kResultOk);
    }
    else
    {
      EXPECT_NE(r, kResultOk);
      EXPECT_EQ(plug->GetParam(3)->Value(), 0.0);
    }
  }
}

TEST_F(WrapperTest, VST2ProgramChunkIsImportedBehindItsHeaderText)
{
  Init();
  // Opaque program chunk: "CcnK", size, "FPCh", version, id, fx version, count, name[28], size, chunk.
  std::vector<uint8_t> chunk = {'t', 'f', 'f', 'p', 0, 0, 0, 0};
  // The chunk begins with eight bytes (four letters and four zero bytes), then a length of 5, then
  // "hello" and a zero: 18 bytes of header text, followed by the doubles 1.5, 3.0, 4.5 and 6.0.
  // Reading 1.5 and 6.0 shows setState took the values after that text.
  const int32 textLen = 5;
  const uint8_t* tl = reinterpret_cast<const uint8_t*>(&textLen);
  chunk.insert(chunk.end(), tl, tl + 4);
  chunk.insert(chunk.end(), {'h', 'e', 'l', 'l', 'o', 0});
  ASSERT_EQ(chunk.size(), 18u);
  for (int i = 0; i < kTestParams; ++i)
  {
    const double v = 1.5 * (i + 1);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    chunk.insert(chunk.end(), p, p + 8);
  }
  // be32 writes the most significant byte first.
  auto be32 = [](std::vector<uint8_t>& v, uint32 x) {
    for (int s = 24; s >= 0; s -= 8)
      v.push_back(static_cast<uint8_t>(x >> s));
  };
  // The program header is magic, size 0, "FPCh", version 1, an id, an fx version of 1, a count of
  // 1, a 28-byte zero name and the chunk size, followed by the chunk itself.
  std::vector<uint8_t> fxp;
  fxp.insert(fxp.end(), {'C', 'c', 'n', 'K'});
  be32(fxp, 0);
  fxp.insert(fxp.end(), {'F', 'P', 'C', 'h'});
  be32(fxp, 1);
  be32(fxp, 0x5A783739);
  be32(fxp, 1);
  be32(fxp, 1);
  fxp.resize(fxp.size() + 28, 0);
  be32(fxp, static_cast<uint32>(chunk.size()));
  fxp.insert(fxp.end(), chunk.begin(), chunk.end());

  MemoryStream stream;
  stream.mData = fxp;
  ASSERT_EQ(static_cast<IComponent*>(plug)->setState(&stream), kResultOk);
  EXPECT_EQ(plug->GetParam(0)->Value(), 1.5);
  EXPECT_EQ(plug->GetParam(3)->Value(), 6.0);
}

// A controller-side set moves only the value: 0.25 gives 25 on the 0..100 range, with no
// OnParamChange. Display text for 0.5 is "50.00", and parsing it gives back 0.5.
TEST_F(WrapperTest, ControllerSideSettingUpdatesOnlyTheParameter)
{
  Init();
  EXPECT_EQ(plug->setParamNormalized(2, 0.25), kResultOk);
  EXPECT_NEAR(plug->GetParam(2)->Value(), 25.0, 1e-9);
  EXPECT_TRUE(plug->mChanges.empty()) << "the DSP follows through process() only";
  EXPECT_NEAR(plug->getParamNormalized(2), 0.25, 1e-12);
  String128 text = {};
  ASSERT_EQ(plug->getParamStringByValue(2, 0.5, text), kResultOk);
  EXPECT_EQ(k3::vst3::toUtf8(text), "50.00");
  ParamValue v = 0.0;
  ASSERT_EQ(plug->getParamValueByString(2, text, v), kResultOk);
  EXPECT_NEAR(v, 0.5, 1e-12);
}

// A host's typed text: a display text in any letter case, or a number where the parameter is not
// a list; anything else is refused and leaves the host's value as it was.
TEST(WrapperHostText, TextBecomesAValueOrIsRefused)
{
  // Parameter 0 is a three-item list whose texts normalise to 0, 0.5 and 1. Gain spans 180 dB, so
  // -12 gives 132/180, and -144 shows as "-inf".
  struct TextPlug final : iplug::IPlugVST3
  {
    static iplug::Config TwoParams()
    {
      iplug::Config c = TestConfig();
      c.nParams = 2;
      return c;
    }
    TextPlug() : IPlugVST3(iplug::InstanceInfo(), TwoParams())
    {
      GetParam(0)->InitEnum("Mode", 0, 3, "", 0, "", "Off", "Peak", "True Peak");
      GetParam(1)->InitDouble("Gain", 0.0, -144.0, 36.0, 0.01, "dB");
      GetParam(1)->SetDisplayText(-144.0, "-inf");
    }
  };
  auto* p = new TextPlug();
  constexpr double kUntouched = 0.123;
  const struct
  {
    ParamID id;
    const char* text;
    bool accepted;
    double normalized;
  } table[] = {
    {0, "Peak", true, 0.5},
    {0, "true PEAK", true, 1.0},
    {0, "On", false, kUntouched},
    {0, "1", false, kUntouched}, // a list takes its texts only
    {0, "", false, kUntouched},
    {1, "-12", true, 132.0 / 180.0},
    {1, "-12 dB", true, 132.0 / 180.0},
    {1, "-INF", true, 0.0},
    {1, "500", true, 1.0}, // clamped to the range
    {1, "loud", false, kUntouched},
    {1, "nan", false, kUntouched},
    {iplug::kBypassParamID, "On", true, 1.0},
    {iplug::kBypassParamID, "0", true, 0.0},
    {iplug::kBypassParamID, "maybe", false, kUntouched},
    {7, "1", false, kUntouched}, // no such parameter
  };
  for (const auto& row : table)
  {
    SCOPED_TRACE(std::string(row.text) + " for id " + std::to_string(row.id));
    String128 text = {};
    k3::vst3::copyUtf8ToUtf16(text, row.text);
    // v starts at kUntouched so the test can see that a refusal leaves it as it was.
    ParamValue v = kUntouched;
    EXPECT_EQ(p->getParamValueByString(row.id, text, v), row.accepted ? kResultOk : kResultFalse);
    EXPECT_NEAR(v, row.normalized, 1e-12);
  }
  p->release();
}

// Ticks are ignored until StartIdleTimer and again after StopIdleTimer.
TEST_F(WrapperTest, IdleTicksReachOnIdleOnlyWhileTheTimerRuns)
{
  struct IdlePlug final : iplug::IPlugVST3
  {
    IdlePlug() : IPlugVST3(iplug::InstanceInfo(), TestConfig()) {}
    void OnIdle() override { ++ticks; }
    int ticks = 0;
  };
  auto* p = new IdlePlug();
  auto* timer = queryAs<Linux::ITimerHandler>(static_cast<IComponent*>(p));
  ASSERT_NE(timer, nullptr);
  timer->onTimer();
  EXPECT_EQ(p->ticks, 0) << "not started: construction may not be complete";
  p->StartIdleTimer();
  timer->onTimer();
  timer->onTimer();
  EXPECT_EQ(p->ticks, 2);
  p->StopIdleTimer();
  timer->onTimer();
  EXPECT_EQ(p->ticks, 2);
  timer->release();
  p->release();
}

// SetLatency changes the value the host reads at once, and the restart goes out on the next timer
// tick. It goes out once: the second tick adds no call. Terminate must drop the handler's
// reference, taking its count back to 1.
TEST_F(WrapperTest, LatencyChangesRestartTheComponent)
{
  FakeComponentHandler handler;
  Init();
  plug->setComponentHandler(&handler);
  plug->SetLatency(128);
  EXPECT_EQ(plug->getLatencySamples(), 128u) << "the host reads the new latency at once";
  EXPECT_TRUE(handler.Calls().empty()) << "and hears of it from the next tick";
  auto* timer = queryAs<Linux::ITimerHandler>(static_cast<IComponent*>(plug));
  ASSERT_NE(timer, nullptr);
  timer->onTimer();
  timer->onTimer();
  timer->release();
  auto calls = handler.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].what, "restart");
  EXPECT_EQ(calls[0].id, static_cast<ParamID>(kLatencyChanged));
  plug->terminate();
  EXPECT_EQ(handler.Refs(), 1u) << "terminate lets go of the handler";
}

namespace
{

// The stub graphics is sized to the configured 400 × 300 editor.
class ViewGraphics : public k3test::StubGraphics
{
public:
  ViewGraphics() : StubGraphics(400, 300) {}
};

// The run loop records the registered handler and its interval; unregisterTimer clears only the
// handler it holds.
class FakeRunLoop : public TestUnknown<Linux::IRunLoop>
{
public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (iidEqual(iid, Linux::IRunLoop::iid))
    {
      addRef();
      *obj = static_cast<Linux::IRunLoop*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor) override { return kResultOk; }
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler*) override { return kResultOk; }
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler* h, Linux::TimerInterval ms) override
  {
    mTimer = h;
    mMs = ms;
    return kResultOk;
  }
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* h) override
  {
    if (h == mTimer)
      mTimer = nullptr;
    return kResultOk;
  }
  Linux::ITimerHandler* mTimer = nullptr;
  Linux::TimerInterval mMs = 0;
};

// The frame forwards only IRunLoop queries to its member loop and accepts every resize.
class FakeFrame : public TestUnknown<IPlugFrame>
{
public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (iidEqual(iid, Linux::IRunLoop::iid))
      return mRunLoop.queryInterface(iid, obj);
    *obj = nullptr;
    return kNoInterface;
  }
  tresult PLUGIN_API resizeView(IPlugView*, ViewRect*) override { return kResultOk; }
  FakeRunLoop mRunLoop;
};

} // namespace

// createView gives null without a graphics factory or for a name other than "editor". The view
// holds a reference to the plug-in. Attaching the view registers a 20 ms timer whose ticks reach
// OnIdle. Attaching with a window opens and then closes the editor, because the stub has no native
// window. setFrame(nullptr) unregisters the timer.
TEST(WrapperView, EditorViewDrivesIdleFromTheFrameRunLoopAndRefusesAnEditorWithoutWindow)
{
  iplug::Config cfg = TestConfig();
  cfg.plugHasUI = true;
  cfg.plugWidth = 400;
  cfg.plugHeight = 300;
  struct ViewPlug final : iplug::IPlugVST3
  {
    explicit ViewPlug(const iplug::Config& c) : IPlugVST3(iplug::InstanceInfo(), c) {}
    void OnUIOpen() override { ++opens; }
    void OnUIClose() override { ++closes; }
    void OnIdle() override { ++ticks; }
    int opens = 0, closes = 0, ticks = 0;
  };
  auto* plug = new ViewPlug(cfg);
  EXPECT_EQ(plug->createView("editor"), nullptr) << "no graphics factory installed";
  plug->mMakeGraphicsFunc = [] { return new ViewGraphics(); };
  // The idle timer is started first, because until then ticks do not reach OnIdle.
  plug->StartIdleTimer();
  EXPECT_EQ(plug->createView("other"), nullptr);
  IPlugView* view = plug->createView("editor");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(plug->GetRefCount(), 2u) << "the view keeps the plug-in alive";
  EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
  EXPECT_NE(view->isPlatformTypeSupported("HWND"), kResultTrue);
  EXPECT_NE(view->canResize(), kResultTrue);

  FakeFrame frame;
  view->setFrame(&frame);
  ASSERT_NE(frame.mRunLoop.mTimer, nullptr);
  EXPECT_EQ(frame.mRunLoop.mMs, 20u);
  frame.mRunLoop.mTimer->onTimer();
  EXPECT_EQ(plug->ticks, 1);

  ViewRect r{};
  view->getSize(&r);
  EXPECT_EQ(r.right - r.left, 400) << "before the editor exists: the configured size";
  EXPECT_EQ(r.bottom - r.top, 300);

  EXPECT_EQ(view->attached(nullptr, "X11EmbedWindowID"), kInvalidArgument) << "no parent window";
  EXPECT_EQ(plug->opens, 0);
  // A graphics context without a native window client cannot be shown: the editor opens and closes again.
  void* someWindow = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1234));
  EXPECT_EQ(view->attached(someWindow, "X11EmbedWindowID"), kResultFalse);
  EXPECT_EQ(plug->opens, 1);
  EXPECT_EQ(plug->closes, 1);
  EXPECT_EQ(plug->GetUI(), nullptr);

  view->setFrame(nullptr);
  EXPECT_EQ(frame.mRunLoop.mTimer, nullptr);
  // removed closes nothing more, because the failed attach already closed the editor.
  view->removed();
  EXPECT_EQ(plug->closes, 1) << "nothing was attached";
  EXPECT_EQ(view->release(), 0u);
  EXPECT_EQ(plug->GetRefCount(), 1u);
  plug->release();
}
