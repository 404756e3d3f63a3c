#pragma once
// Butterworth band-pass, band-stop and band-shelf designs whose band edges sit geometrically
// around a centre frequency, at a distance set by a Q-like width.

#include "platform/dsp/DspButterworth.h"
#include "platform/dsp/DspCascade.h"
#include "platform/dsp/DspTypes.h"

namespace Dsp
{
namespace Butterworth
{
// Edge angular frequencies (radians per sample) of a band around centre (Hz): the upper edge at
// centre + centre / width, the lower at centre^2 / upper, both kept inside the audio range.
struct BandEdges
{
  double wu = 0.0;
  double wl = 0.0;
};
BandEdges BandEdgesFor(double sampleRate, double centre, double width);
// A centre, width and rate the band designs can use: all finite and above 0, lower edge below the upper.
bool IsUsableBand(double sampleRate, double centre, double width);

// Fill the digital layout from a low-pass (or low-shelf) prototype by the band transforms.
void BandPass1Transform(double sampleRate, double centre, double width, LayoutBase& digital, const LayoutBase& analog);
void BandStop1Transform(double sampleRate, double centre, double width, LayoutBase& digital, const LayoutBase& analog);

// Each keeps its previous design when the rate, centre or width is unusable.
void BandPass1Setup(int order, double sampleRate, double centre, double width, LayoutBase& analog, LayoutBase& digital,
                    Cascade& cascade);
void BandStop1Setup(int order, double sampleRate, double centre, double width, LayoutBase& analog, LayoutBase& digital,
                    Cascade& cascade);
void BandShelf1Setup(int order, double sampleRate, double centre, double width, double gainDb, LayoutBase& analog,
                     LayoutBase& digital, Cascade& cascade);

namespace Design
{
// Parameters: 0 sample rate (Hz), 1 order, 2 centre (Hz), 3 width.
template <int MaxOrder>
struct BandPass1 : PoleFilterBase<MaxOrder, MaxOrder * 2>
{
  enum { NumParams = 4 };
  void setParams(const Params& p) { setup(p[1], p[0], p[2], p[3]); }
  void setup(double order, double sampleRate, double centre, double width)
  {
    BandPass1Setup(clampOrder(order, MaxOrder), sampleRate, centre, width, this->mAnalog, this->mDigital,
                   this->mCascade);
  }
};

template <int MaxOrder>
struct BandStop1 : PoleFilterBase<MaxOrder, MaxOrder * 2>
{
  enum { NumParams = 4 };
  void setParams(const Params& p) { setup(p[1], p[0], p[2], p[3]); }
  void setup(double order, double sampleRate, double centre, double width)
  {
    BandStop1Setup(clampOrder(order, MaxOrder), sampleRate, centre, width, this->mAnalog, this->mDigital,
                   this->mCascade);
  }
};

// Parameters: 0 sample rate (Hz), 1 order, 2 centre (Hz), 3 width, 4 gain (dB) at the centre.
template <int MaxOrder>
struct BandShelf1 : PoleFilterBase<MaxOrder, MaxOrder * 2>
{
  enum { NumParams = 5 };
  void setParams(const Params& p) { setup(p[1], p[0], p[2], p[3], p[4]); }
  void setup(double order, double sampleRate, double centre, double width, double gainDb)
  {
    BandShelf1Setup(clampOrder(order, MaxOrder), sampleRate, centre, width, gainDb, this->mAnalog, this->mDigital,
                    this->mCascade);
  }
};
} // namespace Design
} // namespace Butterworth
} // namespace Dsp
