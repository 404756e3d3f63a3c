#pragma once
// Up- and down-samplers for every factor 1, 2, 4, ..., 256 around the per-sample core, with
// the staging and output buffers they need and the latency of each factor measured on the
// down-samplers.

#include "platform/dsp/r8bResampler.h"

#include <algorithm>
#include <cstring>
#include <memory>

class COversampler
{
public:
  static constexpr int kFactorSlots = 9; // factors 2^0 .. 2^8
  // Longest piece of a host block that passes the resamplers in one go: bounds the memory of
  // the eighteen resampler sets (about 21 MB with four inputs) whatever block size the host uses.
  static constexpr int kMaxPiece = 1024;

  COversampler() = default;
  ~COversampler() { Release(); }
  COversampler(const COversampler&) = delete;
  COversampler& operator=(const COversampler&) = delete;

  // Builds everything for the host rate and block size (nothing when all arguments equal the
  // stored ones). Returns false, leaving the oversampler released, when an argument is out of
  // range or memory runs out.
  bool Setup(int maximumFactor, int blockSize, int inputChannels, int outputChannels, int processingChannels,
             double sampleRate);
  // Makes the current factor's resamplers current and clears every resampler.
  void SelectFactor();
  // Deletes every resampler and buffer.
  void Release();

  // The set-up's factor rule: f becomes current when it differs and does not exceed the
  // maximum factor; then SelectFactor.
  void SetFactor(int factor);
  int GetFactor() const { return mFactor; }
  int GetMaxFactor() const { return mMaxFactor; }
  bool IsBuilt() const { return mUpsamplers[0] != nullptr; }
  // Measured round-trip latency in host samples of a factor (0 for factor 1 or unknown), and of
  // the current factor. The resamplers are exact, so this is the whole delay.
  int GetLatency(int factor) const;
  int GetLatency() const { return GetLatency(mFactor); }
  int GetInputChannels() const { return mInputChannels; }
  int GetOutputChannels() const { return mOutputChannels; }
  int GetBlockSize() const { return mBlockSize; }
  // Host samples per pass through the resamplers: the block size, at most kMaxPiece.
  int GetPieceSize() const { return mUpCapacity; }

  // One host block through the current factor. core(in, out, frames, nIn, nOut) runs the
  // per-sample processing; at factor 1 it gets the host arrays directly, otherwise the
  // up-sampled inputs and the processing output buffers. Blocks longer than the piece size
  // (the set-up block size, at most kMaxPiece) are processed in pieces; input or output channels beyond those the oversampler was
  // built for are not passed to the core (a sidechain needs four input channels at set-up), and
  // extra outputs are silenced. While a down-sampler has not delivered a whole piece yet, what it
  // delivered ends the piece and silence comes before it (outputs must hold at least two entries).
  // readInputs: how many of the first input channels the core reads (all when negative); the
  // core is told of these only. The up-samplers of the others rest while their host samples are
  // kept; when one is read again, the kept samples bring it to the state it would have had.
  template <class Core>
  void Process(double** inputs, double** outputs, int nFrames, int nIn, int nOut, Core&& core, int readInputs = -1);

  // Index 0..8 of a power-of-two factor, -1 otherwise.
  static int FactorIndex(int factor);

private:
  // Brings a resting up-sampler of channel c to the state of one that ran all along.
  void Resume(int c);

  struct AlignedBuffer
  {
    std::unique_ptr<double[]> owner;
    double* data = nullptr;
    bool Allocate(size_t n);
  };

