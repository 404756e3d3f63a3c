/*
 * A parameter-bound vector control that opens the parameter's prompt on press, steps the value
 * with the wheel, and tracks hover itself to light the face. Each draw refreshes the value text
 * from the parameter's display with its label.
 */
#include "editor/IVMenuButtonControlZx.h"

#include <algorithm>
#include <cmath>

#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"

using namespace iplug::igraphics;

IVMenuButtonControlZx::IVMenuButtonControlZx(const IRECT& bounds, int paramIdx, const char* label,
                                             const IVStyle& style, bool wheelEnabled)
  : IControl(bounds, paramIdx), IVectorBase(style, false, true), mWheelEnabled(wheelEnabled)
{
  AttachIControl(this, label);
  mShape = EVShape::Rectangle;
  mText = style.valueText;
  mDisablePrompt = false;
  mDblAsSingleClick = false;
}

void IVMenuButtonControlZx::OnMouseDown(float x, float y, const IMouseMod& mod) { PromptUserInput(0); }

void IVMenuButtonControlZx::OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
{
  const iplug::IParam* p = GetParam();
  if (!mWheelEnabled || !p)
    return;
  // A positive d lowers the index, and d is truncated, so a fraction of a step changes nothing.
  // For a 0..3 parameter at 2 with d = 1, the index is 1 and 1/3 ≈ 0.333 is set.
  const int index = static_cast<int>(p->Value()) - static_cast<int>(d);
  const double range = p->GetMax() - p->GetMin();
  // A one-choice parameter has no range to divide by.
  const double v = range > 0.0 ? index / range : 0.0;
  // SetDirty(true) also passes the new value on to the parameter, unlike the hover updates, which
  // only redraw.
  SetValue(std::clamp(v, 0.0, 1.0));
  SetDirty(true);
}

void IVMenuButtonControlZx::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  mMouseIsOver = true;
  SetDirty(false);
}

void IVMenuButtonControlZx::OnMouseOut()
{
  mMouseIsOver = false;
  SetDirty(false);
}

void IVMenuButtonControlZx::OnResize()
{
  SetTargetRECT(MakeRects(mRECT));
  // Hover is cleared because the pointer may no longer be over the new bounds.
  mMouseIsOver = false;
  SetDirty(false);
}

void IVMenuButtonControlZx::Draw(IGraphics& g)
{
  DrawBackground(g, mRECT);
  DrawLabel(g);
  DrawWidget(g);
  DrawValue(g, false);
}

void IVMenuButtonControlZx::DrawWidget(IGraphics& g)
{
  DrawPressableShape(g, EVShape::Rectangle, mWidgetBounds, false, mMouseIsOver, IsDisabled());
}

void IVMenuButtonControlZx::DrawValue(IGraphics& g, bool mouseOver)
{
  if (mouseOver)
    g.FillRect(COLOR_TRANSLUCENT, mValueBounds, &mBlend);
  if (!mStyle.showValue)
    return;
  if (const iplug::IParam* p = GetParam())
  {
    WDL_String s;
    p->GetDisplayWithLabel(s);
    mValueStr.Set(s);
  }
  g.DrawText(mStyle.valueText, mValueStr.Get(), mValueBounds, &mBlend);
}
