#include "dsp/GainComputer.h"
#include "dsp/GainPipeline.h"
#include "dsp/FastMath.h"
#include "dsp/Units.h"
#include "dsp/RunLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <limits>

namespace
{
using k3units::kDbPerNeper;
// Upward gains (expansion ratios below 1) stop at +144 dB so the curve stays finite.
constexpr double kMaxUpwardGain = 15848931.924611142; // 10^(144/20)
constexpr double kCurveFloorDb = -96.0;                   // the curves start at -96 dB
constexpr double kVariFloorLin = 1.5848931924611134e-05; // 10^(-4.8): -96 dB

// Autorelease time (s) at 0..18 dB above the threshold.
constexpr double kAutoReleaseTable[19] = {0.011, 0.012, 0.015, 0.021, 0.035, 0.075, 0.17, 0.35, 0.7, 1.3,
                                          2.2, 3.5, 5.7, 9.0, 12.5, 16.0, 20.5, 26.0, 30.0};

// Whole samples of a time: a value a hair below a whole number (3 ms coming back from the
// parameter's shape as 2.999999999999999) counts as that number before the fraction is dropped.
int WholeSamples(double ms, double fs)
{
  const double n = ms * 0.001 * fs;
  if (!(n > 0.0))
    return 0;
  return static_cast<int>(std::min(std::floor(n + 1e-6), 2147483647.0));
}

void BezierWeights(double t, double& w0, double& w1, double& w3)
{
  const double u = 1.0 - t;
  w0 = u * u * u;
  w1 = 3.0 * t * u * u + 3.0 * t * t * u;
  w3 = t * t * t;
}

// The parameter t in [0, 1] of a cubic Bezier whose inner control points share the abscissa x1,
// at abscissa X in [x0, x3]: from the start t, Newton steps where they stay inside a shrinking
// bracket and halving otherwise, until |X - Bx(t)| <= tolerance.
double BezierSearch(double x0, double x1, double x3, double X, double t, double tolerance)
{
  double lo = 0.0, hi = 1.0, w0, w1, w3;
  BezierWeights(t, w0, w1, w3);
  double bx = w0 * x0 + w1 * x1 + w3 * x3;
  // The bound only guards against a curve that never converges.
  for (int i = 0; i < 200 && std::fabs(X - bx) > tolerance; ++i)
  {
    if (bx < X)
      lo = t;
    else
      hi = t;
    const double u = 1.0 - t;
    const double slope = 3.0 * (u * u * (x1 - x0) + t * t * (x3 - x1));
    double next = slope > 0.0 ? t - (bx - X) / slope : -1.0;
    if (!(next > lo && next < hi))
      next = 0.5 * (lo + hi);
    t = next;
    BezierWeights(t, w0, w1, w3);
    bx = w0 * x0 + w1 * x1 + w3 * x3;
  }
  return t;
}

// Cubic Bezier from p0 to p3 with both inner control points at p1, evaluated at abscissa X: the
// search from the middle to |X - Bx(t)| <= 1e-6 dB (a few steps instead of some twenty halvings).
double Bezier(double x0, double y0, double x1, double y1, double x3, double y3, double X)
{
  if (X < x0)
    return y0;
  if (X > x3)
    return y3;
  double w0, w1, w3;
  BezierWeights(BezierSearch(x0, x1, x3, X, 0.5, 1e-6), w0, w1, w3);
  return w0 * y0 + w1 * y1 + w3 * y3;
}

// A cubic Hermite cell over f in [0, 1], from its values p0, p1 at the ends and its slopes m0,
// m1 there (per cell): c0 + c1 f + c2 f^2 + c3 f^3.
void SetHermiteCell(double c[4], double p0, double p1, double m0, double m1)
{
  const double d = p1 - p0;
  c[0] = p0;
  c[1] = m0;
  c[2] = 3.0 * d - 2.0 * m0 - m1;
  c[3] = m0 + m1 - 2.0 * d;
}
// The cell at f, for one value or four lanes.
template <class T> K3_LANES_INLINE T HermiteCell(T c0, T c1, T c2, T c3, T f)
{
  return (c0 + c1 * f) + f * f * (c2 + c3 * f);
}
K3_LANES_INLINE double HermiteCell(const double c[4], double f) { return HermiteCell(c[0], c[1], c[2], c[3], f); }

using k3lanes::M;
using k3lanes::Select;
using k3lanes::Splat;
using k3lanes::V;
using k3fast::detail::Bits;
using k3fast::detail::LaneBits;
K3_LANES_INLINE V CopySign(V magnitude, V sign)
{
  constexpr long long kSign = static_cast<long long>(1ull << 63);
  return Bits<V>((Bits<M>(magnitude) & ~kSign) | (Bits<M>(sign) & kSign));
}
using k3lanes::Max;
using k3lanes::Min;
// Four doubles from p (read as doubles: a run's settings stay in registers across its writes).
K3_LANES_INLINE V Four(const double* p) { return k3lanes::Get(k3lanes::SFour{}, p); }

// The Classic knee: the Bezier from (T - K, T - K) over (T, T) to (T + K, Y3). Its abscissa is
// T + K (2 s^3 + 1.5 s) with s = t - 1/2, so s solves 2 s^3 + 1.5 s = u, u = (X - T) / K in
// [-1, 1]: s(u) = sinh(asinh(2u) / 3), odd in u. It is read from a table of cubics between 257
// points of [0, 1] (cubic Hermite from s and its slope there); the interpolation leaves
// |2 s^3 + 1.5 s - u| below 1e-11 (checked in a test), so the abscissa is met to within
// 1e-11 K dB, where the general search stops at 1e-6 dB.
struct SKneeTable
{
  static constexpr int kSegments = CGainComputer::kKneeCells;
  double c[kSegments][4];
  SKneeTable()
  {
    const double h = 1.0 / kSegments;
    double s[kSegments + 1], ds[kSegments + 1];
    for (int i = 0; i <= kSegments; ++i)
    {
      const double u = static_cast<double>(i) / kSegments;
      s[i] = std::sinh(std::asinh(2.0 * u) / 3.0);
      ds[i] = h / (6.0 * s[i] * s[i] + 1.5); // du/ds = 6 s^2 + 1.5
    }
    for (int i = 0; i < kSegments; ++i)
      SetHermiteCell(c[i], s[i], s[i + 1], ds[i], ds[i + 1]);
  }
  double Root(double u) const
  {
    const double a = std::fabs(u) * kSegments;
    const int i = a < kSegments ? static_cast<int>(a) : kSegments - 1; // also for a NaN
    return std::copysign(HermiteCell(c[i], a - i), u);
  }
  // Root per lane.
  K3_LANES_INLINE V Root4(V u) const
  {
    typedef int I __attribute__((vector_size(16)));
    typedef unsigned U __attribute__((vector_size(16)));
    const V a = CopySign(u, Splat(0.0)) * kSegments; // |u| kSegments
    const I i = __builtin_convertvector(Select(a < kSegments, a, Splat(kSegments - 1)), I);
    const U at = reinterpret_cast<const U&>(i) << 5; // the rows' byte offsets (a row is 32 bytes)
    auto row = [this, &at](int l) __attribute__((always_inline)) {
      return k3lanes::Load(reinterpret_cast<const double*>(reinterpret_cast<const char*>(c) + at[l]));
    };
    V c0 = row(0), c1 = row(1), c2 = row(2), c3 = row(3);
    k3lanes::Transpose(c0, c1, c2, c3);
    return CopySign(HermiteCell(c0, c1, c2, c3, a - __builtin_convertvector(i, V)), u);
  }
};
const SKneeTable kKneeTable;

// The gain of a curve point; the logarithms and exponentials of the curve are the bounded
// ones of FastMath.h.
inline double GainFromLevels(double Y, double X) { return k3fast::Exp((Y - X) * k3units::kNeperPerDb); }

// The Classic curve's settings, as the computer holds them. belowTop: the knee's bottom, or its top
// where that lies lower; a level at or below it is below the knee and not above it, as the curve
// takes it (not above the top, then at or below the bottom).
struct SClassicRun
{
  double kneeTop, belowTop, ratioLogOffset, ratioExponent, kneeLogScale, kneeLogOffset, kneeGain;
  bool knee; // the knee is wider than nothing: its lanes are taken here
};
SClassicRun ClassicSettings(const CGainComputer& gc)
{
  return {gc.mKneeTopLin,    std::min(gc.mKneeBottomLin, gc.mKneeTopLin), gc.mRatioLogOffset, gc.mRatioExponent,
          gc.mKneeLogScale,  gc.mKneeLogOffset, gc.mKneeGain, gc.mKneeDb > 0.0};
}

// The Classic curve of a group of four levels in three steps below, each lane taking the
// operations ComputeTransferCurve takes for its level, its branches as selects. The lanes left to
// the scalar form are set in `odd`: those inside a knee that is not positive and those whose
// logarithm or exponential the fast forms hand to the C library.

// The group's masks from its levels.
K3_LANES_INLINE void ClassicMasks(const SClassicRun& c, V x, M& above, M& below)
{
  above = x > c.kneeTop;
  below = x <= c.belowTop;
}
// 1: the logarithms of the levels.
K3_LANES_INLINE V ClassicLog(V x, M below, M& odd)
{
  M special;
  const V lnX = k3fast::Log4(Select(below, Splat(1.0), x), special);
  odd |= special & ~below;
  return lnX;
}
// 2: the exponents of the gains, on the ratio line or in the knee.
K3_LANES_INLINE V ClassicExponent(const SClassicRun& c, V lnX, M above, M below, M& odd)
{
  V exponent = c.ratioLogOffset - c.ratioExponent * lnX;
  const M knee = ~(above | below);
  if (k3fast::detail::Any(knee))
  {
    if (c.knee)
    {
      const V u = Min(Splat(1.0), Max(Splat(-1.0), lnX * c.kneeLogScale + c.kneeLogOffset));
      const V s = Min(Splat(0.5), Max(Splat(-0.5), kKneeTable.Root4(u)));
      const V t = 0.5 + s;
      exponent = Select(above, exponent, c.kneeGain * (t * t * t));
    }
    else
      odd |= knee;
  }
  return exponent;
}
// 3: the gains.
K3_LANES_INLINE V ClassicGain(V exponent, M below, M& odd)
{
  M special;
  const V g = Min(k3fast::Exp4(exponent, special), Splat(kMaxUpwardGain));
  odd |= special & ~below;
  return Select(below, Splat(1.0), g);
}

// The Classic curve over n levels (a multiple of 4, at most 64), four lanes at a time. Returns the
// samples left to the scalar form. Three passes over the levels (logarithm, exponent,
// exponential), each short enough for the processor to overlap its groups: one group's table
// reads wait for nothing of the others.
K3_LANES_CLONES uint64_t ClassicCurveRun(const SClassicRun c, const double* level, double* gain, int n)
{
  alignas(32) double exponents[64];
  uint64_t rest = 0, quiet = 0; // quiet: the groups all below the knee (their first bit)
  // Group k's masks, and its odd lanes noted as samples left to the scalar form.
  M above, below;
  auto masks = [&](int k) __attribute__((always_inline)) { ClassicMasks(c, k3lanes::Load(level + k), above, below); };
  auto note = [&rest](M odd, int k) __attribute__((always_inline)) {
    rest |= static_cast<uint64_t>(LaneBits(odd)) << k;
  };
  for (int k = 0; k < n; k += 4)
  {
    masks(k);
    if (k3fast::detail::All(below))
      quiet |= 1ull << k;
    else
    {
      M odd{};
      k3lanes::Store(exponents + k, ClassicLog(k3lanes::Load(level + k), below, odd));
      note(odd, k);
    }
  }
  for (int k = 0; k < n; k += 4)
    if (!(quiet >> k & 1))
    {
      masks(k);
      M odd{};
      k3lanes::Store(exponents + k, ClassicExponent(c, k3lanes::Load(exponents + k), above, below, odd));
      note(odd, k);
    }
  for (int k = 0; k < n; k += 4)
    if (quiet >> k & 1)
      k3lanes::Store(gain + k, Splat(1.0));
    else
    {
      masks(k);
      M odd{};
      k3lanes::Store(gain + k, ClassicGain(k3lanes::Load(exponents + k), below, odd));
      note(odd, k);
    }
  return rest;
}

// The ratio line (Tl / x)^(1 - 1/R) over n levels (a multiple of 4, at most 64) where the level is
// above `from`, four lanes at a time as ComputeTransferCurve takes it. Returns the samples left
// to the scalar form: those not above `from` and those whose logarithm or exponential the fast
// forms hand to the C library.
K3_LANES_CLONES uint64_t RatioLineRun(double from, double logOffset, double exponent, const double* level, double* gain,
                                      int n)
{
  uint64_t rest = 0;
  for (int k = 0; k < n; k += 4)
  {
    const V x = k3lanes::Load(level + k);
    const M on = x > from;
    if (LaneBits(on) == 0)
    {
      rest |= 15ull << k;
      continue;
    }
    M special, specialExp;
    const V lnX = k3fast::Log4(Select(on, x, Splat(1.0)), special);
    k3lanes::Store(gain + k, Min(k3fast::Exp4(logOffset - exponent * lnX, specialExp), Splat(kMaxUpwardGain)));
    rest |= static_cast<uint64_t>(LaneBits(~on | special | specialExp)) << k;
  }
  return rest;
}
} // namespace

