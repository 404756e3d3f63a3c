#pragma once
// Automatic level match: the gain that brings the processed loudness back to the (delayed) input's.

#include "dsp/FastMath.h"
#include "dsp/RelaxedAtomic.h"
#include "dsp/SpareBuffer.h"
#include "dsp/Units.h"

#include <limits>

class CLevelMatch
{
public:
  CLevelMatch() = default;
  ~CLevelMatch();
  CLevelMatch(const CLevelMatch&) = delete;
  CLevelMatch& operator=(const CLevelMatch&) = delete;

  // latency: the input's delay; capacity: the longest delay the ring holds without being made
  // again (at least the latency). A matching mode needs a ring of the capacity; Off keeps one of
  // that length and gives up any other. A ring of a new length takes the spare's buffer when one
  // is given (false, changing nothing, when it does not fit) and is allocated otherwise (false,
  // keeping the previous set-up, when memory runs out). Nothing else grows with the capacity.
  bool Setup(int mode, int latency, int capacity, double rate, double limitDb, CSpareBuffer* spare = nullptr);
  // Whether Setup with this mode and capacity needs a ring of another length, and that length.
  bool NeedsRing(int mode, int capacity, int& length) const;
  // Forgets the signal: the delayed input silent, the followers at rest, the gain at 0 dB. The
  // settings (and the fixed gain) stay; nothing is allocated or written in the ring.
  void ClearState();
  double Process(unsigned char stereo, double inL, double inR, double outL, double outR);
  // The fixed gain's linear value (what Process gives in mode 0, for any input).
  double FixedGain()
  {
    // The fixed gain changes only with its parameter: its linear value is kept.
    const double db = mFixedGainDb;
    if (!(db == mFixedGainCachedDb))
    {
      mFixedGainCachedDb = db;
      mFixedGainLin = k3units::DbToGain(db);
    }
    return mFixedGainLin;
  }
  // n samples: gain[k] what Process gives for sample k.
  void ProcessRun(unsigned char stereo, const double* inL, const double* inR, const double* outL, const double* outR,
                  double* gain, int n);
  // The gain of the last Process in dB (limited to +-mLimitDb). While it is the square root of
  // the followers' power ratio, the logarithm is taken here, when the gain is read.
  double CurrentGainDb() const
  {
    return mRatioPending ? 0.5 * k3units::kDbPerNeper * k3fast::Log(mLastRatio) : mCurrentGainDb;
  }
  void SetCurrentGainDb(double db)
  {
    mCurrentGainDb = db;
    mRatioPending = false;
    mPublishedGainDb = db;
  }
  // CurrentGainDb after the last run, for readers on other threads.
  double PublishedGainDb() const { return mPublishedGainDb; }

  double mInRise = 0.0, mInFall = 0.0, mInValue = 0.0;
  double mOutRise = 0.0, mOutFall = 0.0, mOutValue = 0.0;
  double* mRing = nullptr;
  int mRingSize = 0;
  int mActiveLength = 0;
  int mWriteIndex = 0;
  // Samples still to come out of the ring from before the set-up or a clear: they count as
  // silence, and the output's power counts only from the first input through the ring.
  int mUnfilled = 0;
  int mMode = -1;
  int mLatency = -1;
  double mRate = 0.0;
  RelaxedAtomic<double> mFixedGainDb{0.0}; // written on the main thread
  double mLimitDb = 24.0;

private:
  static constexpr int kRun = 64; // samples per pass through the steps
  void RunPart(unsigned char stereo, const double* inL, const double* inR, const double* outL, const double* outR,
               double* gain, int n);

  double mCurrentGainDb = 0.0;
  bool mRatioPending = false; // the gain is the square root of mLastRatio
  double mLastRatio = 1.0;
  RelaxedAtomic<double> mPublishedGainDb{0.0};
  // The power ratios whose gain reaches the limits, and the limits' gains, for mLimitCachedDb.
  double mLimitCachedDb = std::numeric_limits<double>::quiet_NaN();
  double mLimitRatioHigh = 0.0, mLimitRatioLow = 0.0, mLimitGainHigh = 1.0, mLimitGainLow = 1.0;

  double mFixedGainCachedDb = 0.0; // the fixed gain mFixedGainLin was computed from
  double mFixedGainLin = 1.0;
};
