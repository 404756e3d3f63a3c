// Fractional look-ahead delay line: exact delays, interpolation, glide and the clamp at the ring length.
#include "dsp/LookAheadDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Feeds an impulse after the glide settled and returns the index where it comes out.
int ImpulseDelay(CDelayLine& line, int settle)
{
  for (int i = 0; i < settle; ++i)
    line.Process(0.0);
  for (int i = 0; i < 100000; ++i)
    if (line.Process(i == 0 ? 1.0 : 0.0) > 0.5)
      return i;
  return -1;
}
} // namespace

TEST(LookAheadDelayLine, IntegerTargetsDelayExactly)
{
  struct
  {
    int length;
    double target;
    int expect;
  } cases[] = {{480, 192, 192}, {480, 288, 288}, {480, 480, 480}, {48, 24, 24}, {48, 0, 0}, {48, -5, 0}, {48, 100, 48}};
  for (const auto& c : cases)
  {
    CDelayLine line;
    ASSERT_TRUE(line.SetLength(c.length, 0.0, 4800));
    line.SetTarget(c.target);
    EXPECT_EQ(ImpulseDelay(line, 20000), c.expect) << c.length << " " << c.target;
  }
}

TEST(LookAheadDelayLine, FractionalDelayAveragesNeighbours)
{
  CDelayLine line;
  line.SetLength(16, 0.0, 4800);
  line.SetTarget(1.5);
  for (int i = 0; i < 20000; ++i)
    line.Process(0.0);
  line.Process(2.0); // two steps before the read
  line.Process(4.0); // one step before the read
  EXPECT_NEAR(line.Process(0.0), 3.0, 1e-12);
}

TEST(LookAheadDelayLine, GlideStartsAtZeroAndReachesTarget)
{
  CDelayLine line;
  line.SetLength(480, 0.0, 4800);
  line.SetTarget(480);
  line.Process(0.0);
  EXPECT_LT(line.mDelay, 5.0);
  for (int i = 0; i < 4800 * 3; ++i)
    line.Process(0.0);
  EXPECT_EQ(line.mDelay, 480.0);
  EXPECT_EQ(line.mActive, 0);
}

TEST(LookAheadDelayLine, GainLinesStartFilledWithOne)
{
  CDelayLine line;
  line.SetLength(64, 1.0, 4800);
  line.SetTarget(64);
  for (int i = 0; i < 64; ++i)
    ASSERT_EQ(line.mRing[i], 1.0);
  // The glide starts at delay 0, so the first read lands on the cleared slots.
  EXPECT_EQ(line.Process(0.25), 1.0);
}

TEST(LookAheadDelayLine, SameLengthKeepsContentsAndRestartsGlide)
{
  CDelayLine line;
  line.SetLength(32, 0.0, 4800);
  line.SetTarget(10);
  for (int i = 0; i < 20000; ++i)
    line.Process(0.5);
  double* ring = line.mRing;
  line.SetLength(32, 0.0, 4800);
  EXPECT_EQ(line.mRing, ring);
  EXPECT_EQ(line.mGlide, 0.0);
  EXPECT_EQ(line.mRing[5], 0.5);
}

TEST(LookAheadDelayLine, ZeroLengthPassesThrough)
{
  CDelayLine line;
  line.SetLength(0, 0.0, 4800);
  line.SetTarget(10);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(line.Process(i * 0.1), i * 0.1);
}

TEST(LookAheadDelayLine, SettledGlideRestartsFromWhereItStopped)
{
  // Once the glide stops moving the line stops stepping it; a new target must glide on from the
  // same value the plain recurrence holds.
  CDelayLine line;
  line.SetLength(64, 0.0, 480);
  double g = 0.0;
  for (double target : {10.0, 30.0, 0.0})
  {
    line.SetTarget(target);
    for (int i = 0; i < 20000; ++i)
    {
      g = line.mA * g + line.mOneMinusA * target;
      line.Process(0.0);
      ASSERT_EQ(line.mDelay, std::fabs(g - target) < 0.001 ? target : g) << target << " " << i;
    }
  }
}

TEST(LookAheadDelayLine, RunsGiveWhatSingleStepsGive)
{
  // One line steps sample by sample, the other in runs (single steps while a run is refused);
  // both see the same signal through glides, whole and fractional delays, the clamp at the
  // length, passing through, and runs that cross the ring's wrap.
  struct
  {
    int length;
    double target;
  } cases[] = {{480, 192}, {480, 10}, {37, 36}, {37, 37}, {37, 50}, {16, 1.5}, {64, 0}, {0, 10}, {1, 1}, {5, 3}};
  const int runs[] = {64, 1, 17, 33, 64, 5, 64};
  for (const auto& c : cases)
  {
    CDelayLine single, inRuns;
    ASSERT_TRUE(single.SetLength(c.length, 0.0, 48));
    ASSERT_TRUE(inRuns.SetLength(c.length, 0.0, 48));
    single.SetTarget(c.target);
    inRuns.SetTarget(c.target);
    int t = 0, wholeRuns = 0;
    for (int r = 0; r < 400; ++r)
    {
      const int n = runs[r % 7];
      std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
      for (int k = 0; k < n; ++k)
        x[static_cast<size_t>(k)] = std::sin(0.37 * (t + k)) + 0.01 * (t + k);
      CDelayLine::SStep step;
      if (inRuns.AdvanceRun(n, step))
      {
        inRuns.ExchangeRun(step, x.data(), y.data(), n);
        ++wholeRuns;
      }
      else
        for (int k = 0; k < n; ++k)
          y[static_cast<size_t>(k)] = inRuns.Process(x[static_cast<size_t>(k)]);
      for (int k = 0; k < n; ++k, ++t)
        ASSERT_EQ(y[static_cast<size_t>(k)], single.Process(x[static_cast<size_t>(k)]))
            << c.length << " " << c.target << " " << t;
      ASSERT_EQ(inRuns.mWriteIndex, single.mWriteIndex) << c.length << " " << c.target;
      ASSERT_EQ(inRuns.mReadPos, single.mReadPos) << c.length << " " << c.target;
    }
    const bool whole = c.target == std::floor(c.target) || c.length == 0 || c.target >= c.length;
    EXPECT_EQ(wholeRuns > 0, whole) << c.length << " " << c.target;
  }
}
