#pragma once
// Four doubles per vector for the meters' run loops (the compiler's generic vectors: one AVX
// operation, or two SSE2 ones on the baseline). Only elementwise IEEE operations are used, so a
// lane gives the bits the scalar expression written in the same order gives.

#include <cstring>

// The helpers are always inlined: their vector arguments never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"
#define K3_LANES_INLINE __attribute__((always_inline)) inline

namespace k3lanes
{
typedef double V __attribute__((vector_size(32)));
typedef long long M __attribute__((vector_size(32)));

// m's lanes are all ones or all zeros (comparison results): a blend where the processor has one.
K3_LANES_INLINE V Select(M m, V a, V b) { return m ? a : b; }
K3_LANES_INLINE V Load(const double* p)
{
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
K3_LANES_INLINE void Store(double* p, V v) { std::memcpy(p, &v, sizeof v); }
K3_LANES_INLINE V Splat(double d) { return V{d, d, d, d}; }
K3_LANES_INLINE V Abs(V a) { return (V)((M)a & ~(M)Splat(-0.0)); }
// s < 0 ? 0 : s in each lane (-0 and NaN kept) as one maximum instruction: zero holds zeros
// the compiler does not see as constants (see Zeros), else it builds the choice as a mask.
template <class T> K3_LANES_INLINE T AtLeastZero(T s, T zero) { return zero > s ? zero : s; }
// Zeros read through a volatile, for AtLeastZero (once before a loop).
template <class T> K3_LANES_INLINE T Zeros()
{
  volatile double z = 0.0;
  return T{} + z;
}

#if defined(__clang__)
#define K3_LANES_SHUFFLE(a, b, i, j, k, l) __builtin_shufflevector(a, b, i, j, k, l)
#else
#define K3_LANES_SHUFFLE(a, b, i, j, k, l) __builtin_shuffle(a, b, M{i, j, k, l})
#endif
// Four rows of four become four columns: r[q][l] <- r[l][q].
K3_LANES_INLINE void Transpose(V& r0, V& r1, V& r2, V& r3)
{
  const V t0 = K3_LANES_SHUFFLE(r0, r1, 0, 4, 2, 6), t1 = K3_LANES_SHUFFLE(r0, r1, 1, 5, 3, 7);
  const V t2 = K3_LANES_SHUFFLE(r2, r3, 0, 4, 2, 6), t3 = K3_LANES_SHUFFLE(r2, r3, 1, 5, 3, 7);
  r0 = K3_LANES_SHUFFLE(t0, t2, 0, 1, 4, 5);
  r1 = K3_LANES_SHUFFLE(t1, t3, 0, 1, 4, 5);
  r2 = K3_LANES_SHUFFLE(t0, t2, 2, 3, 6, 7);
  r3 = K3_LANES_SHUFFLE(t1, t3, 2, 3, 6, 7);
}
} // namespace k3lanes

// The run loops built twice where the processor may have AVX2: once for it, once for baseline
// x86-64, chosen when the library loads. Both give the same bits (no fused multiply-add). Not
// under the sanitizers: the choice runs while the library is relocated, before their runtime is up.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && \
  !defined(__SANITIZE_ADDRESS__)
#define K3_LANES_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define K3_LANES_CLONES
#endif
