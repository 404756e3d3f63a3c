// The dynamic-EQ band: setting limits (Nyquist included), unity at 0 dB, measured response against
// its own magnitude at the low processing rates where an unlimited frequency turned it unstable.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dsp/DynamicEQBand.h"
#include "filter_sine_measure.h"

namespace
{
CDynamicEQBand Band(double fs, int type, double f, double q)
{
  CDynamicEQBand b;
  b.Reset(fs);
  b.Setup(type, f, q);
  return b;
}

TEST(DynamicEQBandSetup, LimitsFrequencyAndQ)
{
  struct
  {
    double fs, f, q, expectedF, expectedQ;
  } cases[] = {
    {48000, 0.5, 0.7, 1.0, 0.7},
    {48000, 30000, 0.7, 20000.0, 0.7},
    {48000, 1000, 0.05, 1000.0, 0.1},
    {96000, 30000, 0.7, 20000.0, 0.7},
    {32000, 20000, 0.7, 0.99 * 16000.0, 0.7},   // below 40 kHz the Nyquist limit decides
    {22050, 20000, 0.7, 0.99 * 11025.0, 0.7},
    {22050, 10000, 0.7, 10000.0, 0.7},
  };
  for (const auto& c : cases)
  {
    CDynamicEQBand b = Band(c.fs, CDynamicEQBand::kBell, c.f, c.q);
    EXPECT_DOUBLE_EQ(b.mFrequency, c.expectedF) << c.fs << " " << c.f;
    EXPECT_DOUBLE_EQ(b.mQ, c.expectedQ);
    EXPECT_GT(b.mAlpha, 0.0); // a negative alpha is an unstable section
  }
  // A new rate re-applies the requested frequency.
  CDynamicEQBand b = Band(22050, CDynamicEQBand::kHighShelf, 15000, 0.7);
  b.Reset(48000);
  EXPECT_DOUBLE_EQ(b.mFrequency, 15000.0);
}

TEST(DynamicEQBandProcess, UnityGainPassesTheSignalForEveryType)
{
  for (int type = 0; type < 3; ++type)
  {
    CDynamicEQBand b = Band(48000, type, 800, 1.3);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int n = 0; n < 4096; ++n)
    {
      const double x = u(rng);
      ASSERT_NEAR(b.ProcessSample(x, 1.0), x, 1e-12) << type;
    }
  }
}

TEST(DynamicEQBandProcess, MeasuredResponseMatchesItsMagnitudeAtLowAndCommonRates)
{
  for (double fs : {22050.0, 32000.0, 48000.0})
    for (int type = 0; type < 3; ++type)
      for (double f0 : {20000.0, 3000.0})
        for (double gainDb : {-18.0, 9.0})
        {
          CDynamicEQBand b = Band(fs, type, f0, 2.0);
          const double gain = std::pow(10.0, gainDb / 20.0);
          for (double f = 50.0; f < 0.48 * fs; f *= 2.2)
          {
            const double measured =
              k3test::MeasureSineGainDb([&](double x) { return b.ProcessSample(x, gain); }, f, fs, 0.1, 0.02);
            EXPECT_NEAR(measured, b.GetMagnitudeDB(f, gain), 0.01) << fs << " " << type << " " << f0 << " at " << f;
          }
        }
}

TEST(DynamicEQBandProcess, StaysBoundedWithAMovingGainAt32kAnd22k)
{
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1, 1);
  for (double fs : {22050.0, 32000.0})
    for (int type = 0; type < 3; ++type)
    {
      CDynamicEQBand b = Band(fs, type, 20000, 0.7);
      double grDb = 0, peak = 0;
      for (int n = 0; n < static_cast<int>(fs); ++n)
      {
        grDb = std::min(0.0, std::max(-36.0, grDb + u(rng)));
        const double y = b.ProcessSample(u(rng), std::exp((grDb + 12.0) * 0.11512925464970228));
        ASSERT_TRUE(std::isfinite(y));
        peak = std::max(peak, std::fabs(y));
      }
      EXPECT_LT(peak, 100.0) << fs << " " << type;
    }
}

TEST(DynamicEQBandProcess, ZeroNegativeOrNonFiniteGainKeepsTheStateFinite)
{
  for (int type = 0; type < 3; ++type)
  {
    CDynamicEQBand b = Band(44100, type, 1000, 0.7);
    for (double g : {0.0, -1.0, std::nan(""), double(INFINITY), 1e-300, 1e300})
      for (int n = 0; n < 64; ++n) ASSERT_TRUE(std::isfinite(b.ProcessSample(n & 1 ? 0.5 : -0.5, g))) << type << " " << g;
    EXPECT_TRUE(std::isfinite(b.mY1) && std::isfinite(b.mY2));
  }
}

// Both channels as one pair run give what each band gives sample by sample, bit for bit: gains
// that move every sample, hold still, and differ between the channels, in every type.
TEST(DynamicEQBandRun, PairMatchesEachBandSampleBySample)
{
  for (int type : {CDynamicEQBand::kLowShelf, CDynamicEQBand::kBell, CDynamicEQBand::kHighShelf})
  {
    CDynamicEQBand pair[2] = {Band(384000, type, 200, 0.8), Band(384000, type, 200, 0.8)};
    CDynamicEQBand left = pair[0], right = pair[1];
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> x[2], g[2], y[2];
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < 500; ++k)
      {
        x[c].push_back(u(rng));
        // Left glides, then holds; right steps now and then, once to 0 and once past the largest
        // gain (both limited).
        const double step = k == 150 ? 0.0 : (k == 151 ? 1e16 : (k / 100 % 2 ? 0.5 : 2.0));
        g[c].push_back(c == 0 ? (k < 300 ? 1.0 - k / 400.0 : 0.25) : step);
      }
    y[0] = x[0];
    y[1] = x[1];
    for (int at = 0, len = 1; at < 500; at += len, len = len % 70 + 5)
    {
      len = std::min(len, 500 - at);
      const double* xs[2] = {&y[0][at], &y[1][at]};
      const double* gs[2] = {&g[0][at], &g[1][at]};
      double* ys[2] = {&y[0][at], &y[1][at]};
      CDynamicEQBand::ProcessPairRun(pair, xs, gs, ys, len);
    }
    for (int k = 0; k < 500; ++k)
    {
      ASSERT_EQ(y[0][k], left.ProcessSample(x[0][k], g[0][k])) << "type " << type << " sample " << k;
      ASSERT_EQ(y[1][k], right.ProcessSample(x[1][k], g[1][k])) << "type " << type << " sample " << k;
    }
  }
}
} // namespace
