#pragma once
// Drawing steps the level displays and the meter share: the frame of a display control, the
// plot's tick lines and tick labels, the size of a tick label and the layer gradients.

#include "displays/DisplayScales.h"
#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphics.h"

namespace k3displays
{

inline iplug::igraphics::IRECT ToIRECT(const SPlotRect& p) { return iplug::igraphics::IRECT(p.L, p.T, p.R, p.B); }
inline SPlotRect ToPlot(const iplug::igraphics::IRECT& r) { return {r.L, r.T, r.R, r.B}; }

// Background over the control (when asked), the widget, the label, then the frame around the
// widget when the style draws one.
void DrawDisplayControl(iplug::igraphics::IGraphics& g, iplug::igraphics::IControl& control,
                        iplug::igraphics::IVectorBase& vector, bool drawBackground);

// Width and height of the widest tick label ("-99") in the style's label text.
void TickLabelSize(iplug::igraphics::IGraphics& g, const iplug::igraphics::IText& text, float& w, float& h);

// Horizontal tick lines across the plot at the axis fraction of each entry with a line (clamped
// into the plot); with raiseZero the 0 dB line is drawn brighter.
void DrawTickLines(iplug::igraphics::IGraphics& g, const SPlotRect& plot, const CDbAxis& axis, const ScaleTick* row,
                   int count, const iplug::igraphics::IColor& color, float thickness, bool raiseZero,
                   const iplug::igraphics::IBlend* blend);
// Labels "%.f" of the entries with a label whose line is on the plot, at the plot's right or left
// edge, each centred on its line but moved inside the plot where it would stick out at the top or
// bottom.
void DrawTickLabels(iplug::igraphics::IGraphics& g, const SPlotRect& plot, const CDbAxis& axis, const ScaleTick* row,
                    int count, const iplug::igraphics::IText& text, bool rightEdge,
                    const iplug::igraphics::IBlend* blend);

// A colour's R, G, B with another alpha.
inline iplug::igraphics::IColor WithAlpha(const iplug::igraphics::IColor& c, int alpha)
{
  return iplug::igraphics::IColor(alpha, c.R, c.G, c.B);
}
// A two-stop linear gradient from (x1, y1) to (x2, y2) in the colour's R, G, B with two alphas.
inline iplug::igraphics::IPattern AlphaGradient(float x1, float y1, float x2, float y2,
                                                const iplug::igraphics::IColor& c, int alpha1, int alpha2)
{
  return iplug::igraphics::IPattern::CreateLinearGradient(x1, y1, x2, y2,
                                                          {{WithAlpha(c, alpha1), 0.f}, {WithAlpha(c, alpha2), 1.f}});
}

} // namespace k3displays
