#pragma once
// Processor base: channel configurations, sample rate, block size, latency, host bypass and the
// conversion of the host's buffers to double precision.
#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/iplug/IPlugStructs.h"
#include "platform/iplug/WDL_String.h"

namespace iplug
{

// The host's single-precision samples to ours and back (each as a conversion of its own: the same
// values as std::copy gives), built for AVX2 where the processor has it.
void ConvertSamples(const float* from, double* to, int n);
void ConvertSamples(const double* from, float* to, int n);

class IPlugProcessor
{
public:
  explicit IPlugProcessor(const Config& config);
  virtual ~IPlugProcessor() = default;
  IPlugProcessor(const IPlugProcessor&) = delete;
  IPlugProcessor& operator=(const IPlugProcessor&) = delete;

  // Default: copies the main inputs to the outputs.
  virtual void ProcessBlock(sample** inputs, sample** outputs, int nFrames);
  virtual void ProcessMidiMsg(const IMidiMsg& msg) {}
  virtual void ProcessSysEx(const ISysEx& msg) {}
  virtual void OnReset() {}
  virtual void OnActivate(bool active) {}
  // The host's bypass changed; the new state is stored before the call.
  virtual void OnHostBypassChanged(bool bypassed) {}
  virtual bool SendMidiMsg(const IMidiMsg& msg) { return false; }
  virtual bool SendMidiMsgs(const IMidiMsg* msgs, int count) { return false; }
  virtual bool SendSysEx(const ISysEx& msg) { return false; }
  // The current gain as a linear factor; 1 means no reduction.
  virtual double GetGainReduction() { return 1.0; }
  virtual void GetBusName(ERoute direction, int busIdx, int nBuses, WDL_String& name) const;
  virtual void SetLatency(int samples) { mLatency.store(samples); }
  // The latency of the processing in use, which the host reads whenever it asks (any thread, no
  // lock, no allocation); by default the one last set.
  virtual int LatencyInUse() const { return GetLatency(); }
  virtual void SetTailSize(int samples) { mTailSize = samples; }
  // The host starts processing (again).
  virtual void OnProcessingStart() {}

  double GetSampleRate() const { return mSampleRate.load(std::memory_order_relaxed); }
  int GetBlockSize() const { return mBlockSize.load(std::memory_order_relaxed); }
  int GetLatency() const { return mLatency.load(std::memory_order_relaxed); }
  int GetTailSize() const { return mTailSize; }
  bool GetBypassed() const { return mBypassed.load(std::memory_order_relaxed); }
  // The processing mode of the call being processed, or of the last one; the set-up's before any.
  bool IsRealtime() const { return mRealtime.load(std::memory_order_relaxed); }

  // Tempo of the last processed block (any thread); the full time info on the audio thread.
  double GetTempo() const { return mTempo.load(std::memory_order_relaxed); }
  const ITimeInfo& GetTimeInfo() const { return mTimeInfo; }
  bool GetTransportIsRunning() const { return mTimeInfo.mTransportIsRunning; }

  // Channel configurations parsed from the I/O text.
  int NIOConfigs() const { return static_cast<int>(mIOConfigs.size()); }
  const IOConfig* GetIOConfig(int idx) const
  {
    return idx >= 0 && idx < NIOConfigs() ? &mIOConfigs[static_cast<size_t>(idx)] : nullptr;
  }
  // Index of the configuration whose buses have exactly these channel counts, or -1.
  int GetIOConfigWithChanCounts(const std::vector<int>& inBusChans, const std::vector<int>& outBusChans) const;
  int MaxNBuses(ERoute direction) const;
  int MaxNChannels(ERoute direction) const { return mConfigChannels[direction == kInput ? 0 : 1]; }
  static bool ParseChannelIOStr(const char* text, std::vector<IOConfig>& configs);

