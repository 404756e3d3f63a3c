#pragma once
// A run of n samples through a ring of length slots from slot pos on, in stretches without a wrap.

#include <algorithm>

// f(offset in the run, first slot, count) for each stretch; returns the slot after the run.
template <class F>
inline int ForRingStretches(int n, int pos, int length, F&& f)
{
  for (int k = 0; k < n;)
  {
    const int len = std::min(n - k, length - pos);
    f(k, pos, len);
    k += len;
    if ((pos += len) >= length)
      pos = 0;
  }
  return pos;
}
