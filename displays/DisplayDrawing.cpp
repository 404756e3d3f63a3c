/*
 * A display control draws its background, widget, label and frame in that order; the tick helpers
 * place dB lines and labels on a plot through a CDbAxis.
 */
#include "displays/DisplayDrawing.h"

#include <algorithm>
#include <cstdio>

using namespace iplug::igraphics;

namespace k3displays
{

void DrawDisplayControl(IGraphics& g, IControl& control, IVectorBase& vector, bool drawBackground)
{
  if (drawBackground)
    vector.DrawBackground(g, control.GetRECT());
  vector.DrawWidget(g);
  vector.DrawLabel(g);
  const IVStyle& style = vector.GetStyle();
  if (style.drawFrame)
    g.DrawRect(vector.GetColor(kFR), vector.GetWidgetBounds(), control.GetBlend(), style.frameThickness);
}

void TickLabelSize(IGraphics& g, const IText& text, float& w, float& h)
{
  IRECT box;
  // The label is measured once per call, and that size is used for every label.
  g.MeasureText(text, "-99", box);
  w = box.W();
  h = box.H();
}

void DrawTickLines(IGraphics& g, const SPlotRect& plot, const CDbAxis& axis, const ScaleTick* row, int count,
                   const IColor& color, float thickness, bool raiseZero, const IBlend* blend)
{
  const IRECT r = ToIRECT(plot);
  // The raised 0 dB colour adds 76 to each channel, capped at 255, and keeps alpha: R 200 becomes
  // 255, and R 100 becomes 176.
  const IColor bright(color.A, std::min(255, color.R + 76), std::min(255, color.G + 76), std::min(255, color.B + 76));
  for (int i = 0; i < count; ++i)
    if (row[i].on && row[i].line)
      g.DrawHorizontalLine(raiseZero && row[i].db == 0.f ? bright : color, r, axis.Fraction(row[i].db), blend,
                           thickness);
}

void DrawTickLabels(IGraphics& g, const SPlotRect& plot, const CDbAxis& axis, const ScaleTick* row, int count,
                    const IText& text, bool rightEdge, const IBlend* blend)
{
  float w = 0.f, h = 0.f;
  TickLabelSize(g, text, w, h);
  char label[32];
  for (int i = 0; i < count; ++i)
  {
    if (!row[i].on || !row[i].label)
      continue;
    // Centred on its line, but kept whole inside the plot (the top and bottom lines); the lines
    // beyond the axis have none.
    const float line = axis.Y(plot, row[i].db);
    // Half a pixel of slack keeps the lines on the edges; a NaN position fails both comparisons
    // and is skipped.
    if (!(line >= plot.T - 0.5f && line <= plot.B + 0.5f))
      continue;
    // bottom is held at or below top so that std::clamp gets a valid range when the plot is
    // shorter than a label. With T 10, B 100 and h 12, a line at 98 is drawn centred at 94.
    const float top = plot.T + h / 2.f, bottom = std::max(top, plot.B - h / 2.f);
    const float y = std::clamp(line, top, bottom);
    std::snprintf(label, sizeof(label), "%.f", row[i].db);
    const float left = rightEdge ? plot.R - w : plot.L;
    g.DrawText(text, label, IRECT(left, y - h / 2.f, left + w, y + h / 2.f), blend);
  }
}

} // namespace k3displays
