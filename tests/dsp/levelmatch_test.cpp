// Level match: fixed gain, limits, delay of the input comparison and the follower law.
#include "dsp/LevelMatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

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
  EXPECT_NEAR(m.CurrentGainDb(), 24.0, 1e-12);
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

TEST(LevelMatch, GainFromThePowerRatioMatchesTheDbForm)
{
  // The gain is the square root of the followers' power ratio; against the difference of the two
  // levels in dB it differs by at most 1e-12 (relative), and the limit applies in dB.
  CLevelMatch m;
  ASSERT_TRUE(m.Setup(2, 0, 44100, 24));
  std::srand(5);
  for (int i = 0; i < 200000; ++i)
  {
    const double a = (std::rand() / (double)RAND_MAX - 0.5) * (i % 7 == 0 ? 1e-3 : 1.0);
    const double b = (std::rand() / (double)RAND_MAX - 0.5) * (i % 11 == 0 ? 20.0 : 0.3);
    const double g = m.Process(1, a, -a, b, 0.5 * b);
    const double inDb = 8.685889638065037 * std::log(std::sqrt(m.mInValue));
    const double outDb = 8.685889638065037 * std::log(std::sqrt(m.mOutValue));
    const double d = std::min(std::max(inDb - outDb, -24.0), 24.0);
    ASSERT_NEAR(g, std::exp(d * 0.11512925464970228), 1e-12 * g) << i;
    ASSERT_NEAR(m.CurrentGainDb(), d, 1e-9) << i;
  }
}
