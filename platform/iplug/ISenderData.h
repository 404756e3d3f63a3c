#pragma once
// The record a sender carries from the audio thread to a display: C channels of N float values
// with a small header and trailer, little-endian, no padding beyond the three bytes listed.

#include <cstddef>
#include <cstdint>

template <int C, int N>
struct ISenderDataExt
{
  int32_t ctrlTag = -1;
  int32_t nChans = C;
  int32_t chanOffset = 0;
  float vals[C][N] = {};
  int32_t nValues = -1;     // values per channel
  int32_t constant = -1;    // 1 once sent
  float sampleRate = -1.0f; // processing rate
  uint8_t reset = 0;        // 1: the display clears its histories before using the record
  uint8_t pad[3] = {};
  int32_t trailing = -1; // never written

  static constexpr int kChannels = C;
  static constexpr int kValues = N;
};

// Checks that a record of C channels of N values has the layout the displays read.
#define K3_RECORD_LAYOUT(T, C, N)                                                                  \
  static_assert(sizeof(T) == 32 + 4 * (C) * (N), "record size");                                   \
  static_assert(offsetof(T, ctrlTag) == 0 && offsetof(T, nChans) == 4 && offsetof(T, chanOffset) == 8, \
                "record header");                                                                  \
  static_assert(offsetof(T, vals) == 12, "record values");                                         \
  static_assert(offsetof(T, nValues) == 12 + 4 * (C) * (N) && offsetof(T, constant) == 16 + 4 * (C) * (N), \
                "record trailer");                                                                 \
  static_assert(offsetof(T, sampleRate) == 20 + 4 * (C) * (N) && offsetof(T, reset) == 24 + 4 * (C) * (N), \
                "record rate and reset");                                                          \
  static_assert(offsetof(T, trailing) == 28 + 4 * (C) * (N), "record trailing word")
