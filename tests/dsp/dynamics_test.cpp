// Compressor engine: static curves on sines, timing on level steps, look-ahead alignment,
// bypass, monitor and mix behaviour, and robustness against non-finite input.
#include "dsp/DynamicsCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Sample rate for every engine and every ms-to-samples conversion here; 10 ms is 480 samples and
// 600 ms is 28800.
constexpr double kFs = 48000.0;
// Converts dB to linear amplitude, so Lin(-20) is 0.1. Db below is its inverse and gives -infinity
// for 0.
double Lin(double db) { return std::pow(10.0, db / 20.0); }
double Db(double x) { return 20.0 * std::log10(x); }

// Wraps one core, a copy of its gain-curve settings and the per-sample arguments that
// ProcessSample takes. Edits to curve reach the core only through Apply.
struct Engine
{
  std::unique_ptr<CDynamicsCore> core = std::make_unique<CDynamicsCore>();
  SGainCurveSettings curve;
  // monitor picks which one of the three monitor weights Run sets to 1. mainMode and detMode are
  // passed to the core as they are.
  int monitor = 0, mainMode = 0, detMode = 0;
  // mix is in percent. With bypass at 1.0 the curve is applied; the mix tests show that bypass 0.0
  // passes the input through unchanged.
  double mix = 100.0, bypass = 1.0;

  // The defaults give a hard knee, an instant attack, a 5 s release and no tension. After a short
  // settle, a steady signal therefore reads the static curve directly.
  explicit Engine(double fs = kFs)
  {
    // Every test calls Reset with the rate before any other setting call.
    core->Reset(fs);
    curve.kneeDb = 0.0;
    curve.attackMs = 0.0;
    curve.releaseMs = 5000.0;
    curve.tensionKnee = curve.tensionLow = curve.tensionHigh = 0.0;
    Apply();
    // The fifth argument is a window in ms (600 gives 28800 samples in the setup test). The last
    // argument is the link percentage, and 100 keeps the dual gain computers off.
    core->SetDetector(0, 0, 0.0, -144.0, 600.0, 100.0);
  }
  void Apply() { core->SetGainCurve(curve); }
  // The program signal also feeds the side-chain.
  void Run(double l, double r) { Run(l, r, l, r); }
  void Run(double l, double r, double sl, double sr)
  {
    // The weights are one-hot. Monitor 0 gives (1, 0, 0), 1 gives (0, 1, 0) and 2 gives (0, 0, 1);
    // any other value makes all three 0.
    const double m = monitor == 0 ? 1.0 : 0.0, d = monitor == 1 ? 1.0 : 0.0, x = monitor == 2 ? 1.0 : 0.0;
    core->ProcessSample(detMode, monitor, mainMode, true, l, r, sl, sr, mix, bypass, m, d, x);
  }
};

// Peak of the output over the last `tail` samples of a sine at `levelDb` (peak dBFS).
double SteadySinePeakDb(Engine& e, double levelDb, int samples = 24000, int tail = 4800)
{
  const double a = Lin(levelDb);
  double peak = 0.0;
  for (int i = 0; i < samples; ++i)
  {
    // At 48 kHz a 1 kHz sine has 48 samples per cycle. Sample 12 of each cycle lands exactly on
    // the crest, and the 4800-sample tail spans 100 whole cycles.
    const double s = a * std::sin(2.0 * M_PI * 1000.0 * i / kFs);
    e.Run(s, s);
    // Only the last `tail` samples are measured, which leaves 19200 samples for the curve and
    // detector to settle.
    if (i >= samples - tail)
      peak = std::max(peak, std::fabs(e.core->mOut[0]));
  }
  return Db(peak);
}

// The Bezier knee of the classic curve at its centre (t = 0.5) lands at x = T.
double ClassicKneeCentreOut(double T, double R, double K)
{
  // y3 is the ratio line's output at the top of the knee, x = T + K. For T -20, R 4 and K 10 it is
  // -20 + 10/4 = -17.5.
  const double y3 = T < 0 ? T + K / R : T - T / R;
  // These are the cubic Bezier weights at t = 0.5 with both inner control points at (T, T). For T
  // -20, R 4, K 10: 0.125*-30 + 0.75*-20 + 0.125*-17.5 = -20.9375.
  return 0.125 * (T - K) + 0.75 * T + 0.125 * y3;
}
} // namespace

