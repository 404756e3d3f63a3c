#pragma once
// Static transfer curve, level smoother and envelope of one compressor channel.

#include <cstdint>

// A Bezier piece of the transfer curve, from (x0, y0) to (x3, y3) in dB with both inner control
// points at (x1, y1). Where the abscissa rises over the piece, its parameter t is tabled against
// the level at kCells even steps (a cubic per step) when the curve is set; a level's t then comes
// from the table and one Newton step, checked to |X - Bx(t)| <= kTolerance dB (the bracketed
// search finishes what the step leaves). A piece that folds back or is not finite is searched
// from the middle to 1e-6 dB.
class CCurveSegment
{
public:
  static constexpr int kCells = 32;
  static constexpr double kTolerance = 1e-9; // dB
  void Set(double x0, double y0, double x1, double y1, double x3, double y3);
  // The output level at X; y0 below the piece, y3 above it.
  double Level(double X) const;

  double mX0 = 0.0, mY0 = 0.0, mX1 = 0.0, mY1 = 0.0, mX3 = 0.0, mY3 = 0.0;
  bool mTabled = false;
  double mCellsPerDb = 0.0;
  double mCell[kCells][4] = {}; // t at offset f in [0, 1] of a cell: c0 + c1 f + c2 f^2 + c3 f^3
  double mXPoly[3] = {}, mYPoly[3] = {}; // Bx(t) - x0 and By(t) - y0 as polynomials in t
  // By(t) - Bx(t) - (y0 - x0) as a polynomial in t, from the control points' offsets from the
  // line Y = X: the gain of the piece in dB is (y0 - x0) + t (g0 + t (g1 + t g2)).
  double mGainPoly[3] = {};
};

// One attack or release segment of the envelope.
class CEnvelopeSegment
{
public:
  double Process(double previous, double target);

  int mStep = 0;
  double mStart = 0.0;
  double mCoef = 0.0;
  double mLogCoef = 0.0; // ln mCoef, set with it
  double mLength = 0.0;
  double mExponent = 1.0;
  double mShape = 0.0;
  int mMode = 0; // 0 one-pole, 3 custom shape
  double mEndTarget = 0.0; // the target of its last step past its length
};

class CGainComputer
{
public:
  enum ETransferMode { kClassic = 0, kVari = 1, kAdvanced = 2 };
  enum EEnvState { kDelaying = 0, kAttacking = 1, kHolding = 2, kReleasing = 3 };

  void Setup(double sampleRate);
  // Forgets the signal: level, envelope and automatic release as before any sample; the
  // settings stay.
  void ClearState();
  void SetStaticCurve();
  // Takes another computer's curve pieces; SetStaticCurve keeps those its settings give too.
  void ShareCurvePieces(const CGainComputer& other);
  double ProcessSample(double level);
  // The gains n calls of ProcessSample give, each pass over a part of the run at a time (level and
  // gain do not overlap: a part may be read again after its gains are written).
  void ProcessRun(const double* level, double* gain, int n);
  // ProcessRun with the run loops a processor without AVX2 takes (the same bits).
  void ProcessRunBaseline(const double* level, double* gain, int n);
  double ComputeTransferCurve(double level) const;
  double ApplyBallisticsCurve(double level);
  double ProcessEnvelope(double target);
  void ComputeAutoRelease(double level);

  // The ratio the curve uses: a ratio that is zero, negative or NaN counts as 1, +inf as 100.
  static double SanitiseRatio(double ratio);
  // Cells of the Classic knee's root table over |u| in [0, 1].
  static constexpr int kKneeCells = 256;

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
  // Also set with the curve: ln Tl and (1 - 1/R) ln Tl for the ratio line; the Classic knee's
  // position u = ln x mKneeLogScale + mKneeLogOffset and its gain's factors -K and Y3 - T, in
  // nepers.
  double mThresholdLn = 0.0;
  double mRatioLogOffset = 0.0;
  double mKneeLogScale = 0.0;
  double mKneeLogOffset = 0.0;
  double mKneeGain = 0.0;
  int mTransferMode = kClassic;
  double mTensionKnee = 0.0;
  double mTensionLow = 0.0;
  double mTensionHigh = 0.0;
  // The Bezier pieces of the curve, set with it: VARI uses the first; Advanced the one below the
  // threshold (or knee), the knee and the one above.
  enum ESegment { kLowSegment = 0, kKneeSegment = 1, kHighSegment = 2 };
  CCurveSegment mSegments[3];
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
  static constexpr int kRunPart = 64;
  double EffectiveRatio() const { return SanitiseRatio(mRatio); }
  // avx2: the processor's AVX2 build of the Classic one-pole loop may be taken.
  void ProcessRunPart(const double* level, double* gain, int n, bool avx2);
  // ProcessRunPart as a pass over the part for each step: the smoother, the curve, the envelope.
  void PassesRunPart(const double* level, double* gain, int n);
  // Neither custom shapes nor waits: each envelope step only picks its direction.
  bool OnePoleEnvelope() const
  {
    return mAttackSegment.mMode != 3 && mReleaseSegment.mMode != 3 && mDelayLength <= 0 && mHoldLength <= 0;
  }
  // ProcessRunPart for the Classic curve and a one-pole envelope.
  void ClassicOnePoleRunPart(const double* level, double* gain, int n);
  // The same built for AVX2 and BMI2 (GainComputerAvx2.cpp), for the settings it takes; the others
  // go to ClassicOnePoleRunPart.
  void ClassicOnePoleRunPartAvx2(const double* level, double* gain, int n);
  // The Classic knee's root table: kKneeCells cubic cells, four coefficients each.
  static const double* KneeCells();
  // The envelope's state after n one-pole steps; bit k of attacks set where step k attacked.
  void EndOnePoleRun(uint64_t attacks, int n);
  // The static curve of each level; n is a multiple of 4 (the pad repeats the last level).
  void TransferCurveRun(const double* level, double* gain, int n) const;
  void EnvelopeRun(const double* target, double* gain, int n);
  void SetCurveSegments();
  double StepEnvelope(int waitState, int runState, int& count, int length, CEnvelopeSegment& segment,
                      double p, double target);
};
