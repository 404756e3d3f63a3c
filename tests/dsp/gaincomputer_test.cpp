// Static curve, smoother and envelope of the gain computer against closed forms.
#include "dsp/GainComputer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace
{
double Db(double g) { return 20.0 * std::log10(g); }
double Lin(double db) { return std::pow(10.0, db / 20.0); }

struct CurveSettings
{
  int mode; // 0 Classic, 1 VARI, 2 Advanced
  double T, R, K;
  double tk = 0.0, tl = 0.0, th = 0.0;
};

struct EnvelopeSettings
{
  double attackMs = 0.0, holdMs = 0.0, releaseMs = 50.0, delayMs = 0.0;
  uint8_t feedback = 0;
  int autoRelease = 0;
  int custom = 0; // shaped attack and release
};

CGainComputer MakeComputer(const CurveSettings& s, double fs = 48000.0, const EnvelopeSettings& e = {})
{
  CGainComputer gc;
  gc.Setup(fs);
  gc.mTransferMode = s.mode;
  gc.mThresholdDb = s.T;
  gc.mRatio = s.R;
  gc.mKneeDb = s.K;
  gc.mTensionKnee = s.tk;
  gc.mTensionLow = s.tl;
  gc.mTensionHigh = s.th;
  gc.mAttackMs = e.attackMs;
  gc.mHoldMs = e.holdMs;
  gc.mReleaseMs = e.releaseMs;
  gc.mAttackDelayMs = e.delayMs;
  gc.mFeedback = e.feedback;
  gc.mAutoRelease = e.autoRelease;
  gc.mAttackCustom = gc.mReleaseCustom = e.custom;
  gc.SetStaticCurve();
  return gc;
}

double CurveDb(const CGainComputer& gc, double inDb) { return Db(gc.ComputeTransferCurve(Lin(inDb))); }
} // namespace

struct PointCase
{
  const char* name;
  CurveSettings s;
  double inDb;
  double gainDb;
};

TEST(GainComputerCurve, ClosedFormPoints)
{
  const PointCase cases[] = {
      {"classic ratio line", {0, -20, 4, 0}, -10, -7.5},
      {"classic at threshold", {0, -20, 4, 0}, -20, 0.0},
      {"classic below threshold", {0, -20, 4, 0}, -40, 0.0},
      {"classic above 0 dBFS", {0, -20, 4, 0}, 6, -19.5},
      {"classic limit ratio", {0, -20, 100, 0}, -10, -9.9},
      {"classic knee bottom", {0, -20, 4, 10}, -30, 0.0},
      {"classic knee top", {0, -20, 4, 10}, -10, -7.5},
      {"classic knee centre", {0, -20, 4, 10}, -20, -0.9375}, // Bezier at t = 0.5: y = -20.9375
      {"classic below knee", {0, -20, 4, 10}, -50, 0.0},
      {"classic T=0 knee end", {0, 0, 4, 6}, 6, -6.0},
      {"classic T=0 above knee", {0, 0, 4, 6}, 12, -9.0},
      {"vari 18 dB ratio 4 at 0 dB", {1, -18, 4, 0}, 0, -13.5},
      {"vari above 0 dB follows ratio", {1, -18, 4, 0}, 6, -18.0},
      {"vari floor", {1, -18, 4, 0}, -100, 0.0},
      {"advanced straight below T", {2, -20, 4, 0}, -30, 0.0},
      {"advanced straight on ratio line", {2, -20, 4, 0}, -10, -7.5},
      {"advanced straight at 0 dB", {2, -20, 4, 0}, 0, -15.0},
      {"advanced floor", {2, -20, 4, 0}, -100, 0.0},
      {"advanced knee low floor", {2, -20, 4, 10}, -97, 0.0},
  };
  for (const auto& c : cases)
  {
    CGainComputer gc = MakeComputer(c.s);
    EXPECT_NEAR(CurveDb(gc, c.inDb), c.gainDb, 1e-4) << c.name;
  }
}

TEST(GainComputerCurve, ClassicKneeIsContinuousAtBothEdges)
{
  for (double K : {1.0, 6.0, 10.0, 24.0})
    for (double R : {1.5, 4.0, 20.0})
    {
      CGainComputer gc = MakeComputer({0, -24, R, K});
      for (double edge : {-24 - K, -24 + K})
        EXPECT_NEAR(CurveDb(gc, edge - 1e-6), CurveDb(gc, edge + 1e-6), 1e-3) << "K " << K << " R " << R;
    }
}

TEST(GainComputerCurve, AdvancedKneeStaysInRangeAndContinuous)
{
  CGainComputer gc = MakeComputer({2, -30, 6, 8, 25, 0, 10});
  for (double x = -21.9; x < 0.0; x += 0.37)
  {
    const double g = CurveDb(gc, x);
    EXPECT_LE(g, 1e-9);
    EXPECT_GE(g, -95.0 - 1e-9);
  }
  for (double edge : {-38.0, -22.0})
    EXPECT_NEAR(CurveDb(gc, edge - 1e-6), CurveDb(gc, edge + 1e-6), 1e-3);
}

TEST(GainComputerCurve, OutputLevelIsMonotonicForRandomSettings)
{
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> T(-60, 0), R(1, 100), K(0, 96), tens(-100, 100);
  std::uniform_int_distribution<int> mode(0, 2);
  for (int trial = 0; trial < 200; ++trial)
  {
    CurveSettings s{mode(rng), T(rng), R(rng), K(rng), tens(rng), tens(rng), tens(rng)};
    CGainComputer gc = MakeComputer(s);
    double prev = -1e9;
    for (double x = -120.0; x <= 12.0; x += 0.25)
    {
      const double y = x + CurveDb(gc, x);
      ASSERT_TRUE(std::isfinite(y));
      ASSERT_GE(y, prev - 1e-3) << "mode " << s.mode << " T " << s.T << " R " << s.R << " K " << s.K << " at " << x;
      prev = y;
    }
  }
}

TEST(GainComputerCurve, AdvancedKneeAboveZeroDbfsRunsToItsEnd)
{
  // T -10, K 18: the knee ends at +8 dBFS on the ratio line, without a step at 0 dBFS.
  CGainComputer gc = MakeComputer({2, -10, 4, 18});
  EXPECT_NEAR(CurveDb(gc, -1e-6), CurveDb(gc, 1e-6), 1e-3);
  EXPECT_NEAR(8.0 + CurveDb(gc, 8.0 + 1e-6), -10 + 18 / 4.0, 1e-3);
  EXPECT_NEAR(8.0 + CurveDb(gc, 8.0 - 1e-6), -10 + 18 / 4.0, 1e-3);
}

TEST(GainComputerCurve, KneeFollowsItsBezierParametrically)
{
  // Points (Bx(t), By(t)) of the classic knee, computed here from the control points, lie on the curve.
  const double T = -24, R = 3, K = 12, y3 = T + K / R;
  CGainComputer gc = MakeComputer({0, T, R, K});
  for (double t = 0.01; t < 1.0; t += 0.0137)
  {
    const double u = 1 - t, w0 = u * u * u, w1 = 3 * t * u * u + 3 * t * t * u, w3 = t * t * t;
    const double x = w0 * (T - K) + w1 * T + w3 * (T + K);
    const double y = w0 * (T - K) + w1 * T + w3 * y3;
    EXPECT_NEAR(x + CurveDb(gc, x), y, 1e-5) << t;
  }
}

