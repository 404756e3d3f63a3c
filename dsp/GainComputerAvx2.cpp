// CGainComputer::ClassicOnePoleRunPart built for AVX2 and BMI2 (this file alone is compiled for
// them, without contraction into fused multiply-adds). Each lane takes the operations of the
// portable form (GainComputer.cpp, FastMath.h) in their order, so the bits are the same; what
// differs is how they are fetched and chosen:
// - constants and settings are read from memory as operands, not built in registers;
// - minima, maxima and choices are single instructions whose operand order gives the portable
//   form's results;
// - the logarithm's interval start c is the reduced argument with its low 45 bits cleared (the
//   table's c exactly), so only 1/c and ln c are fetched;
// - the smoother's stages are maxima: x > w ? x : w with w = x + (z - x) r is the stage's
//   x >= z ? x : w for 0 <= r, except at a level of -0 (a part holding one takes the passes) and
//   where a value is not finite (then the stage's output is not a number and the part takes the
//   passes, as the portable form sends it there too, or both forms agree).
#include "dsp/GainComputer.h"
#include "dsp/GainPipeline.h"

#if defined(__AVX2__) && defined(__BMI2__)
#include "dsp/FastMath.h"

#include <immintrin.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>

namespace
{
typedef __m256d D;
typedef __m256i I;

constexpr double kMaxUpwardGain = 15848931.924611142; // as GainComputer.cpp
constexpr double kRound = 6755399441055744.0;          // 1.5 * 2^52
constexpr uint64_t kRoundBits = 0x4338000000000000ull;
constexpr uint64_t kSign = 1ull << 63;

constexpr D Splat(double d) { return D{d, d, d, d}; }
constexpr I SplatBits(uint64_t b)
{
  return I{static_cast<long long>(b), static_cast<long long>(b), static_cast<long long>(b),
           static_cast<long long>(b)};
}

// Splats read through a pointer the compiler cannot follow, so that each use is an operand in
// memory (a splat it builds itself costs a broadcast a use where the registers run out).
struct alignas(32) SConstants
{
  D one = Splat(1.0), minusOne = Splat(-1.0), half = Splat(0.5), minusHalf = Splat(-0.5);
  D dblMax = Splat(DBL_MAX), maxGain = Splat(kMaxUpwardGain);
  I abs = SplatBits(~kSign), sign = SplatBits(kSign), negativeZero = SplatBits(kSign);
  // Log4
  I logLow = SplatBits(k3fast::detail::kLogLowBits), logLowFlipped = SplatBits(k3fast::detail::kLogLowBits ^ kSign);
  I logRow = SplatBits(((1u << k3fast::detail::kLogBits) - 1) << 4);
  I logExponentBias = SplatBits(kRoundBits - 2048); // (k + 2048) + kRound's bits - 2048
  I low52 = SplatBits((1ull << 52) - 1), cellStart = SplatBits(~((1ull << 45) - 1));
  D round = Splat(kRound);
  D third = Splat(1.0 / 3.0), fifth = Splat(0.2), quarterDown = Splat(-0.25), seventh = Splat(1.0 / 7.0),
    sixthDown = Splat(-1.0 / 6.0);
  D ln2Hi = Splat(k3fast::kLn2Hi), ln2Lo = Splat(k3fast::kLn2Lo);
  // Root4
  D cells = Splat(CGainComputer::kKneeCells), lastCell = Splat(CGainComputer::kKneeCells - 0.5);
  // Exp4
  D expLimit = Splat(708.0), expScale = Splat((1 << k3fast::detail::kExpBits) * k3fast::kLog2e);
  D stepHi = Splat(k3fast::kLn2Hi / (1 << k3fast::detail::kExpBits));
  D stepLo = Splat(k3fast::kLn2Lo / (1 << k3fast::detail::kExpBits));
  D sixth = Splat(1.0 / 6.0), twentyFourth = Splat(1.0 / 24.0), hundredTwentieth = Splat(1.0 / 120.0);
  I scaleBias = SplatBits(1023 * (1 << k3fast::detail::kExpBits) - kRoundBits);
  I expIndex = SplatBits((1 << k3fast::detail::kExpBits) - 1);
  // FastMath.h's tables, beside the constants so that one register points at all of them: 1/c and
  // ln c of each logarithm row, and 2^(j/64).
  double logRows[1 << k3fast::detail::kLogBits][2] = {};
  double pow2[1 << k3fast::detail::kExpBits] = {};
  constexpr SConstants()
  {
    for (int i = 0; i < (1 << k3fast::detail::kLogBits); ++i)
    {
      logRows[i][0] = k3fast::detail::kLogTable.row[i][1];
      logRows[i][1] = k3fast::detail::kLogTable.row[i][2];
    }
    for (int j = 0; j < (1 << k3fast::detail::kExpBits); ++j)
      pow2[j] = k3fast::detail::kExpTable.pow2[j];
  }
};
constexpr SConstants kConstants;

// The run's settings as splats.
struct SSettings
{
  D belowTop, kneeTop, ratioLogOffset, ratioExponent, kneeLogScale, kneeLogOffset, kneeGain;
  double r, attack, release;
};

__attribute__((always_inline)) inline D Bits(I v) { return _mm256_castsi256_pd(v); }
__attribute__((always_inline)) inline I Bits(D v) { return _mm256_castpd_si256(v); }
__attribute__((always_inline)) inline D Load(const double* p) { return _mm256_load_pd(p); }

// Four 16-byte pieces at p + a (l = 0 to 3) as two vectors: {p[a0], p[a1] | p[a2], p[a3]} for the
// first double of each and for the second.
template <class A>
__attribute__((always_inline)) inline void Columns(const char* p, A a0, A a1, A a2, A a3, D& first, D& second)
{
  const D even = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(reinterpret_cast<const double*>(p + a0))),
                                      _mm_loadu_pd(reinterpret_cast<const double*>(p + a2)), 1);
  const D odd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(reinterpret_cast<const double*>(p + a1))),
                                     _mm_loadu_pd(reinterpret_cast<const double*>(p + a3)), 1);
  first = _mm256_unpacklo_pd(even, odd);
  second = _mm256_unpackhi_pd(even, odd);
}

