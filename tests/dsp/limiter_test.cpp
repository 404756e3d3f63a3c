// Look-ahead limiter: ceiling clamp on hostile input at every processing rate, settling on a
// steady sine, latency as a pure delay, and the delay line it is built from.
#include "dsp/Limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
double DbToAmp(double db) { return std::pow(10.0, db / 20.0); }
double AmpToDb(double a) { return 20.0 * std::log10(a); }

struct LimiterRig
{
  CLimiter lim;
  int factor;
  double fs;
  LimiterRig(int f, bool truePeak, double ceilingDb) : factor(f), fs(48000.0 * f)
  {
    EXPECT_TRUE(lim.Init(122, f, f, fs));
    lim.SetMode(truePeak, ceilingDb, f);
  }
};

using Generator = std::function<void(int i, double fs, std::mt19937& rng, double& l, double& r)>;

struct Hostile
{
  const char* name;
  Generator gen;
};

std::vector<Hostile> HostileSignals()
{
  return {
    {"noise +24 dB",
     [](int, double, std::mt19937& rng, double& l, double& r) {
       std::normal_distribution<double> g(0.0, DbToAmp(24.0));
       l = g(rng);
       r = g(rng);
     }},
    {"full-scale squares",
     [](int i, double fs, std::mt19937&, double& l, double& r) {
       const int pl = std::max(2, static_cast<int>(fs / 997.0));
       const int pr = std::max(2, static_cast<int>(fs / 53.0));
       l = (i % pl) < pl / 2 ? 1.0 : -1.0;
       r = (i % pr) < pr / 2 ? -1.0 : 1.0;
     }},
    {"impulses",
     [](int i, double, std::mt19937& rng, double& l, double& r) {
       std::uniform_int_distribution<int> d(0, 300);
       l = d(rng) == 0 ? DbToAmp(24.0) : 0.0;
       r = (i % 777) == 0 ? -DbToAmp(30.0) : 0.0;
     }},
    {"bursts with NaN and inf",
     [](int i, double, std::mt19937& rng, double& l, double& r) {
       std::normal_distribution<double> g(0.0, 4.0);
       l = (i % 1000) == 17 ? std::numeric_limits<double>::quiet_NaN() : g(rng);
       r = (i % 1500) == 3 ? -std::numeric_limits<double>::infinity() : ((i / 2000) % 2 ? 1e200 : g(rng));
     }},
  };
}
} // namespace

TEST(Limiter, SilenceGivesSilenceAndUnityGain)
{
  LimiterRig rig(1, false, -1.0);
  for (int i = 0; i < 1000; ++i)
    rig.lim.Process(0.0, 0.0);
  EXPECT_EQ(rig.lim.mOutput[0], 0.0);
  EXPECT_EQ(rig.lim.mOutput[1], 0.0);
  EXPECT_EQ(rig.lim.mStages[0].mGain, 1.0);
  EXPECT_EQ(rig.lim.mGainDisplay[0], 1.0);
  EXPECT_EQ(rig.lim.mGainDisplay[1], 1.0);
}

// No output sample above the clamp level, whatever goes in, at 1x to 8x of 48 kHz, in both
// modes, at ceilings from -60 to +12 dB.
TEST(Limiter, ClampHoldsOnHostileInputAtEveryRateModeAndCeiling)
{
  const std::vector<Hostile> signals = HostileSignals();
  for (int factor : {1, 2, 4, 8})
    for (bool truePeak : {false, true})
      for (double ceiling : {-60.0, -24.0, -6.0, -1.0, 0.0, 6.0, 12.0})
        for (const Hostile& h : signals)
        {
          LimiterRig rig(factor, truePeak, ceiling);
          const double clamp = DbToAmp(ceiling + 0.01) * (1.0 + 1e-12);
          std::mt19937 rng(42);
          const int n = static_cast<int>(0.15 * rig.fs);
          int over = 0;
          double worst = 0.0;
          for (int i = 0; i < n; ++i)
          {
            double l, r;
            h.gen(i, rig.fs, rng, l, r);
            rig.lim.Process(l, r);
            for (double o : rig.lim.mOutput)
            {
              if (!(std::fabs(o) <= clamp))
                ++over;
              worst = std::fmax(worst, std::fabs(o));
            }
          }
          EXPECT_EQ(over, 0) << h.name << " factor " << factor << " tp " << truePeak << " ceiling "
                             << ceiling << " worst " << AmpToDb(worst);
        }
}