// One row of the closed-form table: the curve mode, threshold T, ratio R, knee K, the compression
// amount, and the input and expected output sine peaks in dB.
struct StaticCase
{
  const char* name;
  int mode; // curve mode of the feed: 0 Classic, 1 VARI, 2 Advanced, 3 Feedback
  double T, R, K, compression;
  double inDb, outDb;
};

TEST(DynamicsStaticCurve, SteadySineLevelsMatchClosedForms)
{
  // Worked rows: for classic -20/4, an input of -10 is 10 dB over, shrinks to 2.5 dB and gives
  // -17.5. For -6/1.5, +3 is 9 dB over, which gives 6 and an output of 0. For VARI 18/4 at 0 dBFS,
  // -18 * (1 - 1/4) = -13.5. For feedback -20/4, -10 + (-10 * 0.75 / 1.75) is about -14.29.
  const StaticCase cases[] = {
      {"classic -20/4 hard", 0, -20, 4, 0, 0, -10, -17.5},
      {"classic -20/4 below threshold", 0, -20, 4, 0, 0, -26, -26},
      {"classic -30/2 hard", 0, -30, 2, 0, 0, -6, -18},
      {"classic -12/10 hard", 0, -12, 10, 0, 0, -2, -11},
      {"classic -40/100 limit", 0, -40, 100, 0, 0, -10, -39.7},
      {"classic -6/1.5 above 0 dBFS", 0, -6, 1.5, 0, 0, 3, 0},
      {"classic knee top", 0, -20, 4, 10, 0, -10, -17.5},
      {"classic knee bottom", 0, -20, 4, 10, 0, -30, -30},
      {"classic above knee", 0, -20, 4, 10, 0, -4, -16},
      {"classic knee centre", 0, -20, 4, 10, 0, -20, ClassicKneeCentreOut(-20, 4, 10)},
      {"classic knee centre wide", 0, -30, 3, 20, 0, -30, ClassicKneeCentreOut(-30, 3, 20)},
      {"vari 18/4 at 0 dBFS", 1, 0, 4, 0, 18, 0, -13.5},
      {"vari 24/2 at 0 dBFS", 1, 0, 2, 0, 24, 0, -12},
      {"advanced straight", 2, -20, 4, 0, 0, -8, -17},
      {"advanced straight below T", 2, -20, 4, 0, 0, -30, -30},
      {"advanced knee top", 2, -30, 4, 10, 0, -20, -27.5},
      {"advanced knee bottom", 2, -30, 4, 10, 0, -40, -40},
      // Feedback: the level times the gain meets the ratio line, G = (T - X)(1 - 1/R) / (2 - 1/R).
      {"feedback -20/4", 3, -20, 4, 0, 0, -10, -10 + (-10.0 * 0.75 / 1.75)},
      {"feedback -30/2", 3, -30, 2, 0, 0, -6, -6 + (-24.0 * 0.5 / 1.5)},
  };
  // Each row gets a fresh engine, so no gain or detector state carries over from the row before.
  for (const auto& c : cases)
  {
    Engine e;
    e.curve.curveMode = c.mode;
    e.curve.thresholdDb = c.T;
    e.curve.ratio = c.R;
    e.curve.kneeDb = c.K;
    e.curve.compressionDb = c.compression;
    e.Apply();
    // Tolerance is 0.05 dB on the tail peak.
    EXPECT_NEAR(SteadySinePeakDb(e, c.inDb), c.outDb, 0.05) << c.name;
  }
}

