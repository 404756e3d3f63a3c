/*
 * Implements the processor base's set-up and audio-thread helpers. The constructor parses the
 * channel I/O text into configurations and sizes every per-channel array to the widest
 * configuration, with at least one channel each way. SetBlockSize then gives each channel its
 * scratch storage. During a block, ReadInputs fills the inputs that AttachInputBuffers left
 * waiting, and PassThroughFrom copies inputs to outputs or silences them. The connection setters
 * keep each direction's connected count in step with its flags.
 */
#include "platform/iplug/IPlugProcessor.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace iplug
{

// Not under the sanitizers: the choice of clone runs while the library is relocated, before their
// runtime is up.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && \
  !defined(__SANITIZE_ADDRESS__)
#define K3_CONVERT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define K3_CONVERT_CLONES
#endif

// Four vector steps a loop step: the loop's own count and branch are a large share of a
// conversion's work.
K3_CONVERT_CLONES void ConvertSamples(const float* from, double* to, int n)
{
#pragma GCC unroll 4
  for (int i = 0; i < n; ++i)
    to[i] = from[i];
}

K3_CONVERT_CLONES void ConvertSamples(const double* from, float* to, int n)
{
#pragma GCC unroll 4
  for (int i = 0; i < n; ++i)
    to[i] = static_cast<float>(from[i]);
}

// Order matters here. mConfigChannels must be filled before MaxNChannels reads it, and
// SetBlockSize needs the scratch and pointer arrays already sized. Example: "1-1 2-2" gives 2
// inputs and 2 outputs; an empty text gives no configuration, so both maxima fall back to 1.
IPlugProcessor::IPlugProcessor(const Config& config)
{
  ParseChannelIOStr(config.channelIOStr, mIOConfigs);
  for (const auto& c : mIOConfigs)
    for (ERoute dir : {kInput, kOutput})
      mConfigChannels[dir] = std::max(mConfigChannels[dir], c.GetTotalNChannels(dir));
  mMaxInChans = std::max(MaxNChannels(kInput), 1);
  mMaxOutChans = std::max(MaxNChannels(kOutput), 1);
  mLatency.store(config.latency);
  mInConnected.assign(static_cast<size_t>(mMaxInChans), 0);
  mOutConnected.assign(static_cast<size_t>(mMaxOutChans), 0);
  mInScratch.resize(static_cast<size_t>(mMaxInChans));
  mInSilentFrames.assign(static_cast<size_t>(mMaxInChans), 0);
  mOutScratch.resize(static_cast<size_t>(mMaxOutChans));
  mInPtrs.assign(static_cast<size_t>(mMaxInChans), nullptr);
  mInWaiting.assign(static_cast<size_t>(mMaxInChans), nullptr);
  mOutPtrs.assign(static_cast<size_t>(mMaxOutChans), nullptr);
  mOutHost.assign(static_cast<size_t>(mMaxOutChans), nullptr);
  // Re-applies the current block size (1024 unless changed), so the scratch channels get storage
  // and the pointer arrays point into it.
  SetBlockSize(GetBlockSize());
}

// "1.1-1 1.2-1 2.2-2": configurations separated by blanks, inputs and outputs by '-', buses by '.'.
bool IPlugProcessor::ParseChannelIOStr(const char* text, std::vector<IOConfig>& configs)
{
  // Trace of "1.2-1": 1 opens an input bus, '.' is skipped, 2 opens a second input bus, '-'
  // switches to outputs, and 1 opens an output bus. A null text returns false with no
  // configurations.
  configs.clear();
  if (!text)
    return false;
  const char* p = text;
  while (*p)
  {
    while (*p == ' ')
      ++p;
    if (!*p)
      break;
    IOConfig cfg;
    ERoute dir = kInput;
    while (*p && *p != ' ')
    {
      // strtol reads the whole run of digits, so "12" is one bus of 12 channels. It stops at the
      // following '-' or '.', and no sign is ever read because a digit comes first.
      if (std::isdigit(static_cast<unsigned char>(*p)))
      {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        IBusInfo bus;
        bus.direction = dir;
        bus.nChannels = static_cast<int>(n);
        (dir == kInput ? cfg.inBuses : cfg.outBuses).push_back(bus);
        p = end;
      }
      else if (*p == '-')
      {
        dir = kOutput;
        ++p;
      }
      else
        ++p; // '.' between buses
    }
    // A configuration is kept even when it holds no digits; a lone "-" gives one configuration
    // with no buses.
    configs.push_back(cfg);
  }
  return !configs.empty();
}

// Buses are compared in order and the first matching configuration wins, so duplicate
// configurations resolve to the lowest index.
int IPlugProcessor::GetIOConfigWithChanCounts(const std::vector<int>& inBusChans,
                                              const std::vector<int>& outBusChans) const
{
  for (int i = 0; i < NIOConfigs(); ++i)
  {
    const IOConfig& c = mIOConfigs[static_cast<size_t>(i)];
    if (c.NBuses(kInput) != static_cast<int>(inBusChans.size()) ||
        c.NBuses(kOutput) != static_cast<int>(outBusChans.size()))
      continue;
    bool match = true;
    for (size_t b = 0; b < inBusChans.size() && match; ++b)
      match = c.inBuses[b].nChannels == inBusChans[b];
    for (size_t b = 0; b < outBusChans.size() && match; ++b)
      match = c.outBuses[b].nChannels == outBusChans[b];
    if (match)
      return i;
  }
  return -1;
}

// Zero when no configuration was parsed.
int IPlugProcessor::MaxNBuses(ERoute direction) const
{
  int n = 0;
  for (const auto& c : mIOConfigs)
    n = std::max(n, c.NBuses(direction));
  return n;
}

void IPlugProcessor::ProcessBlock(sample** inputs, sample** outputs, int nFrames)
{
  PassThrough(inputs, outputs, 0, nFrames);
}

// nBuses is unused. Bus 0 is the main bus, and every later bus of a direction gets the same second
// name.
void IPlugProcessor::GetBusName(ERoute direction, int busIdx, int nBuses, WDL_String& name) const
{
  if (direction == kInput)
    name.Set(busIdx == 0 ? "Input" : "Sidechain");
  else
    name.Set(busIdx == 0 ? "Output" : "Aux Output");
}

bool IPlugProcessor::IsChannelConnected(ERoute direction, int chIdx) const
{
  const auto& v = direction == kInput ? mInConnected : mOutConnected;
  // Out-of-range indices read as not connected.
  return chIdx >= 0 && chIdx < static_cast<int>(v.size()) && v[static_cast<size_t>(chIdx)];
}

void IPlugProcessor::SetChannelConnections(ERoute direction, int chIdx, int n, bool connected)
{
  auto& v = direction == kInput ? mInConnected : mOutConnected;
  // Indices outside the vector are skipped, so a range that runs past either end is clipped.
  for (int i = chIdx; i < chIdx + n; ++i)
    if (i >= 0 && i < static_cast<int>(v.size()))
      v[static_cast<size_t>(i)] = connected;
  // Recounts the whole direction and forgets the remembered mask, so the next
  // SetChannelConnectionMask rewrites the flags even when its mask equals the old one.
  mConnectedCount[direction == kInput ? 0 : 1] = static_cast<int>(std::count(v.begin(), v.end(), 1));
  mConnectedMask[direction == kInput ? 0 : 1] = kNoConnectedMask;
}

void IPlugProcessor::ReadInputs(int n)
{
  // Channels with no waiting host pointer were already filled, or stay silent, in this block.
  for (int c = 0; c < std::min(n, mMaxInChans); ++c)
  {
    const void* src = mInWaiting[static_cast<size_t>(c)];
    if (!src)
      continue;
    sample* dst = mInScratch[static_cast<size_t>(c)].data();
    // Every waiting channel of a block shares the sample type and frame count that
    // AttachInputBuffers recorded.
    if (mInWaitingIsDouble)
      std::copy(static_cast<const double*>(src), static_cast<const double*>(src) + mInWaitingFrames, dst);
    else
      ConvertSamples(static_cast<const float*>(src), dst, mInWaitingFrames);
    // Clearing the pointer makes a second ReadInputs in the same block skip this channel.
    mInWaiting[static_cast<size_t>(c)] = nullptr;
  }
}

void IPlugProcessor::PassThroughFrom(sample** inputs, sample** outputs, int first, int nFrames) const
{
  // A negative first starts at channel 0. Outputs past the input count are silenced, and an output
  // that is null or shares its input's buffer is left untouched.
  for (int c = std::max(first, 0); c < mMaxOutChans; ++c)
  {
    sample* out = outputs[c];
    const sample* in = c < mMaxInChans ? inputs[c] : nullptr;
    if (!out || in == out)
      continue;
    if (in)
      std::copy(in, in + nFrames, out);
    else
      std::fill(out, out + nFrames, 0.0);
  }
}

// Set-up only: reallocates the scratch channels for the new maximum block size.
void IPlugProcessor::SetBlockSize(int blockSize)
{
  // Scratch keeps at least one frame, even for a zero or negative size.
  mBlockSize.store(blockSize, std::memory_order_relaxed);
  const size_t n = static_cast<size_t>(std::max(blockSize, 1));
  for (auto& ch : mInScratch)
    ch.assign(n, 0.0);
  // Freshly assigned scratch is all zero, so its whole length is recorded as known silence.
  // AttachInputBuffers then does not refill unconnected inputs.
  std::fill(mInSilentFrames.begin(), mInSilentFrames.end(), static_cast<int>(n));
  for (auto& ch : mOutScratch)
    ch.assign(n, 0.0);
  // The pointers handed to ProcessBlock are refreshed, because assign may have reallocated the
  // scratch vectors.
  for (size_t c = 0; c < mInPtrs.size(); ++c)
    mInPtrs[c] = mInScratch[c].data();
  for (size_t c = 0; c < mOutPtrs.size(); ++c)
    mOutPtrs[c] = mOutScratch[c].data();
}

} // namespace iplug
