#pragma once
// One band of the detector equaliser for one signal lane: own biquad sections or Butterworth designs.

#include <cstdint>
#include <memory>

#include "dsp/Biquad.h"
#include "dsp/ButterworthBand.h"
#include "platform/dsp/DspFilters.h"

// EQ type ("LC6" .. "TILT") to band design and slope index.
inline constexpr int32_t kEQTypeDesign[12] = {1, 1, 1, 3, 0, 4, 2, 2, 2, 8, 7, 5};
inline constexpr int32_t kEQTypeSlope[12] = {0, 1, 3, 0, 0, 0, 0, 1, 3, 1, 1, 0};
// Dynamic-EQ type ("LS", "BELL", "HS") to the section type of its detector pre-filter.
inline constexpr int32_t kDEQPrefilterType[3] = {kBiquadMatchedLowPass, kBiquadMatchedBandPass, kBiquadMatchedHighPass};

// Design and slope for an EQ type; a type outside 0..11 gives design 0 (bell), slope 0.
inline void EQTypeToDesign(int type, int& design, int& slope)
{
  const bool known = type >= 0 && type < 12;
  design = known ? kEQTypeDesign[type] : 0;
  slope = known ? kEQTypeSlope[type] : 0;
}
// Pre-filter section type for a dynamic-EQ type; a type outside 0..2 gives the cookbook high-pass.
inline uint32_t DEQPrefilterType(int type)
{
  return (type >= 0 && type < 3) ? static_cast<uint32_t>(kDEQPrefilterType[type]) : kBiquadHighPass;
}

class CFilterBand
{
public:
  enum EDesign
  {
    kBell = 0,
    kLowCut = 1,
    kHighCut = 2,
    kLowShelf = 3,
    kHighShelf = 4,
    kTilt = 5,
    kBroadTilt = 6,
    kBandPass = 7,
    kNotch = 8,
    kBWBandShelf = 9,
    kBWHighPass = 10,   // with a resonance bump
    kBWLowPass = 11,    // with a resonance bump
    kBWLowShelf = 12,
    kBWHighShelf = 13,
    kBWTilt = 14,
    kBWBandPass = 15,
    kGain = 16,
    kNumDesigns = 17
  };
  // Index of a Butterworth design in design sets A and B.
  enum EButterworthDesign
  {
    kSetBandShelf = 0,
    kSetHighPass = 1,
    kSetLowPass = 2,
    kSetHighShelf = 3,
    kSetLowShelf = 4,
    kSetBandPass = 5,
    kSetBandStop = 6,
    kNumSetDesigns = 7
  };
  static constexpr int kNumSections = 16;
  static constexpr int kMaxOrder = 16;

  CFilterBand();
  ~CFilterBand();
  CFilterBand(const CFilterBand&) = delete;
  CFilterBand& operator=(const CFilterBand&) = delete;

  // Configures the band and recomputes its coefficients; the state is cleared when the design or
  // the slope changes. Returns false and changes nothing for a sample rate that is not finite and
  // above 0, or a frequency, gain or Q that is not finite.
  bool Setup(int design, int slope, double frequency, double gainDb, double q, double sampleRate);
  // Clears the filter state of every section and design object; coefficients and settings stay.
  void Reset();
  // The engine's reset: design and slope 0, compensation off, state cleared.
  void ClearDesign();

  double ProcessSample(double x)
  {
    if (mMode == 1) return ProcessButterworth(x);
    switch (mDesign)
    {
    case kBell:
    {
      const double y = mSections[0].ProcessSample(x);
      return mCompensationOn ? mCompensation.ProcessSample(y) : y;
    }
    case kLowCut:
    case kHighCut:
    {
      double y = mSkipFirstOrder ? x : mFirstOrder.ProcessSample(x);
      const int n = mSectionCount < 8 ? mSectionCount : 8;
      for (int i = 0; i < n; ++i) y = mSections[i].ProcessSample(y);
      return y;
    }
    case kTilt:
      return mSections[1].ProcessSample(mSections[0].ProcessSample(x));
    case kBroadTilt:
    {
      double y = x;
      for (int i = 0; i < 4; ++i) y = mSections[i].ProcessSample(y);
      return y * mOutputGain;
    }
    case kBandPass:
    case kNotch:
    {
      double y = x;
      const int n = mSectionCount < kNumSections ? mSectionCount : kNumSections;
      for (int i = 0; i < n; ++i) y = mSections[i].ProcessSample(y);
      return y;
    }
    default: // shelves and plain gain: one section
      return mSections[0].ProcessSample(x);
    }
  }

