/*
 * Draws the stored SVG scaled to the control's rectangle.
 */
#include "editor/ISVGControlZx.h"

#include "platform/igraphics/IGraphics.h"

void ISVGControlZx::Draw(iplug::igraphics::IGraphics& g) { g.DrawSVG(mSVG, mRECT); }
