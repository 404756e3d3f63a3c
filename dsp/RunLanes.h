#pragma once
// Run loops written once for four samples at a time and for one: the body is a generic lambda of
// (k, lane) that reads and writes through Get and Put, so the lanes give the bits the one-sample
// form gives (see VectorLanes.h).

#include "dsp/VectorLanes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>

// On a function whose loops are written with the helpers below: every call in it is inlined, so
// that the loop bodies (lambdas) are built for the function's own target (see K3_LANES_CLONES).
#define K3_LANES_FLATTEN __attribute__((flatten))

namespace k3lanes
{
struct SFour // samples k to k + 3
{
};
struct SOne // sample k
{
};

// A run's four doubles as one vector (the element's alignment): reads and writes through it alias
// doubles only, so that a loop's pointers and settings stay in registers across its writes.
typedef double VRun __attribute__((vector_size(32), aligned(alignof(double))));
K3_LANES_INLINE V Get(SFour, const double* p) { return *reinterpret_cast<const VRun*>(p); }
K3_LANES_INLINE double Get(SOne, const double* p) { return *p; }
K3_LANES_INLINE V Fill(SFour, double d) { return Splat(d); }
K3_LANES_INLINE double Fill(SOne, double d) { return d; }
// p's values from k, or its first value throughout where it holds one over the run (held).
template <class Lane> K3_LANES_INLINE auto GetHeld(Lane lane, const double* p, int k, bool held)
{
  return held ? Fill(lane, p[0]) : Get(lane, p + k);
}
K3_LANES_INLINE void Put(double* p, V v) { *reinterpret_cast<VRun*>(p) = v; }
K3_LANES_INLINE void Put(double* p, double v) { *p = v; }
// 0 in the lanes of x.
template <class T>
K3_LANES_INLINE T Zero(const T&)
{
  return T{};
}

// std::max, std::min, std::fabs and k3units::Finite lane by lane. The choices of Max and Min are
// written on the values themselves (not through a mask) so that the compiler sees the
// processor's max and min, whose operand order gives std::max's and std::min's results (NaN and
// zeros of both signs included).
K3_LANES_INLINE V Max(V a, V b) { return a < b ? b : a; }
K3_LANES_INLINE double Max(double a, double b) { return std::max(a, b); }
K3_LANES_INLINE V Min(V a, V b) { return b < a ? b : a; }
K3_LANES_INLINE double Min(double a, double b) { return std::min(a, b); }
K3_LANES_INLINE double Abs(double a) { return std::fabs(a); }
K3_LANES_INLINE V Finite(V a) { return Select((M)(Abs(a) <= Splat(DBL_MAX)), a, Splat(0.0)); }
K3_LANES_INLINE double Finite(double a) { return std::isfinite(a) ? a : 0.0; }

// f(k, SFour) for k = 0, 4, ... while four samples are left, then f(k, SOne) for the rest.
template <class F>
K3_LANES_INLINE void ForRun(int n, F&& f)
{
  int k = 0;
  for (; k + 4 <= n; k += 4)
    f(k, SFour{});
  for (; k < n; ++k)
    f(k, SOne{});
}

// f(std::true_type) or f(std::false_type): a setting of the run as a constant of the loop body.
template <class F>
K3_LANES_INLINE void Choose(bool on, F&& f)
{
  if (on)
    f(std::true_type{});
  else
    f(std::false_type{});
}
} // namespace k3lanes