// k3fast::Log4 of x, with `special` lanes left out (x positive and normal in the others).
__attribute__((always_inline)) inline D Log4(const SConstants& c, D x)
{
  // Log4's offset with its sign bit flipped (x's bits less kLogLowBits, plus 2^63).
  const I offset = _mm256_sub_epi64(Bits(x), c.logLowFlipped);
  const I at = _mm256_and_si256(_mm256_srli_epi64(offset, 52 - k3fast::detail::kLogBits - 4), c.logRow);
  // k as a double: WholeToDouble of offset >> 52, less 2048.
  const D kd = _mm256_sub_pd(Bits(_mm256_add_epi64(_mm256_srli_epi64(offset, 52), c.logExponentBias)), c.round);
  // z: x less k in its exponent, the table's c: z's top 7 bits of the offset.
  const D z = Bits(_mm256_add_epi64(_mm256_and_si256(offset, c.low52), c.logLow));
  const D start = _mm256_and_pd(z, Bits(c.cellStart));
  const __m128i lo = _mm256_castsi256_si128(at), hi = _mm256_extracti128_si256(at, 1);
  D invC, lnC;
  Columns(reinterpret_cast<const char*>(c.logRows), _mm_cvtsi128_si64(lo),
          _mm_extract_epi64(lo, 1), _mm_cvtsi128_si64(hi), _mm_extract_epi64(hi, 1), invC, lnC);
  const D r = _mm256_mul_pd(_mm256_sub_pd(z, start), invC);
  const D r2 = _mm256_mul_pd(r, r);
  const D r4 = _mm256_mul_pd(r2, r2);
  // r + r2 (-1/2 + r/3) + r4 ((-1/4 + r/5) + r2 (-1/6 + r/7))
  const D low = _mm256_add_pd(r, _mm256_mul_pd(r2, _mm256_add_pd(_mm256_mul_pd(r, c.third), c.minusHalf)));
  const D high = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(r, c.fifth), c.quarterDown),
                               _mm256_mul_pd(r2, _mm256_add_pd(_mm256_mul_pd(r, c.seventh), c.sixthDown)));
  const D p = _mm256_add_pd(low, _mm256_mul_pd(r4, high));
  return _mm256_add_pd(_mm256_mul_pd(kd, c.ln2Hi), _mm256_add_pd(lnC, _mm256_add_pd(p, _mm256_mul_pd(kd, c.ln2Lo))));
}

