#pragma once
// A comparison of a linear amplitude, taken in dB (k3units::GainToDb: -144 at or below 0),
// with a threshold in dB, answered without a logarithm per sample: the dB form rises with x, so
// the comparison is one of x against the amplitude where it flips, found once per threshold by
// bisection over the doubles. It gives the dB comparison's answer for every x, as long as the
// library logarithm never falls as its argument rises (it is monotonic to within one rounding).

#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/Units.h"

class CDbThreshold
{
public:
  // Recomputes the flip points only when the threshold changed.
  void Set(double thresholdDb)
  {
    if (thresholdDb == mDb || (std::isnan(thresholdDb) && std::isnan(mDb)))
      return;
    mDb = thresholdDb;
    mBelowFrom = Search(thresholdDb, false);
    mAboveFrom = Search(thresholdDb, true);
    mSilentBelow = k3units::kMinLevelDb < thresholdDb;
    mSilentAbove = k3units::kMinLevelDb > thresholdDb;
  }

  // dB(x) < threshold.
  bool Below(double x) const { return x > 0.0 ? x < mBelowFrom : mSilentBelow; }
  // dB(x) > threshold.
  bool Above(double x) const { return x > 0.0 ? x >= mAboveFrom : mSilentAbove; }

  static double ToDb(double x) { return k3units::GainToDb(x); }

  // Whether Below (Above) holds for any of n values: for a positive x both are comparisons with
  // a fixed point, so the smallest (largest) positive x answers for all of them, and any other x
  // (zero, negative, NaN) gives the silent answer. Four values at a time; one pass (Extremes)
  // answers for any threshold.
  struct SExtremes
  {
    double smallest, largest; // positive values' (+inf and 0 for none)
    bool other;               // whether any value is not positive
  };
  static SExtremes Extremes(const double* x, int n)
  {
    SExtremes e;
    PositiveExtremes(x, n, e.smallest, e.largest, e.other);
    return e;
  }
  // Extremes for AnyBelow only (smallest and other), and for AnyAbove only (largest and other):
  // one fold less each.
  static SExtremes ExtremesBelow(const double* x, int n)
  {
    SExtremes e{INFINITY, NAN, false};
    PositiveSmallest(x, n, e.smallest, e.other);
    return e;
  }
  static SExtremes ExtremesAbove(const double* x, int n)
  {
    SExtremes e{NAN, 0.0, false};
    PositiveLargest(x, n, e.largest, e.other);
    return e;
  }
  bool AnyBelow(const SExtremes& e) const { return (e.other && mSilentBelow) || e.smallest < mBelowFrom; }
  bool AnyAbove(const SExtremes& e) const { return (e.other && mSilentAbove) || (e.largest > 0.0 && e.largest >= mAboveFrom); }
  bool AnyBelow(const double* x, int n) const { return AnyBelow(Extremes(x, n)); }
  bool AnyAbove(const double* x, int n) const { return AnyAbove(Extremes(x, n)); }

private:
  // The smallest positive double whose dB value is at least (strict: above) the threshold; +inf
  // when there is none among the finite doubles.
  static double Search(double db, bool strict)
  {
    auto reaches = [db, strict](uint64_t bits) {
      double x;
      std::memcpy(&x, &bits, sizeof x);
      const double v = k3units::kDbPerNeper * std::log(x);
      return strict ? v > db : v >= db;
    };
    uint64_t lo = 1, hi = 0x7FF0000000000000ull; // smallest denormal .. +inf
    if (!reaches(hi))
      return std::nan("");
    while (lo < hi)
    {
      const uint64_t mid = lo + (hi - lo) / 2;
      if (reaches(mid))
        hi = mid;
      else
        lo = mid + 1;
    }
    double x;
    std::memcpy(&x, &lo, sizeof x);
    return x;
  }

  // The smallest and largest positive x (+inf and 0 for none), and whether any x is not positive.
  static void PositiveExtremes(const double* x, int n, double& smallest, double& largest, bool& other);
  static void PositiveSmallest(const double* x, int n, double& smallest, bool& other);
  static void PositiveLargest(const double* x, int n, double& largest, bool& other);

  double mDb = std::nan("");
  double mBelowFrom = 0.0;
  double mAboveFrom = 0.0;
  bool mSilentBelow = false;
  bool mSilentAbove = false;
};
