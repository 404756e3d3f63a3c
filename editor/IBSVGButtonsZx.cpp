#include "editor/IBSVGButtonsZx.h"

#include <cmath>

#include "editor/EditorCommand.h"
#include "platform/igraphics/IGraphics.h"

using namespace iplug::igraphics;

namespace
{

// The shared look: the hover wash, then the image scaled into the rectangle.
void DrawSVGButton(IGraphics& g, const IControl& c, bool hoverHighlight, bool mouseOver, const IColor& hover,
                   const ISVG& image)
{
  if (hoverHighlight && mouseOver)
    g.FillRoundRect(hover, c.GetRECT(), 2.f, c.GetBlend());
  g.DrawSVG(image, c.GetRECT(), c.GetBlend());
}

} // namespace

IBSwitchControlZx::IBSwitchControlZx(const IRECT& bounds, const ISVG& offImage, const ISVG& onImage, int paramIdx,
                                     bool draw, bool hoverHighlight)
  : ISwitchControlBase(bounds, paramIdx, nullptr, 2), IBitmapBase(IBitmap()), mOffImage(offImage),
    mOnImage(onImage), mHoverHighlight(hoverHighlight), mDraw(draw)
{
  AttachIControl(this);
}

void IBSwitchControlZx::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  double v = GetValue() + (mNumStates < 2 ? 1.0 : 1.0 / (mNumStates - 1));
  if (v > 1.001)
    v = 0.0;
  SetValue(v);
  mMouseDown = true;
  SetDirty(true);
}

void IBSwitchControlZx::OnMouseUp(float x, float y, const IMouseMod& mod) { ISwitchControlBase::OnMouseUp(x, y, mod); }

void IBSwitchControlZx::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  mMouseOver = true;
  SetDirty(false);
}

void IBSwitchControlZx::OnMouseOut()
{
  mMouseOver = false;
  SetDirty(false);
}

void IBSwitchControlZx::Draw(IGraphics& g)
{
  if (mDraw)
    DrawSVGButton(g, *this, mHoverHighlight, mMouseOver, mHoverColor,
                  std::lround(GetValue()) == 1 ? mOnImage : mOffImage);
}

IBClickButtonControlZx::IBClickButtonControlZx(const IRECT& bounds, const ISVG& normalImage,
                                               const ISVG& pressedImage, int commandId, bool showPressed,
                                               bool hoverHighlight)
  : IButtonControlBase(bounds, nullptr), IBitmapBase(IBitmap()), mOffImage(normalImage), mOnImage(pressedImage),
    mHoverHighlight(hoverHighlight), mCommandId(commandId), mShowPressed(showPressed)
{
  AttachIControl(this);
  mDblAsSingleClick = true;
}

void IBClickButtonControlZx::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  SendEditorCommand(*this, mCommandId);
  if (mShowPressed)
    SetValue(1.0);
  SetDirty(true);
}

void IBClickButtonControlZx::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  if (mShowPressed)
    SetValue(0.0);
  SetDirty(true);
}

void IBClickButtonControlZx::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  mMouseOver = true;
  SetDirty(false);
}

void IBClickButtonControlZx::OnMouseOut()
{
  mMouseOver = false;
  SetDirty(false);
}

void IBClickButtonControlZx::Draw(IGraphics& g)
{
  DrawSVGButton(g, *this, mHoverHighlight, mMouseOver, mHoverColor,
                std::lround(GetValue()) == 1 ? mOnImage : mOffImage);
}

IBUpdateControlZx::IBUpdateControlZx(const IRECT& bounds, const ISVG& offImage, const ISVG& onImage, int commandId,
                                     bool hoverHighlight)
  : IControl(bounds), IBitmapBase(IBitmap()), mOffImage(offImage), mOnImage(onImage),
    mHoverHighlight(hoverHighlight), mCommandId(commandId)
{
  AttachIControl(this);
  SetValue(0.0);
  SetTooltip("Click to check for updates");
}

void IBUpdateControlZx::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  SendEditorCommand(*this, mCommandId);
  SetDirty(false);
}

void IBUpdateControlZx::OnMouseUp(float x, float y, const IMouseMod& mod) { SetDirty(false); }

void IBUpdateControlZx::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  mMouseOver = true;
  SetDirty(false);
}

void IBUpdateControlZx::OnMouseOut()
{
  mMouseOver = false;
  SetDirty(false);
}

void IBUpdateControlZx::Draw(IGraphics& g)
{
  const bool available = GetValue() > 0.0;
  DrawSVGButton(g, *this, mHoverHighlight, mMouseOver, mHoverColor, available ? mOnImage : mOffImage);
  SetTooltip(available ? "Update available" : "Click to check for updates");
}
