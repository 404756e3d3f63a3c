#pragma once
// Output clipper of one channel, and the ratio of its last output to its last input.

class CClipper
{
public:
  enum EMode { kOff = 0, kHard = 1, kTanh = 2, kSin = 3, kQuintic = 4 };
  static constexpr int kRun = 64; // samples per pass of the pair

  void Setup(double ceilingDb);
  double Process(int mode, double x);
  // n samples in place, gain[k] their ratios of output to input: n calls of Process.
  void ProcessRun(int mode, double* x, double* gain, int n);
  // Both channels' clippers over n samples in place; ratio[k] the smaller of the two ratios, 1
  // while the mode is off (nothing is clipped then).
  static void ProcessPairRun(CClipper (&pair)[2], int mode, double* left, double* right, double* ratio, int n);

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
