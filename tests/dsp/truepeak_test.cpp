// True-peak interpolator: tables, rate selection and the readings of simple signals.
#include "dsp/TruePeakFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
double Settle(CTruePeakFilter& f, double x, int n = 200)
{
  double r = 0.0;
  for (int i = 0; i < n; ++i)
    r = f.Process(x);
  return r;
}
} // namespace

// The 4x table is read as 12 groups of four, entry 4t+k belonging to phase k; phases 0 and 3 have
// equal sums, as do 1 and 2, and all four add to 3.94921875.
TEST(TruePeakFilter, TableSums)
{
  double all = 0.0, p0 = 0.0, p1 = 0.0, p2 = 0.0, p3 = 0.0;
  for (int t = 0; t < 12; ++t)
  {
    p0 += kTruePeakTable4x[4 * t];
    p1 += kTruePeakTable4x[4 * t + 1];
    p2 += kTruePeakTable4x[4 * t + 2];
    p3 += kTruePeakTable4x[4 * t + 3];
  }
  all = p0 + p1 + p2 + p3;
  EXPECT_DOUBLE_EQ(all, 3.94921875);
  EXPECT_DOUBLE_EQ(p0, 1.0015869140625);
  EXPECT_DOUBLE_EQ(p3, 1.0015869140625);
  EXPECT_DOUBLE_EQ(p1, 0.9730224609375);
  EXPECT_DOUBLE_EQ(p2, 0.9730224609375);
  double b0 = 0.0, b1 = 0.0;
  for (int t = 0; t < 24; ++t)
  {
    b0 += kTruePeakTable2x[2 * t];
    b1 += kTruePeakTable2x[2 * t + 1];
    // Each of the 2x table's 48 entries equals its mirror at 47 - t, so the two phases are
    // time-reversed copies with equal sums.
    EXPECT_EQ(kTruePeakTable2x[t], kTruePeakTable2x[47 - t]);
  }
  EXPECT_NEAR(b0, 1.9793004253589905, 1e-14);
  EXPECT_NEAR(b1, 1.9793004253589905, 1e-14);
}

TEST(TruePeakFilter, RateSelectsPhasesAndNormalisation)
{
  struct Case
  {
    double fs;
    int phases;
    double gain;
  };
  // The cases bracket the rate limits: four phases up to 48000.9 Hz, two up to 96000 Hz, one above
  // with unit gain; each gain is 1 over the table total, 1/3.94921875 = 0.25321... and 1/(2 x
  // 1.97930...) = 0.25261...
  const Case cases[] = {
    {44100.0, 4, 0.2532146389713155}, {48000.0, 4, 0.2532146389713155},
    {48000.9, 4, 0.2532146389713155}, {48001.0, 2, 0.25261450641547445},
    {96000.0, 2, 0.25261450641547445}, {96001.0, 1, 1.0}, {384000.0, 1, 1.0},
  };
  for (const Case& c : cases)
  {
    CTruePeakFilter f;
    f.Setup(c.fs);
    EXPECT_EQ(f.GetPhases(), c.phases) << c.fs;
    EXPECT_NEAR(f.mGain, c.gain, 1e-15) << c.fs;
  }
}

TEST(TruePeakFilter, ConstantImpulseAndQuarterRateSine)
{
  CTruePeakFilter f;
  f.Setup(48000.0);
  // A settled 1.0 reads 4 x 1.0015869 / 3.9492 = 1.0144, above the input, because phases 0 and 3
  // sum to more than 1.
  EXPECT_NEAR(Settle(f, 1.0), 4.0 * 1.0015869140625 / 3.94921875, 1e-14);
  f.Setup(96000.0);
  EXPECT_NEAR(Settle(f, 1.0), 1.0, 1e-14);
  f.Setup(192000.0);
  // At one phase -1.0 reads exactly 1.0, so the reading is a magnitude.
  EXPECT_EQ(Settle(f, -1.0), 1.0);

  // A lone sample of 1.0: the sample itself at once, the interpolated maximum 5 and 6 later.
  f.Setup(48000.0);
  Settle(f, 0.0, 20);
  double seen[10];
  for (int i = 0; i < 10; ++i)
    seen[i] = f.Process(i == 0 ? 1.0 : 0.0);
  EXPECT_NEAR(seen[0], 0.2532146389713155, 1e-15);
  EXPECT_NEAR(seen[5], 0.9846686449060336, 1e-15);
  EXPECT_NEAR(seen[6], 0.9846686449060336, 1e-15);
  for (int i = 0; i < 10; ++i)
    EXPECT_LE(seen[i], 0.9846686449060336 + 1e-15);

  // Full-scale sine at a quarter of the rate, sampled at +-0.70711.
  const double s = std::sqrt(0.5);
  const double quarter[4] = {s, s, -s, -s};
  f.Setup(48000.0);
  double peak = 0.0;
  for (int i = 0; i < 400; ++i)
  {
    const double r = f.Process(quarter[i % 4]);
    // The first 100 readings are dropped so the start-up transient does not count; the
    // interpolated peak 1.018 lies above the 0.70711 samples.
    peak = i < 100 ? 0.0 : std::fmax(peak, r);
  }
  EXPECT_NEAR(peak, 1.0180833910629923, 1e-6);
  f.Setup(96000.0);
  for (int i = 0; i < 400; ++i)
  {
    const double r = f.Process(quarter[i % 4]);
    // Resetting peak while i < 100 also drops the 48 kHz run's peak, so the two-phase reading of
    // 0.9205 stands alone.
    peak = i < 100 ? 0.0 : std::fmax(peak, r);
  }
  EXPECT_NEAR(peak, 0.9204962853889392, 1e-6);
}

TEST(TruePeakFilter, BadSamplesAndReset)
{
  CTruePeakFilter f;
  f.Setup(48000.0);
  // NaN and infinity read 0.0, and 1e300 still gives a finite reading.
  EXPECT_EQ(f.Process(std::numeric_limits<double>::quiet_NaN()), 0.0);
  EXPECT_EQ(f.Process(std::numeric_limits<double>::infinity()), 0.0);
  EXPECT_TRUE(std::isfinite(f.Process(1e300)));
  for (int i = 0; i < 48; ++i)
    f.Process(0.5);
  f.Reset();
  // Reset clears both the last reading and the history of 0.5s, so a following 0.0 reads 0.0.
  EXPECT_EQ(f.GetLast(), 0.0);
  EXPECT_EQ(f.Process(0.0), 0.0);
}