TEST(DynamicsStaticCurve, SrcTrgtMapsSourceRangeOntoTargetRange)
{
  // Source -30..-10 onto target -20..-15: T -30, R 4, wet gain +10 dB.
  Engine e;
  e.curve.thresholdDb = -30;
  // The ratio is the source span over the target span, 20 / 5 = 4. The wet gain of +10 lifts the
  // threshold at -30 to the target's floor of -20.
  e.curve.ratio = (-10.0 - -30.0) / (-15.0 - -20.0);
  e.curve.wetGainDb = -20.0 - -30.0;
  e.Apply();
  // Traced: -10 is 20 dB over -30, shrinks to 5 dB (-25), and +10 dB of wet gain gives -15.
  EXPECT_NEAR(SteadySinePeakDb(e, -10), -15.0, 0.05);
  // A fresh engine with the same curve checks the bottom end. At the threshold there is no
  // reduction, so -30 plus 10 dB gives -20.
  Engine f;
  f.curve = e.curve;
  f.Apply();
  EXPECT_NEAR(SteadySinePeakDb(f, -30), -20.0, 0.05);
}

TEST(DynamicsStaticCurve, ZeroSourceRangeStaysFinite)
{
  // A source range of 0 gives ratio 0: the curve must stay finite (it counts as ratio 1).
  for (double ratio : {0.0, -2.0, double(NAN), double(INFINITY)})
  {
    Engine e;
    e.curve.thresholdDb = -30;
    e.curve.ratio = ratio;
    e.curve.autoWetGain = 1;
    e.Apply();
    ASSERT_TRUE(std::isfinite(e.core->mWetGain)) << ratio;
    const double out = SteadySinePeakDb(e, -6, 4800, 480);
    EXPECT_TRUE(std::isfinite(out)) << ratio;
  }
}

// A -10 input into -20/4 targets 7.5 dB of reduction. With a 5 ms attack the time constant is 240
// samples, and the gain after n samples must be target + (1 - target) * a^n to within 1e-9.
TEST(DynamicsTiming, AttackFollowsOnePoleInLinearGain)
{
  Engine e;
  e.curve.thresholdDb = -20;
  e.curve.ratio = 4;
  e.curve.attackMs = 5.0;
  e.Apply();
  // 1000 silent samples leave the gain resting at 1 before the step.
  for (int i = 0; i < 1000; ++i)
    e.Run(0.0, 0.0);
  const double target = Lin(-7.5), a = std::exp(-1.0 / (0.005 * kFs));
  for (int n = 1; n <= 2400; ++n)
  {
    e.Run(Lin(-10), Lin(-10));
    ASSERT_NEAR(e.core->mRawGain[0], target + (1.0 - target) * std::pow(a, n), 1e-9) << n;
  }
}

TEST(DynamicsTiming, ReleaseTimeConstantAndHold)
{
  for (double releaseMs : {20.0, 100.0, 400.0})
  {
    Engine e;
    e.curve.thresholdDb = -20;
    e.curve.ratio = 4;
    e.curve.releaseMs = releaseMs;
    e.curve.holdMs = 10.0;
    e.Apply();
    for (int i = 0; i < 1000; ++i)
      e.Run(0.0, 0.0);
    // One loud sample attacks at once; hold then keeps that gain although the level is gone.
    e.Run(Lin(-10), Lin(-10));
    const double held = e.core->mRawGain[0];
    ASSERT_NEAR(held, Lin(-7.5), 1e-12);
    int n = 0;
    while (true)
    {
      e.Run(0.0, 0.0);
      // The loop counts the silent samples during which the gain stays frozen. The 10 ms hold
      // should give 480 of them.
      if (e.core->mRawGain[0] != held)
        break;
      ASSERT_LT(++n, 100000);
    }
    EXPECT_EQ(n, static_cast<int>(0.010 * kFs)) << releaseMs;
    // Release: the slowest pole is exp(-1 / rs), so the remaining reduction shrinks by 1/e per rs.
    const int rs = static_cast<int>(releaseMs * 0.001 * kFs);
    // Waiting four release constants first lets faster-decaying parts fade, so the ratio over the
    // next rs samples reflects only the slowest pole. For 100 ms, rs is 4800.
    for (int i = 0; i < 4 * rs; ++i)
      e.Run(0.0, 0.0);
    const double r1 = 1.0 - e.core->mRawGain[0];
    for (int i = 0; i < rs; ++i)
      e.Run(0.0, 0.0);
    const double r2 = 1.0 - e.core->mRawGain[0];
    // The tolerance of 0.02 on the 1/e ratio allows for whatever faster components remain.
    EXPECT_NEAR(r2 / r1, std::exp(-1.0), 0.02) << releaseMs;
  }
}

