#pragma once
// Data model and analysis of the spectrum analysers: a sliding window of two records per channel,
// a normalised 7-term Blackman-Harris window, a real FFT and two smoothed magnitude curves per
// channel (average and peak). Main thread only; nothing is allocated after construction.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "displays/DisplayRecord.h"
#include "displays/SpectrumFFT.h"
#include "dsp/SenderData.h"

template <int NCh = 2, int N = 4096>
class CSpectrumAnalyser
{
public:
  using Record = ISenderDataExt<NCh, N>;
  static constexpr int kWindowSize = 2 * N;
  enum ESmoothingState { kIdle = 0, kHolding = 1, kReleasing = 4 };
  static constexpr float kMagnitudeScale = 1.9952623f; // +6 dB: a sine reads at its amplitude

  explicit CSpectrumAnalyser(float sampleRate = 44100.0f) : mSampleRate(sampleRate)
  {
    // theta steps over 2 pi / (size - 1): a symmetric window.
    const float step = 6.2831855f / static_cast<float>(kWindowSize - 1);
    float sum = 0.0f;
    for (int k = 0; k < kWindowSize; ++k)
    {
      const float t = step * static_cast<float>(k);
      mWindow[k] = 0.27122036f - 0.43344462f * std::cos(t) + 0.21800412f * std::cos(2.0f * t) -
                   0.06578534f * std::cos(3.0f * t) + 0.010761867f * std::cos(4.0f * t) -
                   0.00077001273f * std::cos(5.0f * t) + 0.000013680883f * std::cos(6.0f * t);
      sum += mWindow[k];
    }
    const float norm = 1.0f / sum;
    for (float& w : mWindow)
      w *= norm;
    UpdateCoefficients();
  }

  // One queued record. Returns true when the curves were recomputed (the display redraws).
  // A record that is short or not of this kind changes nothing; one with the sample rate -1 only
  // moves into the sliding window; non-finite samples enter the analysis as 0.
  bool OnRecord(int msgTag, int dataSize, const void* data)
  {
    Record* incoming = &mIncoming;
    if (!TakeRecord(msgTag, dataSize, data, *incoming))
      return false;
    const float rate = incoming->sampleRate;
    if (rate != -1.0f && !(std::isfinite(rate) && rate > 0.0f))
      return false;

    for (int c = 0; c < NCh; ++c)
      if (mShowChannel[c])
        std::memcpy(mFFTBuffer[c], mLastRecord.vals[c], sizeof(float) * N);
    mLastRecord = *incoming;
    for (int c = 0; c < NCh; ++c)
      for (float& v : mLastRecord.vals[c])
        if (!std::isfinite(v))
          v = 0.0f;
    if (rate == -1.0f)
      return false;
    if (rate != mSampleRate)
    {
      mSampleRate = rate;
      mMagnitudeScale = kMagnitudeScale;
      UpdateCoefficients();
    }

    for (int c = 0; c < NCh; ++c)
    {
      if (!mShowChannel[c])
        continue;
      float* b = mFFTBuffer[c];
      std::memcpy(b + N, mLastRecord.vals[c], sizeof(float) * N);
      for (int k = 0; k < kWindowSize; ++k)
        b[k] *= mWindow[k];
      b[kWindowSize] = b[kWindowSize + 1] = 0.0f;
      RealFFT(b, kWindowSize, 1);
    }
    for (int c = 0; c < NCh; ++c)
    {
      if (!mShowChannel[c])
        continue;
      const float* b = mFFTBuffer[c];
      for (int k = 0; k < N; ++k)
      {
        const float re = b[2 * k], im = b[2 * k + 1];
        float m = std::sqrt(re * re + im * im) * mMagnitudeScale;
        if (!std::isfinite(m))
          m = 0.0f;
        Smooth(mAverage.vals[c][k], m, mAvgAttackCoeff, mAvgReleaseCoeff, mAvgHoldFrames, mAvgHoldCount, mAvgState);
        Smooth(mPeak.vals[c][k], m, mPeakAttackCoeff, mPeakReleaseCoeff, mPeakHoldFrames, mPeakHoldCount, mPeakState);
      }
    }
    return true;
  }

  // Attack and release times of the average curves (ms); the coefficients follow at once.
  void SetAverageTimes(float attackMs, float releaseMs)
  {
    mAvgAttackMs = std::isfinite(attackMs) && attackMs > 0.0f ? attackMs : 0.0f;
    mAvgReleaseMs = std::isfinite(releaseMs) && releaseMs > 0.0f ? releaseMs : 0.0f;
    mMagnitudeScale = kMagnitudeScale;
    UpdateCoefficients();
  }

  // Coefficients per analysed record: R = sample rate / 200 records per second's worth.
  void UpdateCoefficients()
  {
    const float R = mSampleRate * 0.02f * 0.25f;
    mAvgAttackCoeff = Coefficient(mAvgAttackMs * 0.001f, R);
    mAvgReleaseCoeff = Coefficient(mAvgReleaseMs * 0.001f, R);
    mAvgHoldFrames = 0;
    mPeakAttackCoeff = 0.0f;
    mPeakReleaseCoeff = Coefficient(0.2f, R);
    mPeakHoldFrames = 0;
  }

  float mSampleRate;
  Record mLastRecord;
  Record mAverage;
  Record mPeak;
  float mWindow[kWindowSize];
  float mFFTBuffer[NCh][kWindowSize + 2];
  float mAvgAttackCoeff = 0.0f, mAvgReleaseCoeff = 0.0f;
  int32_t mAvgHoldFrames = 0, mAvgHoldCount = 0, mAvgState = kIdle;
  float mPeakAttackCoeff = 0.0f, mPeakReleaseCoeff = 0.0f;
  int32_t mPeakHoldFrames = 0, mPeakHoldCount = 0, mPeakState = kIdle;
  float mMagnitudeScale = kMagnitudeScale;
  uint8_t mShowChannel[NCh] = {};
  float mAvgAttackMs = 1.0f, mAvgReleaseMs = 80.0f;

private:
  static float Coefficient(float seconds, float perSecond)
  {
    const float frames = seconds * perSecond;
    return frames > 0.0f ? std::pow(10.0f, -1.0f / frames) : 0.0f;
  }

  // One curve value: rises with the attack coefficient; once anything has risen, falls with the
  // release coefficient after the hold. The state is shared by all bins of all channels.
  static void Smooth(float& a, float m, float attack, float release, int32_t holdFrames, int32_t& holdCount,
                     int32_t& state)
  {
    if (m > a)
    {
      a = m + (a - m) * attack;
      holdCount = 0;
      state = kHolding;
    }
    else if (state == kReleasing)
      a = m + (a - m) * release;
    else if (state == kHolding)
    {
      if (holdCount >= holdFrames)
      {
        state = kReleasing;
        a = m + (a - m) * release;
      }
      ++holdCount;
    }
  }

  Record mIncoming; // scratch copy of the record being taken
};
