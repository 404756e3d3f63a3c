// The engine's per-sample path allocates nothing, with every feature switched on.
#include "dsp/Clipper.h"
#include "dsp/DynamicsCore.h"
#include "dsp/LevelMatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "common/AllocCounter.h"

using k3test::gAllocations;
using k3test::gFailNothrow;

// For four settings with saturation, dynamic EQ, pre-filter and look-ahead switched on in turn,
// 20000 calls each to ProcessSample, the clipper and the level match must allocate nothing.
TEST(EngineAllocations, ProcessSampleNeverAllocates)
{
  struct Setting
  {
    const char* name;
    int measurement, processing, satMode, deq, prefilter;
    double link, windowMs, timeMs;
  } settings[] = {
      {"peak stereo", 0, 0, 0, 0, 0, 100, 0, 0},
      {"rms dual with look-ahead and saturation", 1, 0, 3, 0, 0, 50, 10, 4},
      {"loudness mid-side with dynamic EQ", 2, 1, 2, 1, 0, 100, 5, 5},
      {"short-term left with pre-filter", 3, 2, 1, 1, 1, 100, 100, 30},
  };
  for (const auto& s : settings)
  {
    // Every setup call comes before the counter is read, so only the per-sample path is counted.
    auto core = std::make_unique<CDynamicsCore>();
    core->Reset(96000.0);
    SGainCurveSettings c;
    c.thresholdDb = -30;
    c.satMode = s.satMode;
    c.satStages = 5;
    c.satEvenPct = 40;
    c.satOddPct = 60;
    c.autoRelease = 1;
    core->SetGainCurve(c);
    core->SetDetector(s.measurement, s.processing, 0.0, -144.0, 50.0, s.link);
    for (int band = 0; band < 4; ++band)
      core->SetDetectorEQBand(band, 1, band * 3 + 1, 200.0 * (band + 1), 0.7, 3.0);
    core->SetDynamicEQ(1, s.deq, s.prefilter, 1000.0, 0.7, 6.0, -9.0);
    // Look-ahead mode 4 is used only when the window is above 0.
    core->SetLookAhead(s.windowMs > 0 ? 4 : 0, s.windowMs, s.timeMs);
    CClipper clip;
    clip.Setup(-1.0);
    CLevelMatch match;
    match.Setup(1, 480, 480, 96000.0, 24.0);

    const long before = gAllocations.load();
    double sum = 0.0;
    for (int i = 0; i < 20000; ++i)
    {
      // The signal switches between loud and 0.05 every 2000 samples, so the gain moves in both
      // directions.
      const double x = 0.8 * std::sin(i * 0.01) * (i % 4000 < 2000 ? 1.0 : 0.05);
      // detMode alternates between 0 and 1 on every sample.
      core->ProcessSample(i % 2, 0, 0, true, x, -x, x * 0.5, x, 80.0, 1.0, 1.0, 0.0, 0.0);
      sum += clip.Process(CClipper::kTanh, core->mOut[0]);
      sum += match.Process(1, x, x, core->mOut[0], core->mOut[1]);
    }
    EXPECT_EQ(gAllocations.load() - before, 0) << s.name;
    // Adding the outputs into sum keeps them used and checks that they stay finite.
    EXPECT_TRUE(std::isfinite(sum)) << s.name;
  }
}

// Checks that the counter sees the single allocation from make_unique, so a count of 0 in the
// other tests carries meaning.
TEST(EngineAllocations, CountingWorks)
{
  const long before = gAllocations.load();
  auto p = std::make_unique<int>(3);
  EXPECT_EQ(gAllocations.load() - before, 1);
}

TEST(EngineAllocations, FailedSetupAllocationKeepsPreviousBuffers)
{
  auto core = std::make_unique<CDynamicsCore>();
  core->Reset(48000.0);
  core->SetLookAhead(4, 10.0, 4.0);
  ASSERT_EQ(core->GetWindowSamples(), 480);
  CLevelMatch match;
  ASSERT_TRUE(match.Setup(1, 480, 480, 48000.0, 24.0));

  // While gFailNothrow is set, the larger look-ahead and level-match setups are expected to fail
  // and keep their 480-sample buffers.
  gFailNothrow = true;
  core->SetLookAhead(6, 1000.0, 500.0);
  const bool matchOk = match.Setup(1, 48000, 48000, 48000.0, 24.0);
  gFailNothrow = false;

  EXPECT_FALSE(matchOk);
  EXPECT_EQ(match.mRingSize, 480);
  EXPECT_EQ(core->GetWindowSamples(), 480);
  EXPECT_EQ(core->mLookAheadWindowMs, 10.0); // the next set-up tries again
  // The look-ahead target is bounded by the window that exists.
  EXPECT_LE(core->mDelayLines[0].Target(), 480.0);
  for (int i = 0; i < 10000; ++i)
  {
    core->ProcessSample(0, 0, 0, true, 0.5, 0.5, 0.5, 0.5, 100.0, 1.0, 1.0, 0.0, 0.0);
    match.Process(1, 0.5, 0.5, core->mOut[0], core->mOut[1]);
  }
  EXPECT_TRUE(std::isfinite(core->mOut[0]));
  // With the flag cleared, the same call succeeds, and 1000 ms gives 48000 samples.
  core->SetLookAhead(6, 1000.0, 500.0);
  EXPECT_EQ(core->GetWindowSamples(), 48000);
}
