#pragma once
// Inter-sample peak estimate of one channel by polyphase interpolation (BS.1770 Annex 2):
// 4 phases up to 48 kHz, 2 up to 96 kHz, none above.

#include "dsp/KWeighting.h"

extern const double kTruePeakTable4x[48];
extern const double kTruePeakTable2x[48];

class CTruePeakFilter
{
public:
  static constexpr int kTaps = 48;

  void Setup(double sampleRate);
  void Reset();

  // Feeds one sample and returns the true-peak magnitude estimate.
  double Process(double x)
  {
    x = SafeMeterSample(x);
    const double ax = std::fabs(x);
    if (mPhases <= 1)
    {
      mResult = ax;
      return ax;
    }
    const int len = kTaps / mPhases;
    // Each scaled input is kept twice so the newest len values are contiguous.
    mPos = mPos == 0 ? len - 1 : mPos - 1;
    const double xs = x * mScale;
    mRing[mPos] = xs;
    mRing[mPos + len] = xs;
    // A history of zeros interpolates to exactly 0: a silent channel skips the sums.
    if (x == 0.0)
    {
      if (mZeroRun >= len)
      {
        mResult = 0.0;
        return 0.0;
      }
      ++mZeroRun;
    }
    else
      mZeroRun = 0;
    const double* hist = mRing + mPos; // hist[i] = input of i samples ago
    double peak = 0.0;
    for (int j = 0; j < mPhases; ++j)
    {
      const double* taps = mPhaseTaps + j * len; // taps[i] = table[M - 1 - j - P i]
      double a0 = 0.0, a1 = 0.0;
      for (int i = 0; i < len; i += 2)
      {
        a0 += taps[i] * hist[i];
        a1 += taps[i + 1] * hist[i + 1];
      }
      peak = std::fmax(peak, std::fabs(a0 + a1));
    }
    mResult = std::fmax(peak, ax) * mGain;
    return mResult;
  }

  double GetLast() const { return mResult; }
  int GetPhases() const { return mPhases; }

  double mTableA[kTaps] = {};
  double mTableB[kTaps] = {};
  const double* mTable = mTableA;
  double mSum = 1.0;
  double mGain = 1.0; // 1 / sum of the table in use
  int mPhases = 1;
  int mTapCount = kTaps;
  int mPos = 0;
  double mRing[kTaps] = {};
  double mPhaseTaps[kTaps] = {}; // the table in use regrouped per phase for the inner loop
  double mResult = 0.0;
  double mScale = 1.0; // the phase count as a double
  int mZeroRun = kTaps; // how many of the newest inputs were 0
};