  int NChannelsConnected(ERoute direction) const { return mConnectedCount[direction == kInput ? 0 : 1]; }
  bool IsChannelConnected(ERoute direction, int chIdx) const;

protected:
  void SetSampleRate(double sampleRate) { mSampleRate.store(sampleRate, std::memory_order_relaxed); }
  void SetBlockSize(int blockSize);
  void SetBypassed(bool bypassed) { mBypassed.store(bypassed, std::memory_order_relaxed); }
  void SetRealtime(bool realtime) { mRealtime.store(realtime, std::memory_order_relaxed); }
  void SetTimeInfo(const ITimeInfo& info)
  {
    mTimeInfo = info;
    mTempo.store(info.mTempo, std::memory_order_relaxed);
  }
  void SetChannelConnections(ERoute direction, int chIdx, int n, bool connected);
  // All channels at once: those below n connected while their pointer is not null, the rest not.
  template <class T>
  void SetChannelConnections(ERoute direction, T* const* ptrs, int n)
  {
    auto& v = direction == kInput ? mInConnected : mOutConnected;
    unsigned char* const connected = v.data();
    const int size = static_cast<int>(v.size()), m = std::min(n, size);
    int count = 0;
    for (int c = 0; c < m; ++c)
    {
      const bool on = ptrs[c] != nullptr;
      connected[c] = on;
      count += on;
    }
    for (int c = std::max(m, 0); c < size; ++c)
      connected[c] = 0;
    mConnectedCount[direction == kInput ? 0 : 1] = count;
    mConnectedMask[direction == kInput ? 0 : 1] = kNoConnectedMask;
  }
  // The same from a mask of the connected channels (bit c: channel c, below 16); the flags are
  // rewritten only when the mask differs from the one they were last set from.
  void SetChannelConnectionMask(ERoute direction, unsigned mask)
  {
    const int d = direction == kInput ? 0 : 1;
    if (mask == mConnectedMask[d])
      return;
    auto& v = direction == kInput ? mInConnected : mOutConnected;
    const int size = static_cast<int>(v.size());
    for (int c = 0; c < size; ++c)
      v[static_cast<size_t>(c)] = c < 16 ? (mask >> c) & 1 : 0;
    mConnectedCount[d] = __builtin_popcount(mask);
    mConnectedMask[d] = mask;
  }

  // Audio thread: fills the double-precision buffers from the host's float or double channels.
  // Null channel pointers read as silence. Returns false when the block is larger than the set-up allows.
  template <class T>
  void AttachInputBuffers(int chIdx, int n, T** data, int nFrames);
  template <class T>
  void AttachOutputBuffers(int chIdx, int n, T** data);
  // Runs ProcessBlock on the attached buffers and copies the outputs back to the host.
  template <class T>
  void ProcessBuffers(T /*tag*/, int nFrames);
  // Outputs from channel first on as a block that processes nothing leaves them: each the input
  // of its index, or silence.
  void PassThrough(sample** inputs, sample** outputs, int first, int nFrames) const
  {
    if (first < mMaxOutChans) // else none is left
      PassThroughFrom(inputs, outputs, first, nFrames);
  }
  // For a plug-in whose ProcessBlock writes every output, through PassThrough those it does not
  // process: the outputs are then not filled with the inputs before each block.
  void SetProcessWritesOutputs() { mPrefillOutputs = false; }
  // For a plug-in that reads the input channels from n on only in some settings: their buffers
  // are filled when ReadInputs asks for them (unless the outputs start as the inputs).
  void SetInputsReadAlways(int n) { mInputsReadAlways = n; }
  // Audio thread, in ProcessBlock: fills the buffers of the input channels below n that the
  // block has not filled yet.
  void ReadInputs(int n);

  std::vector<IOConfig> mIOConfigs;

private:
  void PassThroughFrom(sample** inputs, sample** outputs, int first, int nFrames) const;

  std::atomic<double> mSampleRate{44100.0};
  std::atomic<int> mBlockSize{1024};
  std::atomic<int> mLatency{0};
  int mTailSize = 0;
  std::atomic<bool> mBypassed{false};
  std::atomic<bool> mRealtime{true}; // read by the audio thread and the service thread
  std::atomic<double> mTempo{120.0};
  ITimeInfo mTimeInfo;

