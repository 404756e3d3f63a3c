#pragma once
// Reduces per-sample level values to one point per display period (level display and
// loudness distribution), and the per-sample steps that feed the display senders.

#include <cstdint>

class CDisplayDecimator
{
public:
  enum { kInMax = 0, kOutMax = 1, kGainMin = 2, kSlots = 5 };

  // speedIndex 0..5: 2, 5, 10, 20, 50, 100 ms; anything else (the infinite index included) 10 ms.
  // The editor takes the period from here and the speed mirror, without reading a decimator that
  // the audio thread may be setting up.
  static double PeriodMsFor(int speedIndex)
  {
    static const double kPeriodsMs[6] = {2.0, 5.0, 10.0, 20.0, 50.0, 100.0};
    return (speedIndex >= 0 && speedIndex < 6) ? kPeriodsMs[speedIndex] : 10.0;
  }

  void Setup(int speedIndex, int infiniteIndex, double rate)
  {
    mPeriodMs = PeriodMsFor(speedIndex);
    mRate = rate > 0.0 ? rate : 0.0;
    mSamplesPerMs = mRate / 1000.0;
    const double p = mPeriodMs * 0.001 * mRate;
    mPeriod = p >= 1.0 && p < 2.0e9 ? static_cast<int>(p) : 1;
    mCounter = 0;
    mInfiniteIndex = infiniteIndex;
    ResetAggregates(mAggregates);
    ResetAggregates(mResults);
  }

  // Advances one sample; returns true when a period ended (mResults then holds it).
  bool Step(double inLevel, double outLevel, double gain)
  {
    bool ended = false;
    if (mCounter + 1 < mPeriod)
    {
      ++mCounter;
    }
    else
    {
      mCounter = 0;
      for (int i = 0; i < kSlots; ++i)
        mResults[i] = mAggregates[i];
      ResetAggregates(mAggregates);
      ended = true;
    }
    if (inLevel > mAggregates[kInMax])
      mAggregates[kInMax] = inLevel;
    if (outLevel > mAggregates[kOutMax])
      mAggregates[kOutMax] = outLevel;
    if (gain < mAggregates[kGainMin])
      mAggregates[kGainMin] = gain;
    return ended;
  }

  bool IsInfinite(int speedIndex) const { return speedIndex == mInfiniteIndex; }

  int mPeriod = 1;
  int mCounter = 0;
  double mRate = 0.0;
  double mSamplesPerMs = 0.0;
  double mAggregates[kSlots] = {0.0, 0.0, 1.0, 0.0, 0.0};
  double mResults[kSlots] = {0.0, 0.0, 1.0, 0.0, 0.0};
  int mInfiniteIndex = 6;
  double mPeriodMs = 10.0;

private:
  static void ResetAggregates(double* a)
  {
    a[0] = 0.0;
    a[1] = 0.0;
    a[2] = 1.0;
    a[3] = 0.0;
    a[4] = 0.0;
  }
};

// Level step of one display (per sample, not while the level display is paused). At a period
// end the record filled in the period before leaves (with the pending reset flag, which is
// cleared either way) and the period's results are written in. outputFirst: the level display
// (channel 0 output, 1 input); otherwise the loudness distribution (0 input, 1 output).
// Sender: SendPending(ctrlTag, rate, reset) and AppendPoint(values, count), as the display
// senders offer them.
template <class Sender>
void DisplayLevelStep(CDisplayDecimator& decimator, Sender& sender, uint8_t& resetFlag, int ctrlTag, float rate,
                      bool outputFirst, double inLevel, double outLevel, double gain)
{
  if (!decimator.Step(inLevel, outLevel, gain))
    return;
  sender.SendPending(ctrlTag, rate, resetFlag);
  resetFlag = 0;
  const double* r = decimator.mResults;
  const double values[3] = {outputFirst ? r[CDisplayDecimator::kOutMax] : r[CDisplayDecimator::kInMax],
                            outputFirst ? r[CDisplayDecimator::kInMax] : r[CDisplayDecimator::kOutMax],
                            r[CDisplayDecimator::kGainMin]};
  sender.AppendPoint(values, 3);
}
