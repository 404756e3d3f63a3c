/*
 * Resizes the delay line's ring only when its length changes or no ring exists, and keeps the old
 * ring if allocation fails.
 */
#include "dsp/LookAheadDelay.h"

#include <algorithm>
#include <new>

bool CDelayLine::SetLength(int n, double fill, int glideSamples)
{
  bool ok = true;
  if (n < 0)
    n = 0;
  if (!mRing || n != mLength)
  {
    double* ring = new (std::nothrow) double[std::max(n, 1)];
    if (ring)
    {
      delete[] mRing;
      mRing = ring;
      mLength = n;
      mRing[0] = 0.0;
      if (n > 0)
        std::fill(mRing, mRing + n, fill);
      mWriteIndex = 0;
      mReadPos = 0.0;
    }
    else
      ok = false;
  }
  // One-pole glide coefficient exp(-2π/glideSamples); zero or negative lengths give 0, so the
  // first Advance puts the glide at the target.
  mA = glideSamples > 0 ? std::exp(-6.283185307179586 / glideSamples) : 0.0;
  mOneMinusA = 1.0 - mA;
  mGlide = 0.0;
  mDelay = 0.0;
  mSettled = 0;
  mThreshold = 0.001;
  return ok;
}