  // Internal step of Setup: mode, types, counts and coefficients for the design.
  void UpdateCoeffs(int design, int slope, double frequency, double gainDb, double q, double sampleRate);

  // EQ-curve display (lane 1, main thread): RefreshDisplay copies the coefficients of every own
  // section into its display copy; GetMagnitudeDB then sums the response in dB of exactly what
  // ProcessSample runs, at frequency (Hz) for the band's sample rate.
  void RefreshDisplay();
  double GetMagnitudeDB(double frequency);

  Dsp::Filter* DesignA() const { return mTypeA >= 0 && mTypeA < kNumSetDesigns ? mDesignSetA[mTypeA].get() : nullptr; }
  Dsp::Filter* DesignB() const { return mTypeB >= 0 && mTypeB < kNumSetDesigns ? mDesignSetB[mTypeB].get() : nullptr; }
  // Design B runs after design A for these designs.
  bool UsesDesignB() const { return mDesign == kBWHighPass || mDesign == kBWLowPass || mDesign == kBWTilt; }

  uint32_t mDesign = kBell;
  double mFrequency = 0.0;
  double mGain = 0.0; // dB; the compensated gain for the bell
  double mQ = 0.0;
  int32_t mSlope = 0;
  double mSampleRate = 0.0;
  int32_t mMode = 0; // 0 own sections, 1 Butterworth designs
  int32_t mTypeA = 0;
  int32_t mTypeB = 0;
  int32_t mTypeC = 0;
  int32_t mTypeD = 0;
  int32_t mSectionCount = 0;
  uint8_t mSkipFirstOrder = 0;
  double mOutputGain = 1.0;
  double mOutputGainDb = 0.0;
  CBiquad mSections[kNumSections];
  std::unique_ptr<double[]> mChannelBuffer;
  std::unique_ptr<Dsp::Filter> mDesignSetA[kNumSetDesigns];
  std::unique_ptr<Dsp::Filter> mDesignSetB[kNumSetDesigns];
  CBiquad mCompensation;
  uint8_t mCompensationOn = 0;
  CBiquad mFirstOrder;

private:
  double ProcessButterworth(double x)
  {
    double* channels[1] = {mChannelBuffer.get()};
    channels[0][0] = x;
    mDesignSetA[mTypeA]->process(1, channels);
    if (UsesDesignB()) mDesignSetB[mTypeB]->process(1, channels);
    return channels[0][0];
  }
};

// Both channels of a band through the band's own sections at once: the two lanes of a vector
// carry the left and right state. Each section adds the input's term last (the other four terms
// do not wait for the input), so against CFilterBand::ProcessSample on its own copy of the band
// a lane differs by rounding only (relative 1e-15 or so). The Butterworth designs are not taken
// (Active() is false).
class CStereoFilterBand
{
public:
  // Takes the band's sections and coefficients. The state is cleared when the design or the
  // slope moved (as the band clears its own then) or when clearState is set.
  void Mirror(const CFilterBand& band, bool clearState = false);
  // Clears the state; the sections stay.
  void ClearState()
  {
    for (auto& stage : mState)
      for (V2& v : stage)
        v = V2{0.0, 0.0};
  }
  bool Active() const { return mActive; }
  void Process(double& left, double& right);
  // n samples of both channels in place, one section at a time over the run: the same values
  // as n runs of one sample.
  void ProcessRun(double* left, double* right, int n);
  // count bands in series over n samples in place: the same values as each band's ProcessRun in
  // turn, with all their sections at work at once where they allow it.
  static void ProcessSeries(CStereoFilterBand* const* bands, int count, double* left, double* right, int n);

private:
  typedef double V2 __attribute__((vector_size(16)));
  enum EKind : int32_t { kOnce = 0, kTwiceSameInput = 1, kZeroStuffed = 2 };
  struct SStage
  {
    V2 b0, b1, b2, a1, a2; // each coefficient in both lanes
    int32_t kind;
  };
  static constexpr int kMaxStages = CFilterBand::kNumSections + 2;

  SStage mStages[kMaxStages] = {};
  V2 mState[kMaxStages][4] = {}; // x1, x2, y1, y2 of each stage
  int mCount = 0;
  bool mActive = false;
  bool mScaled = false;
  double mOutputGain = 1.0;
  uint32_t mDesign = ~0u;
  int32_t mSlope = -1;
};

inline void CStereoFilterBand::Process(double& left, double& right) { ProcessRun(&left, &right, 1); }
