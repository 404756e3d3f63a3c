// Crossfade ramps and meter ballistics records.
#include "dsp/MeterBallistics.h"
#include "dsp/ParamSmoother.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

TEST(ParamSmoother, OnePoleRampArrivesAndSnaps)
{
  CParamSmoother r;
  r.SetupLength(4800);
  const double a = std::exp(-2 * M_PI / 4800);
  EXPECT_NEAR(r.Process(1.0), 1.0 - a, 1e-15);
  EXPECT_EQ(r.mActive, 1);
  int n = 1;
  while (r.Process(1.0) != 1.0)
    ++n;
  // |a^n| < 0.01 first at n = ceil(ln 0.01 / ln a).
  EXPECT_EQ(n + 1, static_cast<int>(std::ceil(std::log(0.01) / std::log(a))));
  EXPECT_EQ(r.mActive, 0);
  EXPECT_LT(r.mValue, 1.0);
}

TEST(MeterBallistics, HoldThenRelease)
{
  CMeterBallistics m;
  m.Setup(0.0, 1.0, 0.01, 0, 1000.0); // hold 10 samples, release 1 s at 1 kHz
  EXPECT_EQ(m.Process(0.5), 0.5);
  EXPECT_EQ(m.mState, CMeterBallistics::kHolding);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(m.Process(0.0), 0.5) << i;
  const double rel = std::pow(10.0, -1.0 / 1000.0);
  EXPECT_NEAR(m.Process(0.0), 0.5 * rel, 1e-15);
  EXPECT_EQ(m.mState, CMeterBallistics::kReleasing);
  EXPECT_EQ(m.mMaximum, 0.5);
}

TEST(MeterBallistics, InvertedRecordTracksReduction)
{
  CMeterBallistics m;
  m.Setup(0.0, 1.0, 0.0, 1, 48000.0);
  EXPECT_NEAR(m.Process(0.25), 0.25, 1e-15); // shows the gain
  EXPECT_NEAR(m.mValue, 0.75, 1e-15);
  EXPECT_NEAR(m.Process(2.0), 1.0 - 0.75 * std::pow(10.0, -1.0 / 48000.0), 1e-12);
  m.Clear();
  EXPECT_EQ(m.Shown(), 1.0);
}

TEST(MeterBallistics, TinyValuesBecomeZero)
{
  CMeterBallistics m;
  m.Setup(0.0, 0.0001, 0.0, 0, 48000.0);
  m.Process(1e-7);
  for (int i = 0; i < 10; ++i)
    m.Process(0.0);
  EXPECT_EQ(m.mValue, 0.0);
}

TEST(ParamSmoother, SettledRampMatchesTheOnePoleStepByStepAcrossTargetChanges)
{
  // The ramp stops stepping once a step leaves its value unchanged; what it hands on must stay
  // the plain one-pole's, also when the target changes after that.
  CParamSmoother r;
  r.SetupLength(480);
  const double a = r.mCoef, b = r.mOneMinusCoef;
  double v = 0.0;
  const double targets[] = {1.0, 0.0, 1.0};
  for (double target : targets)
    for (int i = 0; i < 20000; ++i)
    {
      v = a * v + b * target;
      const double expect = std::fabs(v - target) < 0.01 ? target : v;
      ASSERT_EQ(r.Process(target), expect) << target << " " << i;
    }
}

TEST(ParamSmoother, RunsHandOnWhatStepsHandOn)
{
  // Runs of several lengths against the same ramp a step at a time: values handed on, whether a
  // run held one value, and the state left (bit for bit), through target changes (a target
  // between the ends and one that is not a number among them) and settling.
  auto byLength = [](int n) {
    CParamSmoother r;
    r.SetupLength(n);
    return r;
  };
  CParamSmoother limiterLike;
  limiterLike.SetupCoef(0.9872071533789829, 0.012792846621017095);
  const CParamSmoother setups[] = {byLength(48), byLength(480), byLength(0), limiterLike};
  const double targets[] = {1.0, 0.0, 0.5, std::nan(""), 1.0, 0.0};
  const int lengths[] = {1, 7, 64, 3, 130, 0, 64};
  for (const CParamSmoother& setup : setups)
  {
    CParamSmoother run = setup, one = setup;
    std::vector<double> got(130), want(130);
    size_t part = 0;
    for (double target : targets)
      for (int done = 0; done < 20000; ++part)
      {
        const int n = lengths[part % std::size(lengths)];
        const bool held = run.ProcessRun(target, got.data(), n);
        for (int k = 0; k < n; ++k)
          want[k] = one.Process(target);
        done += std::max(n, 1);
        ASSERT_EQ(std::memcmp(got.data(), want.data(), n * sizeof(double)), 0) << target << " part " << part;
        ASSERT_EQ(held, n == 0 || std::equal(want.begin() + 1, want.begin() + n, want.begin()))
            << target << " part " << part;
        ASSERT_EQ(std::memcmp(&run.mValue, &one.mValue, sizeof(double)), 0) << target << " part " << part;
        ASSERT_EQ(run.mActive, one.mActive) << target << " part " << part;
        ASSERT_EQ(run.Rests(target), one.Rests(target)) << target << " part " << part;
        ASSERT_EQ(run.SettledAt(target), one.SettledAt(target)) << target << " part " << part;
      }
  }
}
