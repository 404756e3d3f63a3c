// Level match: fixed gain, limits, delay of the input comparison and the follower law.
#include "dsp/LevelMatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

TEST(LevelMatch, OffReturnsFixedGain)
{
  CLevelMatch m;
  ASSERT_TRUE(m.Setup(0, 0, 0, 48000, 24));
  m.mFixedGainDb = 3.0;
  for (int i = 0; i < 10; ++i)
    EXPECT_NEAR(m.Process(1, 0.5, 0.5, 0.1, 0.1), std::pow(10.0, 3.0 / 20.0), 1e-12);
}

TEST(LevelMatch, FixedGainIsWhatTheFixedModeGivesForAnyInput)
{
  // A changed gain, the same again, NaN and extremes, read first through FixedGain or first
  // through Process: both give the same bits, whatever the inputs of Process.
  const double gainsDb[] = {0.0, 3.0, 3.0, -6.5, NAN, NAN, -144.0, 24.0, -0.0, 1e-9};
  for (const bool fixedFirst : {true, false})
  {
    CLevelMatch m, reference;
    ASSERT_TRUE(m.Setup(0, 0, 0, 48000, 24));
    ASSERT_TRUE(reference.Setup(0, 0, 0, 48000, 24));
    for (const double db : gainsDb)
    {
      SCOPED_TRACE(std::to_string(db) + (fixedFirst ? ", fixed first" : ", process first"));
      m.mFixedGainDb = reference.mFixedGainDb = db;
      const double want = reference.Process(1, 0.5, -0.25, 2.0, NAN);
      double got = 0.0, again = 0.0;
      if (fixedFirst)
      {
        got = m.FixedGain();
        again = m.Process(0, 1.0, 1.0, 1.0, 1.0);
      }
      else
      {
        again = m.Process(0, 1.0, 1.0, 1.0, 1.0);
        got = m.FixedGain();
      }
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
      EXPECT_EQ(std::memcmp(&again, &want, sizeof again), 0);
    }
  }
}

TEST(LevelMatch, SilenceGivesZeroAndSilentOutputGivesLimit)
{
  CLevelMatch m;
  m.Setup(1, 0, 0, 48000, 24);
  EXPECT_DOUBLE_EQ(m.Process(1, 0, 0, 0, 0), 1.0);
  for (int i = 0; i < 100; ++i)
    m.Process(1, 0.5, 0.5, 0, 0);
  EXPECT_NEAR(m.CurrentGainDb(), 24.0, 1e-12);
}

TEST(LevelMatch, SettlesToLevelDifference)
{
  CLevelMatch m;
  m.Setup(1, 0, 0, 48000, 24);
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
  m.Setup(2, 0, 0, 1000, 24);
  const double k = std::pow(10.0, -1.0 / (3.0 * 1000));
  m.Process(1, 1, 0, 1, 0);
  const double v1 = m.mInValue;
  m.Process(1, 1, 0, 1, 0);
  EXPECT_NEAR(m.mInValue, (v1 - 1.0) * k * k + 1.0, 1e-15);
}

TEST(LevelMatch, InputIsDelayedByLatency)
{
  CLevelMatch m;
  m.Setup(1, 10, 10, 48000, 24);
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
  m.Setup(0, 5, 5, 48000, 24);
  m.mFixedGainDb = 4.0;
  m.Setup(0, 5, 5, 48000.05, 24);
  EXPECT_EQ(m.mFixedGainDb, 4.0);
  m.Setup(1, 5, 5, 48000, 24);
  EXPECT_EQ(m.mFixedGainDb, 0.0);
  m.Setup(0, 5, 5, 48000, 24);
  EXPECT_DOUBLE_EQ(m.Process(1, 1, 1, 1, 1), 1.0);
}

