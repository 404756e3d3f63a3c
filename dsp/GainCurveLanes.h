#pragma once
// The gain computer's Classic curve over lanes of levels, four or eight at a time (the eight-lane
// form is built on its own for AVX-512: GainCurveWide.cpp). Internal to the gain computer.

#include "dsp/FastMath.h"

#include <cstdint>
#include <cstring>

// The eight-lane form where the compiler can build it for AVX-512 (not under the sanitizers, as
// with the lane clones); the gain computer takes it when the processor has AVX-512.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && \
  !defined(__SANITIZE_ADDRESS__)
#define K3_WIDE_LANES 1
#else
#define K3_WIDE_LANES 0
#endif

namespace k3curve
{
using k3fast::detail::Bits;
using k3fast::detail::LaneBits;
using k3fast::detail::SLanes;
using k3fast::detail::SplatOf;
using k3fast::detail::V8;
using k3lanes::M;
using k3lanes::V;

// Upward gains (expansion ratios below 1) stop at +144 dB so the curve stays finite.
inline constexpr double kMaxUpwardGain = 15848931.924611142; // 10^(144/20)

// A cubic Hermite cell at f in [0, 1], for one value or four or eight lanes.
template <class T> K3_LANES_INLINE T HermiteCell(T c0, T c1, T c2, T c3, T f)
{
  return (c0 + c1 * f) + f * f * (c2 + c3 * f);
}
K3_LANES_INLINE double HermiteCell(const double c[4], double f) { return HermiteCell(c[0], c[1], c[2], c[3], f); }

// Four or eight lanes of doubles: what the curve loops take from VectorLanes.h and RunLanes.h, for
// either width.
template <class VT> using MaskOf = typename SLanes<VT>::Mask;
template <class VT> K3_LANES_INLINE VT SelectT(MaskOf<VT> m, VT a, VT b) { return m ? a : b; }
template <class VT> K3_LANES_INLINE VT MaxT(VT a, VT b) { return SelectT<VT>(a < b, b, a); }
template <class VT> K3_LANES_INLINE VT MinT(VT a, VT b) { return SelectT<VT>(b < a, b, a); }
template <class VT> K3_LANES_INLINE VT LoadT(const double* p)
{
  VT v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class VT> K3_LANES_INLINE void StoreT(double* p, VT v) { std::memcpy(p, &v, sizeof v); }
template <class VT> K3_LANES_INLINE VT CopySign(VT magnitude, VT sign)
{
  typedef MaskOf<VT> MT;
  constexpr long long kSign = static_cast<long long>(1ull << 63);
  return Bits<VT>((Bits<MT>(magnitude) & ~kSign) | (Bits<MT>(sign) & kSign));
}

// The Classic knee: the Bezier from (T - K, T - K) over (T, T) to (T + K, Y3). Its abscissa is
// T + K (2 s^3 + 1.5 s) with s = t - 1/2, so s solves 2 s^3 + 1.5 s = u, u = (X - T) / K in
// [-1, 1]: s(u) = sinh(asinh(2u) / 3), odd in u. It is read from a table of cubics between 257
// points of [0, 1] (cubic Hermite from s and its slope there); the interpolation leaves
// |2 s^3 + 1.5 s - u| below 1e-11 (checked in a test), so the abscissa is met to within
// 1e-11 K dB, where the general search stops at 1e-6 dB.
struct SKneeTable
{
  static constexpr int kSegments = 256;
  double c[kSegments][4];
  SKneeTable();
  double Root(double u) const
  {
    const double a = std::fabs(u) * kSegments;
    const int i = a < kSegments ? static_cast<int>(a) : kSegments - 1; // also for a NaN
    return std::copysign(HermiteCell(c[i], a - i), u);
  }
  // Root per lane (four or eight).
  template <class VT> K3_LANES_INLINE VT RootLanes(VT u) const
  {
    typedef int I __attribute__((vector_size(sizeof(VT) / 2)));
    const VT a = CopySign(u, SplatOf<VT>(0.0)) * kSegments; // |u| kSegments
    const I i = __builtin_convertvector(SelectT<VT>(a < kSegments, a, SplatOf<VT>(kSegments - 1)), I);
    VT c0, c1, c2, c3;
    k3fast::detail::RowColumns(c, i, c0, c1, c2, c3);
    return CopySign(HermiteCell(c0, c1, c2, c3, a - __builtin_convertvector(i, VT)), u);
  }
};
extern const SKneeTable kKneeTable;

// The Classic curve's settings, as the computer holds them.
struct SClassicRun
{
  double kneeTop, kneeBottom, ratioLogOffset, ratioExponent, kneeLogScale, kneeLogOffset, kneeGainLow, kneeGainHigh;
  bool knee; // the knee is wider than nothing: its lanes are taken here
};

// The Classic curve over n levels (a multiple of the lane count, at most 64), four or eight lanes
// at a time: each lane takes the operations ComputeTransferCurve takes for its level, its branches
// as selects. Returns the samples left to the scalar form (one bit each): those inside a knee that
// is not positive and those whose logarithm or exponential the fast forms hand to the C library.
template <class VT>
K3_LANES_INLINE uint64_t ClassicCurveLanes(const SClassicRun& c, const double* level, double* gain, int n)
{
  constexpr int kLanes = SLanes<VT>::kCount;
  constexpr int kAll = (1 << kLanes) - 1;
  typedef MaskOf<VT> MT;
  const VT one = SplatOf<VT>(1.0);
  uint64_t rest = 0;
  for (int k = 0; k < n; k += kLanes)
  {
    const VT x = LoadT<VT>(level + k);
    const MT above = x > c.kneeTop;
    const MT below = (x <= c.kneeBottom) & ~above;
    if (LaneBits(below) == kAll)
    {
      StoreT(gain + k, one);
      continue;
    }
    MT special, specialExp;
    const VT lnX = k3fast::detail::LogLanes(SelectT<VT>(below, one, x), special);
    VT exponent = c.ratioLogOffset - c.ratioExponent * lnX;
    const MT knee = ~(above | below);
    if (const int kneeLanes = LaneBits(knee))
    {
      if (c.knee)
      {
        const VT u = MinT(one, MaxT(SplatOf<VT>(-1.0), lnX * c.kneeLogScale + c.kneeLogOffset));
        const VT s = MinT(SplatOf<VT>(0.5), MaxT(SplatOf<VT>(-0.5), kKneeTable.RootLanes(u)));
        const VT v = 0.5 - s, t = 0.5 + s;
        exponent = SelectT<VT>(above, exponent, c.kneeGainLow * (v * v * v + u) + c.kneeGainHigh * (t * t * t));
      }
      else
        rest |= static_cast<uint64_t>(kneeLanes) << k;
    }
    const VT g = MinT(k3fast::detail::ExpLanes(exponent, specialExp), SplatOf<VT>(kMaxUpwardGain));
    StoreT(gain + k, SelectT<VT>(below, one, g));
    rest |= static_cast<uint64_t>(LaneBits((special | specialExp) & ~below)) << k;
  }
  return rest;
}

#if K3_WIDE_LANES
// ClassicCurveLanes eight lanes at a time, for a processor with AVX-512; n a multiple of 8.
uint64_t ClassicCurveRun8(const SClassicRun& c, const double* level, double* gain, int n);
#endif
} // namespace k3curve