TEST(DynamicsTiming, DelayedAttackWaitsBeforeReducing)
{
  Engine e;
  e.curve.thresholdDb = -20;
  e.curve.ratio = 4;
  e.curve.attackDelayMs = 10.0;
  e.curve.releaseMs = 20.0;
  e.Apply();
  // 2000 loud samples followed by 1 s of silence (fifty 20 ms release constants) bring the gain
  // back to rest before the timed step.
  for (int i = 0; i < 2000; ++i)
    e.Run(Lin(-10), Lin(-10));
  for (int i = 0; i < 48000; ++i)
    e.Run(0.0, 0.0);
  // The comparison is against whatever value the gain rested at, not against exactly 1.
  const double before = e.core->mRawGain[0];
  int waited = 0;
  while (true)
  {
    e.Run(Lin(-10), Lin(-10));
    if (e.core->mRawGain[0] != before)
      break;
    ASSERT_LT(++waited, 100000);
  }
  // 10 ms of attack delay at 48 kHz is 480 samples with the gain unchanged.
  EXPECT_EQ(waited, 480);
}

// Look-ahead window and lead time, both in ms.
struct LookAheadCase
{
  double windowMs, timeMs;
};

TEST(DynamicsLookAhead, AudioDelayedByWindowAndGainLeadsByLookAhead)
{
  const LookAheadCase cases[] = {{10, 4}, {10, 0}, {1, 0.5}, {5, 5}, {3, 1.25}};
  for (const auto& c : cases)
  {
    Engine e;
    e.curve.thresholdDb = -20;
    e.curve.ratio = 4;
    e.Apply();
    e.core->SetLookAhead(4, c.windowMs, c.timeMs);
    // W is the audio delay and L the gain's lead, both in samples. For {10, 4}, W is 480 and L is
    // 192.
    const int W = static_cast<int>(c.windowMs / 1000 * kFs), L = static_cast<int>(c.timeMs / 1000 * kFs);
    ASSERT_EQ(e.core->GetWindowSamples(), W);
    // At -40 the signal is below the -20 threshold, so the gain settles at 1.
    for (int i = 0; i < 48000; ++i) // glides settle
      e.Run(Lin(-40), Lin(-40));
    std::vector<double> out;
    for (int i = 0; i < W + 200; ++i)
    {
      e.Run(Lin(-10), Lin(-10));
      out.push_back(e.core->mOut[0]);
    }
    const double gt = Lin(-7.5);
    // For {10, 4}: outputs 0 to 287 are the old quiet audio untouched, outputs 288 to 479 are
    // quiet audio already scaled by Lin(-7.5), and from output 480 the loud audio arrives at that
    // gain. With {5, 5} the whole window is scaled; with {10, 0} none of it is.
    for (int i = 0; i < W - L; ++i)
      ASSERT_NEAR(out[i], Lin(-40), 1e-9) << c.windowMs << " " << c.timeMs << " at " << i;
    for (int i = W - L; i < W; ++i)
      ASSERT_NEAR(out[i], Lin(-40) * gt, 1e-9) << c.windowMs << " " << c.timeMs << " at " << i;
    for (int i = W; i < W + 200; ++i)
      ASSERT_NEAR(out[i], Lin(-10) * gt, 1e-9) << c.windowMs << " " << c.timeMs << " at " << i;
  }
}

TEST(DynamicsLookAhead, FreeWithZeroTimePassesUndelayed)
{
  Engine e;
  e.curve.thresholdDb = 0.0;
  e.Apply();
  // A window and time of 0 must pass the input out on the same sample, bit for bit, on both
  // channels.
  e.core->SetLookAhead(7, 0.0, 0.0);
  e.Run(0.5, 0.25);
  EXPECT_EQ(e.core->mOut[0], 0.5);
  EXPECT_EQ(e.core->mOut[1], 0.25);
}

