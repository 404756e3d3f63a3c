/*
 * Folds an array once for the smallest and largest of its positive values and whether any value is
 * not positive, which is what CDbThreshold's AnyBelow and AnyAbove compare with their flip points.
 * One template does the work in four-double lanes: two accumulator pairs take eight values per
 * pass, one more lane of four follows, then a scalar tail. The three public entries only choose
 * which extremes the fold keeps.
 */
#include "dsp/DbThreshold.h"
#include "dsp/VectorLanes.h"

#include <algorithm>

namespace
{
using namespace k3lanes;

// CDbThreshold::PositiveExtremes with the smallest (kLow) or the largest (kHigh) or both.
template <bool kLow, bool kHigh>
K3_LANES_INLINE void FoldExtremes(const double* x, int n, double& smallest, double& largest, bool& other)
{
  // These starts are the answers for no positive value at all (n of 0 included): +inf smallest, 0
  // largest, other false.
  const V zero = Splat(0.0), inf = Splat(INFINITY);
  V lo0 = inf, lo1 = inf, hi0 = zero, hi1 = zero;
  M notPositive = {0, 0, 0, 0};
  // Non-positive values (and NaN) enter the smallest as +inf; the largest takes v > hi >= 0 only.
  auto fold = [&](V v, V& lo, V& hi) __attribute__((always_inline)) {
    const M positive = (M)(v > zero);
    // A lane set here stays set, because NaN also fails v > 0, so other ends true if any lane ever
    // held a non-positive or NaN value.
    notPositive |= ~positive;
    if (kLow)
    {
      const V w = Select(positive, v, inf);
      lo = Select((M)(w < lo), w, lo);
    }
    if (kHigh)
      hi = Select((M)(v > hi), v, hi);
  };
  int i = 0;
  for (; i + 8 <= n; i += 8)
  {
    fold(Load(x + i), lo0, hi0);
    fold(Load(x + i + 4), lo1, hi1);
  }
  if (i + 4 <= n)
  {
    fold(Load(x + i), lo0, hi0);
    i += 4;
  }
  // The two accumulators merge, and then their four lanes merge, before the tail of at most three
  // values that no lane load covered.
  const V lo = Select((M)(lo1 < lo0), lo1, lo0), hi = Select((M)(hi1 > hi0), hi1, hi0);
  double s = lo[0], l = hi[0];
  bool o = notPositive[0] || notPositive[1] || notPositive[2] || notPositive[3];
  for (int k = 1; k < 4; ++k)
  {
    s = std::min(s, lo[k]);
    l = std::max(l, hi[k]);
  }
  for (; i < n; ++i)
  {
    if (x[i] > 0.0)
    {
      s = std::min(s, x[i]);
      l = std::max(l, x[i]);
    }
    else
      o = true;
  }
  smallest = s;
  largest = l;
  other = o;
}
} // namespace

K3_LANES_CLONES
void CDbThreshold::PositiveExtremes(const double* x, int n, double& smallest, double& largest, bool& other)
{
  FoldExtremes<true, true>(x, n, smallest, largest, other);
}

K3_LANES_CLONES
void CDbThreshold::PositiveSmallest(const double* x, int n, double& smallest, bool& other)
{
  // The fold writes both outputs, so the extreme that was not asked for lands in a local and is
  // dropped.
  double largest;
  FoldExtremes<true, false>(x, n, smallest, largest, other);
}

K3_LANES_CLONES
void CDbThreshold::PositiveLargest(const double* x, int n, double& largest, bool& other)
{
  double smallest;
  FoldExtremes<false, true>(x, n, smallest, largest, other);
}