TEST(GainComputerCurve, ClassicKneeMeetsItsBezierWithinItsBound)
{
  // The Classic knee's Bezier parameter comes from an interpolated table whose abscissa error is
  // at most 1e-11 x K dB; the output level follows the Bezier to that error times its slope (at
  // most 1 here).
  for (const double K : {0.5, 6.0, 18.0, 96.0})
    for (const double R : {1.5, 4.0, 100.0})
    {
      const double T = -30, y3 = T + K / R;
      CGainComputer gc = MakeComputer({0, T, R, K});
      for (double t = 0.0005; t < 1.0; t += 0.00731)
      {
        const double u = 1 - t, w0 = u * u * u, w1 = 3 * t * u * u + 3 * t * t * u, w3 = t * t * t;
        const double x = w0 * (T - K) + w1 * T + w3 * (T + K);
        const double y = w0 * (T - K) + w1 * T + w3 * y3;
        EXPECT_NEAR(x + CurveDb(gc, x), y, 1e-11 * K + 1e-11) << "K " << K << " R " << R << " t " << t;
      }
    }
}

namespace
{
// The exact output level of a piece at X, with the slope dY/dX there: t by bisection in long
// double (the abscissa rises over a tabled piece).
struct ExactLevel
{
  long double y, slope;
};
ExactLevel ExactPieceLevel(const CCurveSegment& p, double X)
{
  const long double x0 = p.mX0, x1 = p.mX1, x3 = p.mX3, y0 = p.mY0, y1 = p.mY1, y3 = p.mY3;
  auto bx = [&](long double t) {
    const long double u = 1 - t;
    return u * u * u * x0 + 3 * t * u * x1 + t * t * t * x3;
  };
  long double lo = 0, hi = 1;
  for (int i = 0; i < 80; ++i)
    (bx(0.5L * (lo + hi)) < X ? lo : hi) = 0.5L * (lo + hi);
  const long double t = 0.5L * (lo + hi), u = 1 - t;
  const long double dx = 3 * (u * u * (x1 - x0) + t * t * (x3 - x1));
  const long double dy = 3 * (u * u * (y1 - y0) + t * t * (y3 - y1));
  return {u * u * u * y0 + 3 * t * u * y1 + t * t * t * y3, dy / dx};
}
} // namespace

TEST(GainComputerCurve, TabledPiecesMeetTheExactBezierWithinTheirTolerance)
{
  // Each piece's level comes from its table and a Newton step to |X - Bx(t)| <= 1e-9 dB, so it
  // stays within 1e-9 dB times the curve's slope of the exact level (plus rounding). Settings:
  // VARI and Advanced with and without a knee, the tensions at their ends and in between, and
  // levels on and between the cells' edges and just outside each piece.
  std::vector<CurveSettings> settings;
  for (double tk : {-100.0, -40.0, 0.0, 25.0, 100.0})
    for (double T : {-6.0, -24.0, -60.0})
      settings.push_back({1, T, 4, 0, tk});
  for (double tension : {-100.0, -30.0, 0.0, 10.0, 60.0, 100.0})
    for (double K : {0.0, 1.0, 18.0, 40.0})
    {
      settings.push_back({2, -30, 4, K, tension, -tension, tension});
      settings.push_back({2, -12, 100, K, -tension, tension, 0.5 * tension});
    }
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> T(-60, 0), R(1, 100), K(0, 48), tens(-100, 100);
  for (int i = 0; i < 60; ++i)
    settings.push_back({1 + i % 2, T(rng), R(rng), K(rng), tens(rng), tens(rng), tens(rng)});

  int tabled = 0;
  for (const auto& s : settings)
  {
    CGainComputer gc = MakeComputer(s);
    for (int piece = 0; piece < 3; ++piece)
    {
      const CCurveSegment& p = gc.mSegments[piece];
      if (!p.mTabled)
        continue;
      ++tabled;
      const double span = p.mX3 - p.mX0;
      for (int k = -8; k <= 8 * CCurveSegment::kCells + 8; ++k)
        for (double offset : {0.0, 0.37, 0.5, 0.999})
        {
          const double X = p.mX0 + span * (k + offset) / (8 * CCurveSegment::kCells);
          const double got = p.Level(X);
          double want = X < p.mX0 ? p.mY0 : (X > p.mX3 ? p.mY3 : 0.0), bound = 1e-12;
          if (X >= p.mX0 && X <= p.mX3)
          {
            const ExactLevel e = ExactPieceLevel(p, X);
            want = static_cast<double>(e.y);
            bound = 2.0 * CCurveSegment::kTolerance * static_cast<double>(std::fabs(e.slope)) + 1e-11;
          }
          ASSERT_NEAR(got, want, bound) << "mode " << s.mode << " T " << s.T << " R " << s.R << " K " << s.K
                                        << " tk " << s.tk << " tl " << s.tl << " th " << s.th << " piece "
                                        << piece << " X " << X;
        }
    }
  }
  EXPECT_GT(tabled, 150);
}

namespace
{
// The exact gain of a piece at level x and its slope against the level in dB: X and t in long
// double, t by bisection.
struct ExactGain
{
  long double gain, perDb;
};
ExactGain ExactPieceGain(const CCurveSegment& p, double x)
{
  const long double X = 8.685889638065036553L * std::log(static_cast<long double>(x));
  const long double x0 = p.mX0, x1 = p.mX1, x3 = p.mX3, y0 = p.mY0, y1 = p.mY1, y3 = p.mY3;
  long double lo = 0, hi = 1;
  for (int i = 0; i < 80; ++i)
  {
    const long double t = 0.5L * (lo + hi), u = 1 - t;
    (u * u * u * x0 + 3 * t * u * x1 + t * t * t * x3 < X ? lo : hi) = t;
  }
  const long double t = 0.5L * (lo + hi), u = 1 - t, c = 0.11512925464970228420L;
  const long double gain = std::exp((u * u * u * y0 + 3 * t * u * y1 + t * t * t * y3 - X) * c);
  const long double dx = 3 * (u * u * (x1 - x0) + t * t * (x3 - x1));
  const long double dy = 3 * (u * u * (y1 - y0) + t * t * (y3 - y1));
  return {gain, gain * c * (dy / dx - 1)};
}
} // namespace

