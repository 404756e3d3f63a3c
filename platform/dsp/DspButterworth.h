#pragma once
// Butterworth low-pass, high-pass, low-shelf and high-shelf designs: analog prototype,
// prewarped bilinear transform, cascade of second-order stages.

#include "platform/dsp/DspCascade.h"
#include "platform/dsp/DspTypes.h"

namespace Dsp
{
// Order from a parameter array entry: truncated, at least 1, at most maxOrder.
int clampOrder(double order, int maxOrder);
// A sample rate and frequency a design can use: both finite, the rate above 0.
bool isUsableRate(double sampleRate, double frequency);
// f / fs kept strictly inside (0, 0.5), so that the prewarping tangent stays finite.
double clampNormalizedFrequency(double normalizedFrequency);

namespace Butterworth
{
// Poles on the unit circle, zeros at infinity; unity gain at DC.
struct AnalogLowPass
{
  static void design(int numPoles, LayoutBase& analog);
};

// Gain gainDb at DC, 0 dB at infinity, half the gain in dB at the unit frequency:
// poles at radius G^(-1/2n), zeros at radius G^(1/2n) in the Butterworth pattern.
struct AnalogLowShelf
{
  static void design(int numPoles, double gainDb, LayoutBase& analog);
};

// Maps a unit-cutoff prototype to a digital low-pass (or high-pass) with its cutoff at
// normalizedCutoff = fc / fs through the bilinear transform prewarped to fc.
void LowPassTransform(double normalizedCutoff, LayoutBase& digital, const LayoutBase& analog);
void HighPassTransform(double normalizedCutoff, LayoutBase& digital, const LayoutBase& analog);

// Layouts and stages of one design.
template <int MaxAnalogPoles, int MaxDigitalPoles>
class PoleFilterBase
{
public:
  static constexpr int MaxStages = (MaxDigitalPoles + 1) / 2;

  const Cascade& cascade() const { return mCascade; }
  Cascade& cascade() { return mCascade; }
  const LayoutBase& analogLayout() const { return mAnalog; }
  const LayoutBase& digitalLayout() const { return mDigital; }
  complex_t response(double normalizedFrequency) const { return mCascade.response(normalizedFrequency); }

protected:
  Layout<MaxAnalogPoles> mAnalog;
  Layout<MaxDigitalPoles> mDigital;
  CascadeStages<MaxStages> mCascade;
};

// The designs behind the classes below; each keeps the previous design when the rate or
// the frequency is unusable.
void LowPassSetup(int order, double sampleRate, double cutoff, LayoutBase& analog, LayoutBase& digital, Cascade& cascade);
void HighPassSetup(int order, double sampleRate, double cutoff, LayoutBase& analog, LayoutBase& digital, Cascade& cascade);
void LowShelfSetup(int order, double sampleRate, double cutoff, double gainDb, LayoutBase& analog, LayoutBase& digital,
                   Cascade& cascade);
void HighShelfSetup(int order, double sampleRate, double cutoff, double gainDb, LayoutBase& analog, LayoutBase& digital,
                    Cascade& cascade);

namespace Design
{
// Parameters: 0 sample rate (Hz), 1 order, 2 cutoff (Hz).
template <int MaxOrder>
struct LowPass : PoleFilterBase<MaxOrder, MaxOrder>
{
  enum { NumParams = 3 };
  void setParams(const Params& p) { setup(p[1], p[0], p[2]); }
  void setup(double order, double sampleRate, double cutoff)
  {
    LowPassSetup(clampOrder(order, MaxOrder), sampleRate, cutoff, this->mAnalog, this->mDigital, this->mCascade);
  }
};

template <int MaxOrder>
struct HighPass : PoleFilterBase<MaxOrder, MaxOrder>
{
  enum { NumParams = 3 };
  void setParams(const Params& p) { setup(p[1], p[0], p[2]); }
  void setup(double order, double sampleRate, double cutoff)
  {
    HighPassSetup(clampOrder(order, MaxOrder), sampleRate, cutoff, this->mAnalog, this->mDigital, this->mCascade);
  }
};

// Parameters: 0 sample rate (Hz), 1 order, 2 cutoff (Hz), 3 gain (dB) below the cutoff.
template <int MaxOrder>
struct LowShelf : PoleFilterBase<MaxOrder, MaxOrder>
{
  enum { NumParams = 4 };
  void setParams(const Params& p) { setup(p[1], p[0], p[2], p[3]); }
  void setup(double order, double sampleRate, double cutoff, double gainDb)
  {
    LowShelfSetup(clampOrder(order, MaxOrder), sampleRate, cutoff, gainDb, this->mAnalog, this->mDigital,
                  this->mCascade);
  }
};

// Parameters: 0 sample rate (Hz), 1 order, 2 cutoff (Hz), 3 gain (dB) above the cutoff.
template <int MaxOrder>
struct HighShelf : PoleFilterBase<MaxOrder, MaxOrder>
{
  enum { NumParams = 4 };
  void setParams(const Params& p) { setup(p[1], p[0], p[2], p[3]); }
  void setup(double order, double sampleRate, double cutoff, double gainDb)
  {
    HighShelfSetup(clampOrder(order, MaxOrder), sampleRate, cutoff, gainDb, this->mAnalog, this->mDigital,
                   this->mCascade);
  }
};
} // namespace Design
} // namespace Butterworth
} // namespace Dsp
