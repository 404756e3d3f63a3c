#include "dsp/LevelMeter.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
constexpr double kMomentaryHopFraction = 0.25;
constexpr double kShortTermHopFraction = 0.033333333333333326;

template <class T> bool Reallocate(std::unique_ptr<T[]>& p, int n)
{
  std::unique_ptr<T[]> q(new (std::nothrow) T[static_cast<size_t>(n)]);
  if (!q)
    return false;
  p = std::move(q);
  return true;
}

// Power of a loudness: inverse of PowerToLufs above the floor.
double LufsToPower(double lufs) { return std::pow(10.0, (lufs + 0.691) / 10.0); }
} // namespace

// --- CMeterWindow -----------------------------------------------------------------------------

bool CMeterWindow::Allocate(int n, int hop)
{
  n = std::max(1, n);
  if (!mRing || mN != n)
  {
    if (!Reallocate(mRing, n))
      return false;
    mN = n;
  }
  mHop = std::max(1, hop);
  Clear();
  return true;
}

void CMeterWindow::Release()
{
  mRing.reset();
  mN = 0;
  Clear();
}

void CMeterWindow::Clear()
{
  if (mRing)
    std::fill(mRing.get(), mRing.get() + mN, 0.0);
  mPos = 0;
  mSum = 0.0;
  mMeanPower = 0.0;
  mMaxPower = 0.0;
  mFull = 0;
  mHopDone = 0;
  mHopCounter = 0;
}

// --- CLoudnessHistogram -----------------------------------------------------------------------

bool CLoudnessHistogram::Setup(int capacity, int bins, double absGate, double relGate,
                               double lowPct, double highPct)
{
  capacity = std::max(1, capacity);
  bins = std::max(1, bins);
  if (!mStore || mCapacity != capacity)
  {
    if (!Reallocate(mStore, capacity))
      return false;
    mCapacity = capacity;
  }
  if (!mBins || mBinCount != bins)
  {
    if (!Reallocate(mBins, bins))
      return false;
    mBinCount = bins;
  }
  mAbsGate = absGate;
  mRelGate = relGate;
  mLowPct = lowPct;
  mHighPct = highPct;
  Clear();
  return true;
}

void CLoudnessHistogram::Release()
{
  mStore.reset();
  mBins.reset();
  mCapacity = mBinCount = 0;
  Clear();
}

void CLoudnessHistogram::Clear()
{
  if (mStore)
    std::fill(mStore.get(), mStore.get() + mCapacity, 0);
  if (mBins)
    std::fill(mBins.get(), mBins.get() + mBinCount, 0);
  mCount = 0;
  mWrapped = 0;
  mEnergy = 0.0;
  mRange = -144.0;
  mMeanLoudness = -144.0;
}

void CLoudnessHistogram::Add(double power)
{
  if (!mStore || !mBins)
    return;
  const double l = CLevelMeter::PowerToLufs(power);
  if (l >= mAbsGate)
  {
    if (mWrapped)
    {
      const int old = mStore[mCount];
      --mBins[old];
      mEnergy -= LufsToPower(old / 10.0 + mAbsGate);
    }
    const int top = mBinCount - 1;
    const int bin = std::clamp(static_cast<int>((std::min(l, mAbsGate + top / 10.0) - mAbsGate) * 10.0), 0, top);
    mEnergy += LufsToPower(bin / 10.0 + mAbsGate);
    if (mEnergy < 0.0)
      mEnergy = 0.0;
    mStore[mCount] = bin;
    ++mBins[bin];
    ++mCount;
    const int n = mWrapped ? mCapacity : mCount;
    mMeanLoudness = CLevelMeter::PowerToLufs(mEnergy / n);
    mRange = ComputeRange();
  }
  if (mCount >= mCapacity)
  {
    mWrapped = 1;
    mCount = 0;
  }
}