// k3fast::Exp4 of y; `special` marks the lanes it hands to the C library.
__attribute__((always_inline)) inline D Exp4(const SConstants& c, D y, D& special)
{
  special = _mm256_cmp_pd(_mm256_and_pd(y, Bits(c.abs)), c.expLimit, _CMP_NLE_UQ);
  const D rounded = _mm256_add_pd(_mm256_mul_pd(y, c.expScale), c.round);
  const D kd = _mm256_sub_pd(rounded, c.round);
  const D r = _mm256_sub_pd(_mm256_sub_pd(y, _mm256_mul_pd(kd, c.stepHi)), _mm256_mul_pd(kd, c.stepLo));
  const D r2 = _mm256_mul_pd(r, r);
  // r + r2 ((1/2 + r/6) + r2 (1/24 + r/120))
  const D q = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(r, c.sixth), c.half),
                            _mm256_mul_pd(r2, _mm256_add_pd(_mm256_mul_pd(r, c.hundredTwentieth), c.twentyFourth)));
  const D p = _mm256_add_pd(r, _mm256_mul_pd(r2, q));
  // k = rounded's bits less kRound's: 2^(k >> 6) and 2^((k & 63) / 64) (kRound's low bits are 0).
  const I scale = _mm256_slli_epi64(
      _mm256_srli_epi64(_mm256_add_epi64(Bits(rounded), c.scaleBias), k3fast::detail::kExpBits), 52);
  const I j = _mm256_and_si256(Bits(rounded), c.expIndex);
  const __m128i lo = _mm256_castsi256_si128(j), hi = _mm256_extracti128_si256(j, 1);
  const double* pow2 = c.pow2;
  const __m128d p01 = _mm_loadh_pd(_mm_load_sd(pow2 + _mm_cvtsi128_si64(lo)), pow2 + _mm_extract_epi64(lo, 1));
  const __m128d p23 = _mm_loadh_pd(_mm_load_sd(pow2 + _mm_cvtsi128_si64(hi)), pow2 + _mm_extract_epi64(hi, 1));
  const D t = _mm256_mul_pd(Bits(scale), _mm256_insertf128_pd(_mm256_castpd128_pd256(p01), p23, 1));
  return _mm256_add_pd(t, _mm256_mul_pd(t, p));
}

// The Classic knee's s(u), as SKneeTable::Root4 (GainComputer.cpp).
__attribute__((always_inline)) inline D KneeRoot(const SConstants& c, const double* cells, D u)
{
  const D a = _mm256_mul_pd(_mm256_and_pd(u, Bits(c.abs)), c.cells);
  // The cell: a's whole part, the last cell's for a = 256 (a < 256 ? a : 255 truncates alike).
  const __m128i i = _mm256_cvttpd_epi32(_mm256_min_pd(a, c.lastCell));
  const __m128i at = _mm_slli_epi32(i, 5);
  const unsigned a0 = _mm_cvtsi128_si32(at), a1 = _mm_extract_epi32(at, 1), a2 = _mm_extract_epi32(at, 2),
                 a3 = _mm_extract_epi32(at, 3);
  const char* rows = reinterpret_cast<const char*>(cells);
  const D f = _mm256_sub_pd(a, _mm256_cvtepi32_pd(i));
  // (c0 + c1 f) + f f (c2 + c3 f), u's sign
  D c0, c1, c2, c3;
  Columns(rows, a0, a1, a2, a3, c0, c1);
  const D linear = _mm256_add_pd(c0, _mm256_mul_pd(c1, f));
  Columns(rows + 2 * sizeof(double), a0, a1, a2, a3, c2, c3);
  const D h = _mm256_add_pd(linear, _mm256_mul_pd(_mm256_mul_pd(f, f), _mm256_add_pd(c2, _mm256_mul_pd(c3, f))));
  return _mm256_or_pd(_mm256_and_pd(h, Bits(c.abs)), _mm256_and_pd(u, Bits(c.sign)));
}

