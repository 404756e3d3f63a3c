// Settings that need buffers of new lengths ("LA budget" here), changed by host automation on the
// audio thread: the block at which they come into use, and what the host reads as the latency, in
// a host whose context offers a run loop (the idle tick hands them over), offline (at the point
// itself), and in a host that offers its run loop only to an editor's frame (no editor open). A
// host that freewheels says offline only in its process calls.
#include <array>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Kelvane3.h"
#include "core/support/Kelvane3Instance.h"
#include "platform/iplug/IParam.h"
#include "platform/support/FakeVST3Host.h"

using namespace k3test;

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

enum class EHost
{
  kRunLoop,   // the context offers a run loop, real-time processing
  kOffline,   // the same, offline processing
  kEditorOnly // no run loop without an editor, real-time processing
};

class Instance
{
public:
  // callMode: the mode each process call carries; by default the set-up's.
  explicit Instance(EHost kind, int32 callMode = -1) : mKind(kind)
  {
    mComponent = NewKelvane3Component();
    mPlug = static_cast<Kelvane3*>(mComponent);
    FakeHostApplication* host = kind == EHost::kEditorOnly ? &mPlainHost : &mLoopHost;
    mComponent->initialize(host);
    mPlug->setComponentHandler(&mHandler);
    ProcessSetup s = MakeSetup(kRate, kBlock);
    s.processMode = kind == EHost::kOffline ? kOffline : kRealtime;
    mPlug->setupProcessing(s);
    mComponent->setActive(true);
    mBlock.mData.processMode = callMode >= 0 ? callMode : s.processMode;
  }
  ~Instance()
  {
    mComponent->setActive(false);
    mComponent->terminate();
    mComponent->release();
  }

  // One block; with budget >= 0 the host automates "LA budget" to it at the block's start.
  void Process(int budget = -1) { Process(budget >= 0 ? kLookAheadBudget : -1, budget); }
  // One block; with param >= 0 the host automates it to plain at the block's start.
  void Process(int param, double plain)
  {
    FakeParamChanges changes;
    if (param >= 0)
      changes.Add(static_cast<ParamID>(param), {{0, mPlug->GetParam(param)->ToNormalized(plain)}});
    mBlock.mData.inputParameterChanges = param >= 0 ? &changes : nullptr;
    ASSERT_EQ(mPlug->process(mBlock.mData), kResultOk);
    mBlock.mData.inputParameterChanges = nullptr;
  }
  void Tick()
  {
    if (mLoopHost.mLoop.mTimer)
      mLoopHost.mLoop.mTimer->onTimer();
  }
  // Under the process mutex: without a run loop the plug-in's own thread may be handing over.
  int WindowSamples() const
  {
    WDL_MutexLock lock(&mPlug->mProcessMutex);
    return mPlug->mDynamicsCore.GetWindowSamples();
  }
  // What the settings that need buffers have in use: the look-ahead window, the level match's
  // mode, ring and delay, the detector's window and the latency.
  std::array<int, 6> InUse() const
  {
    WDL_MutexLock lock(&mPlug->mProcessMutex);
    return {mPlug->mDynamicsCore.GetWindowSamples(), mPlug->mLevelMatch.mMode, mPlug->mLevelMatch.mRingSize,
            mPlug->mLevelMatch.mLatency,
            mPlug->mDynamicsCore.mDetectorWindows[0].GetLength(), mPlug->mLatency.Get()};
  }

  EHost mKind;
  FakeRunLoopHost mLoopHost;
  FakeHostApplication mPlainHost;
  FakeComponentHandler mHandler;
  IComponent* mComponent = nullptr;
  Kelvane3* mPlug = nullptr;
  ProcessBlock mBlock{kBlock, 2, 0, 2};
};

constexpr int kBudget10ms = 4;

} // namespace