  int mFactor = -1;
  int mMaxFactor = -1;
  double mSampleRate = -1.0;
  int mBlockSize = -1;
  int mInputChannels = -1;
  int mOutputChannels = -1;
  int mProcessingChannels = -1;
  int mUpCapacity = -1;
  int mDownCapacity = -1;
  std::unique_ptr<double*[]> mUpPtr;   // per input channel
  std::unique_ptr<double*[]> mDownPtr; // per output channel
  std::unique_ptr<AlignedBuffer[]> mStaging;
  std::unique_ptr<AlignedBuffer[]> mProcOut;
  std::unique_ptr<double*[]> mAlignedOut;
  r8b::CDSPResampler24_44k** mCurUp = nullptr;
  r8b::CDSPResampler24_44k** mCurDown = nullptr;
  std::unique_ptr<r8b::CDSPResampler24_44k*[]> mUpsamplers[kFactorSlots];
  std::unique_ptr<r8b::CDSPResampler24_44k*[]> mDownsamplers[kFactorSlots];
  int mLatency[kFactorSlots] = {};
  // The last mKeptLength host samples of each input channel (a ring per channel, one position),
  // the host samples fed since the up-samplers were cleared, and which up-samplers rest.
  std::unique_ptr<double[]> mKept;
  int mKeptLength = 0;
  int mKeptPos = 0;
  long long mFed = 0;
  std::unique_ptr<bool[]> mResting;
};

template <class Core>
void COversampler::Process(double** inputs, double** outputs, int nFrames, int nIn, int nOut, Core&& core,
                           int readInputs)
{
  if (mFactor <= 1)
  {
    core(inputs, outputs, nFrames, nIn, nOut);
    return;
  }
  const int nOutZero = std::max(2, nOut);
  if (!IsBuilt() || !mCurUp || !mCurDown || mUpCapacity < 1)
  {
    // Not built for this factor: never run the core at the wrong rate.
    for (int c = 0; c < nOutZero; ++c)
      if (outputs[c])
        std::memset(outputs[c], 0, sizeof(double) * static_cast<size_t>(std::max(0, nFrames)));
    return;
  }
  const int nInUsed = std::clamp(nIn, 0, mInputChannels);
  const int nOutUsed = std::clamp(nOut, 0, mOutputChannels);
  const int nRead = readInputs < 0 ? nInUsed : std::clamp(readInputs, std::min(1, nInUsed), nInUsed);
  for (int pos = 0; pos < nFrames; pos += mUpCapacity)
  {
    const int len = std::min(mUpCapacity, nFrames - pos);
    int procLen = 0;
    for (int c = 0; c < nInUsed; ++c)
    {
      if (c >= nRead)
      {
        mResting[c] = true;
        continue;
      }
      if (mResting[c])
        Resume(c);
      double* staging = mStaging[c].data;
      std::memcpy(staging, inputs[c] + pos, sizeof(double) * static_cast<size_t>(len));
      procLen = mCurUp[c]->process(staging, len, mUpPtr[c]);
    }
    // The piece's last host samples kept, for the up-samplers that rest or may rest later.
    const int keep = std::min(len, mKeptLength);
    for (int c = 1; c < nInUsed; ++c)
    {
      const double* from = inputs[c] + pos + len - keep;
      double* ring = mKept.get() + static_cast<size_t>(c) * mKeptLength;
      const int first = std::min(keep, mKeptLength - mKeptPos);
      std::memcpy(ring + mKeptPos, from, sizeof(double) * static_cast<size_t>(first));
      std::memcpy(ring, from + first, sizeof(double) * static_cast<size_t>(keep - first));
    }
    mKeptPos = (mKeptPos + keep) % std::max(1, mKeptLength);
    mFed = std::min(mFed + len, 1LL << 40);
    core(mUpPtr.get(), mAlignedOut.get(), procLen, nRead, nOutUsed);
    int produced = 0;
    for (int c = 0; c < nOutUsed; ++c)
      produced = mCurDown[c]->process(mAlignedOut[c], procLen, mDownPtr[c]);
    // While the resamplers prime, a piece delivers fewer samples than it took: they are the
    // start of the audio and belong at the end of the piece, behind silence, so that the output
    // is the input delayed by the latency from the first sample on.
    const int lead = produced >= 0 && produced <= len ? len - produced : len;
    for (int c = 0; c < nOutZero; ++c)
      if (outputs[c] && (lead > 0 || c >= nOutUsed))
        std::memset(outputs[c] + pos, 0, sizeof(double) * static_cast<size_t>(c < nOutUsed ? lead : len));
    if (lead == len)
      continue;
    for (int c = 0; c < nOutUsed; ++c)
      if (outputs[c])
        std::memcpy(outputs[c] + pos + lead, mDownPtr[c], sizeof(double) * static_cast<size_t>(len - lead));
  }
}
