#pragma once
// Inline natural logarithm and exponential for the per-sample gain path, with bounded errors
// (checked in tests/dsp/fastmath_test.cpp over the whole range of doubles they take):
//   Log: |Log(x) - ln x| <= 1e-15 + 2e-16 |ln x| (about an ulp) for every positive normal x;
//   Exp: |Exp(y) / e^y - 1| <= 1e-15 for |y| <= 708.
// As gains these are relative errors around 1e-15, some 300 dB below full scale. Other inputs
// (zero, negative, subnormal, non-finite, |y| > 708) are handed to the C library.
// Both reduce their argument through a small table so that a short polynomial, evaluated in a
// few parallel steps, finishes the job: the gain path waits on their latency, not their count
// of operations. Log(1) and Exp(0) are exactly 0 and 1.
// Log4 and Exp4 take four lanes through the same tables and polynomials, operation for operation:
// each lane gives the bits the scalar function gives (so the same bounds hold).

#include "dsp/VectorLanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace k3fast
{
inline constexpr double kLn2Hi = 6.93147180369123816490e-01; // ln 2, upper 32 bits: e kLn2Hi is exact
inline constexpr double kLn2Lo = 1.90821492927058770002e-10; // ln 2 - kLn2Hi
inline constexpr double kLog2e = 1.4426950408889634;
inline constexpr double kLn2 = 0.6931471805599453;
inline constexpr double kSqrt2 = 1.4142135623730951;

namespace detail
{
inline constexpr long double kLn2L = 0.693147180559945309417232121458176568L;

// ln c for c in [0.7, 1.5) and e^r for r in [0, 0.7), to long double precision (the tables below
// round them once to double).
constexpr long double LnL(long double c)
{
  const long double s = (c - 1.0L) / (c + 1.0L); // |s| < 0.21
  const long double z = s * s;
  long double term = s, sum = 0.0L;
  for (int k = 1; k < 60; k += 2)
  {
    sum += term / k;
    term *= z;
  }
  return 2.0L * sum;
}
constexpr long double ExpL(long double r)
{
  long double term = 1.0L, sum = 1.0L;
  for (int k = 1; k < 30; ++k)
  {
    term *= r / k;
    sum += term;
  }
  return sum;
}

// Log: x = 2^k z with z in [kLogLow, 2 kLogLow), kLogLow = 0.70703125, found from the bits of x
// minus those of kLogLow. The top 7 bits of z's offset pick one of 128 intervals; c is the
// interval's lower end (intervals 0-74 are 1/256 wide below 1, 75-127 are 1/128 wide from 1).
inline constexpr int kLogBits = 7;
inline constexpr uint64_t kLogLowBits = 0x3FE6A00000000000ull; // 0.70703125
// A row per interval: c, 1/c, ln c and a pad, so four lanes fetch theirs as four rows.
struct SLogTable
{
  double row[1 << kLogBits][4] = {};
  constexpr SLogTable()
  {
    for (int i = 0; i < (1 << kLogBits); ++i)
    {
      // 0x6A0... is 53 steps of 2^45 into the binade [0.5, 1).
      const int step = 53 + i;
      const double c = step < 128 ? 0.5 * (1.0 + step / 128.0) : 1.0 + (step - 128) / 128.0;
      row[i][0] = c;
      row[i][1] = 1.0 / c;
      row[i][2] = static_cast<double>(LnL(c));
    }
  }
};
inline constexpr SLogTable kLogTable{};

// Exp: e^y = 2^(k/64) e^r with k the nearest integer to 64 y / ln 2, |r| <= ln 2 / 128.
inline constexpr int kExpBits = 6;
struct SExpTable
{
  double pow2[1 << kExpBits] = {};
  constexpr SExpTable()
  {
    for (int j = 0; j < (1 << kExpBits); ++j)
      pow2[j] = static_cast<double>(ExpL(kLn2L * j / (1 << kExpBits)));
  }
};
inline constexpr SExpTable kExpTable{};
} // namespace detail

// ln x = k ln 2 + ln c + ln(1 + r), r = (z - c) / c in [0, 0.0079): z - c is exact and the
// product with the rounded 1/c errs by under 1e-18. The Taylor polynomial of ln(1 + r) to r^7
// leaves out less than 2e-18; ln c is rounded once (under 3e-17). Total: a few 1e-17 plus the
// final rounding, inside the stated bound.
inline double Log(double x)
{
  using namespace detail;
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  if ((bits >> 52) - 1 >= 2046) // zero, subnormal, negative, inf or NaN
    return std::log(x);
  const uint64_t offset = bits - kLogLowBits;
  const int i = static_cast<int>((offset >> (52 - kLogBits)) & ((1u << kLogBits) - 1));
  const int64_t k = static_cast<int64_t>(offset) >> 52;
  const uint64_t zBits = bits - (static_cast<uint64_t>(k) << 52);
  double z;
  std::memcpy(&z, &zBits, sizeof z);
  const double* row = kLogTable.row[i];
  const double r = (z - row[0]) * row[1];
  const double r2 = r * r;
  const double r4 = r2 * r2;
  const double p = r + r2 * (-0.5 + r * (1.0 / 3.0)) +
                   r4 * ((-0.25 + r * 0.2) + r2 * (-1.0 / 6.0 + r * (1.0 / 7.0)));
  const double kd = static_cast<double>(k);
  return kd * kLn2Hi + (row[2] + (p + kd * kLn2Lo));
}

// e^y = 2^(k >> 6) 2^((k & 63) / 64) e^r with |r| <= ln 2 / 128 + 1e-16; the Taylor polynomial
// of e^r - 1 to r^5 leaves out less than 4e-17, 2^(j/64) is rounded once (under 1.2e-16) and the
// two final roundings add under 2.3e-16.
inline double Exp(double y)
{
  using namespace detail;
  if (!(std::fabs(y) <= 708.0))
    return std::exp(y);
  constexpr double kRound = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
  constexpr double kScale = (1 << kExpBits) * kLog2e;
  constexpr double kStepHi = kLn2Hi / (1 << kExpBits); // exact, and k kStepHi too (|k| < 2^17)
  constexpr double kStepLo = kLn2Lo / (1 << kExpBits);
  const double kd = (y * kScale + kRound) - kRound;
  const double r = (y - kd * kStepHi) - kd * kStepLo;
  const int64_t k = static_cast<int64_t>(kd);
  const double r2 = r * r;
  const double p = r + r2 * ((0.5 + r * (1.0 / 6.0)) + r2 * (1.0 / 24.0 + r * (1.0 / 120.0)));
  const uint64_t scaleBits = static_cast<uint64_t>((k >> kExpBits) + 1023) << 52;
  double scale;
  std::memcpy(&scale, &scaleBits, sizeof scale);
  const double t = scale * kExpTable.pow2[k & ((1 << kExpBits) - 1)];
  return t + t * p;
}

namespace detail
{
using k3lanes::M;
using k3lanes::V;
typedef unsigned long long U __attribute__((vector_size(32)));
template <class To, class From> K3_LANES_INLINE To Bits(From v)
{
  static_assert(sizeof(To) == sizeof(From));
  To t;
  std::memcpy(&t, &v, sizeof t);
  return t;
}
// A bit per lane, lane l as bit l (m's lanes all ones or all zeros).
K3_LANES_INLINE int LaneBits(M m)
{
#if defined(__x86_64__)
  typedef double H __attribute__((vector_size(16)));
  H lo, hi;
  std::memcpy(&lo, &m, sizeof lo);
  std::memcpy(&hi, reinterpret_cast<const char*>(&m) + sizeof lo, sizeof hi);
  return __builtin_ia32_movmskpd(lo) | __builtin_ia32_movmskpd(hi) << 2;
#else
  return (m[0] & 1) | (m[1] & 2) | (m[2] & 4) | (m[3] & 8);
#endif
}
// Whether any lane, or every lane, of m is set: the halves joined first (by join, | or &), one
// bit test left.
template <class J> K3_LANES_INLINE int JoinedHalvesBits(M m, J join)
{
#if defined(__x86_64__)
  typedef long long HM __attribute__((vector_size(16)));
  typedef double H __attribute__((vector_size(16)));
  HM lo, hi;
  std::memcpy(&lo, &m, sizeof lo);
  std::memcpy(&hi, reinterpret_cast<const char*>(&m) + sizeof lo, sizeof hi);
  return __builtin_ia32_movmskpd(reinterpret_cast<H>(join(lo, hi)));
#else
  const int bits = LaneBits(m);
  return join(bits & 3, bits >> 2);
#endif
}
K3_LANES_INLINE bool Any(M m)
{
  return JoinedHalvesBits(m, [](auto a, auto b) { return a | b; }) != 0;
}
K3_LANES_INLINE bool All(M m)
{
  return JoinedHalvesBits(m, [](auto a, auto b) { return a & b; }) == 3;
}
// out with its `special` lanes taken from the C library's function of in.
template <class F> K3_LANES_INLINE V FromLibrary(V out, V in, M special, F library)
{
  if (Any(special))
    for (int l = 0; l < 4; ++l)
      if (special[l])
        out[l] = library(in[l]);
  return out;
}
// A whole number of magnitude below 2^51 to its double (the baseline has no such conversion).
K3_LANES_INLINE V WholeToDouble(M k)
{
  constexpr double kRound = 6755399441055744.0; // 1.5 * 2^52
  return Bits<V>(k + Bits<M>(k3lanes::Splat(kRound))) - kRound;
}
} // namespace detail

// Log per lane, where Log takes the lane's own path; the other lanes (those Log hands to the C
// library) are marked in `special` and hold no value.
K3_LANES_INLINE k3lanes::V Log4(k3lanes::V x, k3lanes::M& special)
{
  using namespace detail;
  const U bits = Bits<U>(x);
  special = (bits >> 52) - 1 >= 2046;
  const U offset = bits - kLogLowBits;
  // The rows' byte offsets (a row is 32 bytes).
  const U at = (offset >> (52 - kLogBits - 5)) & (((1u << kLogBits) - 1) << 5);
  // offset >> 52 with its sign: the biased shift stays in range for every normal x.
  const M k = Bits<M>((offset ^ (1ull << 63)) >> 52) - 2048;
  const V z = Bits<V>(bits - (Bits<U>(k) << 52));
  const char* rows = reinterpret_cast<const char*>(kLogTable.row);
  V c = k3lanes::Load(reinterpret_cast<const double*>(rows + at[0]));
  V invC = k3lanes::Load(reinterpret_cast<const double*>(rows + at[1]));
  V lnC = k3lanes::Load(reinterpret_cast<const double*>(rows + at[2]));
  V pad = k3lanes::Load(reinterpret_cast<const double*>(rows + at[3]));
  k3lanes::Transpose(c, invC, lnC, pad);
  const V r = (z - c) * invC;
  const V r2 = r * r;
  const V r4 = r2 * r2;
  const V p = r + r2 * (-0.5 + r * (1.0 / 3.0)) + r4 * ((-0.25 + r * 0.2) + r2 * (-1.0 / 6.0 + r * (1.0 / 7.0)));
  const V kd = WholeToDouble(k);
  return kd * kLn2Hi + (lnC + (p + kd * kLn2Lo));
}
// Log per lane; the lanes Log hands to the C library go there one at a time.
K3_LANES_INLINE k3lanes::V Log4(k3lanes::V x)
{
  k3lanes::M special;
  const k3lanes::V out = Log4(x, special);
  return detail::FromLibrary(out, x, special, [](double v) { return std::log(v); });
}

// Exp per lane, where Exp takes the lane's own path; the other lanes are marked in `special`.
K3_LANES_INLINE k3lanes::V Exp4(k3lanes::V y, k3lanes::M& special)
{
  using namespace detail;
  constexpr double kRound = 6755399441055744.0;
  constexpr double kScale = (1 << kExpBits) * kLog2e;
  constexpr double kStepHi = kLn2Hi / (1 << kExpBits);
  constexpr double kStepLo = kLn2Lo / (1 << kExpBits);
  const V absY = Bits<V>(Bits<U>(y) & ~(1ull << 63));
  special = ~(absY <= 708.0);
  const V rounded = y * kScale + kRound;
  const V kd = rounded - kRound;
  const V r = (y - kd * kStepHi) - kd * kStepLo;
  // k from the bits of the rounded sum (the same binade for |k| < 2^51).
  const M k = Bits<M>(rounded) - Bits<M>(k3lanes::Splat(kRound));
  const V r2 = r * r;
  const V p = r + r2 * ((0.5 + r * (1.0 / 6.0)) + r2 * (1.0 / 24.0 + r * (1.0 / 120.0)));
  // (k >> 6) + 1023 without a signed shift: k + 1023 * 64 >= 0 for |y| <= 708.
  const U scaleBits = (Bits<U>(k + 1023 * (1 << kExpBits)) >> kExpBits) << 52;
  const M j = k & ((1 << kExpBits) - 1);
  const V pow2{kExpTable.pow2[j[0]], kExpTable.pow2[j[1]], kExpTable.pow2[j[2]], kExpTable.pow2[j[3]]};
  const V t = Bits<V>(scaleBits) * pow2;
  return t + t * p;
}
// Exp per lane; the lanes Exp hands to the C library go there one at a time.
K3_LANES_INLINE k3lanes::V Exp4(k3lanes::V y)
{
  k3lanes::M special;
  const k3lanes::V out = Exp4(y, special);
  return detail::FromLibrary(out, y, special, [](double v) { return std::exp(v); });
}
} // namespace k3fast
