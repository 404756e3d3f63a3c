#pragma once
// The editor's two spectrum analysers: the detector EQ's (four bands, detector before and after the
// EQ) and the dynamic EQ's (one band, input and output), their response and band-kind callbacks and
// the settings the GUI synchronisation gives them.
#include "displays/IVSpectrumExtControlZx.h"

class Kelvane3;

namespace k3editor
{

using DetectorSpectrumControl = iplug::igraphics::IVSpectrumExtControlZx<2, 4096, 4, 5>;
using DEQSpectrumControl = iplug::igraphics::IVSpectrumExtControlZx<2, 4096, 1, 5>;

// The analysers as the layout builds them (labels shown, no background, 44.1 kHz until the first
// record tells the rate).
iplug::igraphics::IControl* MakeDetectorSpectrum(Kelvane3& plug, const iplug::igraphics::IRECT& r,
                                                 const iplug::igraphics::IVStyle& style);
iplug::igraphics::IControl* MakeDEQSpectrum(Kelvane3& plug, const iplug::igraphics::IRECT& r,
                                            const iplug::igraphics::IVStyle& style);

// Colours, channels, smoothing, grid and readout of one analyser: the full scale (labels, response
// scale, dense frequency lines) for the detector EQ's, only the lines for the dynamic EQ's.
template <class Control>
void ApplySpectrumSettings(Control& c, const iplug::igraphics::IColor& accent, bool fullScale)
{
  using iplug::igraphics::IColor;
  c.mLineColor[0] = IColor(255, 120, 120, 120);
  c.mFillColor[0] = IColor(32, 64, 64, 64);
  c.mLineColor[1] = IColor(255, 180, 180, 180);
  c.mFillColor[1] = IColor(32, 120, 120, 120);
  c.mResponseColor = IColor(127, accent.R, accent.G, accent.B);
  c.SetShowChannel(0, true);
  c.SetShowChannel(1, true);
  c.mShowResponse = true;
  c.mTiltDbPerOct = 0.f;
  c.mShowPeak = false;
  c.mBarStyle = false;
  c.mResponseBand = 0;
  c.mShowResponseScale = fullScale ? 1 : 0;
  c.mShowLevelLabels = fullScale ? 1 : 0;
  c.mShowFreqLabels = fullScale ? 1 : 0;
  if (!fullScale)
    c.mFreqGridMode = 1;
  c.mShowLevelGrid = 1;
  c.mShowFreqGrid = 1;
  c.mShowReadout = true;
  c.SetAverageTimes(5.f, 50.f);
  c.SetDirty(false);
}

// Both analysers' settings, each found by its tag.
void SyncSpectrumAnalysers(iplug::igraphics::IGraphics& g, const iplug::igraphics::IColor& accent);

} // namespace k3editor