const double* CGainComputer::KneeCells() { return &kKneeTable.c[0][0]; }

void CCurveSegment::Set(double x0, double y0, double x1, double y1, double x3, double y3)
{
  // The settings path sets every piece on each change of any setting: an unchanged piece keeps
  // its table.
  if (x0 == mX0 && y0 == mY0 && x1 == mX1 && y1 == mY1 && x3 == mX3 && y3 == mY3 && mCellsPerDb != 0.0)
    return;
  mX0 = x0, mY0 = y0, mX1 = x1, mY1 = y1, mX3 = x3, mY3 = y3;
  mCellsPerDb = 0.0;
  mTabled = std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x3) &&
            std::isfinite(y3) && x0 < x3 && x0 <= x1 && x1 <= x3;
  if (!mTabled)
    return;
  // t and its slope per cell at the cell edges: Bx(t) - x0 = t (c1 + t (c2 + t c3)), each edge
  // solved to 1e-11 dB by Newton steps from a step along the slope at the edge below (the
  // bracketed search where those do not settle).
  const double step = (x3 - x0) / kCells;
  const double c1 = 3.0 * (x1 - x0), c2 = -c1, c3 = x3 - x0;
  auto rise = [&](double t) { return t * (c1 + t * (c2 + t * c3)); };
  auto riseSlope = [&](double t) { return c1 + t * (2.0 * c2 + 3.0 * c3 * t); };
  auto cellSlope = [&](double t) {
    const double d = riseSlope(t);
    return d > 0.0 ? step / d : HUGE_VAL;
  };
  double t[kCells + 1], slope[kCells + 1];
  t[0] = 0.0;
  slope[0] = cellSlope(0.0);
  t[kCells] = 1.0;
  slope[kCells] = cellSlope(1.0);
  for (int k = 1; k < kCells; ++k)
  {
    const double v = k * step;
    double tk = std::min(t[k - 1] + std::min(slope[k - 1], 1.0), 1.0);
    bool settled = false;
    for (int n = 0; n < 8 && !settled; ++n)
    {
      const double r = rise(tk) - v;
      settled = std::fabs(r) <= 1e-11;
      if (!settled)
        tk -= r / riseSlope(tk);
      if (!(tk > t[k - 1] && tk <= 1.0))
        break;
    }
    if (!settled)
      tk = BezierSearch(x0, x1, x3, x0 + v, 0.5, 1e-11);
    t[k] = tk;
    slope[k] = cellSlope(tk);
  }
  // Cubic Hermite per cell, its end slopes held to three times the cell's rise so the start stays
  // rising and inside the cell's t (where the abscissa stops rising, at an end of the piece).
  for (int i = 0; i < kCells; ++i)
  {
    const double d = t[i + 1] - t[i];
    SetHermiteCell(mCell[i], t[i], t[i + 1], std::min(slope[i], 3.0 * d), std::min(slope[i + 1], 3.0 * d));
  }
  mXPoly[0] = 3.0 * (x1 - x0);
  mXPoly[1] = -3.0 * (x1 - x0);
  mXPoly[2] = x3 - x0;
  mYPoly[0] = 3.0 * (y1 - y0);
  mYPoly[1] = -3.0 * (y1 - y0);
  mYPoly[2] = y3 - y0;
  const double d0 = y0 - x0, d1 = y1 - x1, d3 = y3 - x3;
  mGainPoly[0] = 3.0 * (d1 - d0);
  mGainPoly[1] = -3.0 * (d1 - d0);
  mGainPoly[2] = d3 - d0;
  mCellsPerDb = 1.0 / step;
}

