#pragma once
// Polyphase FIR resampler from 32000, 44100 or 48000 Hz to 16000 Hz in fixed output blocks, over a
// caller-provided state: 64 bytes of fields, then the history ring.

#include <cstdint>

// Low-pass prototypes (symmetric, DC gain 0.99; the 44.1 kHz one is 160-phase with DC gain 0.99 x 160).
extern const float kResampler32kTaps[129];
extern const float kResampler48kTaps[193];
extern const float kResampler44kTaps[28225];

struct CResampler16k
{
  uint32_t interpolation; // L
  uint32_t decimation;    // M
  uint32_t blockLength;   // output samples per call
  uint32_t need;          // input samples per call without a carried sample
  uint32_t tapCount;
  uint32_t historyLength; // power of two
  uint32_t historyMask;
  uint32_t phase;
  uint32_t writePosition;
  uint32_t carryFlag; // one input sample is carried over to the next call
  const float* coefficients;
  float* history;
  float carriedSample;
  uint32_t primed; // the stream's first sample has been taken

  // State bytes for the pair and output block length; fills need. 0 (need unchanged) for an
  // unsupported pair or a block length of 0 or above 2^20.
  static uint64_t GetStateSize(int32_t sourceRate, int32_t destinationRate, uint32_t outputBlockLength, uint32_t* need);
  // 0, or -1 (nothing touched) for an unsupported pair or a size below GetStateSize.
  static int32_t Init(void* state, uint64_t size, uint32_t outputBlockLength, int32_t sourceRate,
                      int32_t destinationRate);
  // need, or need - 1 while a sample is carried over.
  static uint32_t GetInputFramesNeeded(const void* state);
  // One output block from exactly GetInputFramesNeeded input samples; -1 (nothing touched) for any
  // other count.
  static int32_t Process(void* state, int32_t inputCount, const float* input, float* output);
};
static_assert(sizeof(CResampler16k) == 64, "the resampler's fields take 64 bytes");