TEST(GainComputerCurve, PieceGainsStepAlongTheExactCurveFromUlpToUlp)
{
  // Raising the level by one ulp moves a piece's gain as the exact curve moves it, give or take
  // two ulps of the gain and what a few ulps of the piece's levels (in dB) move it by along the
  // curve: the rounding acts as a slightly other level, never as a jump of the gain itself.
  // Rounding at the size of the pieces' levels taken straight into the gain (tens of dB, some
  // 1e-14 dB) lifts and drops a gently compressing gain by tens of ulps from one level to the
  // next; an attack settled a few ulps above its target then turns into a release while the level
  // rises. Walks of consecutive levels inside each piece.
  std::vector<CurveSettings> settings;
  for (double T : {-10.5, -30.0})
    for (double R : {1.14, 4.0})
      for (double tk : {-60.0, 0.0, 47.6})
        settings.push_back({1, T, R, 0, tk});
  for (double K : {0.0, 12.0})
  {
    settings.push_back({2, -30, 4, K, 25, 0, 10});
    settings.push_back({2, -24, 2, K, -40, 30, -20});
  }
  int walks = 0;
  for (const auto& s : settings)
  {
    const CGainComputer gc = MakeComputer(s);
    for (int piece = 0; piece < 3; ++piece)
    {
      const CCurveSegment& p = gc.mSegments[piece];
      if (!p.mTabled)
        continue;
      const double largest = std::max(std::fabs(p.mX0), std::fabs(p.mX3));
      const double levelUlp = std::nextafter(largest, 1e3) - largest;
      for (double f : {0.1, 0.3, 0.55, 0.7, 0.9})
      {
        ++walks;
        double x = Lin(p.mX0 + f * (p.mX3 - p.mX0));
        double g = gc.ComputeTransferCurve(x);
        ExactGain exact = ExactPieceGain(p, x);
        for (int i = 0; i < 400; ++i)
        {
          const double nextX = std::nextafter(x, 2.0);
          const double nextG = gc.ComputeTransferCurve(nextX);
          const ExactGain nextExact = ExactPieceGain(p, nextX);
          const long double off = (nextG - g) - (nextExact.gain - exact.gain);
          const long double gainUlp = std::nextafter(g, 2.0) - g;
          ASSERT_LE(std::fabs(off), 2 * gainUlp + 6 * levelUlp * std::fabs(exact.perDb))
              << "mode " << s.mode << " T " << s.T << " R " << s.R << " K " << s.K << " tk " << s.tk << " piece "
              << piece << " at " << f << ", step " << i << ": " << off / gainUlp << " ulps";
          x = nextX, g = nextG, exact = nextExact;
        }
      }
    }
  }
  EXPECT_GT(walks, 80);
}

TEST(GainComputerCurve, SharedPiecesAreRebuiltForOtherSettings)
{
  // Pieces taken from a computer with the same settings are kept; from other settings they are
  // rebuilt, so the curve is the one a fresh computer gives.
  const CurveSettings a{2, -30, 4, 12, 25, 0, 10}, b{2, -20, 6, 6, -50, 40, -30};
  for (const CurveSettings& from : {a, b})
  {
    CGainComputer source = MakeComputer(from);
    CGainComputer gc = MakeComputer(a);
    gc.ShareCurvePieces(source);
    gc.SetStaticCurve();
    const CGainComputer fresh = MakeComputer(a);
    for (double x = -100.0; x <= 6.0; x += 0.173)
      ASSERT_EQ(gc.ComputeTransferCurve(Lin(x)), fresh.ComputeTransferCurve(Lin(x))) << x;
  }
}

TEST(GainComputerCurve, PiecesThatFoldBackAreSearched)
{
  // A ratio below 1 puts VARI's control point above 0 dB: the abscissa turns back, so no table,
  // and the gains stay finite and continuous.
  CGainComputer gc = MakeComputer({1, -24, 0.5, 0, 100});
  EXPECT_FALSE(gc.mSegments[0].mTabled);
  double prev = CurveDb(gc, -40.0);
  for (double x = -40.0; x <= 0.0; x += 0.01)
  {
    const double g = CurveDb(gc, x);
    ASSERT_TRUE(std::isfinite(g));
    ASSERT_NEAR(g, prev, 0.1) << x;
    prev = g;
  }
}

TEST(GainComputerCurve, ClassicKneeTakesALevelThatIsNotANumber)
{
  // A NaN level passes both knee edges' comparisons; the knee must not index its table with it.
  for (const double K : {0.0, 12.0})
  {
    CGainComputer gc = MakeComputer({0, -20, 4, K});
    gc.ComputeTransferCurve(std::nan(""));
    gc.ComputeTransferCurve(-std::nan(""));
  }
}

TEST(GainComputerCurve, SameLevelGivesSameGain)
{
  CGainComputer gc = MakeComputer({2, -20, 4, 10, 30, -20, 40});
  EXPECT_EQ(gc.ComputeTransferCurve(0.2), gc.ComputeTransferCurve(0.2));
}

TEST(GainComputerCurve, DegenerateRatiosStayFinite)
{
  // Zero, negative and non-finite ratios (a source range of zero in SRC/TRGT) must never give inf or NaN.
  const double ratios[] = {0.0, -0.0, -3.0, NAN, INFINITY, -INFINITY, 1e-9, 0.001};
  for (int mode = 0; mode <= 2; ++mode)
    for (double R : ratios)
      for (double K : {0.0, 12.0})
      {
        CGainComputer gc = MakeComputer({mode, -30, R, K});
        for (double x = -140.0; x <= 24.0; x += 1.0)
        {
          const double g = gc.ComputeTransferCurve(Lin(x));
          ASSERT_TRUE(std::isfinite(g)) << "mode " << mode << " R " << R << " x " << x;
          ASSERT_GT(g, 0.0);
        }
        for (int i = 0; i < 100; ++i)
          ASSERT_TRUE(std::isfinite(gc.ProcessSample(1.0)));
      }
  // Zero and negative ratios count as 1: no compression above the threshold.
  CGainComputer gc = MakeComputer({0, -30, 0.0, 0});
  EXPECT_NEAR(CurveDb(gc, -10), 0.0, 1e-9);
}

TEST(GainComputerCurve, UnityStretchesNeverCrossUnity)
{
  // Where the curve meets the line of unity gain it stays on its own side of it: a compressor's
  // knee never boosts, an upward knee (ratio below 1, as SRC/TRGT gives) never cuts, and a straight
  // low segment (no low tension) is unity itself. A gain a hair across unity turns the envelope's
  // direction there and moves its hold and its shapes' steps. Levels are scanned in 1e-4 dB steps
  // from the knee's bottom (or the segment's floor) upward.
  struct UnityCase
  {
    const char* name;
    CurveSettings s;
    double fromDb, toDb;
    int side; // +1 never below unity, -1 never above, 0 unity
  } cases[] = {
      {"classic knee bottom", {0, -18, 4, 18}, -36.0, -35.5, -1},
      {"classic upward knee bottom", {0, -13.6, 0.42325581395348835, 8.08}, -21.68, -21.18, +1},
      {"classic upward wide knee", {0, -18, 0.4639175257731959, 18}, -36.0, -35.5, +1},
      {"advanced low segment under a knee", {2, -18, 4, 18, 25, 0, 10}, -95.9, -36.0, 0},
      {"advanced low segment, hard", {2, -20, 4, 0}, -60.0, -20.0, 0},
  };
  for (const auto& c : cases)
  {
    const CGainComputer gc = MakeComputer(c.s);
    const int steps = static_cast<int>((c.toDb - c.fromDb) / 1e-4);
    for (int i = 0; i <= steps; ++i)
    {
      const double g = gc.ComputeTransferCurve(Lin(c.fromDb + i * 1e-4));
      if (c.side > 0)
        ASSERT_GE(g, 1.0) << c.name << " at step " << i;
      else if (c.side < 0)
        ASSERT_LE(g, 1.0) << c.name << " at step " << i;
      else
        ASSERT_NEAR(g, 1.0, 1e-13) << c.name << " at step " << i;
    }
  }
}

