#pragma once
// Inline natural logarithm and exponential for the per-sample gain path, with bounded errors
// (checked in tests/dsp/fastmath_test.cpp over the whole range of doubles they take):
//   Log: |Log(x) - ln x| <= 1e-15 + 2e-16 |ln x| (about an ulp) for every positive normal x;
//   Exp: |Exp(y) / e^y - 1| <= 1e-15 for |y| <= 708.
// As gains these are relative errors around 1e-15, some 300 dB below full scale. Other inputs
// (zero, negative, subnormal, non-finite, |y| > 708) are handed to the C library.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace k3fast
{
inline constexpr double kLn2Hi = 6.93147180369123816490e-01; // ln 2, upper 32 bits: e kLn2Hi is exact
inline constexpr double kLn2Lo = 1.90821492927058770002e-10; // ln 2 - kLn2Hi
inline constexpr double kLog2e = 1.4426950408889634;
inline constexpr double kSqrt2 = 1.4142135623730951;

// ln x = e ln 2 + ln m with m in [sqrt(1/2), sqrt(2)); ln m = 2 atanh(s), s = (m - 1) / (m + 1),
// |s| <= 0.1716: the series 2 (s + s^3/3 + ... + s^17/17) leaves out less than 3e-16.
inline double Log(double x)
{
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const uint64_t field = bits >> 52; // sign and exponent
  if (field - 1 >= 2046)             // zero, subnormal, negative, inf or NaN
    return std::log(x);
  int e = static_cast<int>(field) - 1023;
  bits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
  double m;
  std::memcpy(&m, &bits, sizeof m);
  if (m > kSqrt2)
  {
    m *= 0.5;
    ++e;
  }
  const double s = (m - 1.0) / (m + 1.0);
  const double z = s * s;
  const double p =
    2.0 +
    z * (2.0 / 3.0 +
         z * (2.0 / 5.0 +
              z * (2.0 / 7.0 +
                   z * (2.0 / 9.0 + z * (2.0 / 11.0 + z * (2.0 / 13.0 + z * (2.0 / 15.0 + z * (2.0 / 17.0))))))));
  const double ed = static_cast<double>(e);
  return ed * kLn2Hi + (s * p + ed * kLn2Lo);
}

// e^y = 2^k e^r with k the nearest integer to y / ln 2, |r| <= 0.347: the Taylor polynomial of
// degree 12 leaves out less than 2.5e-16 of e^r.
inline double Exp(double y)
{
  if (!(std::fabs(y) <= 708.0))
    return std::exp(y);
  constexpr double kRound = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
  const double k = (y * kLog2e + kRound) - kRound;
  const double r = (y - k * kLn2Hi) - k * kLn2Lo;
  double p = 1.0 / 479001600.0; // 1 / 12!
  p = p * r + 1.0 / 39916800.0;
  p = p * r + 1.0 / 3628800.0;
  p = p * r + 1.0 / 362880.0;
  p = p * r + 1.0 / 40320.0;
  p = p * r + 1.0 / 5040.0;
  p = p * r + 1.0 / 720.0;
  p = p * r + 1.0 / 120.0;
  p = p * r + 1.0 / 24.0;
  p = p * r + 1.0 / 6.0;
  p = p * r + 0.5;
  p = p * r + 1.0;
  p = p * r + 1.0;
  const uint64_t scaleBits = static_cast<uint64_t>(static_cast<int64_t>(k) + 1023) << 52;
  double scale;
  std::memcpy(&scale, &scaleBits, sizeof scale);
  return p * scale;
}
} // namespace k3fast
