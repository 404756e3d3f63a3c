/*
 * Turns pole/zero pairs into biquad coefficients and gain-normalises the cascade through its own
 * frequency response. That response is evaluated as the product of the per-stage numerators over
 * the product of the denominators.
 */
#include "platform/dsp/DspCascade.h"

namespace Dsp
{
void Stage::setPoleZeroPair(const PoleZeroPair& pair)
{
  a0 = 1.0;
  b0 = 1.0;
  if (pair.isSingle)
  {
    // A single pole p gives the denominator 1 - p z^-1.
    a1 = -pair.poles.first.real();
    a2 = 0.0;
    // A zero at infinity leaves the numerator at 1.
    b1 = isInfinite(pair.zeros.first) ? 0.0 : -pair.zeros.first.real();
    b2 = 0.0;
    return;
  }
  a1 = -(pair.poles.first + pair.poles.second).real();
  // For a conjugate pair these are -2 Re p and |p|^2.
  a2 = (pair.poles.first * pair.poles.second).real();
  const bool inf1 = isInfinite(pair.zeros.first);
  const bool inf2 = isInfinite(pair.zeros.second);
  if (inf1 && inf2)
  {
    b1 = b2 = 0.0;
  }
  else if (inf1 || inf2)
  {
    // With one finite zero the numerator stays first-order.
    b1 = -(inf1 ? pair.zeros.second : pair.zeros.first).real();
    b2 = 0.0;
  }
  else
  {
    b1 = -(pair.zeros.first + pair.zeros.second).real();
    b2 = (pair.zeros.first * pair.zeros.second).real();
  }
}

void Cascade::setLayout(const LayoutBase& layout)
{
  const int numPairs = layout.getNumPairs();
  mNumStages = numPairs < mMaxStages ? numPairs : mMaxStages;
  for (int i = 0; i < mNumStages; ++i)
    mStages[i].setPoleZeroPair(layout[i]);

  if (mNumStages == 0) return;
  // normalW is in radians per sample; dividing by 2 pi gives the f / fs that response takes.
  const double gain = std::abs(response(layout.getNormalW() / kTwoPi));
  const double scale = layout.getNormalGain() / gain;
  // A zero, NaN or non-finite result leaves the stages unscaled.
  if (gain > 0.0 && std::isfinite(scale))
  {
    mStages[0].b0 *= scale;
    mStages[0].b1 *= scale;
    mStages[0].b2 *= scale;
  }
}

complex_t Cascade::response(double normalizedFrequency) const
{
  const double w = kTwoPi * normalizedFrequency;
  const complex_t zInv = std::polar(1.0, -w);
  const complex_t zInv2 = zInv * zInv;
  complex_t top = 1.0;
  complex_t bottom = 1.0;
  for (int i = 0; i < mNumStages; ++i)
  {
    const Stage& s = mStages[i];
    top *= s.b0 + s.b1 * zInv + s.b2 * zInv2;
    bottom *= s.a0 + s.a1 * zInv + s.a2 * zInv2;
  }
  return top / bottom;
}
} // namespace Dsp
