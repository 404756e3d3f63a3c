/*
 * Builds the detector-EQ and dynamic-EQ spectrum analysers and applies their display settings.
 * Each control is given a list of parameter indices, a response callback and a band-kind callback.
 * The callbacks turn the IPlugVST3 pointer back into the Kelvane3 and read the curves from
 * mDisplayCurves through mDisplayPublisher. SyncSpectrumAnalysers finds each analyser by its tag
 * and skips one that is missing or of another type.
 */
#include "editor/SpectrumAnalysers.h"

#include "core/Kelvane3.h"

using namespace iplug;
using namespace iplug::igraphics;

namespace k3editor
{

namespace
{

// The cast relies on the IPlugVST3 handed to the callbacks being the Kelvane3 passed into the make
// functions.
Kelvane3* PlugOf(IPlugVST3* plug) { return static_cast<Kelvane3*>(plug); }

// Returns 0 when there is no plug-in or when mode is above 0. Otherwise it returns the detector EQ
// curve at frequency f and sample rate sr, whatever the band argument is.
float DetectorEQResponse(IPlugVST3* plug, float f, float sr, int band, int mode)
{
  Kelvane3* k = PlugOf(plug);
  if (!k || mode > 0)
    return 0.f;
  return static_cast<float>(k->mDisplayCurves.DetectorEQResponseDb(k->mDisplayPublisher, f, sr, mode));
}

float DEQResponse(IPlugVST3* plug, float f, float sr, int band, int mode)
{
  Kelvane3* k = PlugOf(plug);
  return k ? static_cast<float>(k->mDisplayCurves.DEQResponseDb(k->mDisplayPublisher, f, sr, mode)) : 0.f;
}

} // namespace

IControl* MakeDetectorSpectrum(Kelvane3& plug, const IRECT& r, const IVStyle& style)
{
  // Five kNoParameter entries come before the EQ selector. Every parameter from kDetectorEQ1Mode
  // to kDetectorEQ4Gain_dB is then added by index, so this relies on those indices being
  // contiguous.
  std::vector<int> params{kNoParameter, kNoParameter, kNoParameter, kNoParameter, kNoParameter, kEQNr};
  for (int p = kDetectorEQ1Mode; p <= kDetectorEQ4Gain_dB; ++p)
    params.push_back(p);
  return new DetectorSpectrumControl(
    r, params, true, DetectorEQResponse, [](IPlugVST3*, int type) { return DetectorEQTypeToKind(type); }, &plug,
    "IVSpectrumExtControlZx", style, true, false, 44100.f);
}

IControl* MakeDEQSpectrum(Kelvane3& plug, const IRECT& r, const IVStyle& style)
{
  // Same layout as the detector list: the five empty entries, then the selector kDEQNr, then the
  // single band's five parameters.
  const std::vector<int> params{kNoParameter, kNoParameter, kNoParameter, kNoParameter, kNoParameter, kDEQNr,
                                kDEQ_active,  kDEQ_type,    kDEQ_f,       kDEQ_q,       kDEQ_a};
  return new DEQSpectrumControl(
    r, params, true, DEQResponse, [](IPlugVST3*, int type) { return DEQTypeToKind(type); }, &plug,
    "IVSpectrumExtControlZx1", style, true, false, 44100.f);
}

void SyncSpectrumAnalysers(IGraphics& g, const IColor& accent)
{
  // Only the detector analyser gets the full scale of labels and response scale.
  if (auto* c = dynamic_cast<DetectorSpectrumControl*>(g.GetControlWithTag(kCtrlTagDetectorSpectrum)))
    ApplySpectrumSettings(*c, accent, true);
  if (auto* c = dynamic_cast<DEQSpectrumControl*>(g.GetControlWithTag(kCtrlTagDEQSpectrum)))
    ApplySpectrumSettings(*c, accent, false);
}

} // namespace k3editor
