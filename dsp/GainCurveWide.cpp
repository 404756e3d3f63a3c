// The gain curve eight lanes at a time. This file alone is built for AVX-512 (x86-64-v4) and
// without contracting multiplies and adds into FMA (see CMakeLists.txt): each lane gives the bits
// of the four-lane and scalar forms. It instantiates only eight-lane templates, so nothing built
// here stands in for code the other files share.
#include "dsp/GainCurveLanes.h"

#if K3_WIDE_LANES
uint64_t k3curve::ClassicCurveRun8(const SClassicRun& c, const double* level, double* gain, int n)
{
  return ClassicCurveLanes<V8>(c, level, gain, n);
}
#endif