TEST(DynamicsMix, BypassMonitorAndMixBehaviour)
{
  struct Case
  {
    const char* name;
    double bypass, mix;
    int monitor;
    // expectRatio is the exact factor of the output over the input for every sample, 0 meaning
    // silence.
    double inputDb, outputDb, expectRatio; // output / input for a loud signal
  } cases[] = {
      {"bypassed is unity whatever the gains", 0.0, 100, 0, 6, -6, 1.0},
      {"bypassed with mix 30", 0.0, 30, 0, 6, -6, 1.0},
      {"mix 0 is the unprocessed input", 1.0, 0, 0, 6, -6, 1.0},
      {"delta of an idle compressor is silent", 1.0, 100, 2, 0, 0, 0.0},
  };
  for (const auto& c : cases)
  {
    Engine e;
    // In the delta case the threshold is 0 dBFS, above the 0.3 peak, so the compressor stays idle.
    // The other cases compress from -30.
    e.curve.thresholdDb = c.monitor == 2 ? 0.0 : -30.0;
    e.curve.ratio = 4;
    e.curve.inputDb = c.inputDb;
    e.curve.outputDb = c.outputDb;
    e.Apply();
    e.bypass = c.bypass;
    e.mix = c.mix;
    e.monitor = c.monitor;
    for (int i = 0; i < 2000; ++i)
    {
      // Different shapes and peaks (0.3 and 0.2) keep left and right apart. Every sample, the
      // first included, is checked to 1e-12.
      const double s = 0.3 * std::sin(i * 0.05), t = 0.2 * std::cos(i * 0.03);
      e.Run(s, t);
      ASSERT_NEAR(e.core->mOut[0], c.expectRatio * s, 1e-12) << c.name << " " << i;
      ASSERT_NEAR(e.core->mOut[1], c.expectRatio * t, 1e-12) << c.name << " " << i;
    }
  }
}

// At 0 dBFS, a -60/100 curve wants 60 * 0.99 = 59.4 dB of reduction, which is below 0.01 in raw
// gain. The applied gain stops at the -12 dB floor, 0.2512 linear.
TEST(DynamicsMix, MaxGrFloorsAppliedGainButNotRawGain)
{
  Engine e;
  e.curve.thresholdDb = -60;
  e.curve.ratio = 100;
  e.curve.maxGrDb = -12;
  e.Apply();
  for (int i = 0; i < 1000; ++i)
    e.Run(1.0, 1.0);
  EXPECT_NEAR(e.core->mGain[0], 0.251188643150958, 1e-12);
  EXPECT_LT(e.core->mRawGain[0], 0.01);
}

// With the left-only detector, left at -10 is compressed to -17.5 and right at -3 stays untouched.
// With the detector monitor (monitor 1), the left input appears on both outputs.
TEST(DynamicsMix, DetectorLeftCompressesLeftOnlyAndMonitorsLeftDetector)
{
  Engine e;
  e.curve.thresholdDb = -20;
  e.curve.ratio = 4;
  e.Apply();
  e.core->SetDetector(0, CDynamicsCore::kDetLeft, 0.0, -144.0, 600.0, 100.0);
  for (int i = 0; i < 100; ++i)
    e.Run(Lin(-10), Lin(-3));
  EXPECT_NEAR(e.core->mOut[0], Lin(-17.5), 1e-9);
  EXPECT_NEAR(e.core->mOut[1], Lin(-3), 1e-12);
  e.monitor = 1;
  e.Run(0.3, 0.7);
  EXPECT_EQ(e.core->mOut[0], 0.3);
  EXPECT_EQ(e.core->mOut[1], 0.3);
}

// Inputs 0.5 and 0.1 give a mid of 0.3 and a side of 0.2. The side must come out exactly, while
// the mid, about 10.5 dB over -40 at ratio 10, ends up well below 0.2.
TEST(DynamicsMix, MainModeMidKeepsTheSide)
{
  Engine e;
  e.curve.thresholdDb = -40;
  e.curve.ratio = 10;
  e.Apply();
  e.mainMode = CDynamicsCore::kMainMid;
  for (int i = 0; i < 1000; ++i)
    e.Run(0.5, 0.1);
  EXPECT_NEAR((e.core->mOut[0] - e.core->mOut[1]) / 2.0, 0.2, 1e-12);
  EXPECT_LT((e.core->mOut[0] + e.core->mOut[1]) / 2.0, 0.2);
}