double CLoudnessHistogram::ComputeRange() const
{
  // The sorted list of gated values is the bins in ascending order, each repeated by its count;
  // the percentiles are found by walking the cumulative counts.
  const double threshold = mMeanLoudness + mRelGate;
  int first = mBinCount;
  long long n = 0;
  for (int b = 0; b < mBinCount; ++b)
  {
    if (b / 10.0 + mAbsGate >= threshold)
    {
      if (first == mBinCount)
        first = b;
      n += mBins[b];
    }
  }
  if (n <= 0)
    return mRange;
  const long long lowIndex = static_cast<long long>(std::floor(static_cast<double>(n - 1) * mLowPct / 100.0 + 0.5));
  const long long highIndex = static_cast<long long>(std::floor(static_cast<double>(n - 1) * mHighPct / 100.0 + 0.5));
  double low = 0.0, high = 0.0;
  bool haveLow = false;
  long long seen = 0;
  for (int b = first; b < mBinCount; ++b)
  {
    seen += mBins[b];
    if (!haveLow && seen > lowIndex)
    {
      low = b / 10.0 + mAbsGate;
      haveLow = true;
    }
    if (seen > highIndex)
    {
      high = b / 10.0 + mAbsGate;
      break;
    }
  }
  return std::floor(std::max(0.0, high - low) * 10.0 + 0.5) / 10.0;
}

double CLoudnessHistogram::BinEnergy() const
{
  double e = 0.0;
  for (int b = 0; b < mBinCount; ++b)
    e += mBins[b] * LufsToPower(b / 10.0 + mAbsGate);
  return e;
}

// --- CLevelMeter ------------------------------------------------------------------------------

double CLevelMeter::PowerToLufs(double power)
{
  return power <= 4.667e-15 ? -144.0 : 10.0 * std::log10(power) - 0.691;
}

int CLevelMeter::MeasuredChannels(int mode)
{
  switch (mode)
  {
  case 0: return 1;
  case 1: return 2;
  case 2: return 4;
  case 3: return 5;
  default: return mode < 0 ? 1 : 6;
  }
}

double CLevelMeter::ChannelWeight(int mode, int channel)
{
  if (channel < 2)
    return 1.0;
  static const double kWeights[5][4] = {
    {1.0, 1.0, 1.0, 1.0}, {1.0, 1.0, 1.0, 1.0}, {1.41, 1.41, 1.0, 1.0},
    {1.41, 1.41, 0.0, 1.0}, {1.0, 0.0, 1.41, 1.41}};
  if (mode < 0)
    mode = 0;
  if (mode > 4 || channel > 5)
    return 1.0;
  return kWeights[mode][channel - 2];
}

bool CLevelMeter::Setup(double sampleRate)
{
  // Rates from 1 kHz to 256 x 192 kHz; anything else is refused and changes nothing.
  if (!std::isfinite(sampleRate) || sampleRate < 1000.0 || sampleRate > 49152000.0)
    return false;
  for (int k = 0; k < kChannels; ++k)
  {
    mShelf[k].Design(sampleRate, CKWeightingStage::kShelf);
    mHighPass[k].Design(sampleRate, CKWeightingStage::kHighPass);
    mTruePeak[k].Setup(sampleRate);
  }
  const int nM = static_cast<int>(0.4 * sampleRate);
  const int nS = static_cast<int>(3.0 * sampleRate);
  // Both maxima are taken every 100 ms: a quarter of the momentary window, a thirtieth of the
  // short-term one. The thirtieth is the double just below 1/30, so where 3 s x rate divides by 30
  // the short-term hop comes out one sample short; the readings are kept that way on purpose.
  if (mParts & kWindows)
  {
    if (!mMomentary.Allocate(nM, static_cast<int>(nM * kMomentaryHopFraction)))
      return false;
    if (!mShortTerm.Allocate(nS, static_cast<int>(nS * kShortTermHopFraction)))
      return false;
  }
  else
  {
    mMomentary.Release();
    mShortTerm.Release();
  }
  mCapacity = kBlockCapacity;
  mAbsGate = -70.0;
  mRelGate = -10.0;
  if (mParts & kHistory)
  {
    if (!mBlocks && !Reallocate(mBlocks, kBlockCapacity))
      return false;
    if (!mHistogram.Setup(CLoudnessHistogram::kCapacity, CLoudnessHistogram::kBins, -70.0, -20.0, 10.0, 95.0))
      return false;
  }
  else
  {
    mBlocks.reset();
    mHistogram.Release();
  }
  ClearPeaks();
  Clear();
  return true;
}