TEST(GainComputerSmoother, InstantAttackTwoStageRelease)
{
  CGainComputer gc = MakeComputer({0, -20, 4, 0});
  const double r = std::exp(-4.0 / (0.05 * 48000.0));
  EXPECT_DOUBLE_EQ(gc.ApplyBallisticsCurve(0.5), 0.5);
  gc.mLevel = 0.5;
  const double y = gc.ApplyBallisticsCurve(0.0);
  EXPECT_NEAR(gc.mLevelStage, 0.5 * r, 1e-15);
  EXPECT_NEAR(y, 0.5 * r + (0.5 - 0.5 * r) * r, 1e-15);
}

namespace
{
// Drives the envelope with a step from no reduction to `gainDb` and back.
CGainComputer EnvelopeComputer(double attackMs, double holdMs, double releaseMs, double delayMs, double fs = 48000.0)
{
  CGainComputer gc;
  gc.Setup(fs);
  gc.mAttackMs = attackMs;
  gc.mHoldMs = holdMs;
  gc.mReleaseMs = releaseMs;
  gc.mAttackDelayMs = delayMs;
  gc.mRatio = 4.0;
  gc.SetStaticCurve();
  gc.mEnvState = CGainComputer::kReleasing;
  return gc;
}

// Whether two computers hold the same run state: levels and gains bit for bit, the envelope's
// state and counters.
::testing::AssertionResult SameRunState(const CGainComputer& a, const CGainComputer& b)
{
  const double valuesA[] = {a.mLevel, a.mLevelStage, a.mStaticGain, a.mEnvGain, a.mPrevGain};
  const double valuesB[] = {b.mLevel, b.mLevelStage, b.mStaticGain, b.mEnvGain, b.mPrevGain};
  if (std::memcmp(valuesA, valuesB, sizeof valuesA) != 0)
    return ::testing::AssertionFailure() << "levels or gains differ";
  const int countsA[] = {a.mEnvState, a.mDelayCount, a.mHoldCount, a.mAttackSegment.mStep, a.mReleaseSegment.mStep};
  const int countsB[] = {b.mEnvState, b.mDelayCount, b.mHoldCount, b.mAttackSegment.mStep, b.mReleaseSegment.mStep};
  if (!std::equal(std::begin(countsA), std::end(countsA), countsB))
    return ::testing::AssertionFailure() << "envelope state or counters differ";
  return ::testing::AssertionSuccess();
}
} // namespace

TEST(GainComputerEnvelope, OnePoleAttackAndReleaseFollowTheirCoefficients)
{
  const double fs = 48000.0;
  CGainComputer gc = EnvelopeComputer(10.0, 0.0, 100.0, 0.0);
  const double a = std::exp(-1.0 / (0.010 * fs));
  const double target = 0.25;
  double g = 1.0;
  for (int n = 1; n <= 960; ++n)
  {
    gc.mEnvGain = gc.ProcessEnvelope(target);
    g = target + (g - target) * a;
    ASSERT_NEAR(gc.mEnvGain, g, 1e-12) << n;
  }
  // After one time constant the attack has covered 1 - 1/e of the step.
  CGainComputer gc2 = EnvelopeComputer(10.0, 0.0, 100.0, 0.0);
  for (int n = 0; n < 480; ++n)
    gc2.mEnvGain = gc2.ProcessEnvelope(target);
  EXPECT_NEAR((1.0 - gc2.mEnvGain) / (1.0 - target), 1.0 - std::exp(-1.0), 1e-3);

  // Release: hold 0 starts it on the first rising sample, one-pole toward 1.
  const double rc = std::exp(-1.0 / (0.100 * fs));
  const double start = gc.mEnvGain;
  gc.mEnvGain = gc.ProcessEnvelope(1.0);
  EXPECT_NEAR(gc.mEnvGain, 1.0 + (start - 1.0) * rc, 1e-12);
  EXPECT_EQ(gc.mEnvState, CGainComputer::kReleasing);
}

TEST(GainComputerEnvelope, HoldKeepsTheGainBeforeRelease)
{
  const double fs = 48000.0;
  CGainComputer gc = EnvelopeComputer(0.0, 5.0, 50.0, 0.0);
  gc.mEnvGain = gc.ProcessEnvelope(0.5); // instant attack
  EXPECT_NEAR(gc.mEnvGain, 0.5, 1e-12);
  const int holdLength = static_cast<int>(0.005 * fs);
  int held = 0;
  while (true)
  {
    const double g = gc.ProcessEnvelope(1.0);
    if (g != 0.5)
      break;
    gc.mEnvGain = g;
    ++held;
    ASSERT_LT(held, 10 * holdLength);
  }
  EXPECT_EQ(held, holdLength);
}

TEST(GainComputerEnvelope, DelayedAttackWaitsAfterRelease)
{
  CGainComputer gc = EnvelopeComputer(0.0, 0.0, 50.0, 10.0); // 480 samples at 48 kHz
  int waited = 0;
  while (gc.ProcessEnvelope(0.5) == 1.0)
  {
    ++waited;
    ASSERT_LT(waited, 5000);
  }
  EXPECT_EQ(waited, 480);
}

TEST(GainComputerEnvelope, CustomShapesFollowTheirFormulas)
{
  // The shapes' powers are taken through the gain path's logarithm and exponential, within 1e-13
  // of the step (S - target) of the C library's powers, over a short and a long attack.
  const double fs = 48000.0;
  struct ShapeCase
  {
    double pct;
  } cases[] = {{100.0}, {0.0}, {-100.0}, {50.0}, {-40.0}};
  for (const double attackMs : {10.0, 1000.0})
    for (const auto& c : cases)
    {
      const double as = attackMs * 0.001 * fs;
      CGainComputer gc = EnvelopeComputer(attackMs, 0.0, 50.0, 0.0);
      const double s = c.pct / 100.0;
      gc.mAttackShape[0] = s >= 0 ? 1.0 + 9.0 * s : 1.0 / (1.0 + 9.0 * std::fabs(s));
      gc.mAttackShape[1] = s;
      gc.mAttackCustom = 1;
      gc.SetStaticCurve();
      const double target = 0.2, S = 1.0, L = 4.0 * as, coef = std::exp(-1.0 / as);
      for (int n = 0; n <= static_cast<int>(L); ++n)
      {
        const double g = gc.ProcessEnvelope(target);
        double expect;
        if (s < 0)
          expect = std::fabs(s) * (target + (S - target) * std::pow(coef, n)) + (1 - std::fabs(s)) * (S - (S - target) * n / L);
        else
          expect = S - (S - target) * std::pow(n / L, gc.mAttackShape[0]);
        expect = std::max(0.0, expect);
        ASSERT_NEAR(g, expect, 1e-13 * (S - target) + 1e-15) << c.pct << " n " << n << " attack " << attackMs;
        gc.mEnvGain = g;
      }
    }
}