TEST(DynamicsDetector, RmsOfFullScaleSineIsNearOne)
{
  Engine e;
  // The window is 100 ms, 4800 samples, so it holds exactly 100 cycles of the sine.
  e.core->SetDetector(1, 0, 0.0, -144.0, 100.0, 100.0);
  for (int i = 0; i < 48000; ++i)
    e.Run(std::sin(2 * M_PI * 1000.0 * i / kFs), 0.0);
  // Channel 0 only: its window sums the sample given as both inputs.
  EXPECT_NEAR(e.core->mDetLevel[0], 1.0, 0.01);
}

// Two engines with the same settings run side by side. During a 100-sample burst, clean gets zeros
// while dirty gets NaN, +inf and -inf in rotation, with right one step ahead of left. Dirty must
// stay finite at every sample and match clean to 1e-12 at the end.
TEST(DynamicsRobustness, NonFiniteBurstsAreSilenceAndStateRecovers)
{
  Engine clean, dirty;
  for (Engine* e : {&clean, &dirty})
  {
    e->curve.thresholdDb = -30;
    e->curve.ratio = 4;
    e->curve.releaseMs = 50;
    e->curve.satMode = 2;
    e->curve.satEvenPct = 50;
    e->curve.satStages = 3;
    e->Apply();
    e->core->SetDetector(1, 0, 0.0, -144.0, 10.0, 100.0);
    e->core->SetLookAhead(4, 10, 2);
  }
  const double bad[] = {NAN, INFINITY, -INFINITY};
  for (int i = 0; i < 96000; ++i)
  {
    const double s = 0.5 * std::sin(i * 0.07);
    const bool burst = i >= 20000 && i < 20100;
    clean.Run(burst ? 0.0 : s, burst ? 0.0 : s);
    dirty.Run(burst ? bad[i % 3] : s, burst ? bad[(i + 1) % 3] : s);
    ASSERT_TRUE(std::isfinite(dirty.core->mOut[0]) && std::isfinite(dirty.core->mOut[1])) << i;
    ASSERT_TRUE(std::isfinite(dirty.core->mDetLevel[0]) && std::isfinite(dirty.core->mGain[0])) << i;
  }
  EXPECT_NEAR(dirty.core->mOut[0], clean.core->mOut[0], 1e-12);
}

// Pan 0 leaves both gains at 1. ±100 mutes the opposite side, ±50 lowers the opposite side by the
// same factor, and -150 gives the -100 result.
TEST(DynamicsSetup, PanLawAndGainFeeds)
{
  struct
  {
    double pct, first, second;
  } pans[] = {{0, 1, 1}, {-100, 1, 0}, {100, 0, 1}, {50, std::exp(-9.0 * 0.11512925464970228), 1},
              {-50, 1, std::exp(-9.0 * 0.11512925464970228)}, {-150, 1, 0}};
  for (const auto& p : pans)
  {
    double a, b;
    CDynamicsCore::PanGains(p.pct, a, b);
    EXPECT_NEAR(a, p.first, 1e-15) << p.pct;
    EXPECT_NEAR(b, p.second, 1e-15) << p.pct;
  }
  auto core = std::make_unique<CDynamicsCore>();
  core->Reset(kFs);
  SGainCurveSettings s;
  s.thresholdDb = -18;
  s.ratio = 4;
  s.autoWetGain = 1;
  // An input of -144 dB gives an input gain and a dry gain of exactly 0.
  s.inputDb = -144; // at its minimum: silence
  s.maxGrDb = -12;
  core->SetGainCurve(s);
  // The auto wet gain is 18 * (1 - 1/4) = 13.5 dB, the reduction at 0 dBFS, and the -12 dB floor
  // does not limit it. A maxGrDb that is set turns mMaxGrActive on.
  EXPECT_NEAR(Db(core->mWetGain), 13.5, 1e-9);
  EXPECT_EQ(core->mInputGain, 0.0);
  EXPECT_EQ(core->mDryGain, 0.0);
  EXPECT_EQ(core->mMaxGrActive, 1);
  // VARI takes the explicit wet gain of 3 dB, and compression 24 puts gain computer 2's threshold
  // at -24.
  s.curveMode = 1; // VARI ignores the automatic wet gain
  s.wetGainDb = 3;
  s.compressionDb = 24;
  core->SetGainCurve(s);
  EXPECT_NEAR(Db(core->mWetGain), 3.0, 1e-9);
  EXPECT_EQ(core->mGainComputers[2].mThresholdDb, -24.0); // the display copy is set up too
  // Feedback mode sets gain computer 0 to transfer mode 0 with its feedback flag on.
  s.curveMode = 3;
  core->SetGainCurve(s);
  EXPECT_EQ(core->mGainComputers[0].mTransferMode, 0);
  EXPECT_EQ(core->mGainComputers[0].mFeedback, 1);
}

