// The gain path's inline logarithm and exponential keep their stated error bounds over the whole
// range they take, measured against the C library's long double functions; the inputs outside
// that range give what the C library gives.
#include "dsp/FastMath.h"
#include "dsp/RunLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
// The four-lane forms as the run loops take them (the processor's widest clone).
K3_LANES_CLONES void Log4Run(const double* x, double* out, int n)
{
  for (int i = 0; i < n; i += 4)
    k3lanes::Store(out + i, k3fast::Log4(k3lanes::Load(x + i)));
}
K3_LANES_CLONES void Exp4Run(const double* y, double* out, int n)
{
  for (int i = 0; i < n; i += 4)
    k3lanes::Store(out + i, k3fast::Exp4(k3lanes::Load(y + i)));
}

// Max and Min per lane over pairs.
K3_LANES_CLONES void MaxMinRun(const double* a, const double* b, double* max, double* min, int n)
{
  for (int i = 0; i < n; i += 4)
  {
    const k3lanes::V x = k3lanes::Load(a + i), y = k3lanes::Load(b + i);
    k3lanes::Store(max + i, k3lanes::Max(x, y));
    k3lanes::Store(min + i, k3lanes::Min(x, y));
  }
}

// The stated bounds.
double LogBound(long double lnx) { return 1e-15 + 2e-16 * std::fabs(static_cast<double>(lnx)); }
constexpr double kExpRelBound = 1e-15;
} // namespace

TEST(FastMath, LogStaysWithinItsBoundOverEveryNormalDouble)
{
  auto check = [](double x) {
    const long double ref = std::log(static_cast<long double>(x));
    const double err = static_cast<double>(std::fabs(static_cast<long double>(k3fast::Log(x)) - ref));
    ASSERT_LE(err, LogBound(ref)) << "x " << x;
  };
  // Every binade from the smallest normal to the largest, at random mantissas...
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  for (int e = -1022; e <= 1023; ++e)
    for (int i = 0; i < 64; ++i)
      check(std::ldexp(mantissa(rng), e));
  // ...densely around 1 (where ln x is small and the error must be too) and on both sides of the
  // sqrt(2) fold, and the ends of the range.
  for (int i = -20000; i <= 20000; ++i)
  {
    check(1.0 + i * 1e-6);
    check(k3fast::kSqrt2 * (1.0 + i * 1e-9));
  }
  for (double x : {DBL_MIN, std::nextafter(DBL_MIN, 1.0), 0.5, 1.0, 2.0, DBL_MAX, 1e-300, 1e300})
    check(x);
  // Both sides of every edge of the table's intervals (steps of 1/256 below 1 and 1/128 above,
  // from 0.70703125), in a few binades.
  for (int step = 181; step <= 309; ++step)
    for (int e : {-1000, -1, 0, 1, 1000})
    {
      const double edge = std::ldexp(step < 256 ? step / 256.0 : step / 128.0 - 1.0, e);
      check(edge);
      check(std::nextafter(edge, 0.0));
      check(std::nextafter(edge, 2.0 * edge));
    }
  EXPECT_EQ(k3fast::Log(1.0), 0.0);
}

TEST(FastMath, ExpStaysWithinItsBoundOverItsRange)
{
  auto check = [](double y) {
    const long double ref = std::exp(static_cast<long double>(y));
    const double rel = static_cast<double>(std::fabs(static_cast<long double>(k3fast::Exp(y)) / ref - 1.0L));
    ASSERT_LE(rel, kExpRelBound) << "y " << y;
  };
  // Every step of 1/1024 from -708 to 708 (each rounding interval of y / ln 2 is crossed many
  // times), plus random points and the ends.
  for (int i = -708 * 1024; i <= 708 * 1024; ++i)
    check(i / 1024.0);
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> y(-708.0, 708.0);
  for (int i = 0; i < 200000; ++i)
    check(y(rng));
  for (double v : {-708.0, 708.0, 0.0, -0.0, 1e-300, -1e-300, 0.5 * M_LN2, -0.5 * M_LN2})
    check(v);
  EXPECT_EQ(k3fast::Exp(0.0), 1.0);
}

