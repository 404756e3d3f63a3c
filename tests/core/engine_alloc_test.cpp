// The plug-in's processing call allocates nothing once it is set up, with the heavy features on;
// with the editor closed its display queues drop records.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/Kelvane3.h"
#include "core/PluginFactory.h"
#include "platform/iplug/IParam.h"
#include "core/support/ActiveKelvane3.h"
#include "core/support/HeavyInstance.h"
#include "core/support/Kelvane3Instance.h"
#include "platform/support/FakeVST3Host.h"

using namespace k3test;

#include "common/AllocCounter.h"

using k3test::ThreadAllocations;
using k3test::gFailNothrow;

TEST(EnginePluginAllocations, ProcessAllocatesNothing)
{
  HeavyInstance h;
  ASSERT_NE(h.component, nullptr);
  h.Process(8);
  for (int os : {0, 2})
  {
    h.Set(kOSMode, os);
    h.Process(8);
    const long before = ThreadAllocations();
    h.Process(400);
    EXPECT_EQ(ThreadAllocations() - before, 0) << "os mode " << os;
    EXPECT_TRUE(std::isfinite(h.block.mOut[0][10]));
  }
}

// With the editor closed nothing drains the queues: each fills once and every further record is
// dropped at the push, never analysed.
TEST(EnginePluginAllocations, ClosedEditorDropsRecords)
{
  HeavyInstance h;
  ASSERT_NE(h.component, nullptr);
  h.Process(400);
  EXPECT_EQ(h.plug->mLevelDisplaySender.ElementsAvailable(), h.plug->mLevelDisplaySender.Capacity());
  EXPECT_EQ(h.plug->mDetectorSpectrumSender.ElementsAvailable(), h.plug->mDetectorSpectrumSender.Capacity());
  EXPECT_EQ(h.plug->mIOSpectrumSender.ElementsAvailable(), h.plug->mIOSpectrumSender.Capacity());
}

// Host automation reaches the DSP set-up on the audio thread: no parameter may make a block
// allocate, whatever value it takes. Buffers a new setting needs are made by the idle work.
TEST(EnginePluginAllocations, AutomationOfAnyParameterAllocatesNothing)
{
  auto* component = NewKelvane3Component();
  ASSERT_NE(component, nullptr);
  auto* plug = static_cast<Kelvane3*>(component);
  FakeHostApplication host;
  host.mName = "k3test";
  ASSERT_EQ(component->initialize(&host), kResultOk);
  ProcessSetup s = MakeSetup(48000.0, 128);
  ASSERT_EQ(plug->setupProcessing(s), kResultOk);
  component->setActive(true);
  auto* timer = queryAs<Linux::ITimerHandler>(component);
  ASSERT_NE(timer, nullptr);
  // The test's own ticks are the idle work: the plug-in's thread would serve a waiting setting
  // between a block and the check that it still waits.
  plug->StopServiceThread();

  ProcessBlock block(128, 2, 2, 2);
  for (auto& c : block.mIn)
    for (size_t i = 0; i < c.size(); ++i)
      c[i] = static_cast<float>(0.5 * std::sin(0.03 * static_cast<double>(i)));
  for (int warm = 0; warm < 4; ++warm)
    plug->process(block.mData);

  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int idx = 0; idx < kNumParams; ++idx)
  {
    if (!plug->GetParam(idx)->GetCanAutomate())
      continue;
    for (double n : {1.0, 0.0, u(rng), u(rng), 0.5})
    {
      FakeParamChanges changes;
      changes.Add(static_cast<ParamID>(idx), {{7, n}});
      block.mData.inputParameterChanges = &changes;
      const long before = ThreadAllocations();
      plug->process(block.mData);
      plug->process(block.mData);
      EXPECT_EQ(ThreadAllocations() - before, 0) << plug->GetParam(idx)->GetName() << " at " << n;
      block.mData.inputParameterChanges = nullptr;
      timer->onTimer(); // the idle work prepares what the change needs
      plug->process(block.mData);
    }
  }
  FakeParamChanges bypass;
  bypass.Add(iplug::kBypassParamID, {{0, 1.0}});
  block.mData.inputParameterChanges = &bypass;
  long before = ThreadAllocations();
  plug->process(block.mData);
  EXPECT_EQ(ThreadAllocations() - before, 0) << "host bypass";

  // A setting that needs buffers of a new length keeps its previous value until the idle work
  // has made them; the next block then uses it, and the latency follows.
  auto automate = [&](int idx, double plain) {
    FakeParamChanges changes;
    changes.Add(static_cast<ParamID>(idx), {{0, plug->GetParam(idx)->ToNormalized(plain)}});
    block.mData.inputParameterChanges = &changes;
    const long n = ThreadAllocations();
    plug->process(block.mData);
    EXPECT_EQ(ThreadAllocations() - n, 0) << plug->GetParam(idx)->GetName() << " " << plain;
    block.mData.inputParameterChanges = nullptr;
  };
  automate(kDetectorMeterMode, 1); // RMS
  timer->onTimer();
  const CDynamicsCore& e = plug->mDynamicsCore;
  for (double ms : {5.0, 300.0, 2000.0})
  {
    const int before = e.mDetectorWindows[0].GetLength();
    automate(kDetectorMeterRMSTime_ms, ms);
    EXPECT_EQ(e.mDetectorWindows[0].GetLength(), before);
    timer->onTimer();
    plug->process(block.mData);
    EXPECT_NEAR(e.mDetectorWindows[0].GetLength(), ms * 48, 1.0) << ms;
    EXPECT_NEAR(e.mRMSTimeMs, ms, 1e-9);
  }
  automate(kVEMOMode, 1);
  timer->onTimer();
  automate(kLimitMode, 0);
  automate(kLookAheadTime100_ms, 40.0);
  timer->onTimer();
  for (int budget : {5, 0, 7, 4})
  {
    const int latency = plug->mLatency;
    automate(kLookAheadBudget, budget);
    EXPECT_EQ(plug->mLatency, latency) << "the old window plays until the idle work";
    EXPECT_EQ(plug->CalcLatency(), latency);
    timer->onTimer();
    plug->process(block.mData);
    const int windows[] = {0, 48, 144, 240, 480, 4800, 48000, 240000};
    EXPECT_EQ(e.GetWindowSamples(), windows[budget]) << budget;
    EXPECT_EQ(plug->mLatency, budget ? windows[budget] : 0);
    EXPECT_EQ(plug->getLatencySamples(), static_cast<unsigned>(plug->mLatency.Get())) << "reported by the idle work";
    EXPECT_EQ(plug->mLevelMatch.mLatency, plug->mLatency.Get());
  }

  timer->release();
  component->setActive(false);
  component->terminate();
  component->release();
}