void CLevelMeter::Clear()
{
  for (int k = 0; k < kChannels; ++k)
  {
    mShelf[k].Clear();
    mHighPass[k].Clear();
    mWeighted[k] = 0.0;
  }
  mMomentary.Clear();
  mShortTerm.Clear();
  if (mBlocks)
    std::fill(mBlocks.get(), mBlocks.get() + mCapacity, 0.0);
  mSum = 0.0;
  mWriteIndex = 0;
  mWrapped = 0;
  mUngated = -141.0;
  mIntegrated = -141.0;
  mHistogram.Clear();
}

void CLevelMeter::ClearPeaks()
{
  for (int k = 0; k < kChannels; ++k)
  {
    mTruePeak[k].Reset();
    mPeakValue[k] = 0.0;
    mPeakMax[k] = 0.0;
  }
}

double CLevelMeter::ProcessLoudnessChannel(int k, double x)
{
  mWeighted[k] = mHighPass[k].Process(mShelf[k].Process(x));
  return mWeighted[k];
}

void CLevelMeter::ProcessLoudness(int mode, double c0, double c1, double c2, double c3, double c4,
                                  double c5)
{
  mMode = mode;
  if (!mMomentary.mRing || !mShortTerm.mRing)
    return;
  const double in[kChannels] = {c0, c1, c2, c3, c4, c5};
  const int n = MeasuredChannels(mode);
  double p = 0.0;
  for (int k = 0; k < n; ++k)
  {
    const double y = ProcessLoudnessChannel(k, SafeMeterSample(in[k]));
    p += ChannelWeight(mode, k) * y * y;
  }
  PushPower(p);
}

void CLevelMeter::PushPower(double p)
{
  mMomentary.Push(p);
  mShortTerm.Push(p);
  if (mMomentary.mHopDone)
    UpdateIntegratedLoudness(mMomentary.mMeanPower);
  if (mShortTerm.mFull && mShortTerm.mHopDone)
    UpdateLoudnessRange(mShortTerm.mMeanPower);
}

bool CLevelMeter::ProcessLoudnessBlock(int mode, const double* c0, const double* c1, int n, double* weighted0,
                                       double* weighted1, double* momentary, double* shortTerm)
{
  mMode = mode;
  if (!mMomentary.mRing || !mShortTerm.mRing)
    return false;
  const int m = MeasuredChannels(mode);
  double w[kChannels];
  for (int k = 0; k < kChannels; ++k)
    w[k] = ChannelWeight(mode, k);

  // The silent channels first. Those whose filters hold the same state as channel 2's (they are
  // cleared together and fed the same zeros) repeat its outputs and take over its state.
  bool likeTwo[kChannels] = {};
  for (int k = 3; k < m; ++k)
    likeTwo[k] = mShelf[k].SameState(mShelf[2]) && mHighPass[k].SameState(mHighPass[2]);
  constexpr int kMaxRun = 256;
  double silent[kChannels][kMaxRun];
  for (int start = 0; start < n; start += kMaxRun)
  {
    const int len = std::min(kMaxRun, n - start);
    for (int k = 2; k < m; ++k)
    {
      if (likeTwo[k])
      {
        std::copy(silent[2], silent[2] + len, silent[k]);
        continue;
      }
      CKWeightingStage sk = mShelf[k], hk = mHighPass[k];
      for (int i = 0; i < len; ++i)
        silent[k][i] = hk.Process(sk.Process(0.0));
      mShelf[k] = sk;
      mHighPass[k] = hk;
      mWeighted[k] = silent[k][len - 1];
    }
    for (int k = 3; k < m; ++k)
      if (likeTwo[k])
      {
        mShelf[k].CopyState(mShelf[2]);
        mHighPass[k].CopyState(mHighPass[2]);
        mWeighted[k] = mWeighted[2];
      }

    CKWeightingStage s0 = mShelf[0], h0 = mHighPass[0], s1 = mShelf[1], h1 = mHighPass[1];
    for (int i = 0; i < len; ++i)
    {
      const int j = start + i;
      double p = 0.0;
      const double y0 = h0.Process(s0.Process(SafeMeterSample(c0[j])));
      p += w[0] * y0 * y0;
      double y1 = 0.0;
      if (m > 1)
      {
        y1 = h1.Process(s1.Process(SafeMeterSample(c1[j])));
        p += w[1] * y1 * y1;
      }
      for (int k = 2; k < m; ++k)
        p += w[k] * silent[k][i] * silent[k][i];
      if (weighted0)
        weighted0[j] = y0;
      if (weighted1)
        weighted1[j] = y1;
      PushPower(p);
      if (momentary)
        momentary[j] = mMomentary.mMeanPower;
      if (shortTerm)
        shortTerm[j] = mShortTerm.mMeanPower;
      if (i == len - 1)
      {
        mWeighted[0] = y0;
        if (m > 1)
          mWeighted[1] = y1;
      }
    }
    mShelf[0] = s0;
    mHighPass[0] = h0;
    if (m > 1)
    {
      mShelf[1] = s1;
      mHighPass[1] = h1;
    }
  }
  return true;
}