namespace
{
// The parameter t of a tabled piece's point at X, inside the piece: the table's cubic and one
// Newton step on Bx(t) - x0 = t (cx1 + t (cx2 + t cx3)); the search takes over where the step
// leaves more than the tolerance (near an end where the abscissa stops rising).
double PieceParameter(const CCurveSegment& p, double X)
{
  const double v = X - p.mX0;
  const double a = v * p.mCellsPerDb;
  const int i = a < CCurveSegment::kCells ? static_cast<int>(a) : CCurveSegment::kCells - 1; // also for a NaN
  const double t0 = HermiteCell(p.mCell[i], a - i);
  const double* cx = p.mXPoly;
  const double r0 = t0 * (cx[0] + t0 * (cx[1] + t0 * cx[2])) - v;
  const double slope = cx[0] + t0 * (2.0 * cx[1] + 3.0 * t0 * cx[2]);
  const double t = t0 - r0 / slope;
  if (!(std::fabs(t * (cx[0] + t * (cx[1] + t * cx[2])) - v) <= CCurveSegment::kTolerance))
    return BezierSearch(p.mX0, p.mX1, p.mX3, X, t0, CCurveSegment::kTolerance);
  return t;
}

// A piece's gain in dB at X: inside a tabled piece By(t) - Bx(t) at the point found for X, so that
// a piece on the line Y = X gives exactly 0 (Y - X would carry the search's error to either side).
// It is summed from the control points' offsets from that line, so it rounds at the gain's own
// size: By(t) and Bx(t) apart (tens of dB each) round by some 1e-14 dB, which lifts and drops the
// gain by tens of ulps between neighbouring levels, enough to turn an attack that has settled a
// few ulps above its target into a release while the level rises.
double PieceGainDb(const CCurveSegment& p, double X)
{
  if (X < p.mX0 || X > p.mX3 || !p.mTabled)
    return p.Level(X) - X;
  const double t = PieceParameter(p, X);
  const double* cg = p.mGainPoly;
  return (p.mY0 - p.mX0) + t * (cg[0] + t * (cg[1] + t * cg[2]));
}
} // namespace