// The level match's ring holds the delay with the limiter on: a limiter switch from host
// automation moves only its delay, in the block that brings it, and a level match that is Off
// has no ring at all. While it matches, its followers and gain carry over the switch.
TEST(EnginePluginAllocations, LimiterSwitchMovesOnlyTheLevelMatchDelay)
{
  ActiveKelvane3 instance(48000.0, 128);
  ASSERT_NE(instance.component, nullptr);
  Kelvane3* plug = instance.plug;
  plug->StopServiceThread(); // nothing serves a waiting setting behind the test's back
  instance.Set(kOSMode, 2); // 4x
  instance.Set(kLookAheadBudget, 5); // 100 ms
  instance.Set(kOutput_dB, -6.0);

  ProcessBlock block(128, 2, 2, 2);
  ProcessBlock changeOnly(0, 2, 2, 2);
  double phase = 0.0;
  auto play = [&](int blocks) {
    for (int b = 0; b < blocks; ++b)
    {
      for (int i = 0; i < 128; ++i, phase += 2.0 * M_PI * 440.0 / 48000.0)
        block.mIn[0][static_cast<size_t>(i)] = block.mIn[1][static_cast<size_t>(i)] = static_cast<float>(0.02 * std::sin(phase));
      plug->process(block.mData);
    }
  };
  const CLevelMatch& match = plug->mLevelMatch;
  const int window = plug->mDynamicsCore.GetWindowSamples();
  const int limiter = plug->mLimiter.UpdateLatency();
  for (const int matching : {0, 1})
  {
    SCOPED_TRACE(matching ? "level match on" : "level match off");
    instance.Set(kVEMOMode, matching);
    play(400); // about a second below the threshold: the gain settles toward +6 dB
    const double* ring = match.mRing;
    const int ringSize = match.mRingSize;
    EXPECT_EQ(ringSize, matching ? window + limiter : 0);
    for (const double limiterMode : {1.0, 0.0, 2.0, 0.0})
    {
      const double inValue = match.mInValue, outValue = match.mOutValue, gainDb = match.CurrentGainDb();
      FakeParamChanges changes;
      changes.Add(static_cast<ParamID>(kLimitMode), {{0, limiterMode / 2.0}});
      changeOnly.mData.inputParameterChanges = &changes;
      const long before = ThreadAllocations();
      plug->process(changeOnly.mData);
      EXPECT_EQ(ThreadAllocations() - before, 0) << limiterMode;
      EXPECT_EQ(plug->mLimitMode.Get(), static_cast<int>(limiterMode));
      EXPECT_EQ(match.mLatency, window + (limiterMode > 0.0 ? limiter : 0)) << limiterMode;
      EXPECT_EQ(plug->mSetupBuffersRequest.Get(), 0) << "nothing waits for the idle work";
      EXPECT_EQ(match.mRing, ring) << limiterMode;
      EXPECT_EQ(match.mRingSize, ringSize) << limiterMode;
      EXPECT_EQ(match.mInValue, inValue) << limiterMode;
      EXPECT_EQ(match.mOutValue, outValue) << limiterMode;
      EXPECT_EQ(match.CurrentGainDb(), gainDb) << limiterMode;
      if (matching)
      {
        EXPECT_NEAR(gainDb, 6.0, 2.0);
      }
      play(40);
      if (matching)
      {
        EXPECT_NEAR(match.CurrentGainDb(), gainDb, 1.0) << "the gain goes on from where it stood";
      }
    }
  }
}

