#pragma once
// Level and loudness of up to six channels: K-weighted momentary and short-term loudness,
// gated integrated loudness over the last hour, loudness range, sample or true peaks.

#include "dsp/KWeighting.h"
#include "dsp/LoudnessWindow.h"
#include "dsp/RelaxedAtomic.h"
#include "dsp/TruePeakFilter.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

// Sliding window of weighted powers with a hop clock. The powers are kept by the short-term
// window's ring; the momentary window's are the last of them, so it keeps no ring of its own.
class CMeterWindow
{
public:
  // ring: whether the window keeps the ring (false: only its length and clock are set).
  bool Allocate(int n, int hop, bool ring);
  void Release();
  void Clear();

  std::unique_ptr<double[]> mRing;
  int mN = 0;
  int mPos = 0;
  double mSum = 0.0;
  // Read by the editor and the loudness match on the main thread.
  RelaxedAtomic<double> mMeanPower{0.0};
  RelaxedAtomic<double> mMaxPower{0.0};
  int mFull = 0;
  int mHopDone = 0;
  int mHopCounter = 0;
  int mHop = 1;
};

// Short-term loudness values of the last hour, binned at 0.1 LU, for the loudness range.
class CLoudnessHistogram
{
public:
  static constexpr int kCapacity = 36000;
  static constexpr int kBins = 1001; // -70 .. +30 LUFS

  bool Setup(int capacity, int bins, double absGate, double relGate, double lowPct, double highPct);
  void Release();
  void Clear();
  void Add(double power);
  // Loudness range from the bins, or -144 when nothing has been stored.
  double ComputeRange() const;
  // Energy of the stored values recomputed from the bins (the running sum should match it).
  double BinEnergy() const;
  int StoredCount() const { return mWrapped ? mCapacity : mCount; }

  std::unique_ptr<int32_t[]> mStore;
  std::unique_ptr<int32_t[]> mBins;
  int mCount = 0;
  int mCapacity = 0;
  int mBinCount = 0;
  uint8_t mWrapped = 0;
  double mAbsGate = -70.0, mRelGate = -20.0, mLowPct = 10.0, mHighPct = 95.0;
  // Read by the editor on the main thread, with mHasValues (whether any value is stored).
  RelaxedAtomic<double> mRange{-144.0};
  RelaxedAtomic<uint8_t> mHasValues{0};
  double mEnergy = 0.0;
  double mMeanLoudness = -144.0;
};

// Filters of a silent channel, fed nothing but zeros, end up going round a cycle of states (at
// the usual rates within a fraction of a second, the cycle a few hundred samples long at most).
// Found at set-up, it gives the outputs of a run inside it without filtering.
class CSilentCycle
{
public:
  // Follows the filters of the rate from their cleared state for a bounded number of samples;
  // false, with no cycle kept, when none shows within that (or memory runs out).
  bool Find(double sampleRate);
  int Length() const { return mLength; }
  // Whether the filters hold the state before step k of the cycle (false for a k outside it).
  bool Holds(int k, const CKWeightingStage& shelf, const CKWeightingStage& highPass) const;
  // The output of step k.
  double Output(int k) const { return mSteps[kFields * k + 8]; }
  // Sets the filters' state to the one before step k.
  void Load(int k, CKWeightingStage& shelf, CKWeightingStage& highPass) const;
  // Step k's fields: shelf x1 x2 y1 y2, high-pass x1 x2 y1 y2, output.
  const double* State(int k) const { return &mSteps[kFields * k]; }
  // Steps a table of WeightedSquares reads contiguously from any k.
  static constexpr int kReach = 256;
  // (w x output) x output of every step, and of the steps after the last going round again, so
  // that kReach steps from any k read contiguously; slot 0 or 1 keeps the table of one weight,
  // made again (over the cycle's length) when it is asked for another.
  const double* WeightedSquares(int slot, double w)
  {
    const double* sq = &mSquares[static_cast<size_t>(slot) * (mLength + kReach)];
    return mSquaresMade[slot] && std::memcmp(&mSquareWeight[slot], &w, sizeof w) == 0 ? sq : MakeSquares(slot, w);
  }

private:
  const double* MakeSquares(int slot, double w);
  static constexpr int kFields = 9; // shelf x1 x2 y1 y2, high-pass x1 x2 y1 y2, output
  std::unique_ptr<double[]> mSteps;
  int mLength = 0;
  std::unique_ptr<double[]> mSquares; // two slots of mLength + kReach
  double mSquareWeight[2] = {};
  bool mSquaresMade[2] = {};
};