TEST(Limiter, LoweringTheCeilingWhileRunningHoldsTheNewClampAtOnce)
{
  LimiterRig rig(2, false, 0.0);
  for (int i = 0; i < 20000; ++i)
    rig.lim.Process(0.9, -0.9);
  rig.lim.SetMode(false, -20.0, 2);
  const double clamp = DbToAmp(-19.99) * (1.0 + 1e-12);
  for (int i = 0; i < 2000; ++i)
  {
    rig.lim.Process(0.9, -0.9);
    ASSERT_LE(std::fabs(rig.lim.mOutput[0]), clamp) << i;
    ASSERT_LE(std::fabs(rig.lim.mOutput[1]), clamp) << i;
  }
}

// A steady sine above the ceiling settles with its peaks at the ceiling.
TEST(Limiter, SteadySineAboveCeilingSettlesAtCeiling)
{
  for (int factor : {1, 2, 4, 8})
    for (bool truePeak : {false, true})
      for (double ceiling : {-12.0, -1.0, 0.0})
      {
        LimiterRig rig(factor, truePeak, ceiling);
        const double amp = DbToAmp(ceiling + 9.0);
        const int n = static_cast<int>(1.0 * rig.fs);
        double peak = 0.0, gainDisplay = 0.0;
        for (int i = 0; i < n; ++i)
        {
          const double v = amp * std::sin(2.0 * kPi * 441.0 * i / rig.fs);
          rig.lim.Process(v, 0.5 * v);
          if (i > n - static_cast<int>(0.1 * rig.fs))
          {
            peak = std::fmax(peak, std::fabs(rig.lim.mOutput[0]));
            gainDisplay = rig.lim.mGainDisplay[0];
          }
        }
        const double db = AmpToDb(peak);
        EXPECT_LE(db, ceiling + 0.01);
        // True-peak detection reads up to about a third of a dB high at 48 kHz.
        EXPECT_GE(db, ceiling - (truePeak && factor == 1 ? 0.4 : 0.02))
          << "factor " << factor << " tp " << truePeak << " ceiling " << ceiling;
        if (!truePeak)
        {
          EXPECT_NEAR(AmpToDb(gainDisplay), -9.0, 0.05) << factor;
        }
      }
}

// With signals below a +12 dB ceiling the limiter is a pure delay of C + 5 samples.
TEST(Limiter, LatencyIsAPureDelayOfCapacityPlusFive)
{
  for (int factor : {1, 2, 4, 8})
  {
    LimiterRig rig(factor, false, 12.0);
    const int latency = rig.lim.UpdateLatency();
    EXPECT_EQ(latency, 122 * factor + 5);
    EXPECT_EQ(latency / factor, factor == 1 ? 127 : (factor == 2 ? 124 : (factor == 4 ? 123 : 122)));
    // Let the delays glide to their targets.
    for (int i = 0; i < static_cast<int>(0.5 * rig.fs); ++i)
      rig.lim.Process(0.0, 0.0);
    int at = -1;
    for (int i = 0; i < 2 * latency; ++i)
    {
      rig.lim.Process(i == 0 ? 0.5 : 0.0, i == 0 ? -0.25 : 0.0);
      if (rig.lim.mOutput[0] != 0.0)
      {
        EXPECT_NEAR(rig.lim.mOutput[0], 0.5, 1e-12);
        EXPECT_NEAR(rig.lim.mOutput[1], -0.25, 1e-12);
        at = i;
        break;
      }
    }
    EXPECT_EQ(at, latency) << factor;
  }
}

// A lone sample above the ceiling: the box average reaches (N - 4) / N of the reduction it
// needs when the sample reaches the multiplier; the clamp removes the rest and the displayed
// gain shows the total.
TEST(Limiter, IsolatedPeakMeetsPartialGainAndTheClamp)
{
  LimiterRig rig(1, false, 0.0);
  for (int i = 0; i < 24000; ++i)
    rig.lim.Process(0.0, 0.0);
  const int n = 122;
  bool seen = false;
  for (int i = 0; i < 400 && !seen; ++i)
  {
    rig.lim.Process(i == 0 ? 2.0 : 0.0, 0.0);
    const double clamp = rig.lim.GetClampLevel();
    if (std::fabs(rig.lim.mGainDisplay[0] - clamp / 2.0) < 1e-12)
    {
      seen = true;
      // (the release, 2^(-1e6/fs) per sample, leaves a trace of a few 1e-9)
      EXPECT_NEAR(rig.lim.mStages[0].mGain, 1.0 - (n - 4.0) / n * 0.5, 1e-8);
    }
  }
  EXPECT_TRUE(seen);
}

