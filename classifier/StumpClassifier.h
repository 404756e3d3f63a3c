#pragma once
// Weighted vote of 20 decision stumps on the content features, summed over the last four votes.

#include <cstdint>

struct ClassifierStump
{
  uint32_t slot; // in ContentFeatureVector
  float threshold;
  float polarity; // +1 or -1
  float weight;
};

extern const ClassifierStump kClassifierStumps[20];

struct CStumpClassifier
{
  float votes[4]; // the last four vote sums
  uint32_t index;

  static uint32_t GetStateSize();
  // 0, or -1 (nothing touched) when the area is missing or too small.
  static int32_t Reset(void* state, uint64_t size);
  // Verdict 0 or 1 for the 7 features: 1 when the last four vote sums add up to 0 or more.
  static uint32_t Classify(void* state, const float* features);
};
static_assert(sizeof(CStumpClassifier) == 20, "the stump classifier's state takes 20 bytes");