// One smoother stage: x >= z ? x : x + (z - x) r as a maximum (see the top of the file).
__attribute__((always_inline)) inline double Stage(double x, double z, double r)
{
  const double w = x + (z - x) * r;
  return x > w ? x : w;
}

// One step of the one-pole envelope toward t.
__attribute__((always_inline)) inline double Step(double g, double t, double attack, double release)
{
  return t + (g - t) * (g > t ? attack : release);
}

struct SPartState
{
  double z, y, g, lastTarget;
  uint64_t attacks;
};

constexpr int kRunPart = 64;

// ClassicOnePoleRunPart's loop (GainComputer.cpp) over one part: false when a lane is left to the
// scalar form (the state is then unchanged).
template <bool Knee>
bool ClassicRun(const SSettings& settings, const double* cells, const double* level, double* gain, int n,
                SPartState& state)
{
  const SSettings s = settings; // on the stack: no register holds its address
  const SConstants* constants = &kConstants;
  __asm__("" : "+r"(constants));
  const SConstants& c = *constants;
  // One array for the three, so that one register points at them all.
  alignas(32) double work[3 * kRunPart];
  double *smoothed = work, *values = work + kRunPart, *target = work + 2 * kRunPart;
  uint32_t quiet = 0; // the groups all below the knee
  const double r = s.r;
  double z = state.z, y = state.y;
  double g = state.g;
  const double attack = s.attack, release = s.release;
  uint64_t attacks = 0; // group j's four bits, each group's shifted in from the top
  D odd = _mm256_setzero_pd();
  bool oddTail = false;
  const int groups = (n + 3) / 4;

  auto smooth = [&](int j, bool full) __attribute__((always_inline)) {
    const int k = 4 * j;
    if (full)
    {
      for (int i = k; i < k + 4; ++i)
      {
        z = Stage(level[i], z, r);
        smoothed[i] = y = Stage(z, y, r);
      }
      odd = _mm256_or_pd(odd, Bits(_mm256_cmpeq_epi64(_mm256_loadu_si256(reinterpret_cast<const I*>(level + k)),
                                                      c.negativeZero)));
    }
    else
    {
      for (int i = k; i < n; ++i)
      {
        uint64_t bits;
        std::memcpy(&bits, level + i, sizeof bits);
        oddTail |= bits == kSign;
        z = Stage(level[i], z, r);
        smoothed[i] = y = Stage(z, y, r);
      }
      for (int i = n; i < k + 4; ++i)
        smoothed[i] = y;
    }
  };
  auto below = [&](int k) __attribute__((always_inline)) { return _mm256_cmp_pd(Load(smoothed + k), s.belowTop, _CMP_LE_OQ); };
  auto logarithm = [&](int j) __attribute__((always_inline)) {
    const int k = 4 * j;
    const D x = Load(smoothed + k);
    const D under = _mm256_cmp_pd(x, s.belowTop, _CMP_LE_OQ);
    if (_mm256_movemask_pd(under) == 15)
    {
      // The exponent step takes the group as it is, the logarithm of 1 (its lanes are all below: no
      // knee), the exponential step leaves it.
      quiet |= 1u << j;
      _mm256_store_pd(values + k, _mm256_setzero_pd());
      return;
    }
    // Above the knee's bottom (or top) a lane is positive and normal, else not a number or +inf.
    odd = _mm256_or_pd(odd, _mm256_cmp_pd(x, c.dblMax, _CMP_NLE_UQ));
    _mm256_store_pd(values + k, Log4(c, _mm256_blendv_pd(x, c.one, under)));
  };
  auto exponent = [&](int j) __attribute__((always_inline)) {
    const int k = 4 * j;
    const D lnX = Load(values + k);
    D e = _mm256_sub_pd(s.ratioLogOffset, _mm256_mul_pd(s.ratioExponent, lnX));
    if constexpr (Knee)
    {
      const D x = Load(smoothed + k);
      const D above = _mm256_cmp_pd(x, s.kneeTop, _CMP_GT_OQ);
      if (_mm256_movemask_pd(_mm256_or_pd(above, _mm256_cmp_pd(x, s.belowTop, _CMP_LE_OQ))) != 15)
      {
        const D u = _mm256_min_pd(
            _mm256_max_pd(_mm256_add_pd(_mm256_mul_pd(lnX, s.kneeLogScale), s.kneeLogOffset), c.minusOne), c.one);
        const D root = _mm256_min_pd(_mm256_max_pd(KneeRoot(c, cells, u), c.minusHalf), c.half);
        const D t = _mm256_add_pd(root, c.half);
        const D knee = _mm256_mul_pd(s.kneeGain, _mm256_mul_pd(_mm256_mul_pd(t, t), t));
        e = _mm256_blendv_pd(knee, e, above);
      }
    }
    _mm256_store_pd(values + k, e);
  };
  auto exponential = [&](int j) __attribute__((always_inline)) {
    const int k = 4 * j;
    if (quiet >> j & 1)
    {
      _mm256_store_pd(target + k, c.one);
      return;
    }
    const D under = below(k);
    D special;
    // min(e, top) as the minimum instruction takes it, which differs only where e is not a number:
    // a lane Exp4 leaves to the library, which sends the part to the passes.
    const D gain = _mm256_min_pd(Exp4(c, Load(values + k), special), c.maxGain);
    odd = _mm256_or_pd(odd, _mm256_andnot_pd(under, special));
    _mm256_store_pd(target + k, _mm256_blendv_pd(gain, c.one, under));
  };
  auto envelope = [&](int j, bool full) __attribute__((always_inline)) {
    const int k = 4 * j;
    if (full)
    {
      const double g0 = g, g1 = Step(g0, target[k], attack, release);
      const double g2 = Step(g1, target[k + 1], attack, release);
      const double g3 = Step(g2, target[k + 2], attack, release);
      g = Step(g3, target[k + 3], attack, release);
      // One store of the four: the output steps' vector reads are then forwarded from it.
      _mm256_storeu_pd(gain + k, _mm256_set_pd(g, g3, g2, g1));
      // The attacks: where the gain before a step lies above its target.
      const int bits = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_set_pd(g3, g2, g1, g0), Load(target + k), _CMP_GT_OQ));
      attacks = attacks >> 4 | static_cast<uint64_t>(bits) << 60;
    }
    else
    {
      uint64_t bits = 0;
      for (int i = k; i < n; ++i)
      {
        bits |= static_cast<uint64_t>(g > target[i]) << (i - k);
        gain[i] = g = Step(g, target[i], attack, release);
      }
      attacks = attacks >> 4 | bits << 60;
    }
  };
  RunGainPipeline(groups, 4 * groups == n, smooth, logarithm, exponent, exponential, envelope);
  if (oddTail || _mm256_movemask_pd(odd) != 0)
    return false;
  state = {z, y, g, target[n - 1], attacks >> (64 - 4 * groups) % 64};
  return true;
}
} // namespace

