/*
 * Builds, switches and tears down the resampler sets that COversampler::Process runs. Setup checks
 * its arguments and allocates 64-byte-aligned staging and output buffers per channel. It then
 * makes an up-sampler and a down-sampler for each power-of-two factor up to the maximum, and
 * measures each factor's latency on its down-sampler; any failure releases everything.
 * SelectFactor points the current pointers at the chosen factor's set and clears every resampler
 * and the kept-sample count, so it runs after each build and each factor change. Resume replays
 * kept host samples into an up-sampler that rested.
 */
#include "dsp/Oversampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

// Allocates n + 8 doubles, 64 bytes more than asked. Aligning forward skips at most 56 bytes, so n
// doubles always fit after data.
bool COversampler::AlignedBuffer::Allocate(size_t n)
{
  // The requested doubles plus 64 bytes, used from the first 64-byte boundary.
  owner.reset(new (std::nothrow) double[n + 8]());
  if (!owner)
    return false;
  const auto addr = reinterpret_cast<std::uintptr_t>(owner.get());
  // Rounds up to the next multiple of 64, for example 0x1008 to 0x1040, or keeps an address that
  // is already aligned.
  data = reinterpret_cast<double*>((addr + 63) & ~static_cast<std::uintptr_t>(63));
  return true;
}

// Gives k when factor is 2^k with k in 0..8, for example 16 gives 4. Both 3 and 512 give -1.
int COversampler::FactorIndex(int factor)
{
  for (int k = 0; k < kFactorSlots; ++k)
    if (factor == (1 << k))
      return k;
  return -1;
}

bool COversampler::Setup(int maximumFactor, int blockSize, int inputChannels, int outputChannels,
                         int processingChannels, double sampleRate)
{
  // An unchanged, already built configuration returns at once, so the resamplers keep their state.
  if (maximumFactor == mMaxFactor && sampleRate == mSampleRate && blockSize == mBlockSize &&
      inputChannels == mInputChannels && outputChannels == mOutputChannels &&
      processingChannels == mProcessingChannels && IsBuilt())
    return true;
  Release();
  // The product cap bounds the down buffers. For example, factor 256 allows blocks up to 2^20.
  if (FactorIndex(maximumFactor) < 0 || blockSize < 1 || blockSize > (1 << 20) || inputChannels < 1 ||
      inputChannels > 8 || outputChannels < 1 || outputChannels > 8 || processingChannels < 1 ||
      !std::isfinite(sampleRate) || sampleRate < 1000.0 || sampleRate > 1.0e6 ||
      static_cast<long long>(maximumFactor) * blockSize > (1LL << 28))
    return false;
  mMaxFactor = maximumFactor;
  mSampleRate = sampleRate;
  mBlockSize = blockSize;
  mInputChannels = inputChannels;
  mOutputChannels = outputChannels;
  mProcessingChannels = processingChannels;
  // For example, factor 8 with a 4096-sample block gives an up capacity of 1024 and a down
  // capacity of 8192.
  mUpCapacity = std::min(blockSize, kMaxPiece);
  mDownCapacity = maximumFactor * mUpCapacity;
  const int top = FactorIndex(maximumFactor);
  try
  {
    mUpPtr.reset(new double*[inputChannels]());
    mDownPtr.reset(new double*[outputChannels]());
    mAlignedOut.reset(new double*[outputChannels]());
    mStaging.reset(new AlignedBuffer[inputChannels]);
    mProcOut.reset(new AlignedBuffer[outputChannels]);
    for (int k = 0; k < kFactorSlots; ++k)
    {
      mUpsamplers[k].reset(new r8b::CDSPResampler24_44k*[inputChannels]());
      mDownsamplers[k].reset(new r8b::CDSPResampler24_44k*[outputChannels]());
      mLatency[k] = 0;
    }
    // This grows to the longest input any up-sampler needs for a state independent of its past.
    // The ring in mKept must hold that many samples for Resume.
    mKeptLength = 1;
    for (int c = 0; c < inputChannels; ++c)
    {
      if (!mStaging[c].Allocate(static_cast<size_t>(mUpCapacity)))
        throw std::bad_alloc();
      for (int k = 0; k <= top; ++k)
      {
        const double f = static_cast<double>(1 << k);
        mUpsamplers[k][c] = new r8b::CDSPResampler24_44k(sampleRate, sampleRate * f, mUpCapacity, 8.0, 124.28,
                                                         r8b::fprLinearPhase);
        mUpsamplers[k][c]->clear();
        mKeptLength = std::max(mKeptLength, mUpsamplers[k][c]->getInLenForState());
      }
    }
    mKept.reset(new double[static_cast<size_t>(inputChannels) * mKeptLength]());
    mResting.reset(new bool[inputChannels]());
    for (int c = 0; c < outputChannels; ++c)
    {
      if (!mProcOut[c].Allocate(static_cast<size_t>(mDownCapacity)))
        throw std::bad_alloc();
      mAlignedOut[c] = mProcOut[c].data;
      for (int k = 0; k <= top; ++k)
      {
        const int f = 1 << k;
        auto* down = new r8b::CDSPResampler24_44k(sampleRate * f, sampleRate, mDownCapacity, 8.0, 124.28,
                                                  r8b::fprLinearPhase);
        mDownsamplers[k][c] = down;
        down->clear();
        if (f >= 2)
        {
          // Feed single zeros until output appears; the calls before that, per half factor, are
          // the round trip's latency in host samples (the up-sampler's delay mirrors this one).
          double zero = 0.0;
          double* out = nullptr;
          int calls = 0;
          // The loop is capped at 2^24 calls so that it ends. For example, f = 4 with 60 silent
          // calls gives a latency of 30.
          while (down->process(&zero, 1, out) == 0 && calls < (1 << 24))
            ++calls;
          mLatency[k] = calls / (f / 2);
          // Cleared again so that the measuring zeros do not stay in the filter.
          down->clear();
        }
      }
    }
  }
  catch (...)
  {
    // Deletes whatever resamplers were already made and leaves the object released.
    Release();
    return false;
  }
  SelectFactor();
  return true;
}

