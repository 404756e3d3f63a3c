/*
 * Builds the scope's transfer-curve control over a rectangle, with a curve callback that passes
 * each input level in dB and the make-up flag on to the plug-in's display curves.
 */
#include "editor/XferDisplay.h"

#include "core/Kelvane3.h"
#include "displays/IVXFERControlZx.h"

using namespace iplug::igraphics;

namespace k3editor
{

IVXFERControlZx* MakeXferDisplay(Kelvane3& plug, const IRECT& r)
{
  // The lambda captures nothing, so the static_cast holds only because &plug is the delegate
  // passed below.
  auto curve = [](IGEditorDelegate* p, float inputDb, bool makeUpOnly) {
    return static_cast<Kelvane3*>(p)->mDisplayCurves.TransferCurveDb(inputDb, makeUpOnly);
  };
  return new IVXFERControlZx(
    r,
    {kXFERMode, kCompression_dB, kThreshold_dBFS, kRatio, kKnee_dB, kWetGain_dB, kAutoWetGain, kDryGain_dB,
     kSTsourcemin_dBFS, kSTsourcemax_dBFS, kSTtargetmin_dBFS, kSTtargetmax_dBFS, kMaxGr_dB, kLimitMode,
     kLimitCeiling_dBFS, kClipMode, kClipCeiling_dBFS, kXFERTensionKnee, kXFERTensionLow, kXFERTensionHigh},
    curve, &plug, "IVXFERControlZx", plug.mStyleXFER.WithFrameThickness(1.f), true);
}

} // namespace k3editor
