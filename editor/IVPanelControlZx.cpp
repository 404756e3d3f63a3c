/*
 * Fills the panel as a path, plain or rounded by mCornerRadius, then optionally strokes a frame of
 * the same shape with mBlend. The setters swap the fill or the frame colour and ask for a redraw.
 */
#include "editor/IVPanelControlZx.h"

#include "platform/igraphics/IGraphics.h"

using namespace iplug::igraphics;

IVPanelControlZx::IVPanelControlZx(const IRECT& bounds, const IColor& fillColor, bool drawFrame,
                                   const IColor& frameColor, float cornerRadius, float frameThickness)
  : IControl(bounds), mPattern(fillColor), mDrawFrame(drawFrame), mCornerRadius(cornerRadius),
    mFrameThickness(frameThickness), mFrameColor(frameColor)
{
  // Ignoring the mouse lets controls beneath the panel receive clicks in its area.
  mIgnoreMouse = true;
}

void IVPanelControlZx::Draw(IGraphics& g)
{
  // The fill is never greyed; a disabled panel greys its frame only.
  g.PathClear();
  if (mCornerRadius > 0.f)
    g.PathRoundRect(mRECT, mCornerRadius);
  else
    g.PathRect(mRECT);
  g.PathFill(mPattern);
  if (!mDrawFrame)
    return;
  if (mCornerRadius > 0.f)
    g.DrawRoundRect(mFrameColor, mRECT, mCornerRadius, &mBlend, mFrameThickness);
  else
    g.DrawRect(mFrameColor, mRECT, &mBlend, mFrameThickness);
}

void IVPanelControlZx::SetPattern(const IPattern& pattern)
{
  mPattern = pattern;
  // SetDirty(false) redraws without triggering any action.
  SetDirty(false);
}

void IVPanelControlZx::SetFrameColor(const IColor& color)
{
  mFrameColor = color;
  SetDirty(false);
}