TEST(DynamicsSetup, DualGainComputersOnlySwitchOn)
{
  auto core = std::make_unique<CDynamicsCore>();
  core->Reset(kFs);
  core->SetDetector(0, 0, 0.0, -144.0, 600.0, 100.0);
  EXPECT_EQ(core->mDualGainComputers, 0);
  // A link of 50 turns the dual computers on, and going back to 100 leaves them on.
  core->SetDetector(0, 0, 0.0, -144.0, 600.0, 50.0);
  EXPECT_EQ(core->mDualGainComputers, 1);
  core->SetDetector(0, 0, 0.0, -144.0, 600.0, 100.0);
  EXPECT_EQ(core->mDualGainComputers, 1);
  // A detector level argument of -144 gives a level gain of exactly 0, and the 600 ms window is
  // 28800 samples.
  core->SetDetector(1, 2, -144.0, -144.0, 600.0, 100.0);
  EXPECT_EQ(core->mDetectorLevelGain, 0.0);
  EXPECT_EQ(core->mDetectorWindows[0].GetLength(), 28800);
}

TEST(DynamicsRuns, UnitGainsGiveTheBitsOfTheStepsThatApplyThem)
{
  // At unit gains a run whose crossfades hold still skips the gains' steps (x 1 is x). The same
  // runs with the crossfades handed over sample by sample (not held) take every gain's step:
  // both engines must agree bit for bit, with the detector linked and unlinked, with gains
  // that are not 1 (which no run may skip) and with the maximum gain reduction's floor.
  struct SCase
  {
    // maxGrDb defaults to -96 unless a row sets it, as the last row does with -4.
    double linkPct, inputDb, wetDb, panPct, maxGrDb = -96.0;
  } cases[] = {{100.0, 0.0, 0.0, 0.0}, {40.0, 0.0, 0.0, 0.0}, {100.0, -3.0, 0.0, 0.0}, {100.0, 0.0, 2.0, 0.0},
               {100.0, 0.0, 0.0, 30.0}, {100.0, 0.0, 0.0, 0.0, -4.0}};
  for (const SCase& c : cases)
  {
    Engine held, stepped;
    for (Engine* e : {&held, &stepped})
    {
      e->curve.kneeDb = 12.0;
      e->curve.attackMs = 2.0;
      e->curve.releaseMs = 80.0;
      e->curve.inputDb = c.inputDb;
      e->curve.wetGainDb = c.wetDb;
      e->curve.wetMSPanPct = c.panPct;
      e->curve.maxGrDb = c.maxGrDb;
      e->Apply();
      e->core->SetDetector(0, 0, 0.0, -144.0, 600.0, c.linkPct);
    }
    constexpr int n = CDynamicsCore::kMaxRun;
    // Both engines get the same pseudo-random input from the fixed seed.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const std::vector<double> one(n, 1.0), zero(n, 0.0);
    for (int run = 0; run < 40; ++run)
    {
      std::vector<double> l(n), r(n);
      // The level climbs in 6 dB steps from -40 to +2 over each group of eight runs, crossing the
      // threshold both ways.
      const double level = Lin(-40.0 + run % 8 * 6.0);
      for (int k = 0; k < n; ++k)
      {
        l[k] = level * u(rng);
        r[k] = 0.5 * level * u(rng);
      }
      struct SOut
      {
        // One block of 12 * n doubles holds every output. The last pair points both channels at
        // the same array, and memcmp compares the whole block.
        std::vector<double> v = std::vector<double>(12 * n);
        CDynamicsCore::SRunOutput Pointers()
        {
          double* p = v.data();
          return {{p, p + n}, {p + 2 * n, p + 3 * n}, {p + 4 * n, p + 5 * n}, {p + 6 * n, p + 7 * n}, p + 8 * n,
                  {p + 9 * n, p + 10 * n}, {p + 11 * n, p + 11 * n}};
        }
      } a, b;
      // The crossfades are bypass 1, main 1, detector 0 and delta 0, with mix 100. Only the steady
      // flag differs between the two engines.
      const CDynamicsCore::SRunInput inHeld{0, 0, 0, true, 100.0, l.data(), r.data(), l.data(), r.data(),
                                            one.data(), one.data(), zero.data(), zero.data(), true};
      CDynamicsCore::SRunInput inStepped = inHeld;
      inStepped.steady = false;
      held.core->ProcessRun(inHeld, a.Pointers(), n);
      stepped.core->ProcessRun(inStepped, b.Pointers(), n);
      // memcmp compares bits, so a signed zero or a rounding difference fails just as a wrong
      // value does.
      ASSERT_EQ(std::memcmp(a.v.data(), b.v.data(), a.v.size() * sizeof(double)), 0) << "case " << (&c - cases) << " run " << run;
    }
  }
}