double CCurveSegment::Level(double X) const
{
  if (X < mX0)
    return mY0;
  if (X > mX3)
    return mY3;
  if (!mTabled)
    return Bezier(mX0, mY0, mX1, mY1, mX3, mY3, X);
  const double t = PieceParameter(*this, X);
  const double* cy = mYPoly;
  return mY0 + t * (cy[0] + t * (cy[1] + t * cy[2]));
}

double CEnvelopeSegment::Process(double p, double target)
{
  if (mMode != 3)
    return target + (p - target) * mCoef;

  int n = mStep;
  const double L = mLength;
  // Past its length the segment stands on its target only while the target stays: one that moves
  // on starts a new course from where the gain stands, so that the gain never takes a new target
  // faster than the shape does over its length (an onset after silence under an upward curve).
  if (!(n - 1 < L) && !(target == mEndTarget))
    n = 0;
  if (n == 0)
    mStart = p;
  const double S = mStart;
  const double s = mShape;
  double value;
  if (!(n < L))
  {
    // Past its length the shape stands on its target, which its power and its straight line
    // would otherwise pass, without bound while the segment runs on (a release through silence).
    // The exponential part only nears the target.
    mEndTarget = target;
    value = s < 0.0 && mCoef > 0.0 ? target + std::fabs(s) * (S - target) * k3fast::Exp(n * mLogCoef) : target;
  }
  else if (s < 0.0)
  {
    // mCoef^n as e^(n ln mCoef): relative error under 1e-15 + 3e-16 n / as (as = -1 / ln mCoef).
    const double e = mCoef > 0.0 ? target + (S - target) * k3fast::Exp(n * mLogCoef) : target;
    const double lin = S - (S - target) * (n / L);
    value = std::fabs(s) * e + (1.0 - std::fabs(s)) * lin;
  }
  else
  {
    // (n / L)^a as e^(a ln(n / L)), from the second step: relative error under 1e-15 +
    // |a| (2e-15 + 3e-16 |ln(n / L)|), below 1e-13 for the shapes' exponents (1/10 to 10) and
    // segments up to 2^20 samples.
    const double power = n > 0 ? k3fast::Exp(mExponent * k3fast::Log(n / L)) : std::pow(0.0, mExponent);
    value = S - (S - target) * power;
  }
  mStep = n < std::numeric_limits<int>::max() ? n + 1 : n;
  return std::max(0.0, value);
}

double CGainComputer::SanitiseRatio(double ratio)
{
  if (std::isnan(ratio) || ratio <= 0.0)
    return 1.0;
  if (std::isinf(ratio))
    return 100.0;
  return ratio;
}

void CGainComputer::Setup(double sampleRate)
{
  // Every set-up reseeds the C library's generator from the clock; nothing here draws from it.
  std::srand(static_cast<unsigned>(std::clock()));
  mSampleRate = sampleRate;
  mLevel = 0.0;
  mLevelStage = 0.0;
  mEnvGain = 1.0;
  mThresholdLin = 1.0;
  mKneeTopLin = mKneeBottomLin = 1.0;
  mMaxGr = 1.0;
  mRatioExponent = 0.0;
  mSmootherCoef = 0.0;

  mAutoReleaseCoef = 0.0;
  mAutoPeak = mAutoFast = mAutoSlow = 0.0;
  const double fs = sampleRate > 0.0 ? sampleRate : 1.0;
  mAutoPeakFall = std::pow(10.0, 1.0 / (0.005 * fs)); // 20 dB per 5 ms
  mAutoFastCoef = std::pow(10.0, -1.0 / (0.05 * fs));
  mAutoSlowCoef = std::pow(10.0, -1.0 / (0.5 * fs));
}

void CGainComputer::ClearState()
{
  mLevel = 0.0;
  mLevelStage = 0.0;
  mEnvGain = 1.0;
  mPrevGain = 1.0;
  mStaticGain = 1.0;
  mEnvState = kDelaying;
  mHoldCount = 0;
  mDelayCount = 0;
  for (CEnvelopeSegment* s : {&mAttackSegment, &mReleaseSegment})
  {
    s->mStep = 0;
    s->mStart = 0.0;
    s->mEndTarget = 0.0;
  }
  mAutoPeak = mAutoFast = mAutoSlow = 0.0;
  mAutoReleaseCoef = mReleaseSegment.mCoef; // as the curve's set-up leaves it
}

