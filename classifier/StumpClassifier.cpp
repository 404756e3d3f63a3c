#include "classifier/StumpClassifier.h"

#include <cstring>

const ClassifierStump kClassifierStumps[20] = {
  {0, 5.694554f, 1.0f, 1.123807f},  // spectral flux
  {3, 1.44407f, 1.0f, 0.765697f},   // zero-crossing skewness
  {4, 0.844887f, -1.0f, 0.412701f}, // zero-crossing median ratio
  {0, 5.807882f, 1.0f, 0.42657f},   // spectral flux
  {6, 0.24544f, -1.0f, 0.458908f},  // energy periodicity
  {5, 0.200922f, -1.0f, 0.32631f},  // variance periodicity
  {5, 0.196127f, -1.0f, 0.292287f}, // variance periodicity
  {0, 5.82425f, 1.0f, 0.306604f},   // spectral flux
  {4, 0.862523f, -1.0f, 0.262362f}, // zero-crossing median ratio
  {1, -10.885657f, 1.0f, 0.14712f}, // spectral slope
  {2, 6.042284f, 1.0f, 0.084314f},  // energy dips
  {0, 5.820881f, 1.0f, 0.077929f},  // spectral flux
  {5, 0.194203f, -1.0f, 0.046505f}, // variance periodicity
  {2, 5.974709f, 1.0f, 0.101153f},  // energy dips
  {0, 5.818805f, 1.0f, 0.023984f},  // spectral flux
  {5, 0.194148f, -1.0f, 0.014321f}, // variance periodicity
  {4, 0.866923f, -1.0f, 0.045337f}, // zero-crossing median ratio
  {5, 0.194921f, -1.0f, 0.022334f}, // variance periodicity
  {0, 5.820068f, 1.0f, 0.015777f},  // spectral flux
  {4, 0.868066f, -1.0f, 0.01912f},  // zero-crossing median ratio
};

uint32_t CStumpClassifier::GetStateSize() { return sizeof(CStumpClassifier); }

int32_t CStumpClassifier::Reset(void* state, uint64_t size)
{
  if (!state || size < sizeof(CStumpClassifier))
    return -1;
  std::memset(state, 0, sizeof(CStumpClassifier));
  return 0;
}

uint32_t CStumpClassifier::Classify(void* state, const float* features)
{
  auto* s = static_cast<CStumpClassifier*>(state);
  float sum = 0.0f;
  for (const ClassifierStump& stump : kClassifierStumps)
  {
    const float d = features[stump.slot] - stump.threshold;
    sum += d < 0.0f ? -stump.polarity * stump.weight : stump.polarity * stump.weight; // at the threshold: not below
  }
  s->votes[s->index] = sum;
  s->index = (s->index + 1) & 3;
  const float total = s->votes[0] + s->votes[1] + s->votes[2] + s->votes[3];
  return total < 0.0f ? 0 : 1;
}