TEST(GainComputerEnvelope, CustomShapesEndOnTheirTargets)
{
  // A shaped segment that runs on past its length (a release through silence, whose target keeps
  // rising) never passes its target: past the end the power and the straight line stand on a
  // target that stays, the exponential nears it from its own side, and a target that moves on is
  // followed by a new course from where the gain stands, never taken at once.
  const double as = 480.0, L = 4.0 * as;
  auto shaped = [&](double pct) {
    CEnvelopeSegment seg;
    seg.mMode = 3;
    seg.mCoef = std::exp(-1.0 / as);
    seg.mLogCoef = -1.0 / as;
    seg.mLength = L;
    seg.mShape = pct / 100.0;
    seg.mExponent = pct >= 0 ? 1.0 + 9.0 * seg.mShape : 1.0 / (1.0 + 9.0 * std::fabs(seg.mShape));
    return seg;
  };
  // The shape's course from S toward a target that stays, at step n of L.
  auto course = [&](const CEnvelopeSegment& seg, double S, double target, int n) {
    const double s = seg.mShape;
    if (s < 0.0)
      return std::fabs(s) * (target + (S - target) * std::pow(seg.mCoef, n)) + (1.0 - std::fabs(s)) * (S - (S - target) * n / L);
    return S - (S - target) * std::pow(n / L, seg.mExponent);
  };
  struct SegmentCase
  {
    const char* name;
    double start, target, creep; // the target moves by creep per sample, away from the start
  } segments[] = {
      {"release", 0.1, 0.9, 0.0},
      {"release, target rising", 0.1, 0.9, 1e-4},
      {"attack", 1.0, 0.2, 0.0},
      {"attack, target falling", 1.0, 0.2, -1e-6},
  };
  for (const double pct : {100.0, 83.35, 0.0, -50.0, -100.0})
  {
    for (const auto& c : segments)
    {
      CEnvelopeSegment seg = shaped(pct);
      const double dir = c.target > c.start ? 1.0 : -1.0;
      double p = c.start, target = c.target;
      for (int n = 0; n < 20 * static_cast<int>(L); ++n, target += c.creep)
      {
        const double before = p;
        p = seg.Process(p, target);
        ASSERT_LE(dir * (p - target), 0.0) << c.name << " shape " << pct << " n " << n;
        if (n < L)
          continue;
        ASSERT_GE(dir * (p - before), 0.0) << c.name << " shape " << pct << " n " << n;
        if (pct >= 0.0 && c.creep == 0.0)
        {
          ASSERT_EQ(p, target) << c.name << " shape " << pct << " n " << n;
        }
      }
    }

    // A target that stands past the end and then moves on: the value starts its new course from
    // where it stood, at the first step toward the new target, and ends on it after a length.
    for (const double jump : {0.6, -0.5})
    {
      CEnvelopeSegment seg = shaped(pct);
      double p = 0.1;
      for (int n = 0; n < 3 * static_cast<int>(L); ++n)
        p = seg.Process(p, 0.9);
      const double stood = p, moved = 0.9 + jump;
      for (int k = 0; k <= static_cast<int>(L); ++k)
      {
        p = seg.Process(p, moved);
        ASSERT_NEAR(p, course(seg, stood, moved, k), 1e-12) << "shape " << pct << " jump " << jump << " k " << k;
      }
      if (pct >= 0.0)
      {
        EXPECT_EQ(p, moved) << "shape " << pct << " jump " << jump;
      }
    }
  }

  // The step count stops short of overflowing.
  CEnvelopeSegment seg = shaped(-50.0);
  seg.mStart = 0.1;
  seg.mEndTarget = 0.9;
  seg.mStep = std::numeric_limits<int>::max() - 2;
  for (int k = 0; k < 5; ++k)
    EXPECT_DOUBLE_EQ(seg.Process(0.1, 0.9), 0.9);
  EXPECT_EQ(seg.mStep, std::numeric_limits<int>::max());
}

TEST(GainComputerProcess, FeedbackSettlesWhereLevelTimesGainMeetsTheCurve)
{
  CGainComputer gc = MakeComputer({0, -20, 4, 0});
  gc.mFeedback = 1;
  const double x = Lin(-10.0);
  double g = 1.0;
  for (int i = 0; i < 200000; ++i)
    g = gc.ProcessSample(x);
  // Fixed point: g = curve(x * g), i.e. on the ratio line (Tl / (x g))^(3/4) = g.
  const double fb = gc.ComputeTransferCurve(x * g);
  EXPECT_NEAR(Db(fb), Db(g), 0.01);
  EXPECT_LT(Db(g), -1.0);
  EXPECT_GT(Db(g), -7.5);
}

TEST(GainComputerProcess, AutoReleaseDoesNotChangeTheGain)
{
  CGainComputer a = MakeComputer({0, -20, 4, 0});
  CGainComputer b = MakeComputer({0, -20, 4, 0});
  b.mAutoRelease = 1;
  b.SetStaticCurve();
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < 20000; ++i)
  {
    const double x = u(rng) * (i % 5000 < 2500 ? 1.0 : 0.01);
    ASSERT_EQ(a.ProcessSample(x), b.ProcessSample(x));
  }
  EXPECT_GT(b.mAutoReleaseCoef, 0.0);
  EXPECT_LT(b.mAutoReleaseCoef, 1.0);
}

TEST(GainComputerProcess, AutoReleaseLawMeetsItsLibraryFormWithinItsBound)
{
  // The law as written with the C library's powers and logarithms, one sample at a time; the
  // ratchet to the largest coefficient is cleared before each sample so every sample's own
  // coefficient is compared. Levels from silence to 40 dB over the threshold cover every branch.
  const double table[19] = {0.011, 0.012, 0.015, 0.021, 0.035, 0.075, 0.17, 0.35, 0.7, 1.3,
                            2.2, 3.5, 5.7, 9.0, 12.5, 16.0, 20.5, 26.0, 30.0};
  const double fs = 48000.0;
  int regimes[3] = {0, 0, 0}; // below the threshold, in the table, above 18 dB
  for (const double T : {-40.0, -18.0, -3.0})
    for (const double releaseMs : {5.0, 400.0})
    {
      CGainComputer gc = MakeComputer({0, T, 4, 0});
      gc.mReleaseMs = releaseMs;
      gc.mAutoRelease = 1;
      gc.SetStaticCurve();
      double peak = 0, fast = 0, slow = 0;
      std::mt19937 rng(5);
      std::uniform_real_distribution<double> u(0.0, 1.0);
      for (int n = 0; n < 60000; ++n)
      {
        const double x = n % 20000 < 2000 ? 0.0 : u(rng) * Lin(-70.0 + 10.0 * ((n / 4000) % 8));
        peak = x > peak ? x : peak / std::pow(10.0, 1.0 / (0.005 * fs));
        fast = (fast - peak) * std::pow(10.0, -1.0 / (0.05 * fs)) + peak;
        slow = (slow - peak) * std::pow(10.0, -1.0 / (0.5 * fs)) + peak;
        const double f = std::sqrt(2.0) * fast, g = std::sqrt(2.0) * slow;
        const double e = f > 0 && g > 0 ? std::pow(f / g, 0.7) : 1.0;
        const double rel = std::fabs(std::min(std::pow(f, e) * 1.023292992280754, g) / Lin(T));
        const double c = rel > 6.309e-08 ? 20.0 * std::log10(rel) : -144.0;
        double time = c < 0 ? 0.01 : (c < 18 ? table[int(c)] + (table[int(c) + 1] - table[int(c)]) * (c - int(c))
                                             : std::pow(1.57, c / 3.0 + 1.54));
        ++regimes[c < 0 ? 0 : (c < 18 ? 1 : 2)];
        time = std::max(time, releaseMs / 1000.0);
        const double want = std::exp2(-1.0 / (time * fs));
        gc.mAutoReleaseCoef = 0.0;
        gc.ComputeAutoRelease(x);
        ASSERT_NEAR(gc.mAutoReleaseCoef, want, 1e-9 * want) << "T " << T << " n " << n << " c " << c;
      }
    }
  for (int r : regimes)
    EXPECT_GT(r, 1000);
}