// Real time: the block with the point runs with the old window, the idle tick hands the new one
// over, and the next block runs with it. Offline: the block with the point already runs with it,
// with no tick at all; the host then hears of the latency from the next idle tick.
TEST(HandOver, SettingLandsAtTheBlockTheProcessingModeDefines)
{
  struct Row
  {
    EHost host;
    bool inUseAfterPointBlock; // before any idle tick
    bool inUseAfterTick;
  };
  for (const Row& row : {Row{EHost::kRunLoop, false, true}, Row{EHost::kOffline, true, true}})
  {
    SCOPED_TRACE(row.host == EHost::kOffline ? "offline" : "real time");
    Instance k(row.host);
    k.Process();
    const int before = k.WindowSamples();
    const int latencyBefore = static_cast<int>(k.mPlug->getLatencySamples());
    k.Process(kBudget10ms);
    EXPECT_EQ(k.WindowSamples() != before, row.inUseAfterPointBlock);
    k.Tick();
    k.Process();
    EXPECT_EQ(k.WindowSamples() != before, row.inUseAfterTick);
    EXPECT_EQ(k.WindowSamples(), k.mPlug->mDynamicsCore.WindowSamplesFor(10.0));
    // The latency the host reads is the one in use, and the tick told the host of it.
    EXPECT_GT(static_cast<int>(k.mPlug->getLatencySamples()), latencyBefore);
    EXPECT_EQ(static_cast<int>(k.mPlug->getLatencySamples()), k.mPlug->mLatency.Get());
    EXPECT_EQ(k.mHandler.Count("restart"), 1);
  }
}

// Without a run loop and without an editor, the plug-in's own thread takes the new window into
// use (no idle tick ever comes), the latency the host reads follows, and that thread tells the
// host once: never the audio thread (here the test's own).
TEST(HandOver, WithoutRunLoopTheSettingComesIntoUseAndTheLatencyIsRight)
{
  Instance k(EHost::kEditorOnly);
  k.Process();
  const int before = k.WindowSamples();
  const int latencyBefore = static_cast<int>(k.mPlug->getLatencySamples());
  k.Process(kBudget10ms);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (k.WindowSamples() == before && std::chrono::steady_clock::now() < deadline)
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    k.Process();
  }
  EXPECT_EQ(k.WindowSamples(), k.mPlug->mDynamicsCore.WindowSamplesFor(10.0));
  EXPECT_GT(static_cast<int>(k.mPlug->getLatencySamples()), latencyBefore);
  EXPECT_EQ(static_cast<int>(k.mPlug->getLatencySamples()), k.mPlug->mLatency.Get());
  while (k.mHandler.Count("restart") == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(60)); // a few more service ticks
  int restarts = 0;
  for (const auto& c : k.mHandler.Calls())
  {
    if (c.what != "restart")
      continue;
    ++restarts;
    EXPECT_EQ(c.id, static_cast<ParamID>(kLatencyChanged));
    EXPECT_NE(c.thread, std::this_thread::get_id()) << "the host was told on the audio thread";
  }
  EXPECT_EQ(restarts, 1);
}

// What the host reads right after its own set-up calls, with no run loop and no tick: a waiting
// setting is taken into use by the activation, and a state loaded before activation sets the
// latency the host reads after it.
TEST(HandOver, SetupCallsLeaveTheLatencyRightWithoutAnyTick)
{
  std::vector<uint8_t> withLookAhead;
  int expected = 0;
  {
    Instance k(EHost::kOffline);
    k.Process(kBudget10ms);
    expected = k.mPlug->mLatency.Get();
    MemoryStream s;
    ASSERT_EQ(k.mComponent->getState(&s), kResultOk);
    withLookAhead = s.mData;
  }
  ASSERT_GT(expected, 0);

  {
    SCOPED_TRACE("state before activation");
    Instance k(EHost::kEditorOnly);
    k.mComponent->setActive(false);
    MemoryStream s;
    s.mData = withLookAhead;
    ASSERT_EQ(k.mComponent->setState(&s), kResultOk);
    k.mComponent->setActive(true);
    EXPECT_EQ(static_cast<int>(k.mPlug->getLatencySamples()), expected);
  }
  {
    SCOPED_TRACE("automation waiting, then a new activation");
    Instance k(EHost::kRunLoop); // its timer never fires here
    k.Process(kBudget10ms);
    k.mComponent->setActive(false);
    k.mComponent->setActive(true);
    EXPECT_EQ(static_cast<int>(k.mPlug->getLatencySamples()), expected);
    EXPECT_EQ(k.WindowSamples(), k.mPlug->mDynamicsCore.WindowSamplesFor(10.0));
  }
}