TEST(LevelMatch, GainFromThePowerRatioMatchesTheDbForm)
{
  // The gain is the square root of the followers' power ratio; against the difference of the two
  // levels in dB it differs by at most 1e-12 (relative), and the limit applies in dB.
  CLevelMatch m;
  ASSERT_TRUE(m.Setup(2, 0, 0, 44100, 24));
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

// Over runs of any length the gains (and the gain read afterwards) are what Process gives sample
// by sample: both followers on one coefficient (as set up) or on two, mono and stereo, with and
// without the input's delay, through silence, limits and the fixed mode.
TEST(LevelMatch, RunsMatchSampleBySample)
{
  struct Case
  {
    int mode, latency;
    unsigned char stereo;
    bool twoCoefficients;
  };
  for (const Case c : {Case{1, 0, 1, false}, {2, 37, 1, false}, {3, 5, 0, false}, {1, 12, 1, true}, {0, 0, 1, false}})
  {
    CLevelMatch run, bySample;
    for (CLevelMatch* m : {&run, &bySample})
    {
      ASSERT_TRUE(m->Setup(c.mode, c.latency, c.latency, 48000.0, 12.0));
      m->mFixedGainDb = -4.0;
      if (c.twoCoefficients)
        m->mInFall = m->mOutRise = 0.9;
    }
    double inL[400], inR[400], outL[400], outR[400], gain[400];
    for (int k = 0; k < 400; ++k)
    {
      const bool quietIn = k >= 100 && k < 140, quietOut = k >= 200 && k < 260;
      inL[k] = quietIn ? 0.0 : std::sin(0.05 * k);
      inR[k] = quietIn ? 0.0 : 0.5 * std::cos(0.03 * k);
      outL[k] = quietOut ? 0.0 : (k < 300 ? 0.3 : 0.0001) * std::sin(0.05 * k + 1.0);
      outR[k] = quietOut ? 0.0 : 0.2 * std::sin(0.07 * k);
    }
    // The followers' steps written out: a step, and a second one while the level is above 0. The
    // output's power counts once the ring gives back the input (from sample latency on).
    double in = 0.0, out = 0.0;
    std::vector<double> delayed(std::max(1, c.latency), 0.0);
    auto follow = [](double& v, double p, double rise, double fall) {
      for (int step = 0; step < 2 && (step == 0 || v > 0.0); ++step)
        v = (v - p) * (p > v ? rise : fall) + p;
    };
    // Runs of 1 to 63 samples, and every fifth one longer than a pass of the run (64).
    for (int at = 0, len = 1, r = 1; at < 400; at += len, len = ++r % 5 == 0 ? 130 : len % 61 + 3)
    {
      len = std::min(len, 400 - at);
      run.ProcessRun(c.stereo, inL + at, inR + at, outL + at, outR + at, gain + at, len);
      for (int k = at; k < at + len; ++k)
      {
        ASSERT_EQ(gain[k], bySample.Process(c.stereo, inL[k], inR[k], outL[k], outR[k])) << "mode " << c.mode << " sample " << k;
        const double r = c.stereo ? inR[k] : 0.0, q = c.stereo ? outR[k] : 0.0;
        double p = inL[k] * inL[k] + r * r;
        if (c.latency > 0)
        {
          std::swap(p, delayed[k % c.latency]);
        }
        follow(in, p, run.mInRise, run.mInFall);
        follow(out, k < c.latency ? 0.0 : outL[k] * outL[k] + q * q, run.mOutRise, run.mOutFall);
      }
      if (c.mode != 0)
      {
        ASSERT_EQ(run.mInValue, in) << "mode " << c.mode << " after sample " << at + len;
        ASSERT_EQ(run.mOutValue, out) << "mode " << c.mode << " after sample " << at + len;
      }
      ASSERT_EQ(run.CurrentGainDb(), bySample.CurrentGainDb()) << "mode " << c.mode << " after sample " << at + len;
    }
  }
}

// A new delay within the ring's capacity keeps the ring and the followers; what the ring held
// before is never read: until the input comes through, both followers see silence. Off needs no
// ring, keeps one of its capacity and gives up any other.
TEST(LevelMatch, ANewDelayKeepsTheRingAndReadsNothingFromBefore)
{
  CLevelMatch m;
  ASSERT_TRUE(m.Setup(0, 10, 40, 48000, 24));
  EXPECT_EQ(m.mRing, nullptr);
  ASSERT_TRUE(m.Setup(1, 10, 40, 48000, 24));
  ASSERT_EQ(m.mRingSize, 40);
  const double* ring = m.mRing;
  auto follow = [&](double v, double p) {
    for (int step = 0; step < 2 && (step == 0 || v > 0.0); ++step)
      v = (v - p) * m.mInRise + p;
    return v;
  };
  for (int k = 0; k < 100; ++k)
    m.Process(1, 1.0, 1.0, 0.5, 0.5); // every slot of the ring holds a loud input
  for (const int delay : {25, 40, 5})
  {
    SCOPED_TRACE(delay);
    const double in = m.mInValue, out = m.mOutValue;
    ASSERT_TRUE(m.Setup(1, delay, 40, 48000, 24));
    EXPECT_EQ(m.mRing, ring);
    EXPECT_EQ(m.mInValue, in);
    EXPECT_EQ(m.mOutValue, out);
    double wantIn = in, wantOut = out;
    for (int k = 0; k < delay; ++k)
    {
      m.Process(1, 1.0, 1.0, 0.5, 0.5);
      wantIn = follow(wantIn, 0.0);
      wantOut = follow(wantOut, 0.0);
      ASSERT_EQ(m.mInValue, wantIn) << k;
      ASSERT_EQ(m.mOutValue, wantOut) << k;
    }
    m.Process(1, 1.0, 1.0, 0.5, 0.5);
    EXPECT_EQ(m.mInValue, follow(wantIn, 2.0)) << "the first input through the ring";
  }
  ASSERT_TRUE(m.Setup(0, 5, 40, 48000, 24));
  EXPECT_EQ(m.mRing, ring);
  ASSERT_TRUE(m.Setup(0, 5, 60, 48000, 24));
  EXPECT_EQ(m.mRing, nullptr);
  EXPECT_EQ(m.mRingSize, 0);
}