TEST(GainComputerProcess, RunsGiveTheGainsOfSampleBySample)
{
  // Each case runs one computer a sample at a time and another in runs whose lengths cycle
  // through a list (longer than the run's parts, odd, single samples), on levels that cross the
  // curve's regions, rest at silence and jump.
  struct RunCase
  {
    const char* name;
    CurveSettings s;
    EnvelopeSettings e;
  } cases[] = {
      {"classic hard", {0, -20, 4, 0}, {5, 0, 80, 0}},
      {"classic knee", {0, -24, 3, 9}, {2, 0, 120, 0}},
      {"classic knee, instant attack", {0, -30, 10, 18}, {0, 0, 30, 0}},
      {"classic expansion", {0, -30, 0.5, 6}, {1, 0, 50, 0}},
      {"classic knee past 0 dBFS", {0, -3, 100, 12}, {3, 0, 60, 0}},
      {"classic feedback", {0, -20, 4, 6}, {5, 0, 80, 0, 1}},
      {"classic auto release", {0, -20, 4, 6}, {5, 0, 80, 0, 0, 1}},
      {"classic hold, delay, shapes", {0, -18, 6, 4}, {4, 10, 90, 2, 0, 0, 1}},
      {"vari", {1, -20, 4, 0, 40}, {5, 0, 80, 0}},
      {"vari feedback, auto release", {1, -16, 2, 0, -30}, {5, 0, 80, 0, 1, 1}},
      {"advanced hard", {2, -20, 4, 0, 20, 30, -10}, {5, 0, 80, 0}},
      {"advanced knee", {2, -25, 5, 8, -20, 10, 40}, {2, 5, 60, 1, 0, 1, 1}},
      {"advanced knee feedback", {2, -25, 5, 8}, {2, 0, 60, 0, 1}},
  };
  const int lengths[] = {64, 1, 7, 130, 4, 3, 65, 33};
  std::vector<double> level(12000);
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (size_t i = 0; i < level.size(); ++i)
  {
    const double region[] = {0.0, Lin(-60), Lin(-30), Lin(-22), Lin(-12), Lin(0), Lin(9)};
    level[i] = region[(i / 700) % 7] * (0.5 + u(rng));
  }
  for (const auto& c : cases)
  {
    auto make = [&c] {
      CGainComputer gc = MakeComputer(c.s, 48000.0, c.e);
      gc.mAttackShape[0] = 2.5;
      gc.mReleaseShape[0] = 0.4;
      gc.mReleaseShape[1] = -0.6;
      gc.SetStaticCurve();
      return gc;
    };
    CGainComputer one = make(), run = make();
    std::vector<double> gain(level.size());
    for (size_t start = 0, part = 0; start < level.size(); ++part)
    {
      const int n = std::min<int>(lengths[part % std::size(lengths)], static_cast<int>(level.size() - start));
      run.ProcessRun(level.data() + start, gain.data() + start, n);
      start += n;
    }
    double lowest = 1.0;
    for (size_t i = 0; i < level.size(); ++i)
    {
      const double want = one.ProcessSample(level[i]);
      ASSERT_NEAR(gain[i], want, 1e-14 * want) << c.name << " sample " << i;
      lowest = std::min(lowest, want);
    }
    EXPECT_EQ(run.mStaticGain, one.mStaticGain) << c.name;
    EXPECT_EQ(run.mLevel, one.mLevel) << c.name;
    EXPECT_EQ(run.mAutoReleaseCoef, one.mAutoReleaseCoef) << c.name;
    EXPECT_EQ(run.mEnvState, one.mEnvState) << c.name;
    EXPECT_EQ(run.mDelayCount, one.mDelayCount) << c.name;
    EXPECT_EQ(run.mHoldCount, one.mHoldCount) << c.name;
    EXPECT_EQ(run.mAttackSegment.mStep, one.mAttackSegment.mStep) << c.name;
    EXPECT_EQ(run.mReleaseSegment.mStep, one.mReleaseSegment.mStep) << c.name;
    EXPECT_LT(lowest, c.s.R < 1.0 ? 2.0 : 0.9) << c.name; // the curve did reduce (or not, upward)
  }
}

TEST(GainComputerProcess, OnePoleGainsStayOnTheCurvesSideOfUnity)
{
  // With one-pole segments the gain moves between the previous gain and the curve's, so an upward
  // curve never cuts and a compressor never boosts, however often the level falls back through the
  // knee's bottom to silence and rises again (with a hold, the release would otherwise wait for a
  // hold begun at another sample). Sample by sample and in runs.
  struct SideCase
  {
    const char* name;
    CurveSettings s;
    EnvelopeSettings e;
    double fs;
    int side; // +1 never below unity, -1 never above
  } cases[] = {
      {"upward knee, hold", {0, -13.6, 0.42325581395348835, 8.08}, {0.3, 10.3, 16.91, 0}, 48000.0, +1},
      {"upward knee, instant attack, hold", {0, -18, 0.4639175257731959, 18}, {0, 10, 50, 0}, 96000.0, +1},
      {"upward knee, delayed attack", {0, -18, 0.4639175257731959, 18}, {10, 0, 181.46, 2}, 96000.0, +1},
      {"compressor knee, hold", {0, -18, 4, 18}, {0.3, 10, 20, 0}, 48000.0, -1},
      {"advanced, hold", {2, -18, 4, 18, 25, 0, 10}, {1, 10, 20, 0}, 48000.0, -1},
  };
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> burstDb(-30.0, 0.0);
  std::vector<double> level;
  for (int burst = 0; burst < 40; ++burst)
  {
    level.insert(level.end(), 300 + burst * 37 % 500, Lin(burstDb(rng)));
    level.insert(level.end(), 2000 + burst * 911 % 3000, 0.0);
  }
  const int lengths[] = {512, 64, 1000, 100, 127, 1};
  for (const auto& c : cases)
  {
    CGainComputer one = MakeComputer(c.s, c.fs, c.e), run = one;
    std::vector<double> gain(level.size());
    for (size_t start = 0, part = 0; start < level.size(); ++part)
    {
      const int n = std::min<int>(lengths[part % std::size(lengths)], static_cast<int>(level.size() - start));
      run.ProcessRun(level.data() + start, gain.data() + start, n);
      start += n;
    }
    for (size_t i = 0; i < level.size(); ++i)
    {
      for (const double g : {one.ProcessSample(level[i]), gain[i]})
        if (c.side > 0)
          ASSERT_GE(g, 1.0) << c.name << " sample " << i;
        else
          ASSERT_LE(g, 1.0) << c.name << " sample " << i;
    }
  }
}