TEST(DynamicsRuns, LongRunsGiveWhatTheirPartsGive)
{
  // A run longer than a part is processed part by part; a run of one part as it is. The same
  // signal in one long run and in runs of a part or less must agree bit for bit, with the
  // crossfades held over the run and handed over sample by sample (moving), and with the output
  // steps apart from the gain's (a main processing mode).
  constexpr int n = 2 * CDynamicsCore::kMaxRun + 22;
  struct SCase
  {
    bool steady;
    int mainMode;
  } cases[] = {{true, 0}, {false, 0}, {true, 3}};
  for (const SCase& c : cases)
  {
    Engine whole, parts;
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> l(n), r(n), bypass(n), main(n), det(n, 0.0), delta(n, 0.0);
    for (int k = 0; k < n; ++k)
    {
      l[k] = 0.8 * u(rng);
      r[k] = 0.4 * u(rng);
      // In the moving case, bypass falls by 0.004 per sample. In the held case it stays at 1.
      bypass[k] = c.steady ? 1.0 : 1.0 - 0.004 * k;
      main[k] = 1.0;
    }
    auto input = [&](int at) {
      const int h = c.steady ? 0 : at; // held: the first value serves the run
      return CDynamicsCore::SRunInput{0,        0,          c.mainMode,     true,         100.0,
                                      &l[at],   &r[at],     &l[at],         &r[at],       &bypass[h],
                                      &main[h], &det[h],    &delta[h],      c.steady};
    };
    std::vector<double> a(12 * n), b(12 * n);
    // Each part's outputs land at offset `at` in the same 12-array layout that the whole run uses.
    auto output = [](std::vector<double>& v, int at) {
      double* p = v.data() + at;
      return CDynamicsCore::SRunOutput{{p, p + n},         {p + 2 * n, p + 3 * n}, {p + 4 * n, p + 5 * n},
                                       {p + 6 * n, p + 7 * n}, p + 8 * n,        {p + 9 * n, p + 10 * n},
                                       {p + 11 * n, p + 11 * n}};
    };
    whole.core->ProcessRun(input(0), output(a, 0), n);
    for (int at = 0; at < n; at += CDynamicsCore::kMaxRun)
      parts.core->ProcessRun(input(at), output(b, at), std::min(CDynamicsCore::kMaxRun, n - at));
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0) << "case " << (&c - cases);
    // The state left at the end must match as well, checked through the last left output and the
    // right gain.
    EXPECT_EQ(whole.core->mOut[0], parts.core->mOut[0]);
    EXPECT_EQ(whole.core->mGain[1], parts.core->mGain[1]);
  }
}