TEST(FastMath, InputsOutsideTheRangeGoToTheCLibrary)
{
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double x : {0.0, -0.0, -1.0, 4.9e-324, 1e-310, inf, -inf, nan})
  {
    const double a = k3fast::Log(x), b = std::log(x);
    EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << x;
  }
  for (double y : {708.5, 709.7, 710.0, -708.5, -745.0, -800.0, inf, -inf, nan})
  {
    const double a = k3fast::Exp(y), b = std::exp(y);
    EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << y;
  }
}

TEST(FastMath, FourLanesGiveTheScalarBits)
{
  // Table edges (both sides, a few binades), a sweep over the whole range, and the inputs handed
  // to the C library, mixed into the same groups of four as ordinary ones.
  std::vector<double> logIn, expIn;
  for (int step = 181; step <= 309; ++step)
    for (int e : {-1022, -1, 0, 1, 1023})
    {
      const double edge = std::ldexp(step < 256 ? step / 256.0 : step / 128.0 - 1.0, e);
      for (double x : {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 2.0 * edge)})
        logIn.push_back(x);
    }
  for (int i = -20000; i <= 20000; ++i)
    logIn.push_back(std::exp(i * 0.0355));
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double x : {0.0, -0.0, -1.0, 4.9e-324, 1e-310, inf, -inf, nan, 1.0, DBL_MIN, DBL_MAX})
    logIn.push_back(x);
  for (int i = -708 * 128; i <= 708 * 128; ++i)
    expIn.push_back(i / 128.0 + 1e-3);
  for (int j = -64; j <= 64; ++j) // both sides of each rounding point of 64 y / ln 2
    for (double d : {-1e-12, 0.0, 1e-12})
      expIn.push_back((j + 0.5) * M_LN2 / 64.0 + d);
  for (double y : {0.0, -0.0, 708.0, -708.0, 708.5, -745.0, -800.0, 710.0, inf, -inf, nan})
    expIn.push_back(y);
  auto check = [](std::vector<double> in, void (*run)(const double*, double*, int), double (*one)(double)) {
    while (in.size() % 4 != 0)
      in.push_back(1.0);
    std::vector<double> out(in.size());
    run(in.data(), out.data(), static_cast<int>(in.size()));
    for (size_t i = 0; i < in.size(); ++i)
    {
      const double want = one(in[i]);
      if (std::isnan(want))
        ASSERT_TRUE(std::isnan(out[i])) << in[i];
      else
        ASSERT_EQ(out[i], want) << in[i];
    }
  };
  check(logIn, Log4Run, k3fast::Log);
  check(expIn, Exp4Run, k3fast::Exp);
}

TEST(RunLanes, MaxAndMinGiveTheBitsOfStdMaxAndMin)
{
  // Every ordered pair of a table that holds both zeros, NaN, the infinities, a subnormal and
  // equal values.
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {0.0, -0.0, nan, -nan, inf, -inf, 4.9e-324, -1.0, 1.0, 0.5, DBL_MAX};
  std::vector<double> a, b;
  for (double x : values)
    for (double y : values)
    {
      a.push_back(x);
      b.push_back(y);
    }
  while (a.size() % 4 != 0)
  {
    a.push_back(1.0);
    b.push_back(2.0);
  }
  const int n = static_cast<int>(a.size());
  std::vector<double> max(n), min(n);
  MaxMinRun(a.data(), b.data(), max.data(), min.data(), n);
  for (int i = 0; i < n; ++i)
  {
    const double wantMax = std::max(a[i], b[i]), wantMin = std::min(a[i], b[i]);
    EXPECT_EQ(std::memcmp(&max[i], &wantMax, sizeof(double)), 0) << a[i] << " " << b[i];
    EXPECT_EQ(std::memcmp(&min[i], &wantMin, sizeof(double)), 0) << a[i] << " " << b[i];
  }
}