TEST(GainComputerProcess, AttackHoldsWhileTheLevelRisesByUlps)
{
  // A held level lets the one-pole attack settle some ulps above its target (the step no longer
  // moves it); the level then rises by one ulp per sample. The curve's gain can only fall, so the
  // envelope keeps attacking: a release begun here (shaped, so its steps would run on until the
  // level really falls) would be taken later as one begun long before. Sample by sample and in
  // runs, at many held levels.
  struct RiseCase
  {
    const char* name;
    CurveSettings s;
  } cases[] = {
      {"vari", {1, -10.5, 1.14, 18, 47.6, 0, 10}},
      {"vari, ratio 4", {1, -24, 4, 0, -30}},
      {"advanced", {2, -30, 3, 0, 47.6, 0, -40}},
      {"advanced, knee", {2, -30, 3, 12, 25, 20, 10}},
  };
  EnvelopeSettings e;
  e.attackMs = 1.45;
  e.releaseMs = 50;
  for (const auto& c : cases)
  {
    CGainComputer base = MakeComputer(c.s, 44100.0, e);
    base.mReleaseCustom = 1;
    base.SetStaticCurve();
    for (int k = 0; k < 40; ++k)
    {
      const double startDb = c.s.T + 1.0 + (-1.0 - c.s.T - 1.0) * k / 40.0;
      std::vector<double> level(1500, Lin(startDb));
      for (int i = 0; i < 2500; ++i)
        level.push_back(std::nextafter(level.back(), 2.0));
      CGainComputer one = base, run = base;
      std::vector<double> gain(level.size());
      for (size_t start = 0; start < level.size(); start += 64)
        run.ProcessRun(level.data() + start, gain.data() + start, std::min<int>(64, level.size() - start));
      for (size_t i = 0; i < level.size(); ++i)
      {
        ASSERT_EQ(one.ProcessSample(level[i]), gain[i]) << c.name << " from " << startDb << " dB, sample " << i;
        if (i > 600)
        {
          ASSERT_EQ(one.mEnvState, CGainComputer::kAttacking) << c.name << " from " << startDb << " dB, sample " << i;
        }
      }
      EXPECT_EQ(run.mEnvState, CGainComputer::kAttacking) << c.name << " from " << startDb << " dB";
    }
  }
}

TEST(GainComputerProcess, ShapedSegmentsStartAgainAtEachBurst)
{
  // Two equal bursts, each followed by a fall across the knee's bottom and a silence in which the
  // gain comes back to rest: the second burst's shaped segment starts from step 0 at the gain of
  // that moment, as the first did, so both bursts get the same gains. A curve gain a hair across
  // unity on the way down would turn the envelope there and leave the segment's steps running
  // into the next burst. Bursts at several levels cross the knee's bottom at different points.
  struct BurstCase
  {
    const char* name;
    CurveSettings s;
    EnvelopeSettings e;
    bool shapedAttack; // else the release is shaped
    double fs;
    double silenceS; // shorter than the shaped release, which would run out within it
  } cases[] = {
      {"upward knee, shaped release", {0, -18, 0.4639175257731959, 18}, {10, 0, 181.46, 0}, false, 96000.0, 0.35},
      {"upward knee, shaped release, hold", {0, -13.6, 0.42325581395348835, 8.08}, {0.3, 10.3, 160, 0}, false,
       48000.0, 0.35},
      {"advanced, shaped attack", {2, -18, 4, 18, 25, 0, 20}, {300, 0, 20, 0}, true, 48000.0, 1.0},
      {"classic knee, shaped attack", {0, -18, 4, 18}, {300, 5, 20, 0}, true, 48000.0, 1.0},
  };
  for (const auto& c : cases)
    for (const double burstDb : {-2.0, -3.0, -4.5, -6.0, -8.5})
    {
      CGainComputer gc = MakeComputer(c.s, c.fs, c.e);
      (c.shapedAttack ? gc.mAttackCustom : gc.mReleaseCustom) = 1;
      gc.SetStaticCurve();
      const int burst = static_cast<int>(0.3 * c.fs), fall = static_cast<int>(0.1 * c.fs);
      std::vector<double> first(burst), second(burst);
      for (std::vector<double>* gains : {&first, &second})
      {
        for (int k = 0; k < burst; ++k)
          (*gains)[k] = gc.ProcessSample(Lin(burstDb));
        // Down to the knee's bottom, slowly across it, then silence.
        const double bottom = c.s.T - c.s.K;
        for (int k = 0; k < fall; ++k)
          gc.ProcessSample(Lin(burstDb + (bottom + 0.5 - burstDb) * k / fall));
        for (int k = 0; k < 2 * fall; ++k)
          gc.ProcessSample(Lin(bottom + 0.5 - 0.5 * k / fall));
        for (int k = 0; k < static_cast<int>(c.silenceS * c.fs); ++k)
          gc.ProcessSample(0.0);
      }
      for (int k = 0; k < burst; ++k)
        ASSERT_NEAR(second[k], first[k], 1e-9 * first[k]) << c.name << " burst " << burstDb << " dB sample " << k;
    }
}

TEST(GainComputerProcess, ClassicLanesGiveTheBitsOfSampleBySample)
{
  // The Classic curve four lanes at a time with the smoother and envelope around it: runs of 1 to
  // 64 levels against the sample-by-sample form, gains and state bit for bit, on levels at and
  // beside the knee's edges, silence, the smallest doubles, levels whose gain the curve clamps and
  // a spread from -200 to +60 dB.
  const CurveSettings settings[] = {
      {0, -18, 4, 18}, {0, -20, 4, 0}, {0, -30, 0.5, 6}, {0, -3, 100, 12}, {0, 6, 8, 3}, {0, -40, 1e9, 24},
      {0, -20, 4, -6}}; // the last: a knee whose bottom lies above its top
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> db(-200.0, 60.0);
  // The one-pole envelope takes the curve in the same loop as its own steps, one with a hold in a
  // pass over the run.
  const EnvelopeSettings envelopes[] = {{1, 0, 40, 0}, {1, 2, 40, 0}};
  for (const CurveSettings& s : settings)
    for (const EnvelopeSettings& e : envelopes)
    {
      const CGainComputer probe = MakeComputer(s, 48000.0, e);
      std::vector<double> level;
      for (double edge : {probe.mKneeBottomLin, probe.mKneeTopLin})
        for (double x : {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 1e300)})
          level.insert(level.end(), 9, x);
      for (double x : {0.0, 4.9e-324, 2.3e-308, 1e-300, 1e300, 1.7e308})
        level.insert(level.end(), 5, x);
      while (level.size() < 6000)
        level.push_back(Lin(db(rng)));
      CGainComputer one = probe, run = probe;
      std::vector<double> gain(level.size());
      for (size_t start = 0, n = 1, part = 0; start < level.size(); start += n, n = n % 64 + 1, ++part)
      {
        // Some runs start in each of the envelope's states with a count running, as settings that
        // had waits leave them.
        if (part % 5 == 0)
          for (CGainComputer* gc : {&one, &run})
          {
            gc->mEnvState = static_cast<int>(part / 5 % 4);
            gc->mDelayCount = gc->mHoldCount = 3;
          }
        const int length = static_cast<int>(std::min(n, level.size() - start));
        run.ProcessRun(level.data() + start, gain.data() + start, length);
        for (size_t i = start; i < start + length; ++i)
        {
          const double want = one.ProcessSample(level[i]);
          ASSERT_EQ(std::memcmp(&gain[i], &want, sizeof(double)), 0)
              << "T " << s.T << " R " << s.R << " K " << s.K << " hold " << e.holdMs << " sample " << i << " level "
              << level[i] << ": " << gain[i] << " against " << want;
        }
        ASSERT_TRUE(SameRunState(run, one)) << "run from " << start;
      }
    }
}