void CGainComputer::SetStaticCurve()
{
  const double fs = mSampleRate;
  const double as = mAttackMs * 0.001 * fs;
  const double rs = mReleaseMs * 0.001 * fs;

  mThresholdLin = k3units::DbToGain(mThresholdDb);
  mKneeTopLin = k3units::DbToGain(mThresholdDb + mKneeDb);
  mKneeBottomLin = k3units::DbToGain(mThresholdDb - mKneeDb);
  mRatioExponent = 1.0 - 1.0 / EffectiveRatio();
  mCurveRatio = EffectiveRatio();
  mCurveTopDb = mThresholdDb - mThresholdDb / mCurveRatio;
  mClassicKneeTopDb = mThresholdDb < 0.0 ? mThresholdDb + mKneeDb / mCurveRatio : mCurveTopDb;
  mThresholdLn = std::log(mThresholdLin);
  mRatioLogOffset = mRatioExponent * mThresholdLn;
  const double K = mKneeDb;
  mKneeLogScale = K > 0.0 ? kDbPerNeper / K : 0.0;
  mKneeLogOffset = K > 0.0 ? -mThresholdDb / K : 0.0;
  // The knee's gain in nepers at its end, (Y3 - T - K); its weight there is (1/2 + s)^3.
  mKneeGain = -K * k3units::kNeperPerDb + (mClassicKneeTopDb - mThresholdDb) * k3units::kNeperPerDb;

  mAttackSegment.mCoef = std::exp(-1.0 / as);
  mAttackSegment.mLogCoef = mAttackSegment.mCoef > 0.0 ? std::log(mAttackSegment.mCoef) : 0.0;
  mAttackSegment.mLength = 4.0 * as;
  mAttackSegment.mExponent = mAttackShape[0];
  mAttackSegment.mShape = mAttackShape[1];
  mAttackSegment.mMode = mAttackCustom == 1 ? 3 : 0;

  mReleaseSegment.mCoef = std::exp(-1.0 / rs);
  mReleaseSegment.mLogCoef = mReleaseSegment.mCoef > 0.0 ? std::log(mReleaseSegment.mCoef) : 0.0;
  mReleaseSegment.mLength = 4.0 * rs;
  mReleaseSegment.mExponent = mReleaseShape[0];
  mReleaseSegment.mShape = mReleaseShape[1];
  mReleaseSegment.mMode = mReleaseCustom == 1 ? 3 : 0;

  mHoldLength = WholeSamples(mHoldMs, fs);
  mDelayLength = WholeSamples(mAttackDelayMs, fs);
  mSmootherCoef = std::exp(-4.0 / rs);
  mMaxGr = k3units::DbToGain(mMaxGrDb);

  mAutoReleaseCoef = std::exp(-1.0 / rs);
  SetCurveSegments();
}

void CGainComputer::ShareCurvePieces(const CGainComputer& other)
{
  if (&other != this)
    std::copy(std::begin(other.mSegments), std::end(other.mSegments), std::begin(mSegments));
}

// The Bezier pieces from the threshold T, knee half-width K, ratio R and the tensions tk, tl and
// th in percent; yE is the output level at 0 dB, yK at the knee's top, (mx, my), (xm, ym) and c
// the inner control points.
void CGainComputer::SetCurveSegments()
{
  const double T = mThresholdDb;
  const double K = mKneeDb;
  const double R = mCurveRatio;
  const double yE = mCurveTopDb;
  // From -96 dB up to T'.
  auto low = [&](double Tp) {
    const double a = (Tp + kCurveFloorDb) / 2.0;
    const double d = (Tp - kCurveFloorDb) / 2.0 * mTensionLow / 100.0;
    mSegments[kLowSegment].Set(kCurveFloorDb, kCurveFloorDb, a - d, a + d, Tp, Tp);
  };
  const double th = mTensionHigh;
  const double tk = mTensionKnee;
  switch (mTransferMode)
  {
  case kVari:
  {
    const double c = tk > 0.0 ? T + tk / 100.0 * std::fabs(T) / R : T + tk / 100.0 * std::fabs(kCurveFloorDb - T);
    mSegments[kLowSegment].Set(kCurveFloorDb, kCurveFloorDb, c, c, 0.0, yE);
    break;
  }
  case kAdvanced:
  {
    if (K <= 0.0)
    {
      low(T);
      const double mx = T / 2.0 + th * T / 200.0;
      const double my = (T + yE) / 2.0 + th * (yE - T) / 200.0;
      mSegments[kHighSegment].Set(T, T, mx, my, 0.0, yE);
      break;
    }
    low(T - K);
    {
      const double yK = T + K / R;
      const double mx = (T + K) / 2.0 + th * (T + K) / 200.0;
      const double my = (yK + yE) / 2.0 + th * (yE - yK) / 200.0;
      mSegments[kHighSegment].Set(T + K, yK, mx, my, 0.0, yE);
    }
    const double yK = T < 0.0 ? T + K / R : T - T / R;
    const double s = (yK - (T - K)) / (2.0 * K);
    const double xm = ((2.0 * T + K) * s + T - yK) / (2.0 * s);
    const double ym = s * xm + yK - (T + K) * s;
    double xm2, ym2;
    if (tk > 0.0)
    {
      xm2 = xm + tk / 100.0 * ((T - K) - xm);
      ym2 = ym + tk / 100.0 * (yK - ym);
    }
    else
    {
      xm2 = xm + tk / 100.0 * (xm - (T + K));
      ym2 = ym + tk / 100.0 * (ym - (T - K));
    }
    mSegments[kKneeSegment].Set(T - K, T - K, xm2, ym2, T + K, yK);
    break;
  }
  default:
    break;
  }
}

namespace
{
// One step of the level smoother: two one-pole stages that rise at once and fall with r; z is the
// first stage, y the second stage's previous value; returns the second stage.
K3_LANES_INLINE double SmoothLevel(double x, double r, double& z, double y)
{
  z = x >= z ? x : x + (z - x) * r;
  return z >= y ? z : z + (y - z) * r;
}
} // namespace

