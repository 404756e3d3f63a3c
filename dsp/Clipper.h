#pragma once
// Output clipper of one channel, and the ratio of its last output to its last input.

class CClipper
{
public:
  enum EMode { kOff = 0, kHard = 1, kTanh = 2, kSin = 3, kQuintic = 4 };

  void Setup(double ceilingDb);
  double Process(int mode, double x);

  double mScale = 8.656170245333781; // 6 / ln 2: 2^(v/6) = exp(v / scale)
  double mSoftThreshold = 0.0;
  double mSoftRange = 0.0;
  double mInvSoftRange = 0.0;
  double mSoftCeiling = 0.0;
  double mCeiling = 0.0;
  double mNegCeiling = 0.0;
  double mLastGain = 1.0;
  double mFactor = 1.0;
};