  int mMaxInChans = 0;
  int mMaxOutChans = 0;
  int mConfigChannels[2] = {0, 0}; // the most channels of any configuration: inputs, outputs
  // Per channel: 1 while the host hands it a buffer (bytes: set and counted every block).
  std::vector<unsigned char> mInConnected;
  std::vector<unsigned char> mOutConnected;
  int mConnectedCount[2] = {0, 0}; // the ones in each: inputs, outputs
  // The mask each direction's flags were last set from (kNoConnectedMask: set otherwise).
  static constexpr unsigned kNoConnectedMask = ~0u;
  unsigned mConnectedMask[2] = {kNoConnectedMask, kNoConnectedMask};
  // Per channel: scratch storage of the block size, the pointer handed to ProcessBlock, the host's pointer.
  // ProcessBlock only reads its inputs: an input's scratch keeps its silence from block to block
  // (mInSilentFrames: how many of its first frames are known to be 0).
  std::vector<std::vector<sample>> mInScratch;
  std::vector<int> mInSilentFrames;
  std::vector<std::vector<sample>> mOutScratch;
  std::vector<sample*> mInPtrs;
  std::vector<sample*> mOutPtrs;
  std::vector<void*> mOutHost;
  bool mOutHostIsDouble = false; // the host's output channels' sample type
  bool mPrefillOutputs = true;
  // The input channels filled at once (-1: all); the host's pointers of the others this block
  // (null once filled), their sample type and the block's frames.
  int mInputsReadAlways = -1;
  std::vector<const void*> mInWaiting;
  bool mInWaitingIsDouble = false;
  int mInWaitingFrames = 0;
  bool mInWaitingAny = false; // whether any channel waited this block
};

template <class T>
void IPlugProcessor::AttachInputBuffers(int chIdx, int n, T** data, int nFrames)
{
  // The arrays' storage taken once: the stores below would otherwise make each access reload it.
  std::vector<sample>* const scratch = mInScratch.data();
  int* const silentFrames = mInSilentFrames.data();
  const void** const waiting = mInWaiting.data();
  sample** const ptrs = mInPtrs.data();
  // The channels from waitFrom on wait for ReadInputs.
  const int waitFrom = mInputsReadAlways >= 0 && !mPrefillOutputs ? mInputsReadAlways : mMaxInChans;
  const int first = std::max(chIdx, 0), end = std::min(chIdx + std::max(n, 0), mMaxInChans);
  for (int c = first; c < end; ++c)
  {
    sample* dst = scratch[c].data();
    const T* src = data ? data[c - chIdx] : nullptr;
    int& silent = silentFrames[c];
    const bool wait = src && c >= waitFrom;
    waiting[c] = wait ? src : nullptr;
    if (wait)
    {
      mInWaitingIsDouble = sizeof(T) == sizeof(double);
      mInWaitingFrames = nFrames;
      mInWaitingAny = true;
      silent = 0;
    }
    else if (src)
    {
      if constexpr (sizeof(T) == sizeof(double))
        std::copy(src, src + nFrames, dst);
      else
        ConvertSamples(src, dst, nFrames);
      silent = 0;
    }
    else if (nFrames > silent)
    {
      std::fill(dst + silent, dst + nFrames, 0.0);
      silent = nFrames;
    }
    ptrs[c] = dst;
  }
}

template <class T>
void IPlugProcessor::AttachOutputBuffers(int chIdx, int n, T** data)
{
  void** const host = mOutHost.data();
  const int first = std::max(chIdx, 0), end = std::min(chIdx + std::max(n, 0), mMaxOutChans);
  // Stored only where changed (see ProcessAudioT: no string instruction for a few pointers).
  for (int c = first; c < end; ++c)
    if (void* p = data ? data[c - chIdx] : nullptr; host[c] != p)
      host[c] = p;
  mOutHostIsDouble = sizeof(T) == sizeof(double);
}

template <class T>
void IPlugProcessor::ProcessBuffers(T, int nFrames)
{
  // Outputs are processed in the scratch storage (so unconnected channels have somewhere to go) and
  // copied back; unless the plug-in writes them all, the scratch starts as the unprocessed input,
  // as a host's in-place buffer would.
  const int nOut = mMaxOutChans;
  sample** const outPtrs = mOutPtrs.data();
  std::vector<sample>* const outScratch = mOutScratch.data();
  for (int c = 0; c < nOut; ++c)
    outPtrs[c] = outScratch[c].data();
  if (mPrefillOutputs)
    PassThrough(mInPtrs.data(), outPtrs, 0, nFrames);
  ProcessBlock(mInPtrs.data(), outPtrs, nFrames);
  if (mInWaitingAny) // the host's buffers are the block's only
  {
    // Only those still waiting are cleared (no library call for a few pointers).
    const void** const waiting = mInWaiting.data();
    for (int c = 0, n = static_cast<int>(mInWaiting.size()); c < n; ++c)
      if (waiting[c])
        waiting[c] = nullptr;
    mInWaitingAny = false;
  }
  void* const* host = mOutHost.data();
  for (int c = 0; c < nOut; ++c)
  {
    void* to = host[c];
    if (!to)
      continue;
    const sample* src = outPtrs[c];
    if (mOutHostIsDouble)
      std::copy(src, src + nFrames, static_cast<double*>(to));
    else
      ConvertSamples(src, static_cast<float*>(to), nFrames);
  }
}

} // namespace iplug
