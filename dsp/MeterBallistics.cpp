#include "dsp/MeterBallistics.h"
#include "dsp/VectorLanes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

bool SBallisticsLanes::Add(const CMeterBallistics& r, const double* in, double* out)
{
  if (lanes >= kMaxLanes)
    return false;
  const int j = lanes++;
  value[j] = r.mValue;
  maximum[j] = r.mMaximum;
  counter[j] = r.mHoldCounter;
  state[j] = r.mState;
  attack[j] = r.mAttack;
  release[j] = r.mRelease;
  hold[j] = r.mHoldLength;
  invert[j] = r.mInvert == 1 ? 1.0 : 0.0;
  x[j] = in;
  shown[j] = out;
  return true;
}

void SBallisticsLanes::Pad()
{
  while (lanes % 4 != 0 && lanes > 0)
  {
    const int j = lanes++;
    value[j] = value[0];
    maximum[j] = maximum[0];
    counter[j] = counter[0];
    state[j] = state[0];
    attack[j] = attack[0];
    release[j] = release[0];
    hold[j] = hold[0];
    invert[j] = invert[0];
    x[j] = x[0];
    shown[j] = nullptr;
  }
}

void SBallisticsLanes::Get(int j, CMeterBallistics& r) const
{
  r.mValue = value[j];
  r.mMaximum = maximum[j];
  r.mHoldCounter = static_cast<int>(counter[j]);
  r.mState = static_cast<int>(state[j]);
}

namespace
{
using namespace k3lanes;

// G groups of four lanes, sample by sample, the groups interleaved so that their chains overlap.
// Each operation is the one CMeterBallistics::Process does, in the same order (no contraction).
// The inputs are first copied sample-major for a chunk, so that a group's four inputs are one
// load, and the shown values leave the same way.
template <int G>
__attribute__((always_inline)) inline void RunGroups(SBallisticsLanes& s, int n)
{
  constexpr int kChunk = 16;
  constexpr int L = 4 * G;
  double in[kChunk][L], shown[kChunk][L];
  V value[G], maximum[G], counter[G], state[G];
  for (int g = 0; g < G; ++g)
  {
    value[g] = Load(s.value + 4 * g);
    maximum[g] = Load(s.maximum + 4 * g);
    counter[g] = Load(s.counter + 4 * g);
    state[g] = Load(s.state + 4 * g);
  }
  const M absMask = {0x7FFFFFFFFFFFFFFFLL, 0x7FFFFFFFFFFFFFFFLL, 0x7FFFFFFFFFFFFFFFLL, 0x7FFFFFFFFFFFFFFFLL};
  const V one = Splat(1.0), zero = Splat(0.0), four = Splat(4.0), floorV = Splat(1e-8);
  // One chunk of len samples from start; a whole chunk has its length known to the compiler.
  auto chunk = [&](int start, auto lenTag) {
    const int len = decltype(lenTag)::value > 0 ? decltype(lenTag)::value : std::min(kChunk, n - start);
    for (int j = 0; j < L; ++j)
    {
      const double* x = s.x[j] + start;
      for (int i = 0; i < len; ++i)
        in[i][j] = x[i];
    }
    for (int i = 0; i < len; ++i)
    {
      for (int g = 0; g < G; ++g)
      {
        const V a = (V)((M)Load(&in[i][4 * g]) & absMask);
        const M invert = (M)(Load(s.invert + 4 * g) == one);
        const V y = Select(invert, one - Select((M)(one < a), one, a), a);
        maximum[g] = Select((M)(maximum[g] < y), y, maximum[g]);
        const V v = value[g];
        const V st = state[g], c = counter[g];
        const M rising = (M)(y > v);
        const M holding = (M)(st == one);
        const M holdEnds = holding & (M)(c >= Load(s.hold + 4 * g));
        const M releasing = (M)(st == four) | holdEnds;
        const V attacked = (v - y) * Load(s.attack + 4 * g) + y;
        const V released = (v - y) * Load(s.release + 4 * g) + y;
        const V next = Select(rising, attacked, Select(releasing, released, v));
        counter[g] = Select(rising, zero, Select(holding, c + one, c));
        state[g] = Select(rising, one, Select(holdEnds, four, st));
        value[g] = Select((M)(next < floorV), zero, next);
        Store(&shown[i][4 * g], Select(invert, one - value[g], value[g]));
      }
    }
    for (int j = 0; j < L; ++j)
    {
      if (double* out = s.shown[j])
        for (int i = 0; i < len; ++i)
          out[start + i] = shown[i][j];
    }
  };
  int start = 0;
  for (; start + kChunk <= n; start += kChunk)
    chunk(start, std::integral_constant<int, kChunk>());
  if (start < n)
    chunk(start, std::integral_constant<int, 0>());
  for (int g = 0; g < G; ++g)
  {
    Store(s.value + 4 * g, value[g]);
    Store(s.maximum + 4 * g, maximum[g]);
    Store(s.counter + 4 * g, counter[g]);
    Store(s.state + 4 * g, state[g]);
  }
}
} // namespace

K3_LANES_CLONES
void ProcessBallisticsLanes(SBallisticsLanes& s, int n)
{
  switch (s.lanes / 4)
  {
  case 0: break;
  case 1: RunGroups<1>(s, n); break;
  case 2: RunGroups<2>(s, n); break;
  case 3: RunGroups<3>(s, n); break;
  case 4: RunGroups<4>(s, n); break;
  case 5: RunGroups<5>(s, n); break;
  case 6: RunGroups<6>(s, n); break;
  case 7: RunGroups<7>(s, n); break;
  default: RunGroups<8>(s, n); break;
  }
}
