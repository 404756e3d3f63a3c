// Level match: fixed gain, limits, delay of the input comparison and the follower law.
#include "dsp/LevelMatch.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(LevelMatch, OffReturnsFixedGain)
{
  CLevelMatch m;
  ASSERT_TRUE(m.Setup(0, 0, 48000, 24));
  m.mFixedGainDb = 3.0;
  for (int i = 0; i < 10; ++i)
    EXPECT_NEAR(m.Process(1, 0.5, 0.5, 0.1, 0.1), std::pow(10.0, 3.0 / 20.0), 1e-12);
}

TEST(LevelMatch, SilenceGivesZeroAndSilentOutputGivesLimit)
{
  CLevelMatch m;
  m.Setup(1, 0, 48000, 24);
  EXPECT_DOUBLE_EQ(m.Process(1, 0, 0, 0, 0), 1.0);
  for (int i = 0; i < 100; ++i)
    m.Process(1, 0.5, 0.5, 0, 0);
  EXPECT_NEAR(m.mCurrentGainDb, 24.0, 1e-12);
}

TEST(LevelMatch, SettlesToLevelDifference)
{
  CLevelMatch m;
  m.Setup(1, 0, 48000, 24);
  double g = 0;
  for (int i = 0; i < 48000 * 6; ++i)
  {
    const double s = std::sin(i * 0.0654);
    g = m.Process(1, s, s, 0.25 * s, 0.25 * s);
  }
  EXPECT_NEAR(20 * std::log10(g), 12.041, 0.05);
}

TEST(LevelMatch, FollowerIsOnePoleWithSquaredCoefficient)
{
  CLevelMatch m;
  m.Setup(2, 0, 1000, 24);
  const double k = std::pow(10.0, -1.0 / (3.0 * 1000));
  m.Process(1, 1, 0, 1, 0);
  const double v1 = m.mInValue;
  m.Process(1, 1, 0, 1, 0);
  EXPECT_NEAR(m.mInValue, (v1 - 1.0) * k * k + 1.0, 1e-15);
}

TEST(LevelMatch, InputIsDelayedByLatency)
{
  CLevelMatch m;
  m.Setup(1, 10, 48000, 24);
  for (int i = 0; i < 10; ++i)
  {
    m.Process(1, 1.0, 1.0, 0, 0);
    EXPECT_EQ(m.mInValue, 0.0) << i;
  }
  m.Process(1, 1.0, 1.0, 0, 0);
  EXPECT_GT(m.mInValue, 0.0);
}

TEST(LevelMatch, SetupSkipsWhenUnchangedAndClearsFixedGainForAutoModes)
{
  CLevelMatch m;
  m.Setup(0, 5, 48000, 24);
  m.mFixedGainDb = 4.0;
  m.Setup(0, 5, 48000.05, 24);
  EXPECT_EQ(m.mFixedGainDb, 4.0);
  m.Setup(1, 5, 48000, 24);
  EXPECT_EQ(m.mFixedGainDb, 0.0);
  m.Setup(0, 5, 48000, 24);
  EXPECT_DOUBLE_EQ(m.Process(1, 1, 1, 1, 1), 1.0);
}
