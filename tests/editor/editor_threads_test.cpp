// The editor open on the main thread while an audio thread processes with automation: opening and
// closing, clicks, idle ticks, the loudness match and state loads on one side, blocks on the other.
// The meters, readouts and indicators the idle work reads are written by the audio thread; run
// under ThreadSanitizer by scripts/test.d/tsan.sh.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/StressSeconds.h"

#include "EditorHarness.h"
#include "core/Kelvane3.h"
#include "platform/iplug/IParam.h"
#include "platform/support/FakeVST3Host.h"

using namespace k3test;

namespace
{

const char* kResources = K3_BUNDLE_PATH "/Contents/Resources";


} // namespace

TEST(EditorThreads, IdleWorkReadsTheMetersWhileTheAudioThreadWritesThem)
{
  k3shot::EditorHarness h(kResources);
  std::string error;
  ASSERT_TRUE(h.Create(error)) << error;
  Kelvane3* plug = h.Plug();
  IComponent* component = plug;
  MemoryStream saved;
  ASSERT_EQ(component->getState(&saved), kResultOk);
  ProcessSetup setup = MakeSetup(48000.0, 256);
  ASSERT_EQ(plug->setupProcessing(setup), kResultOk);
  ASSERT_EQ(component->setActive(true), kResultOk);
  plug->setProcessing(true);
  // Everything that feeds a meter or an indicator: limiter, clipper, maximum gain reduction.
  ASSERT_TRUE(h.SetParam("Limiter mode=True Peak", error)) << error;
  ASSERT_TRUE(h.SetParamPlain(kClipMode, 1));
  ASSERT_TRUE(h.SetParamPlain(kMaxGr_dB, -12.0));

  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    ProcessBlock block(256, 2, 2, 2);
    const ParamID automated[] = {kThreshold_dBFS, kRatio, kInput_dB, kOutput_dB, kLimitCeiling_dBFS, kClipCeiling_dBFS};
    long n = 0;
    while (!stop.load())
    {
      const double level = 0.05 + 0.95 * u(rng);
      for (auto& ch : block.mIn)
        for (float& s : ch)
          s = static_cast<float>(level * (u(rng) * 2.0 - 1.0));
      FakeParamChanges changes;
      changes.Add(automated[n % 6], {{0, u(rng)}, {200, u(rng)}});
      block.mData.inputParameterChanges = &changes;
      plug->process(block.mData);
      blocks.store(++n);
    }
  });

  std::mt19937 rng(2);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(StressSeconds());
  const auto hardDeadline = deadline + std::chrono::seconds(60);
  long ticks = 0, opens = 0;
  auto running = [&] {
    const auto now = std::chrono::steady_clock::now();
    return now < deadline || (now < hardDeadline && (blocks.load() <= 20 || opens <= 2));
  };
  while (running())
  {
    ASSERT_TRUE(h.Open(error)) << error;
    ++opens;
    for (int i = 0; i < 12; ++i, ++ticks)
    {
      // Every page and loudness source in turn: the DYN page shows the indicators and SOURCE.
      h.SetParamPlain(kTabNr, static_cast<double>((ticks / 2) % 6));
      h.SetParamPlain(kLoudnessMode, static_cast<double>(ticks % 4));
      h.SetParamPlain(kSpectrumAreaMode, static_cast<double>(ticks % 4));
      h.Click(static_cast<float>(u(rng) * 832.0), static_cast<float>(u(rng) * 576.0));
      if (ticks % 5 == 0)
        plug->OnParamChange(kCmdLoudnessMatch, iplug::kUI, -1);
      if (ticks % 7 == 0)
        plug->OnParamChange(kCmdVEMOSet, iplug::kUI, -1);
      h.Tick(1);
      h.Paint();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    h.Close();
    if (opens % 3 == 0)
    {
      saved.Rewind();
      EXPECT_EQ(component->setState(&saved), kResultOk);
    }
    h.Tick(2); // idle work with the editor closed
  }
  stop = true;
  audio.join();
  EXPECT_GT(blocks.load(), 20);
  EXPECT_GT(opens, 2);
  plug->setProcessing(false);
  component->setActive(false);
}
