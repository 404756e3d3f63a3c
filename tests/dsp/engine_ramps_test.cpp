// Crossfade ramps and meter ballistics records.
#include "dsp/MeterBallistics.h"
#include "dsp/ParamSmoother.h"

#include <gtest/gtest.h>

#include <cmath>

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
