/*
 * Draws a two-state switch as one pressable shape, lit above 0.5, with the constructor's off or on
 * text in the value area. Empty handlers turn off drag, double-click and wheel, so only the
 * inherited click handling changes the value.
 */
#include "editor/IVToggleControlZxNew.h"

#include "platform/igraphics/IGraphics.h"

using namespace iplug::igraphics;

IVToggleControlZxNew::IVToggleControlZxNew(const IRECT& bounds, int paramIdx, const char* label,
                                           const IVStyle& style, const char* offText, const char* onText)
  : ISwitchControlBase(bounds, paramIdx, nullptr, 2), IVectorBase(style, false, true),
    mOffText(offText ? offText : ""), mOnText(onText ? onText : "")
{
  AttachIControl(this, label);
  mText = style.valueText;
}

void IVToggleControlZxNew::OnResize()
{
  SetTargetRECT(MakeRects(mRECT));
  mMouseIsOver = false;
  SetDirty(false);
}

void IVToggleControlZxNew::Draw(IGraphics& g)
{
  DrawBackground(g, mRECT);
  DrawLabel(g);
  DrawWidget(g);
  // Draw passes false, so the translucent hover fill in DrawValue is not drawn from here.
  DrawValue(g, false);
}

void IVToggleControlZxNew::DrawWidget(IGraphics& g)
{
  DrawPressableShape(g, mShape, mWidgetBounds, GetValue() > 0.5, mMouseIsOver, IsDisabled());
}

void IVToggleControlZxNew::DrawValue(IGraphics& g, bool mouseOver)
{
  if (mouseOver)
    g.FillRect(COLOR_TRANSLUCENT, mValueBounds, &mBlend);
  if (!mStyle.showValue)
    return;
  IText text = mStyle.valueText;
  const bool on = GetValue() >= 1.0;
  if (on)
  {
    IColor& c = text.mFGColor;
    // Each colour channel is inverted and alpha kept: (255, 200, 200, 200) is drawn as (255, 55,
    // 55, 55).
    c = IColor(c.A, 255 - c.R, 255 - c.G, 255 - c.B);
  }
  const std::string& str = on ? mOnText : mOffText;
  if (!str.empty())
    g.DrawText(text, str.c_str(), mValueBounds, &mBlend);
}

std::string IVToggleControlZxNew::GetShownText() const
{
  return ShownLabelAndValue(mStyle, mLabelStr.Get(), GetValue() >= 1.0 ? mOnText : mOffText);
}
