// Settings that need buffers of new lengths ("LA budget" here), changed by host automation on the
// audio thread: the block at which they come into use, and what the host reads as the latency, in
// a host whose context offers a run loop (the idle tick hands them over), offline (at the point
// itself), and in a host that offers its run loop only to an editor's frame (no editor open).
#include <chrono>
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
  explicit Instance(EHost kind) : mKind(kind)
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
    mBlock.mData.processMode = s.processMode;
  }
  ~Instance()
  {
    mComponent->setActive(false);
    mComponent->terminate();
    mComponent->release();
  }

  // One block; with budget >= 0 the host automates "LA budget" to it at the block's start.
  void Process(int budget = -1)
  {
    FakeParamChanges changes;
    if (budget >= 0)
      changes.Add(kLookAheadBudget, {{0, mPlug->GetParam(kLookAheadBudget)->ToNormalized(budget)}});
    mBlock.mData.inputParameterChanges = budget >= 0 ? &changes : nullptr;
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
// use (no idle tick ever comes), the latency the host reads follows, and the host is called only
// from its own thread: at the next activation it reads the latency itself.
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
  for (const auto& c : k.mHandler.Calls())
    EXPECT_EQ(c.thread, std::this_thread::get_id()) << c.what;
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
