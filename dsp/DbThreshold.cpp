#include "dsp/DbThreshold.h"
#include "dsp/VectorLanes.h"

#include <algorithm>

K3_LANES_CLONES
void CDbThreshold::PositiveExtremes(const double* x, int n, double& smallest, double& largest, bool& other)
{
  using namespace k3lanes;
  const V zero = Splat(0.0);
  V lo = Splat(INFINITY), hi = zero;
  M notPositive = {0, 0, 0, 0};
  int i = 0;
  for (; i + 4 <= n; i += 4)
  {
    const V v = Load(x + i);
    const M positive = (M)(v > zero);
    notPositive |= ~positive;
    lo = Select(positive & (M)(v < lo), v, lo);
    hi = Select((M)(v > hi), v, hi); // v > hi >= 0: positive
  }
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
