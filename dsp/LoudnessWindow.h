#pragma once
// Sliding mean-square window over a stereo pair, plain or K-weighted (RMS, momentary 0.4 s,
// short-term 3 s).

#include "dsp/KWeighting.h"
#include "dsp/SpareBuffer.h"

#include <memory>

class CLoudnessWindow
{
public:
  enum EMode { kPlain = 0, kMomentary = 2, kShortTerm = 3 };

  // Rebuilds and clears only when the window length changes. A new length takes the spare's
  // buffer when one is given (false, changing nothing, when it does not fit) and is allocated
  // otherwise (false, keeping the previous ring, when memory runs out).
  bool Setup(int mode, double seconds, double sampleRate, CSpareBuffer* spare = nullptr);
  // The ring length Setup gives.
  static int LengthFor(int mode, double seconds, double sampleRate);
  void Clear();

  void Process(double x0, double x1)
  {
    x0 = SafeMeterSample(x0);
    x1 = SafeMeterSample(x1);
    if (mMode == kMomentary || mMode == kShortTerm)
    {
      x0 = mHighPass0.Process(mShelf0.Process(x0));
      x1 = mHighPass1.Process(mShelf1.Process(x1));
    }
    if (!mRing)
      return;
    const double p = x0 * x0 + x1 * x1;
    mSum += p;
    const double old = mRing[mPos];
    mRing[mPos] = p;
    mSum -= old;
    if (mSum < 0.0)
      mSum = 0.0;
    if (++mPos >= mN)
      mPos = 0;
    mMeanSquare = mSum / mN;
  }

  int GetLength() const { return mN; }

  std::unique_ptr<double[]> mRing;
  int mN = 0;
  int mPos = 0;
  double mSum = 0.0;
  double mMeanSquare = 0.0;
  CKWeightingStage mShelf0, mHighPass0, mShelf1, mHighPass1;
  int mMode = kPlain;
  double mScale = 1.0; // 10^(-0.691/20) when K-weighted: readers get LUFS from 20 log10(sqrt(ms) x scale)
};