class CLevelMeter
{
public:
  static constexpr int kChannels = 6;
  static constexpr int kBlockCapacity = 36000; // one hour of 100 ms blocks

  // What a meter keeps: peaks always; the momentary and short-term windows; the integrated
  // loudness and loudness range of the last hour. A part that is not kept has no memory and its
  // values stay at their cleared state.
  enum EParts { kPeaks = 0, kWindows = 1, kHistory = 2, kAll = kWindows | kHistory };
  void SetParts(int parts) { mParts = parts; }

  // Returns false when the rings or stores could not be allocated.
  bool Setup(double sampleRate);
  bool Setup(int layoutMode, double sampleRate)
  {
    mMode = layoutMode;
    return Setup(sampleRate);
  }

  void ProcessLoudness(int mode, double c0, double c1, double c2 = 0.0, double c3 = 0.0,
                       double c4 = 0.0, double c5 = 0.0);
  void ProcessPeaks(int mode, bool truePeak, double c0, double c1, double c2 = 0.0,
                    double c3 = 0.0, double c4 = 0.0, double c5 = 0.0);
  void Clear();
  void ClearPeaks();
  // Forgets the signal it is measuring now: filters, windows (their largest loudness restarts
  // with them) and current peaks. What it measured over the programme (integrated loudness,
  // range, the largest peaks) stays.
  void ClearHeld();

  // ProcessLoudness and ProcessPeaks for a run of n samples of channels 0 and 1, channels 2 to 5
  // silent, with the state kept in registers. Per sample, weighted0/1 receive the channels'
  // K-weighted values and momentary/shortTerm the windows' mMeanPower, peak0/1 the channels'
  // mPeakValue (each only when given). ProcessLoudnessBlock returns false, doing nothing, when
  // the windows have no rings.
  bool ProcessLoudnessBlock(int mode, const double* c0, const double* c1, int n, double* weighted0, double* weighted1,
                            double* momentary, double* shortTerm);
  // ProcessLoudnessBlock for several meters over runs of one length, meter j with runs[j]'s
  // inputs and outputs; ran[j] receives its result. Pairs of meters run with their chains
  // interleaved.
  // peak0 and peak1 (when both given, with peaked given) ask for the sample peaks of c0 and c1
  // as ProcessPeaksBlock without true peaks gives them, in the same pass where it can be.
  struct SLoudnessRun
  {
    const double *c0, *c1;
    double *weighted0, *weighted1, *momentary, *shortTerm;
    double *peak0 = nullptr, *peak1 = nullptr;
  };
  // Four loudness windows that take two meters' weighted samples (window l: meter l / 2's
  // channel l % 2, its filters in the same state), pushed with the filters where they can be:
  // windows of one length at one ring position, with every meanSquare given, take the run's
  // first pushed samples, meanSquare[l] receiving window l's mean squares and top[l] their
  // largest. The weighted outputs of those samples are not written (the windows have taken
  // them); the others are left to the caller (ProcessSameWeightedBlocks from the weighted
  // outputs).
  struct SWeightedWindows
  {
    CLoudnessWindow* const* windows;
    double* const* meanSquare;
    double top[4];
    int pushed;
  };
  // peaked[j] (when given) receives whether meter j's sample peaks were measured (see SLoudnessRun).
  static void ProcessLoudnessBlocks(int mode, CLevelMeter* const* meters, const SLoudnessRun* runs, bool* ran,
                                    int count, int n, SWeightedWindows* shared = nullptr, bool* peaked = nullptr);
  // Whether ProcessLoudnessBlocks takes its AVX-512 build (for two meters with windows measuring
  // two or four channels) where the processor has it (the default); returns whether it has it
  // (and the build is there).
  static bool UseWideBuild(bool on);
  void ProcessPeaksBlock(int mode, bool truePeak, const double* c0, const double* c1, int n, double* peak0,
                         double* peak1);
  // ProcessPeaksBlock for several meters over one run, meter j with runs[j]'s inputs and outputs;
  // the channels of sample peaks with outputs are measured in one pass.
  struct SPeaksRun
  {
    const double *c0, *c1;
    double *peak0, *peak1;
  };
  static constexpr int kPeakStreams = 6;
  static void ProcessPeaksBlocks(int mode, bool truePeak, CLevelMeter* const* meters, const SPeaksRun* runs,
                                 int count, int n);
  // One measured channel k of ProcessPeaksBlock.
  void PeaksOfChannel(int k, bool truePeak, const double* x, int n, double* out);

