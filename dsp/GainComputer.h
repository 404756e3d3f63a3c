#pragma once
// Static transfer curve, level smoother and envelope of one compressor channel.

#include <cstdint>

// One attack or release segment of the envelope.
class CEnvelopeSegment
{
public:
  double Process(double previous, double target);

  int mStep = 0;
  double mStart = 0.0;
  double mCoef = 0.0;
  double mLength = 0.0;
  double mExponent = 1.0;
  double mShape = 0.0;
  int mMode = 0; // 0 one-pole, 3 custom shape
};

class CGainComputer
{
public:
  enum ETransferMode { kClassic = 0, kVari = 1, kAdvanced = 2 };
  enum EEnvState { kDelaying = 0, kAttacking = 1, kHolding = 2, kReleasing = 3 };

  void Setup(double sampleRate);
  void SetStaticCurve();
  double ProcessSample(double level);
  double ComputeTransferCurve(double level) const;
  double ApplyBallisticsCurve(double level);
  double ProcessEnvelope(double target);
  void ComputeAutoRelease(double level);

  // The ratio the curve uses: a ratio that is zero, negative or NaN counts as 1, +inf as 100.
  static double SanitiseRatio(double ratio);

  double mThresholdDb = 0.0;
  double mRatio = 1.0;
  double mKneeDb = 0.0;
  double mAttackMs = 0.0;
  double mHoldMs = 0.0;
  double mReleaseMs = 0.0;
  int mAutoRelease = 0;
  double mAttackDelayMs = 0.0;
  double mMaxGrDb = 0.0;
  double mMaxGr = 1.0;
  double mSampleRate = 0.0;
  double mThresholdLin = 1.0;
  double mKneeTopLin = 1.0;    // 10^((T + K)/20), set with the curve
  double mKneeBottomLin = 1.0; // 10^((T - K)/20)
  double mAttackShape[2] = {1.0, 0.0};  // exponent, fraction
  double mReleaseShape[2] = {1.0, 0.0}; // exponent, fraction
  int mAttackCustom = 0;
  int mReleaseCustom = 0;
  double mSmootherCoef = 0.0;
  double mRatioExponent = 0.0;
  // Set with the curve: the ratio it uses, its output level at 0 dB (T - T / R) and the
  // Classic knee's output level at its top.
  double mCurveRatio = 1.0;
  double mCurveTopDb = 0.0;
  double mClassicKneeTopDb = 0.0;
  int mTransferMode = kClassic;
  double mTensionKnee = 0.0;
  double mTensionLow = 0.0;
  double mTensionHigh = 0.0;
  double mLevel = 0.0;
  double mLevelStage = 0.0;
  double mEnvGain = 1.0;
  double mPrevGain = 1.0;
  double mStaticGain = 1.0;
  int mEnvState = kDelaying;
  int mHoldCount = 0;
  int mHoldLength = 1;
  int mDelayCount = 0;
  int mDelayLength = 1;
  CEnvelopeSegment mAttackSegment;
  CEnvelopeSegment mReleaseSegment;
  uint8_t mFeedback = 0;

  // Automatic release state; its coefficient does not feed the gain path.
  double mAutoReleaseCoef = 0.0;
  double mAutoPeak = 0.0;
  double mAutoFast = 0.0;
  double mAutoSlow = 0.0;
  double mAutoPeakFall = 1.0;
  double mAutoFastCoef = 0.0;
  double mAutoSlowCoef = 0.0;

private:
  double EffectiveRatio() const { return SanitiseRatio(mRatio); }
  double StepEnvelope(int waitState, int runState, int& count, int length, CEnvelopeSegment& segment,
                      double p, double target);
};
