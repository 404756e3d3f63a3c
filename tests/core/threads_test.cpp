// An audio thread and a main thread working on one instance at once: blocks with automation and
// host bypass on one side; idle ticks, editor edits, oversampling and A/B changes, state reads and
// restarts of processing (which clear the DSP) on the other. Run under ThreadSanitizer by
// scripts/test.d/tsan.sh.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "common/StressSeconds.h"

#include "core/Kelvane3.h"
#include "core/PluginFactory.h"
#include "platform/iplug/IParam.h"
#include "core/support/Kelvane3Instance.h"
#include "platform/support/FakeVST3Host.h"

using namespace k3test;

// Setup order: initialise with a host named "Reaper", attach the handler, set up at 48 kHz and 256
// samples, activate, then turn processing on. The timer and gain-reduction interfaces queried here
// are released at the end.
TEST(Threads, AudioAndMainThreadShareAnInstance)
{
  auto* component = NewKelvane3Component();
  ASSERT_NE(component, nullptr);
  auto* plug = static_cast<Kelvane3*>(component);
  FakeHostApplication host("Reaper");
  FakeComponentHandler handler;
  ASSERT_EQ(component->initialize(&host), kResultOk);
  plug->setComponentHandler(&handler);
  auto setup = MakeSetup(48000.0, 256);
  ASSERT_EQ(plug->setupProcessing(setup), kResultOk);
  ASSERT_EQ(component->setActive(true), kResultOk);
  plug->setProcessing(true);
  auto* timer = queryAs<Linux::ITimerHandler>(component);
  auto* gr = queryAs<Presonus::IGainReductionInfo>(component);
  // Detector EQ1 and the DEQ are switched on before either thread starts, so their paths run for
  // the whole test.
  for (int idx : {kDetectorEQ1Mode, kDEQ_active})
  {
    plug->GetParam(idx)->Set(1);
    plug->OnParamChange(idx, iplug::kUI);
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(StressSeconds());
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};

  // The audio thread is seeded with 1 and fills each block with noise in [-1, 1). Each block
  // automates one of six parameters in turn, at offsets 0, 128 and 255. Every 50th block writes
  // host bypass, alternating off and on: block 0 writes 0, block 50 writes 1, block 100 writes 0.
  // The block count is published through an atomic for the main thread's loop test.
  std::thread audio([&] {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    ProcessBlock block(256, 2, 2, 2);
    ProcessContext ctx{};
    ctx.state = ProcessContext::kTempoValid | ProcessContext::kPlaying;
    ctx.tempo = 120.0;
    block.mData.processContext = &ctx;
    const ParamID automated[] = {kThreshold_dBFS, kRatio, kAttack_ms, kRelease_ms, kMix_pct, kDetectorEQ1Gain_dB};
    long n = 0;
    while (!stop.load())
    {
      for (auto& ch : block.mIn)
        for (float& s : ch)
          s = static_cast<float>(u(rng) * 2.0 - 1.0);
      // The changes live for one block only, and the block's pointer is set to them again on each
      // pass.
      FakeParamChanges changes;
      changes.Add(automated[n % 6], {{0, u(rng)}, {128, u(rng)}, {255, u(rng)}});
      if (n % 50 == 0)
        changes.Add(iplug::kBypassParamID, {{0, (n / 50) % 2 ? 1.0 : 0.0}});
      block.mData.inputParameterChanges = &changes;
      plug->process(block.mData);
      ctx.projectTimeSamples += 256;
      ++n;
      blocks.store(n);
    }
  });

  std::mt19937 rng(2);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int uiParams[] = {kThreshold_dBFS, kOSMode, kLimitMode, kParameterAB, kXFERMode, kLevelDisplaySpeed,
                          kDetectorEQ1Freq_hz, kTSReleaseEnable, kWriteGainAutomation, kClipMode};
  long ticks = 0;
  // Runs for the stress time, and on a loaded machine on until both threads have done some work.
  const auto hardDeadline = deadline + std::chrono::seconds(60);
  // The loop keeps going past the stress deadline only while either thread has done 10 or fewer
  // iterations. For example, with 5 blocks done at the deadline it runs on until at least 11
  // blocks and 11 ticks, but never beyond 60 s extra.
  auto running = [&] {
    const auto now = std::chrono::steady_clock::now();
    return now < deadline || (now < hardDeadline && (blocks.load() <= 10 || ticks <= 10));
  };
  while (running())
  {
    // Each tick edits one of ten parameters in turn, wrapped in begin and end gestures. It then
    // requests gain automation, runs the timer and reads gain reduction.
    const int idx = uiParams[ticks % 10];
    plug->BeginInformHostOfParamChangeFromUI(idx);
    plug->SendParameterValueFromUI(idx, u(rng));
    plug->EndInformHostOfParamChangeFromUI(idx);
    plug->mGRAutomationRequest = 1;
    timer->onTimer();
    (void)gr->getGainReductionValueInDb();
    // The curve displays' snapshots of what the audio thread's set-ups publish.
    CDisplayCurves& curves = plug->mDisplayCurves;
    curves.DetectorEQResponseDb(plug->mDisplayPublisher, -1.0, 48000.0, 0);
    curves.DEQResponseDb(plug->mDisplayPublisher, -1.0, 48000.0, 1);
    curves.RefreshTransferCurve(plug->mDisplayPublisher);
    EXPECT_TRUE(std::isfinite(curves.DetectorEQResponseDb(plug->mDisplayPublisher, 1000.0, 48000.0, 0) +
                              curves.DEQResponseDb(plug->mDisplayPublisher, 1000.0, 48000.0, 0) +
                              curves.TransferCurveDb(-12.f, false)));
    // Every 20th tick reads the state, and every 25th tick restarts processing, both while the
    // audio thread keeps running.
    if (ticks % 20 == 0)
    {
      MemoryStream stream;
      EXPECT_EQ(component->getState(&stream), kResultOk);
    }
    if (ticks % 25 == 0)
    {
      plug->setProcessing(false);
      plug->setProcessing(true);
    }
    ++ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The audio thread is stopped and joined before teardown starts, so no block runs while
  // processing is turned off or the instance is released.
  stop = true;
  audio.join();

  EXPECT_GT(blocks.load(), 10);
  EXPECT_GT(ticks, 10);
  // Teardown reverses setup. Both queried interfaces are released before the final release, so
  // that release is expected to leave no references.
  plug->setProcessing(false);
  component->setActive(false);
  gr->release();
  timer->release();
  component->terminate();
  EXPECT_EQ(component->release(), 0u);
}
