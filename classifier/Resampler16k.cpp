/*
 * Converts 32, 44.1 or 48 kHz audio to 16 kHz by polyphase filtering in fixed output blocks. Find
 * picks the conversion, and InputPerBlock and HistoryLength size the per-call input and the
 * history ring. Init copies these into the state and clears the ring behind the fields. Process
 * takes exactly GetInputFramesNeeded samples per call and pushes them into the ring as the phase
 * advances. It carries at most one sample into the next call, which lowers that call's need by
 * one.
 */
#include "classifier/Resampler16k.h"

#include <cstring>

namespace
{
struct Conversion
{
  int32_t source;
  uint32_t interpolation, decimation, taps;
  const float* prototype;
};

// 16000 = source × interpolation / decimation, e.g. 44100 × 160 / 441.
const Conversion kConversions[] = {
  {32000, 1, 2, 129, kResampler32kTaps},
  {44100, 160, 441, 28225, kResampler44kTaps},
  {48000, 1, 3, 193, kResampler48kTaps},
};

constexpr uint32_t kMaxBlockLength = 1u << 20;

const Conversion* Find(int32_t source, int32_t destination, uint32_t blockLength)
{
  if (destination != 16000 || blockLength == 0 || blockLength > kMaxBlockLength)
    return nullptr;
  for (const Conversion& c : kConversions)
    if (c.source == source)
      return &c;
  return nullptr;
}

uint32_t InputPerBlock(const Conversion& c, uint32_t blockLength)
{
  // 48 kHz gives 3 × 1024 = 3072, and 44.1 kHz gives 451584 / 160 = 2822, raised to 2823 because
  // 441 is not a multiple of 160.
  const uint64_t whole = uint64_t(c.decimation) * blockLength / c.interpolation;
  return uint32_t(whole + (c.decimation % c.interpolation != 0 ? 1 : 0));
}

uint32_t HistoryLength(const Conversion& c)
{
  // Rounds ceil(taps / L) up to a power of two so indices wrap with a mask: 193 taps at L = 1
  // gives 256, and 28225 at L = 160 gives 177, also 256.
  const uint32_t reach = c.taps / c.interpolation + (c.taps % c.interpolation != 0 ? 1 : 0);
  uint32_t length = 1;
  while (length < reach)
    length <<= 1;
  return length;
}
} // namespace

uint64_t CResampler16k::GetStateSize(int32_t sourceRate, int32_t destinationRate, uint32_t outputBlockLength,
                                     uint32_t* need)
{
  const Conversion* c = Find(sourceRate, destinationRate, outputBlockLength);
  if (!c)
    return 0;
  if (need)
    *need = InputPerBlock(*c, outputBlockLength);
  return uint64_t(HistoryLength(*c)) * 4 + sizeof(CResampler16k);
}

int32_t CResampler16k::Init(void* state, uint64_t size, uint32_t outputBlockLength, int32_t sourceRate,
                            int32_t destinationRate)
{
  const Conversion* c = Find(sourceRate, destinationRate, outputBlockLength);
  if (!state || !c || size < GetStateSize(sourceRate, destinationRate, outputBlockLength, nullptr))
    return -1;
  auto* s = static_cast<CResampler16k*>(state);
  s->interpolation = c->interpolation;
  s->decimation = c->decimation;
  s->blockLength = outputBlockLength;
  s->need = InputPerBlock(*c, outputBlockLength);
  s->tapCount = c->taps;
  s->historyLength = HistoryLength(*c);
  s->historyMask = s->historyLength - 1;
  s->coefficients = c->prototype;
  s->history = reinterpret_cast<float*>(s + 1);
  std::memset(s->history, 0, size_t(s->historyLength) * 4);
  s->phase = 0;
  s->writePosition = 0;
  s->carryFlag = 0;
  s->carriedSample = 0.0f;
  s->primed = 0;
  return 0;
}

uint32_t CResampler16k::GetInputFramesNeeded(const void* state)
{
  const auto* s = static_cast<const CResampler16k*>(state);
  return s->need - s->carryFlag;
}

int32_t CResampler16k::Process(void* state, int32_t inputCount, const float* input, float* output)
{
  auto* s = static_cast<CResampler16k*>(state);
  // Any other count is rejected before the state changes, so callers must ask GetInputFramesNeeded
  // before every call.
  if (inputCount < 0 || uint32_t(inputCount) != GetInputFramesNeeded(state) || (inputCount > 0 && !input))
    return -1;
  const uint32_t L = s->interpolation, M = s->decimation, taps = s->tapCount, mask = s->historyMask;
  const float* c = s->coefficients;
  float* h = s->history;
  uint32_t consumed = 0;
  // On the stream's first call, input[0] becomes the newest history sample before any output, so
  // that call consumes one sample more.
  if (!s->primed)
  {
    s->writePosition = 0;
    h[0] = input[consumed++];
    s->primed = 1;
  }
  uint32_t phase = s->phase, pos = s->writePosition;
  for (uint32_t i = 0; i < s->blockLength; ++i)
  {
    // Coefficient phase + k L meets the sample k steps back.
    float sum = 0.0f;
    // Steps L taps forward and one sample back; the unsigned wrap below 0 is folded by the mask.
    for (uint32_t j = phase, k = pos; j < taps; j += L, k = (k - 1) & mask)
      sum += c[j] * h[k];
    output[i] = sum;

    // Each L the phase crosses pushes one new input sample, and the remainder becomes the next
    // phase.
    phase += M;
    if (phase > L)
    {
      uint32_t r = phase - L;
      pos = (pos + 1) & mask;
      h[pos] = s->carryFlag ? s->carriedSample : input[consumed++];
      s->carryFlag = 0;
      while (r > L)
      {
        r -= L;
        pos = (pos + 1) & mask;
        h[pos] = input[consumed++];
      }
      phase = r;
    }
  }
  // At most one sample is left over; it opens the next call.
  s->carryFlag = consumed < uint32_t(inputCount) ? 1 : 0;
  if (s->carryFlag)
    s->carriedSample = input[consumed];
  // Kept across calls so the next block continues the same sample grid.
  s->phase = phase;
  s->writePosition = pos;
  return 0;
}
