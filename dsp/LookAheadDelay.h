#pragma once
// Fractional delay line with a gliding delay, used for the compressor's look-ahead.

#include "dsp/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

class CDelayLine
{
public:
  CDelayLine() = default;
  ~CDelayLine() { delete[] mRing; }
  CDelayLine(const CDelayLine&) = delete;
  CDelayLine& operator=(const CDelayLine&) = delete;

  // Sizes the ring for n samples (cleared to fill) when the length changes; the glide restarts
  // at 0 either way. Returns false when the ring could not be allocated: the old ring stays.
  bool SetLength(int n, double fill, int glideSamples);
  // Forgets what the ring holds (every slot fill); the delay stands at its target at once.
  void ClearHeld(double fill)
  {
    if (mRing)
      std::fill(mRing, mRing + std::max(mLength, 1), fill);
    mWriteIndex = 0;
    mReadPos = 0.0;
    mGlide = mDelay = mTarget;
    mSettled = 1;
    mActive = 0;
  }
  void SetTarget(double samples)
  {
    if (!(samples == mTarget))
      mSettled = 0;
    mTarget = samples;
  }

  // Where one sample reads and writes. Lines with the same length, target and glide (which the
  // engine sets up together) share one step: Advance on the first line, Exchange on each.
  struct SStep
  {
    int read, next, write;
    double frac;
    bool pass;
  };

  // One glide step and the read position; moves the write index on.
  SStep Advance()
  {
    double d = mDelay;
    if (!mSettled)
    {
      const double g = mA * mGlide + mOneMinusA * mTarget;
      // Once the glide stops moving it stays where it is until the target or the length changes.
      mSettled = g == mGlide;
      mGlide = g;
      mActive = 1;
      d = g;
      if (std::fabs(g - mTarget) < mThreshold)
      {
        mActive = 0;
        d = mTarget;
      }
      mDelay = d;
    }
    SStep s{0, 0, 0, 0.0, true};
    if (!(d > 0.0) || mLength <= 0)
      return s;
    const double c = d < mLength ? d : static_cast<double>(mLength);
    // The read position fmod(write index + N - c, N) and the wraps below, without divisions:
    // the operands lie in [0, 2N), where fmod(a, N) is a or a - N, and a - N is exact there.
    const double n = static_cast<double>(mLength);
    const double a = mWriteIndex + (mLength - c);
    const double p = a >= n ? a - n : a;
    const int i = static_cast<int>(p); // p >= 0: truncation is the floor
    s.read = i;
    s.frac = p - i;
    s.next = i + 1 == mLength ? 0 : i + 1;
    s.write = mWriteIndex;
    s.pass = false;
    mWriteIndex = mWriteIndex + 1 == mLength ? 0 : mWriteIndex + 1;
    const double q = p + 1.0;
    mReadPos = q >= n ? q - n : q;
    return s;
  }

  // The delayed sample at the step's position; x goes into the ring.
  double Exchange(const SStep& s, double x)
  {
    if (s.pass)
      return x;
    // A whole delay reads one slot ((1 - 0) a + 0 b is a).
    const double y = s.frac == 0.0 ? mRing[s.read] : (1.0 - s.frac) * mRing[s.read] + s.frac * mRing[s.next];
    mRing[s.write] = x;
    return y;
  }

  // n steps at once while the glide holds still at a whole number of samples (or passes the
  // signal): the first step, whose positions each later step moves on by one. False, changing
  // nothing, while the delay glides or lies between samples.
  bool AdvanceRun(int n, SStep& first)
  {
    if (!mSettled || n <= 0)
      return false;
    if (!(mDelay > 0.0) || mLength <= 0)
    {
      first = SStep{0, 0, 0, 0.0, true};
      return true;
    }
    const double c = mDelay < mLength ? mDelay : static_cast<double>(mLength);
    if (c != std::floor(c))
      return false;
    first = Advance();
    mWriteIndex = static_cast<int32_t>((mWriteIndex + (n - 1LL)) % mLength);
    mReadPos = static_cast<double>((first.read + static_cast<long long>(n)) % mLength);
    return true;
  }

  // Exchange for each sample of a run whose steps AdvanceRun gave: y[k] is the delayed sample
  // for x[k] (y may be x).
  void ExchangeRun(const SStep& first, const double* x, double* y, int n)
  {
    if (first.pass)
    {
      if (y != x)
        std::copy(x, x + n, y);
      return;
    }
    // In pieces that end at the next wrap of either position and read no slot that the same piece
    // writes first (a delay shorter than the piece): in a piece, four samples at a time are read,
    // then written.
    int r = first.read, w = first.write;
    for (int k = 0; k < n;)
    {
      int m = std::min(n - k, std::min(mLength - r, mLength - w));
      if (w > r)
        m = std::min(m, w - r);
      const double* from = mRing + r;
      double* to = mRing + w;
      const double* in = x + k;
      double* out = y + k;
      int i = 0;
      for (; i + 4 <= m; i += 4)
      {
        const k3lanes::V v = k3lanes::Load(from + i);
        k3lanes::Store(to + i, k3lanes::Load(in + i));
        k3lanes::Store(out + i, v);
      }
      for (; i < m; ++i)
      {
        const double v = from[i];
        to[i] = in[i];
        out[i] = v;
      }
      k += m;
      r = r + m == mLength ? 0 : r + m;
      w = w + m == mLength ? 0 : w + m;
    }
  }

  double Process(double x)
  {
    const SStep s = Advance();
    return Exchange(s, x);
  }

  int Length() const { return mLength; }
  double Target() const { return mTarget; }

  double* mRing = nullptr;
  int32_t mLength = 0;
  double mDelay = 0.0;
  int32_t mWriteIndex = 0;
  double mReadPos = 0.0;
  double mTarget = 0.0;
  double mA = 0.0;
  double mOneMinusA = 1.0;
  double mGlide = 0.0;
  double mThreshold = 0.001;
  uint8_t mActive = 0;
  uint8_t mSettled = 0; // the glide has reached its fixed point for the target
};