double CGainComputer::ApplyBallisticsCurve(double level)
{
  return SmoothLevel(level, mSmootherCoef, mLevelStage, mLevel);
}

// The law's powers and logarithms in the log domain through FastMath.h, with ln v taken as
// min(e ln f + ln 10^(0.2/20), ln g) in place of the logarithm of the minimum: the level c meets
// the C library's form to about 1e-12 dB, the coefficient to 1e-9 relative (the law's time
// steps by 0.1 % at 18 dB, where a level that close may fall on either side; checked in a test).
void CGainComputer::ComputeAutoRelease(double x)
{
  const double fs = mSampleRate > 0.0 ? mSampleRate : 1.0;
  mAutoPeak = x > mAutoPeak ? x : mAutoPeak / mAutoPeakFall;
  const double p = mAutoPeak;
  mAutoFast = (mAutoFast - p) * mAutoFastCoef + p;
  mAutoSlow = (mAutoSlow - p) * mAutoSlowCoef + p;
  const double f = 1.4142135623730951 * mAutoFast;
  const double g = 1.4142135623730951 * mAutoSlow;
  double c; // the level against the threshold in dB, -144 for nothing
  if (f > 0.0 && g > 0.0)
  {
    constexpr double kLnPlus02Db = 0.023025850929940427; // ln 1.023292992280754
    const double lf = k3fast::Log(f), lg = k3fast::Log(g);
    const double e = k3fast::Exp(0.7 * (lf - lg));
    c = kDbPerNeper * (std::min(e * lf + kLnPlus02Db, lg) - mThresholdLn);
  }
  else
  {
    const double rel = std::fabs(std::min(f * 1.023292992280754, g) / mThresholdLin);
    c = rel > k3units::kMinLevelGain ? kDbPerNeper * std::log(rel) : k3units::kMinLevelDb;
  }
  double time;
  if (c < 0.0)
    time = 0.01;
  else if (c < 18.0)
  {
    const int i = static_cast<int>(c);
    const double frac = c - i;
    time = kAutoReleaseTable[i] + (kAutoReleaseTable[i + 1] - kAutoReleaseTable[i]) * frac;
  }
  else
    time = k3fast::Exp((c / 3.0 + 1.54) * 0.45107561936021673); // 1.57^(c/3 + 1.54)
  time = std::max(time, mReleaseMs / 1000.0);
  const double coef = k3fast::Exp(-k3fast::kLn2 / (time * fs)); // 2^(-1/(time fs))
  mAutoReleaseCoef = std::max(coef, mAutoReleaseCoef);
}

double CGainComputer::ProcessSample(double level)
{
  if (mFeedback)
    level *= mPrevGain;
  if (mAutoRelease == 1)
    ComputeAutoRelease(level);
  mLevel = ApplyBallisticsCurve(level);
  mStaticGain = ComputeTransferCurve(mLevel);
  mEnvGain = ProcessEnvelope(mStaticGain);
  mPrevGain = mEnvGain;
  return mEnvGain;
}

void CGainComputer::ProcessRun(const double* level, double* gain, int n)
{
  if (mFeedback) // the level waits on the previous gain
  {
    for (int k = 0; k < n; ++k)
      gain[k] = ProcessSample(level[k]);
    return;
  }
  for (int start = 0; start < n; start += kRunPart)
    ProcessRunPart(level + start, gain + start, std::min(kRunPart, n - start), true);
}

void CGainComputer::ProcessRunBaseline(const double* level, double* gain, int n)
{
  if (mFeedback)
  {
    ProcessRun(level, gain, n);
    return;
  }
  for (int start = 0; start < n; start += kRunPart)
    ProcessRunPart(level + start, gain + start, std::min(kRunPart, n - start), false);
}