  // Loudness of a mean-square power: 10 log10(p) - 0.691, -144 at or below 4.667e-15.
  static double PowerToLufs(double power);
  // How many channels a layout mode measures, and the weight of each.
  static int MeasuredChannels(int mode);
  static double ChannelWeight(int mode, int channel);

  double GetMomentaryLufs() const { return PowerToLufs(mMomentary.mMeanPower); }
  double GetShortTermLufs() const { return PowerToLufs(mShortTerm.mMeanPower); }
  double GetMaxMomentaryLufs() const { return PowerToLufs(mMomentary.mMaxPower); }
  double GetMaxShortTermLufs() const { return PowerToLufs(mShortTerm.mMaxPower); }
  bool IsRangeValid() const { return mHistogram.mHasValues != 0; }
  int GetIntegratedBlockCount() const { return mWrapped ? mCapacity : mWriteIndex; }

  // One weighted power into both windows, with the integrated loudness and range at their hops.
  void PushPower(double p);
  // Whether the windows are set up (they have memory).
  bool HasWindows() const { return mShortTerm.mRing != nullptr; }

  // K-weights one sample of channel k (x already made safe) and returns it (also in mWeighted).
  double ProcessLoudnessChannel(int k, double x);
  void UpdateIntegratedLoudness(double power);
  void UpdateLoudnessRange(double power);

  // The silent channels' cycle, and the step of it their filters are at (-1: not known). Set only
  // where channels 2 and 3 are given the cycle's state before that step; everything else that
  // changes them (per-sample calls, runs of other forms, Clear, Setup) sets -1.
  CSilentCycle mSilentCycle;
  int mSilentPhase = -1;
  CTruePeakFilter mTruePeak[kChannels];
  CKWeightingStage mShelf[kChannels];
  CKWeightingStage mHighPass[kChannels];
  CMeterWindow mMomentary;
  CMeterWindow mShortTerm;
  // Integrated loudness.
  double mSum = 0.0;
  double mUngated = -141.0;
  std::unique_ptr<double[]> mBlocks;
  int mCapacity = kBlockCapacity;
  int mWriteIndex = 0;
  int mWrapped = 0;
  RelaxedAtomic<double> mIntegrated{-141.0}; // read on the main thread
  // The gated sum of the first mGateCount blocks in store order (the order of a full pass over
  // them) while the store has not wrapped, with its count, the smallest block that passed and the
  // largest that did not: a gate above that one and at most this one passes the same blocks, so
  // the sum goes on from there. ForgetGatedSum starts it from nothing.
  void ForgetGatedSum();
  int mGateCount = 0;
  int mGatePassed = 0;
  double mGateSum = 0.0;
  double mGateLowestIn = INFINITY;
  double mGateHighestOut = -INFINITY;
  double mAbsGate = -70.0;
  double mRelGate = -10.0;
  CLoudnessHistogram mHistogram;
  double mWeighted[kChannels] = {}; // each channel's last K-weighted sample
  // Read by the editor and the loudness match on the main thread.
  RelaxedAtomic<double> mPeakValue[kChannels] = {};
  // The largest per-sample value ProcessPeaksBlock gave channels 0 and 1 over its last run (-inf
  // for an empty run; NaN for a channel it did not measure).
  double mRunPeak[2] = {NAN, NAN};
  RelaxedAtomic<double> mPeakMax[kChannels] = {};
  int mMode = 1;
  int mParts = kAll;
};