void CLevelMeter::ProcessPeaksBlock(int mode, bool truePeak, const double* c0, const double* c1, int n,
                                   double* peak0, double* peak1)
{
  const int m = MeasuredChannels(mode);
  const double* in[2] = {c0, c1};
  double* out[2] = {peak0, peak1};
  for (int k = 0; k < 2 && k < m; ++k)
  {
    double peakMax = mPeakMax[k], value = mPeakValue[k];
    CTruePeakFilter& tp = mTruePeak[k];
    for (int i = 0; i < n; ++i)
    {
      const double x = SafeMeterSample(in[k][i]);
      value = truePeak ? tp.Process(x) : std::fabs(x);
      if (value > peakMax)
        peakMax = value;
      if (out[k])
        out[k][i] = value;
    }
    mPeakMax[k] = peakMax;
    mPeakValue[k] = value;
  }
  for (int k = 2; k < m; ++k)
    for (int i = 0; i < n; ++i)
    {
      const double v = truePeak ? mTruePeak[k].Process(0.0) : 0.0;
      if (v > mPeakMax[k])
        mPeakMax[k] = v;
      mPeakValue[k] = v;
    }
}

void CLevelMeter::ProcessPeaks(int mode, bool truePeak, double c0, double c1, double c2, double c3,
                               double c4, double c5)
{
  const double in[kChannels] = {c0, c1, c2, c3, c4, c5};
  const int n = MeasuredChannels(mode);
  for (int k = 0; k < n; ++k)
  {
    const double x = SafeMeterSample(in[k]);
    const double v = truePeak ? mTruePeak[k].Process(x) : std::fabs(x);
    if (v > mPeakMax[k])
      mPeakMax[k] = v;
    mPeakValue[k] = v;
  }
}

void CLevelMeter::UpdateIntegratedLoudness(double power)
{
  if (!mBlocks)
    return;
  if (PowerToLufs(power) >= mAbsGate)
  {
    if (mWrapped)
      mSum -= mBlocks[mWriteIndex];
    if (mSum < 0.0)
      mSum = 0.0;
    mSum += power;
    mBlocks[mWriteIndex++] = power;
  }
  const int count = mWrapped ? mCapacity : mWriteIndex;
  if (count > 0)
  {
    const double mean = mSum / count;
    mUngated = PowerToLufs(mean);
    // A block passes the relative gate when its loudness is at least ungated - 10 LU, that is
    // when its power is at least a tenth of the mean power: no logarithm per block.
    const double gatePower = mean * std::pow(10.0, mRelGate / 10.0);
    double gated = 0.0;
    int passed = 0;
    const double* blocks = mBlocks.get();
    for (int i = 0; i < count; ++i)
    {
      if (blocks[i] >= gatePower)
      {
        gated += blocks[i];
        ++passed;
      }
    }
    mIntegrated = PowerToLufs(passed > 0 ? gated / passed : 0.0);
  }
  else
  {
    mUngated = mIntegrated;
  }
  if (mWriteIndex >= mCapacity)
  {
    mWriteIndex = 0;
    mWrapped = 1;
  }
}

void CLevelMeter::UpdateLoudnessRange(double power) { mHistogram.Add(power); }