TEST(Limiter, RefusesBadSetupAndKeepsWorking)
{
  LimiterRig rig(1, false, -3.0);
  EXPECT_FALSE(rig.lim.Init(122, 1, 1, 0.0));
  EXPECT_FALSE(rig.lim.Init(0, 1, 1, 48000.0));
  EXPECT_FALSE(rig.lim.Init(122, 1, 1, std::numeric_limits<double>::quiet_NaN()));
  for (int i = 0; i < 1000; ++i)
    rig.lim.Process(4.0, 4.0);
  EXPECT_LE(rig.lim.mOutput[0], DbToAmp(-2.99));

  // Never initialised: silent, no crash.
  CLimiter bare;
  bare.Process(1.0, 1.0);
  EXPECT_EQ(bare.mOutput[0], 0.0);
}

TEST(CrossfadeDelay, GlidesToItsTargetAndDelaysExactly)
{
  CCrossfadeDelay d;
  ASSERT_TRUE(d.Allocate(64, 48000.0));
  // A second target after the first glide has settled (and stopped stepping) glides on too.
  for (int target : {40, 20})
  {
    d.SetTarget(target);
    for (int i = 0; i < 96000; ++i)
      d.Process(0.0);
    EXPECT_EQ(d.GetCurrentDelay(), target);
    int at = -1;
    for (int i = 0; i < 100; ++i)
      if (d.Process(i == 0 ? 1.0 : 0.0) != 0.0 && at < 0)
        at = i;
    EXPECT_EQ(at, target);
  }
}

// Bad samples are silence to the limiter: its state stays finite and it recovers to unity gain.
TEST(Limiter, RecoversAfterNonFiniteInput)
{
  LimiterRig rig(1, true, -1.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 500; ++i)
    rig.lim.Process(i % 2 ? nan : inf, i % 3 ? -inf : 1e300);
  EXPECT_TRUE(std::isfinite(rig.lim.mStages[0].mSum));
  double worst = 0.0;
  for (int i = 0; i < 24000; ++i)
  {
    rig.lim.Process(0.1, -0.1);
    if (i > 12000)
      worst = std::fmax(worst, std::fabs(rig.lim.mOutput[0] - 0.1) + std::fabs(rig.lim.mOutput[1] + 0.1));
  }
  EXPECT_LT(worst, 1e-9);
  EXPECT_NEAR(rig.lim.mGainDisplay[0], 1.0, 1e-9);
}

// A line carrying both channels gives, lane by lane, what a line of its own gives, through
// glides to new targets (short ones start a fade every few samples) and taps past the ring.
TEST(CrossfadeDelay, BothChannelsOnOneLineMatchTwoLinesBitForBit)
{
  CCrossfadeDelay l, r, both;
  ASSERT_TRUE(l.Allocate(50, 48000.0));
  ASSERT_TRUE(r.Allocate(50, 48000.0));
  ASSERT_TRUE(both.Allocate(50, 48000.0, 2));
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  int i = 0;
  for (int target : {40, 3, 50, 60, 1, 25})
  {
    for (CCrossfadeDelay* d : {&l, &r, &both})
      d->SetTarget(target);
    for (int k = 0; k < 20000; ++k, ++i)
    {
      double a = u(rng), b = i % 50 == 0 ? 1.0 : u(rng);
      const double wantL = l.Process(a), wantR = r.Process(b);
      both.ProcessPair(a, b);
      ASSERT_EQ(a, wantL) << "target " << target << " sample " << k;
      ASSERT_EQ(b, wantR) << "target " << target << " sample " << k;
    }
  }
  // A line of one channel refuses to carry two: silence, no access past its ring.
  double a = 1.0, b = 1.0;
  l.ProcessPair(a, b);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 0.0);
}

