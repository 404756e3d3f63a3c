#pragma once
// Content classifier: a mono float stream at 32000, 44100 or 48000 Hz in, a verdict 0 or 1 out every
// 0.512 s once 2.048 s of audio have been seen. All state lives in one caller-provided block: this
// 152-byte header, then the sub-states, each at an 8-byte boundary. No allocation, no locks.

#include "classifier/ClassifierFeatures.h"
#include "classifier/Resampler16k.h"
#include "classifier/StumpClassifier.h"
#include "classifier/WordRing.h"

#include <cstddef>
#include <cstdint>

struct CContentClassifier
{
  CSpectralSlopeFeature* slope;
  CEnergyPeriodicityFeature* energyPeriodicity;
  CEnergyDipFeature* energyDips;
  CVariancePeriodicityFeature* variancePeriodicity;
  CSpectralFluxFeature* flux;
  CZeroCrossMedianFeature* zeroCrossMedian;
  CZeroCrossSkewFeature* zeroCrossSkew;
  CWordRing* fifo; // input samples at 16-bit scale waiting for a resampler block
  CStumpClassifier* stumps;
  CResampler16k* resampler;
  ContentFeatureVector features;
  uint32_t maxBlockLength; // longer calls are taken in pieces of this length
  float* resamplerInput;   // need floats
  float* frame;            // the current 1024-sample block at 16 kHz
  int32_t blockCounter;    // -24 after Init; a verdict when it reaches 8
  uint32_t ready;          // set by a successful Init
  float* scaledInput;      // maxBlockLength floats
  int32_t verdict;         // -1 until the first verdict

  // Bytes of the block; 0 for a rate other than 32000, 44100 or 48000 Hz, or a maximum block
  // length of 0 or above 2^24.
  static uint64_t GetStateSize(uint32_t sourceRate, uint32_t maxBlockLength);
  // 0, or -1 for an unsupported rate or maximum block length, a block that is missing, not 8-byte
  // aligned or smaller than GetStateSize; a block that failed is never processed.
  static int32_t Init(void* block, uint64_t size, uint32_t sourceRate, uint32_t maxBlockLength);
  // Consumes n samples (any n: longer calls than the maximum block length are taken in pieces) and
  // returns the current verdict: -1 before the first one, else 0 or 1. Returns -1 and touches
  // nothing for a block that was not initialised or null samples with n > 0. NaN and infinite
  // samples count as silence, others are limited to +-64.
  static int32_t Process(void* block, const float* samples, uint32_t n);
};
static_assert(sizeof(CContentClassifier) == 152, "the classifier's header takes 152 bytes");
// maxBlockLength and ready sit in what would otherwise be alignment gaps.
static_assert(offsetof(CContentClassifier, features) == 80 && offsetof(CContentClassifier, resamplerInput) == 112 &&
                offsetof(CContentClassifier, blockCounter) == 128 && offsetof(CContentClassifier, scaledInput) == 136 &&
                offsetof(CContentClassifier, verdict) == 144,
              "header field offsets");
