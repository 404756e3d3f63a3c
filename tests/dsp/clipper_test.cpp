// Clipper curves against their closed forms, and the gain ratio it reports.
#include "dsp/Clipper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

TEST(Clipper, HardLimitsToCeiling)
{
  CClipper c;
  c.Setup(-1.0);
  const double C = 0.8912509381337456;
  EXPECT_NEAR(c.Process(CClipper::kHard, 1.2), C, 1e-15);
  EXPECT_NEAR(c.mLastGain, C / 1.2, 1e-15);
  EXPECT_NEAR(c.Process(CClipper::kHard, -3.0), -C, 1e-15);
  EXPECT_EQ(c.Process(CClipper::kHard, 0.5), 0.5);
  EXPECT_EQ(c.mLastGain, 1.0);
}

TEST(Clipper, TanhKneeAndAsymptote)
{
  CClipper c;
  c.Setup(-1.0);
  const double t = std::pow(2.0, -1.01 / 6.0), top = std::pow(2.0, -1.0 / 6.0);
  EXPECT_EQ(c.Process(CClipper::kTanh, t * 0.999), t * 0.999);
  for (double x = t; x < 20.0; x *= 1.1)
  {
    const double y = c.Process(CClipper::kTanh, x);
    EXPECT_LE(y, top);
    EXPECT_GE(y, t - 1e-15);
    EXPECT_NEAR(c.Process(CClipper::kTanh, -x), -y, 1e-15);
  }
}

TEST(Clipper, SinAndQuinticMeetCeiling)
{
  CClipper c;
  c.Setup(0.0);
  EXPECT_NEAR(c.Process(CClipper::kSin, 1.0), 1.0, 1e-12);
  EXPECT_NEAR(c.Process(CClipper::kSin, 0.5), std::sin(std::pow(0.5, 1.195) * M_PI / 2), 1e-15);
  EXPECT_NEAR(c.Process(CClipper::kQuintic, 1.25), 1.0, 1e-12);
  EXPECT_NEAR(c.Process(CClipper::kQuintic, 0.8), 0.8 - 0.08192 * std::pow(0.8, 5), 1e-15);
  EXPECT_NEAR(c.Process(CClipper::kQuintic, -4.0), -1.0, 1e-15);
  // Zero slope at the quintic's top: neighbours within 1e-6 of the ceiling.
  EXPECT_NEAR(c.Process(CClipper::kQuintic, 1.249), 1.0, 1e-5);
}

TEST(Clipper, ZeroInputKeepsUnityRatioInEveryMode)
{
  CClipper c;
  c.Setup(-6.0);
  for (int mode = 0; mode <= 5; ++mode)
  {
    c.Process(CClipper::kHard, 3.0);
    c.Process(mode, 0.0);
    EXPECT_EQ(c.mLastGain, 1.0) << mode;
  }
}

// Both channels over a run give, sample by sample, what Process gives in every mode (off passes
// the samples and reports 1), with the smaller of the two ratios.
TEST(Clipper, PairRunsMatchSampleBySample)
{
  for (int mode = 0; mode <= 5; ++mode)
  {
    CClipper pair[2], left, right;
    for (CClipper* c : {&pair[0], &pair[1], &left, &right})
      c->Setup(-3.0);
    double l[150], r[150], ratio[150];
    for (int k = 0; k < 150; ++k)
    {
      l[k] = 2.5 * std::sin(0.07 * k);
      r[k] = k % 7 == 0 ? 0.0 : -1.7 * std::cos(0.11 * k);
    }
    const std::vector<double> inL(l, l + 150), inR(r, r + 150);
    CClipper::ProcessPairRun(pair, mode, l, r, ratio, 150);
    for (int k = 0; k < 150; ++k)
    {
      const double wantL = mode > 0 ? left.Process(mode, inL[k]) : inL[k];
      const double wantR = mode > 0 ? right.Process(mode, inR[k]) : inR[k];
      ASSERT_EQ(l[k], wantL) << "mode " << mode << " sample " << k;
      ASSERT_EQ(r[k], wantR) << "mode " << mode << " sample " << k;
      ASSERT_EQ(ratio[k], mode > 0 ? std::min(left.mLastGain, right.mLastGain) : 1.0) << "mode " << mode << " sample " << k;
    }
  }
}