namespace
{
// The delay line's steps one sample at a time, written out plainly: the model the line's run
// forms (stretches between fades and wraps, the steady state of a settled line) must match.
struct ModelLine
{
  std::vector<double> ring;
  int fadeLength, target = 0, writePos = 0, tap = 1, counter = 0, dA = 0, dB = 0, current = 0;
  int glideDelay = 1, stepFade = 0;
  double coef, last = 0.0, wA = 0.0, wB = 1.0, iA = 0.0, iB = 0.0, glide = 0.0, step = 0.0;
  bool settled = false;

  ModelLine(int capacity, double fs) : ring(capacity), fadeLength(static_cast<int>(0.2 * fs))
  {
    coef = std::exp(-2.0 * kPi / fadeLength);
  }
  void SetTarget(int t)
  {
    settled = settled && t == target;
    target = t;
  }
  double Process(double x)
  {
    if (!settled)
    {
      const double g = coef * glide + (1.0 - coef) * target;
      settled = g == glide;
      glide = g;
      const int t = static_cast<int>(g);
      glideDelay = std::max(1, std::abs(t - target) > 1 ? t : target);
    }
    const int d = glideDelay, cap = static_cast<int>(ring.size());
    if (counter == 0)
    {
      tap = 1 - tap;
      current = d;
      const int fade = fadeLength <= d ? fadeLength : d;
      if (fade != stepFade)
      {
        stepFade = fade;
        step = 1.0 / fade;
      }
      (tap == 1 ? dB : dA) = d;
      iA = tap == 1 ? -step : step;
      iB = -iA;
    }
    if (++counter >= current)
      counter = 0;
    const double fA = wA, fB = wB;
    wA = std::min(std::max(wA + iA, 0.0), 1.0);
    wB = std::min(std::max(wB + iB, 0.0), 1.0);
    const double vA = dA <= cap ? ring[(writePos - dA + cap) % cap] : last;
    const double vB = dB <= cap ? ring[(writePos - dB + cap) % cap] : vA;
    last = vB;
    ring[writePos] = x;
    writePos = (writePos + 1) % cap;
    return vA * fA + vB * fB;
  }
};
} // namespace

// Over targets inside and beyond the ring, glides cut short and glides that settle (the line's
// steady state), one channel sample by sample and two channels in runs of any length give the
// model's values bit for bit.
TEST(CrossfadeDelay, RunsMatchThePlainStepsBitForBit)
{
  const double fs = 8000.0; // fades of 1600 samples: the glides settle within a target's stretch
  const int capacity = 50;
  CCrossfadeDelay one, pair;
  ASSERT_TRUE(one.Allocate(capacity, fs));
  ASSERT_TRUE(pair.Allocate(capacity, fs, 2));
  ModelLine mOne(capacity, fs), mL(capacity, fs), mR(capacity, fs);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> runLength(1, 97);
  struct Stretch
  {
    int target, samples;
  };
  for (const Stretch st : {Stretch{40, 20000}, {3, 300}, {1, 20000}, {5, 20000}, {60, 20000}, {50, 700}, {25, 20000},
                            {49, 20000}, {50, 20000}})
  {
    for (CCrossfadeDelay* d : {&one, &pair})
      d->SetTarget(st.target);
    for (ModelLine* m : {&mOne, &mL, &mR})
      m->SetTarget(st.target);
    std::vector<double> l(st.samples), r(st.samples);
    for (int i = 0; i < st.samples; ++i)
    {
      l[i] = u(rng);
      r[i] = i % 50 == 0 ? 1.0 : u(rng);
      ASSERT_EQ(one.Process(l[i]), mOne.Process(l[i])) << "target " << st.target << " sample " << i;
    }
    std::vector<double> wantL(st.samples), wantR(st.samples);
    for (int i = 0; i < st.samples; ++i)
    {
      wantL[i] = mL.Process(l[i]);
      wantR[i] = mR.Process(r[i]);
    }
    for (int at = 0, len = 0; at < st.samples; at += len)
    {
      len = std::min(runLength(rng), st.samples - at);
      pair.ProcessPairRun(&l[at], &r[at], len);
    }
    for (int i = 0; i < st.samples; ++i)
    {
      ASSERT_EQ(l[i], wantL[i]) << "target " << st.target << " sample " << i;
      ASSERT_EQ(r[i], wantR[i]) << "target " << st.target << " sample " << i;
    }
  }
}