void CGainComputer::ClassicOnePoleRunPartAvx2(const double* level, double* gain, int n)
{
  const double r = mSmootherCoef;
  const double belowTop = std::min(mKneeBottomLin, mKneeTopLin);
  // The settings the loop takes (see the top of the file): the others, and levels a part could not
  // take, go to the portable forms.
  if (!(r >= 0.0 && r <= DBL_MAX && belowTop >= DBL_MIN && belowTop <= DBL_MAX))
  {
    ClassicOnePoleRunPart(level, gain, n);
    return;
  }
  auto splat = [](double d) { return _mm256_set1_pd(d); };
  const SSettings s{splat(belowTop),      splat(mKneeTopLin),    splat(mRatioLogOffset), splat(mRatioExponent),
                    splat(mKneeLogScale), splat(mKneeLogOffset), splat(mKneeGain), r,
                    mAttackSegment.mCoef, mReleaseSegment.mCoef};
  SPartState state{mLevelStage, mLevel, mEnvGain, 0.0, 0};
  const bool done = mKneeDb > 0.0 ? ClassicRun<true>(s, KneeCells(), level, gain, n, state)
                                  : ClassicRun<false>(s, KneeCells(), level, gain, n, state);
  if (!done)
  {
    PassesRunPart(level, gain, n);
    return;
  }
  mLevelStage = state.z;
  mLevel = state.y;
  mEnvGain = state.g;
  mStaticGain = state.lastTarget;
  EndOnePoleRun(state.attacks, n);
}
#endif