// A host may mark some process calls offline (an export that freewheels) between real-time ones.
// A setting that waits when the calls turn offline is taken into use by the first offline block;
// one that offline automation brings is in use at its point; and once the calls are real-time
// again, a block allocates nothing and a new setting waits for the idle work, also when it was
// raised before an offline call that had no samples.
TEST(EnginePluginAllocations, RealTimeCallsAfterOfflineOnesAllocateNothing)
{
  ActiveKelvane3 instance(48000.0, 128);
  ASSERT_NE(instance.component, nullptr);
  Kelvane3* plug = instance.plug;
  auto* timer = queryAs<Linux::ITimerHandler>(instance.component);
  ASSERT_NE(timer, nullptr);
  plug->StopServiceThread(); // the test's ticks are the only idle work

  ProcessBlock block(128, 2, 2, 2);
  ProcessBlock changeOnly(0, 2, 2, 2);
  for (auto& c : block.mIn)
    for (size_t i = 0; i < c.size(); ++i)
      c[i] = static_cast<float>(0.5 * std::sin(0.03 * static_cast<double>(i)));
  // One call in the given mode, with the host's automation of idx to plain when idx >= 0;
  // returns what the call allocated.
  auto call = [&](ProcessBlock& b, int32 mode, int idx = -1, double plain = 0.0) {
    FakeParamChanges changes;
    if (idx >= 0)
      changes.Add(static_cast<ParamID>(idx), {{0, plug->GetParam(idx)->ToNormalized(plain)}});
    b.mData.inputParameterChanges = idx >= 0 ? &changes : nullptr;
    b.mData.processMode = mode;
    const long before = ThreadAllocations();
    plug->process(b.mData);
    const long allocated = ThreadAllocations() - before;
    b.mData.inputParameterChanges = nullptr;
    return allocated;
  };
  for (int warm = 0; warm < 4; ++warm)
    call(block, kRealtime);
  const CDynamicsCore& e = plug->mDynamicsCore;
  const int window10ms = e.WindowSamplesFor(10.0), window100ms = e.WindowSamplesFor(100.0);
  const int detectorWindow = e.mDetectorWindows[0].GetLength();

  // Waiting when the calls turn offline: the first offline block takes it, with no tick.
  EXPECT_EQ(call(block, kRealtime, kLookAheadBudget, 4), 0);
  EXPECT_NE(e.GetWindowSamples(), window10ms);
  call(block, kOffline);
  EXPECT_EQ(e.GetWindowSamples(), window10ms);
  EXPECT_EQ(plug->mSetupBuffersRequest.Get(), 0);

  // Offline automation lands at its point.
  call(block, kOffline, kVEMOMode, 1);
  EXPECT_EQ(plug->mLevelMatch.mMode, 1);
  EXPECT_GT(plug->mLevelMatch.mRingSize, 0);

  // Real time again: a new window waits for the idle work and no block allocates, also after an
  // offline call without samples, which has no block to take it at.
  EXPECT_EQ(call(block, kRealtime, kLookAheadBudget, 5), 0);
  call(changeOnly, kOffline);
  for (int b = 0; b < 3; ++b)
    EXPECT_EQ(call(block, kRealtime), 0);
  EXPECT_EQ(e.GetWindowSamples(), window10ms);
  timer->onTimer();
  EXPECT_EQ(call(block, kRealtime), 0);
  EXPECT_EQ(e.GetWindowSamples(), window100ms);
  EXPECT_EQ(plug->getLatencySamples(), static_cast<unsigned>(plug->mLatency.Get()));

  // The same for a detector window raised in real time right after offline calls.
  call(block, kOffline);
  EXPECT_EQ(call(block, kRealtime, kDetectorMeterMode, 1), 0);
  EXPECT_EQ(call(block, kRealtime), 0);
  EXPECT_EQ(e.mDetectorWindows[0].GetLength(), detectorWindow);
  timer->onTimer();
  EXPECT_EQ(call(block, kRealtime), 0);
  EXPECT_NE(e.mDetectorWindows[0].GetLength(), detectorWindow);
  EXPECT_EQ(plug->mSetupBuffersRequest.Get(), 0);
  timer->release();
}
