/*
 * Designs Butterworth low-pass, high-pass and shelf filters in two steps. First an analog
 * prototype with unit cutoff is built into one layout. Then each of its poles and zeros is mapped
 * through a prewarped bilinear transform into a digital layout, which the cascade turns into
 * stages. The shelf setups reuse the low-pass and high-pass transforms on the shelf prototype.
 */
#include "platform/dsp/DspButterworth.h"

namespace Dsp
{
int clampOrder(double order, int maxOrder)
{
  // The negated test makes NaN give 1 as well. For example, 3.7 gives 3, and 12 with maxOrder 8
  // gives 8.
  if (!(order >= 1.0)) return 1;
  if (order >= maxOrder) return maxOrder;
  return static_cast<int>(order);
}

bool isUsableRate(double sampleRate, double frequency)
{
  return std::isfinite(sampleRate) && sampleRate > 0.0 && std::isfinite(frequency);
}

double clampNormalizedFrequency(double normalizedFrequency)
{
  constexpr double kLowest = 1e-9;
  constexpr double kHighest = 0.49999;
  // NaN and any value at or below zero give kLowest.
  if (!(normalizedFrequency > kLowest)) return kLowest;
  if (normalizedFrequency > kHighest) return kHighest;
  return normalizedFrequency;
}

namespace Butterworth
{
namespace
{
// Pole k of n on the unit circle in the left half plane (pairs with pole n - 1 - k).
complex_t unitPole(int k, int numPoles)
{
  // For numPoles 4 and k 0 the angle is pi/2 + pi/8, in the left half plane. Every k below
  // numPoles/2 stays above the real axis.
  return std::polar(1.0, kPi * 0.5 + kPi * (2 * k + 1) / (2.0 * numPoles));
}

// z = (1 + s) / (1 - s); s = infinity goes to z = -1.
complex_t bilinear(const complex_t& s)
{
  if (isInfinite(s)) return complex_t(-1.0, 0.0);
  return (1.0 + s) / (1.0 - s);
}

template <class Map>
void transform(LayoutBase& digital, const LayoutBase& analog, Map map)
{
  digital.reset();
  const int numPoles = analog.getNumPoles();
  // Only the first pole and zero of each pair are mapped, because adding them as conjugate pairs
  // rebuilds the second. An odd pole count leaves one real pole in the last slot.
  for (int i = 0; i < numPoles / 2; ++i)
  {
    const PoleZeroPair& pair = analog[i];
    digital.addPoleZeroConjugatePairs(map(pair.poles.first), map(pair.zeros.first));
  }
  if (numPoles & 1)
  {
    const PoleZeroPair& pair = analog[numPoles / 2];
    digital.add(map(pair.poles.first), map(pair.zeros.first));
  }
}
} // namespace

void AnalogLowPass::design(int numPoles, LayoutBase& analog)
{
  analog.reset();
  for (int k = 0; k < numPoles / 2; ++k)
    analog.addPoleZeroConjugatePairs(unitPole(k, numPoles), infinity());
  if (numPoles & 1) analog.add(complex_t(-1.0, 0.0), infinity());
  analog.setNormal(0.0, 1.0);
}

void AnalogLowShelf::design(int numPoles, double gainDb, LayoutBase& analog)
{
  analog.reset();
  // For example, gainDb 12 with two poles gives a pole radius of 10^(-0.15), about 0.708, and
  // zeros at about 1.413.
  const double poleRadius = std::pow(10.0, -gainDb / (40.0 * numPoles));
  const double zeroRadius = 1.0 / poleRadius;
  for (int k = 0; k < numPoles / 2; ++k)
  {
    const complex_t p = unitPole(k, numPoles);
    analog.addPoleZeroConjugatePairs(p * poleRadius, p * zeroRadius);
  }
  if (numPoles & 1) analog.add(complex_t(-poleRadius, 0.0), complex_t(-zeroRadius, 0.0));
  // 0 dB at infinite frequency, which the transforms map to pi (low-pass) or 0 (high-pass).
  analog.setNormal(kPi, 1.0);
}

void LowPassTransform(double normalizedCutoff, LayoutBase& digital, const LayoutBase& analog)
{
  // This is the prewarping step: at a normalised cutoff of 0.25, k is tan(pi/4) = 1, so the
  // prototype is used unscaled.
  const double k = std::tan(kPi * clampNormalizedFrequency(normalizedCutoff));
  transform(digital, analog, [k](const complex_t& s) { return bilinear(isInfinite(s) ? s : s * k); });
  digital.setNormal(analog.getNormalW(), analog.getNormalGain());
}

void HighPassTransform(double normalizedCutoff, LayoutBase& digital, const LayoutBase& analog)
{
  const double k = std::tan(kPi * clampNormalizedFrequency(normalizedCutoff));
  transform(digital, analog, [k](const complex_t& s) {
    if (isInfinite(s)) return complex_t(1.0, 0.0);
    // A zero at the origin would go to infinity under k/s, and so lands at z = -1.
    if (s == complex_t(0.0, 0.0)) return complex_t(-1.0, 0.0);
    return bilinear(k / s);
  });
  // The inversion swaps the ends of the band: the prototype's DC point becomes Nyquist, and the
  // shelf's pi becomes 0.
  digital.setNormal(kPi - analog.getNormalW(), analog.getNormalGain());
}

void LowPassSetup(int order, double sampleRate, double cutoff, LayoutBase& analog, LayoutBase& digital, Cascade& cascade)
{
  // On an unusable rate or cutoff, the layouts and the cascade keep their previous design.
  if (!isUsableRate(sampleRate, cutoff)) return;
  AnalogLowPass::design(order, analog);
  LowPassTransform(cutoff / sampleRate, digital, analog);
  cascade.setLayout(digital);
}

void HighPassSetup(int order, double sampleRate, double cutoff, LayoutBase& analog, LayoutBase& digital, Cascade& cascade)
{
  if (!isUsableRate(sampleRate, cutoff)) return;
  // High-pass uses the same low-pass prototype; HighPassTransform does the inversion.
  AnalogLowPass::design(order, analog);
  HighPassTransform(cutoff / sampleRate, digital, analog);
  cascade.setLayout(digital);
}

void LowShelfSetup(int order, double sampleRate, double cutoff, double gainDb, LayoutBase& analog, LayoutBase& digital,
                   Cascade& cascade)
{
  if (!isUsableRate(sampleRate, cutoff) || !std::isfinite(gainDb)) return;
  AnalogLowShelf::design(order, gainDb, analog);
  LowPassTransform(cutoff / sampleRate, digital, analog);
  cascade.setLayout(digital);
}

void HighShelfSetup(int order, double sampleRate, double cutoff, double gainDb, LayoutBase& analog, LayoutBase& digital,
                    Cascade& cascade)
{
  if (!isUsableRate(sampleRate, cutoff) || !std::isfinite(gainDb)) return;
  AnalogLowShelf::design(order, gainDb, analog);
  HighPassTransform(cutoff / sampleRate, digital, analog);
  cascade.setLayout(digital);
}
} // namespace Butterworth
} // namespace Dsp