// ProcessSample's steps over the part: the automatic release (whose coefficient does not feed the
// gain), then the level smoother and the envelope (recursive) around the static curve (memoryless,
// in lanes).
void CGainComputer::ProcessRunPart(const double* level, double* gain, int n, bool avx2)
{
  if (n <= 0)
    return;
  if (mAutoRelease == 1)
    for (int k = 0; k < n; ++k)
      ComputeAutoRelease(level[k]);
  if (mTransferMode != kVari && mTransferMode != kAdvanced && OnePoleEnvelope())
  {
#if defined(K3_GAIN_AVX2)
    if (avx2 && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2"))
      ClassicOnePoleRunPartAvx2(level, gain, n);
    else
#endif
      ClassicOnePoleRunPart(level, gain, n);
  }
  else
    PassesRunPart(level, gain, n);
  mPrevGain = mEnvGain;
}

// The smoother, the curve and the envelope, one pass each.
void CGainComputer::PassesRunPart(const double* level, double* gain, int n)
{
  alignas(32) double smoothed[kRunPart], target[kRunPart];
  const double r = mSmootherCoef;
  double z = mLevelStage, y = mLevel;
  for (int k = 0; k < n; ++k)
    smoothed[k] = y = SmoothLevel(level[k], r, z, y);
  mLevelStage = z;
  mLevel = y;
  const int padded = (n + 3) & ~3;
  std::fill(smoothed + n, smoothed + padded, y);
  TransferCurveRun(smoothed, target, padded);
  EnvelopeRun(target, gain, n);
  mStaticGain = target[n - 1];
}

namespace
{
// One step of the one-pole envelope toward t: the attack's coefficient while above t, else the
// release's.
K3_LANES_INLINE double OnePoleStep(double g, double t, double attack, double release)
{
  return t + (g - t) * (g > t ? attack : release);
}
// The same, setting bit k of `attacks` on an attack.
K3_LANES_INLINE double OnePoleStep(double g, double t, double attack, double release, uint64_t& attacks, int k)
{
  attacks |= static_cast<uint64_t>(g > t) << k;
  return OnePoleStep(g, t, attack, release);
}
} // namespace

// The state ProcessEnvelope leaves after n (1 to 64) one-pole steps whose attacks are the set bits:
// a direction entered from the other (or from its wait) restarts its wait's count at 1, or counts
// on when entered from that wait.
void CGainComputer::EndOnePoleRun(uint64_t attacks, int n)
{
  const uint64_t releases = ~attacks & (~0ull >> (64 - n));
  const int before = mEnvState;
  const uint64_t enterAttack = attacks & ~(attacks << 1 | (before == kAttacking));
  const uint64_t enterRelease = releases & ~(releases << 1 | (before == kReleasing));
  // The last entry is the first sample's only when it is the only one. In masks, without branches:
  // the entries follow the signal from run to run. A count goes on (count + 1) or restarts at 1.
  auto all = [](bool b) { return -static_cast<int>(b); };
  const int onDelay = all(enterAttack == 1 && before == kDelaying);
  const int onHold = all(enterRelease == 1 && before == kHolding);
  const int attacked = all(enterAttack != 0), released = all(enterRelease != 0);
  mDelayCount = (mDelayCount & ~attacked) | ((1 + (mDelayCount & onDelay)) & attacked);
  mHoldCount = (mHoldCount & ~released) | ((1 + (mHoldCount & onHold)) & released);
  mEnvState = attacks >> (n - 1) & 1 ? kAttacking : kReleasing;
  mReleaseSegment.mStep &= all(attacks == 0);
  mAttackSegment.mStep &= all(releases == 0);
}

// The part in one loop over groups of four, its steps a group apart: a group's levels are smoothed
// while the three before it take the curve's logarithm, exponent and exponential and the one
// before those its envelope steps. The two recursions wait side by side and the curve's lanes fill
// their waits. Each sample takes the
// operations of the passes in their order. A lane the fast forms leave to the scalar form (rare:
// levels that are not finite or not normal, gains past e^708, a knee that is not positive) sends
// the whole part to the passes instead, from the state it started in.
void CGainComputer::ClassicOnePoleRunPart(const double* level, double* gain, int n)
{
  const SClassicRun c = ClassicSettings(*this);
  alignas(32) double smoothed[kRunPart], target[kRunPart];
  const double r = mSmootherCoef, attack = mAttackSegment.mCoef, release = mReleaseSegment.mCoef;
  double z = mLevelStage, y = mLevel, g = mEnvGain;
  uint64_t attacks = 0;
  M odd{};
  const int groups = (n + 3) / 4; // the last one padded with the last smoothed level
  // The steps of group j; full: the group holds four samples.
  auto smooth = [&](int j, bool full) __attribute__((always_inline)) {
    const int k = 4 * j;
    if (full)
      for (int i = k; i < k + 4; ++i)
        smoothed[i] = y = SmoothLevel(level[i], r, z, y);
    else
    {
      for (int i = k; i < n; ++i)
        smoothed[i] = y = SmoothLevel(level[i], r, z, y);
      for (int i = n; i < k + 4; ++i)
        smoothed[i] = y;
    }
  };
  // The curve's three steps, each on its own group: no group's chain waits on its own others.
  alignas(32) double values[kRunPart]; // logarithms, then exponents
  uint64_t quiet = 0;                  // the groups all below the knee (their first bit)
  M above, below;
  auto masks = [&](int k) __attribute__((always_inline)) { ClassicMasks(c, Four(smoothed + k), above, below); };
  auto logarithm = [&](int j) __attribute__((always_inline)) {
    const int k = 4 * j;
    masks(k);
    if (k3fast::detail::All(below))
      quiet |= 1ull << k;
    else
      k3lanes::Put(values + k, ClassicLog(Four(smoothed + k), below, odd));
  };
  auto exponent = [&](int j) __attribute__((always_inline)) {
    const int k = 4 * j;
    if (quiet >> k & 1)
      return;
    masks(k);
    k3lanes::Put(values + k, ClassicExponent(c, Four(values + k), above, below, odd));
  };
  auto exponential = [&](int j) __attribute__((always_inline)) {
    const int k = 4 * j;
    if (quiet >> k & 1)
      k3lanes::Put(target + k, Splat(1.0));
    else
    {
      masks(k);
      k3lanes::Put(target + k, ClassicGain(Four(values + k), below, odd));
    }
  };
  // A full group's attacks are found afterwards in lanes: where the gain before each step lies
  // above its target.
  auto envelope = [&](int j, bool full) __attribute__((always_inline)) {
    const int k = 4 * j;
    if (full)
    {
      // The gains from the registers (a vector read of the four just written waits for them).
      const double g0 = g, g1 = OnePoleStep(g0, target[k], attack, release);
      const double g2 = OnePoleStep(g1, target[k + 1], attack, release);
      const double g3 = OnePoleStep(g2, target[k + 2], attack, release);
      g = OnePoleStep(g3, target[k + 3], attack, release);
      gain[k] = g1;
      gain[k + 1] = g2;
      gain[k + 2] = g3;
      gain[k + 3] = g;
      attacks |= static_cast<uint64_t>(LaneBits(V{g0, g1, g2, g3} > Four(target + k))) << k;
    }
    else
      for (int i = k; i < n; ++i)
        gain[i] = g = OnePoleStep(g, target[i], attack, release, attacks, i);
  };
  RunGainPipeline(groups, 4 * groups == n, smooth, logarithm, exponent, exponential, envelope);
  if (k3fast::detail::Any(odd))
  {
    PassesRunPart(level, gain, n);
    return;
  }
  mLevelStage = z;
  mLevel = y;
  mEnvGain = g;
  mStaticGain = target[n - 1];
  EndOnePoleRun(attacks, n);
}

// ProcessEnvelope over the part. With one-pole segments and neither hold nor attack delay, a step
// only picks its direction: the waits pass at once, counting as ProcessEnvelope counts them.
void CGainComputer::EnvelopeRun(const double* target, double* gain, int n)
{
  if (!OnePoleEnvelope())
  {
    for (int k = 0; k < n; ++k)
      gain[k] = mEnvGain = ProcessEnvelope(target[k]);
    return;
  }
  const double attack = mAttackSegment.mCoef, release = mReleaseSegment.mCoef;
  double g = mEnvGain;
  uint64_t attacks = 0;
  for (int k = 0; k < n; ++k)
    gain[k] = g = OnePoleStep(g, target[k], attack, release, attacks, k);
  mEnvGain = g;
  EndOnePoleRun(attacks, n);
}

// Classic in lanes; VARI and Advanced take their ratio line in lanes and their tabled pieces a
// sample at a time.
void CGainComputer::TransferCurveRun(const double* level, double* gain, int n) const
{
  uint64_t rest;
  if (mTransferMode == kVari || mTransferMode == kAdvanced)
  {
    const double from = mTransferMode == kAdvanced && mKneeDb > 0.0 ? std::max(1.0, mKneeTopLin) : 1.0;
    rest = RatioLineRun(from, mRatioLogOffset, mRatioExponent, level, gain, n);
  }
  else
    rest = ClassicCurveRun(ClassicSettings(*this), level, gain, n);
  for (; rest != 0; rest &= rest - 1)
  {
    const int k = __builtin_ctzll(rest);
    gain[k] = ComputeTransferCurve(level[k]);
  }
}

// x is the level as a gain, X in dB; T threshold, K knee half-width, Tl the threshold as a gain.
// The result is the gain Y - X as a factor, Y the curve's output level at X.
double CGainComputer::ComputeTransferCurve(double x) const
{
  const double T = mThresholdDb;
  const double K = mKneeDb;
  // The input level in dB, taken only by the branches that read it (below the knee and on the
  // ratio line the gain needs no logarithm of the level).
  auto level = [x]() { return kDbPerNeper * k3fast::Log(std::fabs(x)); };

  // (Tl / x)^(1 - 1/R), with the threshold's part of the logarithm set with the curve.
  auto ratioRule = [&]() {
    return std::min(k3fast::Exp(mRatioLogOffset - mRatioExponent * k3fast::Log(x)), kMaxUpwardGain);
  };
  auto finish = [](double gain) { return std::min(gain, kMaxUpwardGain); };
  auto segment = [&](int i) {
    const double X = level();
    return finish(k3fast::Exp(PieceGainDb(mSegments[i], X) * k3units::kNeperPerDb));
  };
  // Low segment of Advanced, from -96 dB up to the threshold or the knee.
  auto lowSegment = [&]() { return x <= kVariFloorLin ? 1.0 : segment(kLowSegment); };

  switch (mTransferMode)
  {
  case kVari:
  {
    if (x > 1.0)
      return ratioRule();
    if (x <= kVariFloorLin)
      return 1.0;
    return segment(kLowSegment);
  }
  case kAdvanced:
  {
    if (K <= 0.0)
    {
      if (x > 1.0)
        return ratioRule();
      if (x <= mThresholdLin)
        return lowSegment();
      return segment(kHighSegment);
    }
    // A knee that reaches above 0 dBFS runs to its end before the ratio line takes over, so the
    // curve stays continuous and rising there.
    if (x > std::max(1.0, mKneeTopLin))
      return ratioRule();
    if (x > mKneeTopLin)
    {
      const double X = level();
      const double gDb = std::min(std::max(PieceGainDb(mSegments[kHighSegment], X), -95.0), 0.0);
      return k3fast::Exp(gDb * k3units::kNeperPerDb);
    }
    if (x <= mKneeBottomLin)
      return lowSegment();
    return segment(kKneeSegment);
  }
  default:
  {
    if (x > mKneeTopLin)
      return ratioRule();
    if (x <= mKneeBottomLin)
      return 1.0;
    if (!(K > 0.0)) // no knee to cross (the edges normally leave nothing here)
    {
      const double X = level();
      return finish(GainFromLevels(Bezier(T - K, T - K, T, T, T + K, mClassicKneeTopDb, X), X));
    }
    // u = (X - T) / K straight from ln x. The knee's control points leave the line Y = X only at
    // its end, so the gain in dB is By - Bx = (Y3 - T - K) w3, w3 = (1/2 + s)^3: the sign of
    // Y3 - T - K throughout (a form through X itself, -K (w0 + u) + (Y3 - T) w3, carries the
    // root's error across unity at the knee's bottom).
    const double u = std::min(1.0, std::max(-1.0, k3fast::Log(x) * mKneeLogScale + mKneeLogOffset));
    const double s = std::min(0.5, std::max(-0.5, kKneeTable.Root(u)));
    const double t = 0.5 + s;
    return finish(k3fast::Exp(mKneeGain * (t * t * t)));
  }
  }
}

double CGainComputer::ProcessEnvelope(double target)
{
  const double p = mEnvGain;
  if (p > target)
  {
    mReleaseSegment.mStep = 0;
    return StepEnvelope(kDelaying, kAttacking, mDelayCount, mDelayLength, mAttackSegment, p, target);
  }
  mAttackSegment.mStep = 0;
  return StepEnvelope(kHolding, kReleasing, mHoldCount, mHoldLength, mReleaseSegment, p, target);
}

// One direction of the envelope: wait `length` samples in `waitState`, then run `segment`.
double CGainComputer::StepEnvelope(int waitState, int runState, int& count, int length,
                                   CEnvelopeSegment& segment, double p, double target)
{
  if (mEnvState == runState)
    return segment.Process(p, target);
  if (mEnvState == waitState)
  {
    const int k = count;
    count = k + 1;
    if (k < length)
      return p;
  }
  else
  {
    mEnvState = waitState;
    count = 1;
    if (length > 0)
      return p;
  }
  mEnvState = runState;
  return segment.Process(p, target);
}