void COversampler::Resume(int c)
{
  // From the cleared state, the up-sampler takes the host samples it missed: all of them since
  // the last clear, or as many as make its state independent of what came before.
  r8b::CDSPResampler24_44k* up = mCurUp[c];
  up->clear();
  // For example, with mKeptLength 100, mKeptPos 30 and n 50, reading starts at 80, wraps at 100
  // and ends before 30.
  const int n = static_cast<int>(std::min<long long>(mFed, mKeptLength));
  const double* ring = mKept.get() + static_cast<size_t>(c) * mKeptLength;
  int at = mKeptPos - n < 0 ? mKeptPos - n + mKeptLength : mKeptPos - n;
  double* staging = mStaging[c].data;
  double* out = nullptr;
  for (int done = 0; done < n;)
  {
    // Each pass is bounded by the staging capacity and by the end of the ring. The output is
    // ignored, because only the filter state matters here.
    const int len = std::min(std::min(n - done, mUpCapacity), mKeptLength - at);
    std::memcpy(staging, ring + at, sizeof(double) * static_cast<size_t>(len));
    up->process(staging, len, out);
    done += len;
    at = at + len == mKeptLength ? 0 : at + len;
  }
  mResting[c] = false;
}

void COversampler::SetFactor(int factor)
{
  // A factor above the maximum is ignored. SelectFactor runs either way, so even an unchanged
  // factor clears all state.
  if (factor != mFactor && factor <= mMaxFactor)
    mFactor = factor;
  SelectFactor();
}

void COversampler::SelectFactor()
{
  // Factor 1, a factor that is not a power of two, or one above the maximum uses slot 0.
  const int k = FactorIndex(mFactor) >= 1 && mFactor <= mMaxFactor ? FactorIndex(mFactor) : 0;
  mCurUp = mUpsamplers[k] ? mUpsamplers[k].get() : nullptr;
  mCurDown = mDownsamplers[k] ? mDownsamplers[k].get() : nullptr;
  // Every up-sampler is cleared below, so the fed count and ring position start over.
  mFed = 0;
  mKeptPos = 0;
  if (mResting)
    std::fill(mResting.get(), mResting.get() + mInputChannels, false);
  for (int j = 0; j < kFactorSlots; ++j)
  {
    if (mUpsamplers[j])
      for (int c = 0; c < mInputChannels; ++c)
        if (mUpsamplers[j][c])
          mUpsamplers[j][c]->clear();
  }
  for (int j = 0; j < kFactorSlots; ++j)
  {
    if (mDownsamplers[j])
      for (int c = 0; c < mOutputChannels; ++c)
        if (mDownsamplers[j][c])
          mDownsamplers[j][c]->clear();
  }
}

int COversampler::GetLatency(int factor) const
{
  const int k = FactorIndex(factor);
  return k >= 1 ? mLatency[k] : 0;
}

void COversampler::Release()
{
  mStaging.reset();
  mProcOut.reset();
  mUpPtr.reset();
  mDownPtr.reset();
  mAlignedOut.reset();
  for (int k = 0; k < kFactorSlots; ++k)
  {
    // The resamplers are deleted before the arrays that hold their pointers are reset.
    if (mUpsamplers[k])
      for (int c = mInputChannels - 1; c >= 0; --c)
        delete mUpsamplers[k][c];
    if (mDownsamplers[k])
      for (int c = mOutputChannels - 1; c >= 0; --c)
        delete mDownsamplers[k][c];
    mUpsamplers[k].reset();
    mDownsamplers[k].reset();
    mLatency[k] = 0;
  }
  mCurUp = nullptr;
  mCurDown = nullptr;
  mKept.reset();
  mResting.reset();
  mKeptLength = 0;
  // These -1 values make the equality check in the next Setup fail, so it rebuilds.
  mMaxFactor = -1;
  mSampleRate = -1.0;
  mBlockSize = -1;
  mInputChannels = -1;
  mOutputChannels = -1;
  mProcessingChannels = -1;
  mUpCapacity = -1;
  mDownCapacity = -1;
}