// The limiter over runs of any length (and behind its on/off ramp) gives what it gives frame by
// frame: outputs and display gains, through both modes, every factor and hostile input.
TEST(Limiter, RunsMatchFrameByFrame)
{
  const std::vector<Hostile> signals = HostileSignals();
  for (int factor : {1, 8})
    for (bool truePeak : {false, true})
      for (const Hostile& h : {signals[0], signals[3]})
      {
        LimiterRig byFrame(factor, truePeak, -6.0), byRun(factor, truePeak, -6.0), ramped(factor, truePeak, -6.0);
        std::mt19937 rng(5), lengths(9);
        std::uniform_int_distribution<int> runLength(1, 150);
        const int n = 6000 * factor;
        std::vector<double> l(n), r(n), ramp(n);
        for (int i = 0; i < n; ++i)
        {
          h.gen(i, byFrame.fs, rng, l[i], r[i]);
          // On, ramping down to rest at 0, then ramping up again.
          ramp[i] = i < n / 3 ? 1.0 : (i < n / 2 ? std::max(0.0, 1.0 - (i - n / 3) / 500.0) : std::min(1.0, (i - n / 2) / 300.0));
        }
        std::vector<double> outL = l, outR = r, gainL(n), gainR(n), rampL = l, rampR = r, rgL(n), rgR(n);
        for (int at = 0, len = 0; at < n; at += len)
        {
          const int boundary = at < n / 3 ? n / 3 : (at < n / 2 ? n / 2 : n); // where the target flips
          len = std::min(runLength(lengths), boundary - at);
          byRun.lim.ProcessRun(&outL[at], &outR[at], &gainL[at], &gainR[at], len);
          const double target = at < n / 2 ? (at < n / 3 ? 1.0 : 0.0) : 1.0;
          ramped.lim.ProcessRamped(&ramp[at], target, &rampL[at], &rampR[at], &rgL[at], &rgR[at], len);
        }
        // The ramped limiter frame by frame: idle at 0 toward 0, else its output blended by the ramp.
        LimiterRig rampedByFrame(factor, truePeak, -6.0);
        for (int i = 0; i < n; ++i)
        {
          byFrame.lim.Process(l[i], r[i]);
          ASSERT_EQ(outL[i], byFrame.lim.mOutput[0]) << h.name << " frame " << i;
          ASSERT_EQ(outR[i], byFrame.lim.mOutput[1]) << h.name << " frame " << i;
          ASSERT_EQ(gainL[i], byFrame.lim.mGainDisplay[0]) << h.name << " frame " << i;
          ASSERT_EQ(gainR[i], byFrame.lim.mGainDisplay[1]) << h.name << " frame " << i;

          const double v = ramp[i], target = i < n / 2 ? (i < n / 3 ? 1.0 : 0.0) : 1.0;
          double wantL = l[i], wantR = r[i];
          if (!(v == 0.0 && target == 0.0))
          {
            CLimiter& lim = rampedByFrame.lim;
            lim.Process(l[i], r[i]);
            const bool full = v == 1.0 && target == 1.0;
            wantL = full ? lim.mOutput[0] : v * lim.mOutput[0] + (1.0 - v) * l[i];
            wantR = full ? lim.mOutput[1] : v * lim.mOutput[1] + (1.0 - v) * r[i];
          }
          // (a bad input sample blended by the ramp stays NaN both ways)
          auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
          ASSERT_TRUE(same(rampL[i], wantL)) << h.name << " ramped frame " << i;
          ASSERT_TRUE(same(rampR[i], wantR)) << h.name << " ramped frame " << i;
          ASSERT_EQ(rgL[i], rampedByFrame.lim.mGainDisplay[0]) << h.name << " ramped frame " << i;
        }
      }
}

// The level stage's running maximum written out plainly: the ring searched one slot at a time
// from slot 0 for the first largest level when the held one leaves.
namespace
{
struct PlainRunningMaximum
{
  explicit PlainRunningMaximum(int w) : window(w), ring(w, 0.0) {}
  void Step(double level)
  {
    if (level >= maximum)
      maximum = level, countdown = window;
    else if (countdown >= 1)
      --countdown;
    else
    {
      int mark = 0;
      maximum = ring[0];
      for (int j = 1; j < window; ++j)
        if (ring[j] > maximum)
          maximum = ring[j], mark = j + 1;
      countdown = mark - pos < 0 ? mark - pos + window : mark - pos;
      if (level > maximum)
        maximum = level, countdown = window;
    }
    ring[pos] = level;
    pos = (pos + 1) % window;
  }
  int window;
  std::vector<double> ring;
  double maximum = 0.0;
  int countdown = 0, pos = 0;
};
} // namespace