TEST(GainComputerProcess, ClassicRunsGiveTheBaselineBuildsBits)
{
  // The Classic one-pole loop as the processor runs it (its AVX2 build where there is one) against
  // the build a processor without AVX2 runs, gains and state bit for bit: knees wide, hard and
  // inverted, expansion, an instant release; levels of every kind (noise across the curve, repeats,
  // silence, -0, the smallest doubles, negatives, inf and NaN now and then); parts starting from
  // states the scalar form leaves after such levels (zeros of both signs, inf, NaN); runs of 1 to 70.
  const CurveSettings settings[] = {{0, -18, 4, 18}, {0, -20, 4, 0}, {0, -20, 4, -6}, {0, -30, 0.5, 6},
                                    {0, -3, 100, 12}, {0, -40, 1e9, 24}};
  const EnvelopeSettings envelopes[] = {{10, 0, 50, 0}, {0, 0, 0, 0}};
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> db(-120.0, 20.0);
  std::uniform_int_distribution<int> pick(0, 999);
  const double odd[] = {0.0, -0.0, 4.9e-324, 2.3e-308, -0.25, 1.7e308, INFINITY, -INFINITY, NAN};
  std::vector<double> level(9000);
  for (size_t i = 0; i < level.size(); ++i)
  {
    const int p = pick(rng);
    if (i % 1500 > 1300) // silence with zeros of both signs, then a level held
      level[i] = i % 1500 < 1400 ? (i % 3 == 0 ? -0.0 : 0.0) : Lin(-10.0);
    else
      level[i] = p < 6 ? odd[p % std::size(odd)] : Lin(db(rng));
  }
  const double states[] = {0.0, -0.0, 0.5, INFINITY, NAN};
  for (const CurveSettings& s : settings)
    for (const EnvelopeSettings& e : envelopes)
    {
      CGainComputer a = MakeComputer(s, 48000.0, e), b = a;
      std::vector<double> gainA(level.size()), gainB(level.size());
      for (size_t start = 0, n = 1, part = 0; start < level.size(); start += n, n = n % 70 + 1, ++part)
      {
        // A state of another kind for one part (not a number stays so: the next part starts afresh).
        if (part % 7 == 3 || part % 7 == 4)
          for (CGainComputer* gc : {&a, &b})
          {
            const bool set = part % 7 == 3;
            gc->mLevelStage = set ? states[part / 7 % std::size(states)] : 0.0;
            gc->mLevel = set ? states[(part / 7 + 2) % std::size(states)] : 0.0;
            gc->mEnvGain = set && part % 2 ? states[(part / 7 + 1) % std::size(states)] : 1.0;
          }
        const int length = static_cast<int>(std::min(n, level.size() - start));
        a.ProcessRun(level.data() + start, gainA.data() + start, length);
        b.ProcessRunBaseline(level.data() + start, gainB.data() + start, length);
        ASSERT_EQ(std::memcmp(gainA.data() + start, gainB.data() + start, sizeof(double) * length), 0)
            << "T " << s.T << " R " << s.R << " K " << s.K << " release " << e.releaseMs << " run from " << start;
        ASSERT_TRUE(SameRunState(a, b)) << "run from " << start;
      }
    }
}

TEST(GainComputerProcess, OnePoleRunsEndInTheEnvelopeStateOfSampleBySample)
{
  // A run's envelope state and counters (taken from its attacks at the run's end) against the
  // sample-by-sample form, for runs whose attacks are chosen: with instant smoothing and steps a
  // sample attacks where its level rises above the one before (an equal level releases). Each
  // pattern starts from each state with its counts at 0 and running (the segments' steps too, as
  // shaped segments leave them).
  struct Pattern
  {
    const char* name;
    int n;
    uint64_t attacks;
    bool equalReleases = false; // releases keep the level (no fall)
  } patterns[] = {
      {"no attack", 64, 0},
      {"all attacks", 64, ~0ull},
      {"first only", 64, 1},
      {"last only", 64, 1ull << 63},
      {"first and last", 64, 1 | 1ull << 63},
      {"alternating", 64, 0x5555555555555555ull},
      {"alternating from a release", 63, 0x2aaaaaaaaaaaaaaaull},
      {"one attack inside", 32, 1u << 9},
      {"one release inside", 32, ~(1ull << 17) & 0xffffffffull},
      {"one release at the start", 5, 0x1e},
      {"mixed", 37, 0x0f0f33c3a5ull},
      {"flat then one attack", 40, 1ull << 20, true},
      {"single attack", 1, 1},
      {"single release", 1, 0},
      {"single flat", 1, 0, true},
      {"two", 2, 2},
  };
  for (const Pattern& p : patterns)
    for (int state = CGainComputer::kDelaying; state <= CGainComputer::kReleasing; ++state)
      for (int count : {0, 3})
      {
        CGainComputer one = MakeComputer({0, -80, 4, 0}, 48000.0, {0, 0, 0, 0});
        std::vector<double> level(p.n);
        double x = Lin(-30);
        for (int k = 0; k < p.n; ++k)
          level[k] = x = p.attacks >> k & 1 ? x * 1.1 : p.equalReleases ? x : x * 0.9;
        one.ProcessSample(Lin(-30)); // the gain before the run
        one.mEnvState = state;
        one.mDelayCount = one.mHoldCount = count;
        one.mAttackSegment.mStep = one.mReleaseSegment.mStep = count;
        CGainComputer run = one;
        std::vector<double> gain(p.n);
        run.ProcessRun(level.data(), gain.data(), p.n);
        for (int k = 0; k < p.n; ++k)
        {
          const double want = one.ProcessSample(level[k]);
          ASSERT_EQ(std::memcmp(&gain[k], &want, sizeof(double)), 0) << p.name << " sample " << k;
        }
        EXPECT_TRUE(SameRunState(run, one)) << p.name << " from state " << state << " count " << count;
      }
}