namespace
{

// Host automation of settings that need buffers of new lengths, and of the limiter, which moves
// the latency and the level match's delay: each at the start of its block.
struct SPoint
{
  int block;
  int param;
  double plain;
};
constexpr SPoint kPoints[] = {
  {10, kVEMOMode, 1},                // Fast, from Off: the level match makes its ring
  {24, kLookAheadBudget, 5},         // 100 ms
  {38, kDetectorMeterMode, 1},       // RMS: a detector window
  {52, kDetectorMeterRMSTime_ms, 50},
  {66, kLimitMode, 1},               // Peak
  {80, kVEMOMode, 2},                // Slow
  {94, kLookAheadBudget, 4},         // 10 ms
  {108, kLimitMode, 0},
};
constexpr int kRenderBlocks = 120;

const SPoint* PointAt(int block)
{
  for (const SPoint& p : kPoints)
    if (p.block == block)
      return &p;
  return nullptr;
}

enum class EPause
{
  kNone,
  kTickEachBlock, // the run loop's idle tick after every block, as a playing host's timer would
  kSleep          // the wall clock runs on between blocks, longest after each point
};

struct SRender
{
  std::vector<float> out;               // both channels, block after block
  std::vector<std::array<int, 6>> inUse; // after each block
};

SRender Render(EHost host, int32 callMode, EPause pause)
{
  Instance k(host, callMode);
  SRender r;
  double phase = 0.0;
  for (int b = 0; b < kRenderBlocks; ++b)
  {
    // A tone whose level swells and falls, so that the compressor, the level match and the
    // limiter all work.
    for (int i = 0; i < kBlock; ++i, phase += 2.0 * M_PI * 220.0 / kRate)
    {
      const double level = 0.2 + 0.7 * std::fabs(std::sin(phase / 300.0));
      k.mBlock.mIn[0][static_cast<size_t>(i)] = static_cast<float>(level * std::sin(phase));
      k.mBlock.mIn[1][static_cast<size_t>(i)] = static_cast<float>(level * std::sin(1.01 * phase));
    }
    const SPoint* point = PointAt(b);
    if (point)
      k.Process(point->param, point->plain);
    else
      k.Process();
    for (int ch = 0; ch < 2; ++ch)
      r.out.insert(r.out.end(), k.mBlock.mOut[ch].begin(), k.mBlock.mOut[ch].end());
    r.inUse.push_back(k.InUse());
    if (pause == EPause::kTickEachBlock)
      k.Tick();
    else if (pause == EPause::kSleep)
      std::this_thread::sleep_for(std::chrono::milliseconds(point ? 30 : 1));
  }
  return r;
}

} // namespace

// A host that sets up in real time and then marks each process call offline (Ardour's export
// freewheels so): every automated setting is in use from the block that carries its point, and
// the output is the same, to the bit, as a render whose set-up says offline, whatever the idle
// tick or the plug-in's own thread do meanwhile.
TEST(HandOver, CallsMarkedOfflineRenderAsAnOfflineSetup)
{
  const SRender reference = Render(EHost::kOffline, -1, EPause::kNone);
  for (int b = 1; b < kRenderBlocks; ++b)
    EXPECT_EQ(reference.inUse[static_cast<size_t>(b)] != reference.inUse[static_cast<size_t>(b - 1)],
              PointAt(b) != nullptr)
        << "block " << b;

  struct Row
  {
    const char* name;
    EHost host;
    EPause pause;
  };
  for (const Row& row : {Row{"run loop", EHost::kRunLoop, EPause::kNone},
                         Row{"run loop, a tick after each block", EHost::kRunLoop, EPause::kTickEachBlock},
                         Row{"no run loop, pauses between calls", EHost::kEditorOnly, EPause::kSleep}})
  {
    SCOPED_TRACE(row.name);
    const SRender r = Render(row.host, kOffline, row.pause);
    EXPECT_TRUE(r.inUse == reference.inUse);
    ASSERT_EQ(r.out.size(), reference.out.size());
    size_t firstDiff = r.out.size();
    for (size_t i = 0; i < r.out.size() && firstDiff == r.out.size(); ++i)
      if (r.out[i] != reference.out[i])
        firstDiff = i;
    EXPECT_EQ(firstDiff, r.out.size()) << "first differing block " << firstDiff / (2 * kBlock);
  }

  // Calls in real time take the same settings later, at the idle tick: the points are heard.
  const SRender realtime = Render(EHost::kRunLoop, -1, EPause::kTickEachBlock);
  EXPECT_FALSE(realtime.inUse == reference.inUse);
  EXPECT_NE(realtime.out, reference.out);
}