// The level stage's running maximum against the plain one, with ties (levels on a coarse grid)
// and long falls that make it search the ring again and again.
TEST(LookAheadStage, RunningMaximumMatchesThePlainRingSearch)
{
  for (int window : {2, 5, 9, 122, 976})
  {
    CLimiter lim;
    ASSERT_TRUE(lim.Init(122, 8, 8, 384000.0));
    CLookAheadStage& stage = lim.mStages[0];
    stage.Setup(0.0, window);
    PlainRunningMaximum plain(window);
    std::mt19937 rng(static_cast<unsigned>(window));
    std::uniform_int_distribution<int> grid(0, 12);
    for (int i = 0; i < 20 * window + 500; ++i)
    {
      // Bursts of large levels between stretches of small ones.
      const double x = (i / (window / 2 + 3)) % 3 == 0 ? grid(rng) / 4.0 : grid(rng) / 400.0;
      plain.Step(x);
      stage.ProcessSample(x);
      ASSERT_EQ(stage.mMaximum, plain.maximum) << "window " << window << " level " << i;
      ASSERT_EQ(stage.mCountdown, plain.countdown) << "window " << window << " level " << i;
    }
  }
}

// The level stage's gains over runs of any length against its steps written out plainly (the
// running maximum, the fraction above the threshold with its release, the box average of the
// last fractions): bursts above the threshold between quiet stretches longer
// than the box, where the gain holds, and bursts that start inside a run.
TEST(LookAheadStage, GainsOverRunsMatchThePlainBoxAverage)
{
  for (int window : {2, 7, 122, 976})
  {
    CLimiter lim;
    ASSERT_TRUE(lim.Init(122, 8, 8, 384000.0));
    CLookAheadStage& stage = lim.mStages[0];
    stage.Setup(-6.0, window);
    const double threshold = stage.mThreshold, release = stage.mRelease;
    // (Phases long enough for the fraction to fall to 0 through the numbers below the normal range.)
    const int half = std::max(1, window / 2), phaseLength = 3 * window + 1500, n = 6 * phaseLength;
    std::vector<double> x(n);
    std::mt19937 rng(static_cast<unsigned>(window) + 3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < n; ++i)
    {
      const int phase = (i / phaseLength) % 3; // loud, quiet, quiet with silences
      x[i] = phase == 0 && i % 5 != 0 ? u(rng) : (phase == 2 && (i / 300) % 2 ? 0.0 : 0.25 * u(rng));
    }
    PlainRunningMaximum plain(window);
    std::vector<double> halfA(half, 0.0), halfB(half, 0.0);
    double fraction = 0.0, sum = 0.0;
    int pos = 0;
    std::vector<double> gain(n), display(n);
    std::uniform_int_distribution<int> runLength(1, 150);
    for (int at = 0, len = 0; at < n; at += len)
    {
      len = std::min(runLength(rng), n - at);
      stage.ProcessRun(&x[at], &gain[at], &display[at], len);
      for (int k = at; k < at + len; ++k)
      {
        plain.Step(std::fabs(x[k]));
        const double maximum = plain.maximum;
        fraction *= release;
        if (maximum > threshold)
          fraction = std::max(fraction, (maximum - threshold) / maximum);
        sum = sum + fraction - halfB[pos];
        halfB[pos] = halfA[pos];
        halfA[pos] = fraction;
        pos = (pos + 1) % half;
        ASSERT_EQ(gain[k], 1.0 - sum * stage.mInvWindow) << "window " << window << " sample " << k;
        ASSERT_EQ(display[k], std::min(gain[k], 1.0)) << "window " << window << " sample " << k;
      }
      ASSERT_EQ(stage.mSum, sum) << "window " << window << " after " << at + len;
      ASSERT_EQ(stage.mMaximum, plain.maximum) << "window " << window << " after " << at + len;
      ASSERT_EQ(stage.mCountdown, plain.countdown) << "window " << window << " after " << at + len;
    }
  }
}
