/*
 * Implements the three SVG-pair controls. Each one combines a framework base for value and mouse
 * handling, IBitmapBase with an empty bitmap, and IBSVGPairLook, whose DrawLook and SetMouseOver
 * supply the shared drawing and hover redraw. The constructors call AttachIControl so that
 * IBitmapBase knows its control. The switch changes its own value, while the two command buttons
 * pass their id to SendEditorCommand, which ignores -1.
 */
#include "editor/IBSVGButtonsZx.h"

#include <cmath>

#include "editor/EditorCommand.h"
#include "platform/igraphics/IGraphics.h"

using namespace iplug::igraphics;

void IBSVGPairLook::DrawLook(IGraphics& g, const IControl& c, bool on) const
{
  if (mHoverHighlight && mMouseOver)
    g.FillRoundRect(mHoverColor, c.GetRECT(), 2.f, c.GetBlend());
  g.DrawSVG(on ? mOnImage : mOffImage, c.GetRECT(), c.GetBlend());
}

void IBSVGPairLook::SetMouseOver(IControl& c, bool over)
{
  mMouseOver = over;
  c.SetDirty(false);
}

IBSwitchControlZx::IBSwitchControlZx(const IRECT& bounds, const ISVG& offImage, const ISVG& onImage, int paramIdx,
                                     bool draw, bool hoverHighlight)
  : ISwitchControlBase(bounds, paramIdx, nullptr, 2), IBitmapBase(IBitmap()),
    IBSVGPairLook(offImage, onImage, hoverHighlight), mDraw(draw)
{
  AttachIControl(this);
}

void IBSwitchControlZx::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // Steps by 1/(states-1) and wraps past the top: with 2 states, 0 goes to 1 and 1 goes to 0; with
  // 3 states the value runs 0, 0.5, 1, then back to 0. The 0.001 margin keeps a sum that lands
  // just above 1 from wrapping early.
  double v = GetValue() + (mNumStates < 2 ? 1.0 : 1.0 / (mNumStates - 1));
  if (v > 1.001)
    v = 0.0;
  SetValue(v);
  mMouseDown = true;
  SetDirty(true);
}

void IBSwitchControlZx::OnMouseUp(float x, float y, const IMouseMod& mod) { ISwitchControlBase::OnMouseUp(x, y, mod); }

void IBSwitchControlZx::OnMouseOver(float x, float y, const IMouseMod& mod) { SetMouseOver(*this, true); }

void IBSwitchControlZx::OnMouseOut() { SetMouseOver(*this, false); }

void IBSwitchControlZx::Draw(IGraphics& g)
{
  // With mDraw false nothing is drawn, but clicks still switch. On means the value rounds to 1, so
  // with 3 states 0.5 already shows the on image.
  if (mDraw)
    DrawLook(g, *this, std::lround(GetValue()) == 1);
}

IBClickButtonControlZx::IBClickButtonControlZx(const IRECT& bounds, const ISVG& normalImage,
                                               const ISVG& pressedImage, int commandId, bool showPressed,
                                               bool hoverHighlight)
  : IButtonControlBase(bounds, nullptr), IBitmapBase(IBitmap()),
    IBSVGPairLook(normalImage, pressedImage, hoverHighlight), mCommandId(commandId), mShowPressed(showPressed)
{
  AttachIControl(this);
  // Double clicks arrive as single presses, so each click sends the command.
  mDblAsSingleClick = true;
}

void IBClickButtonControlZx::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // The command goes out on press, not on release.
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

void IBClickButtonControlZx::OnMouseOver(float x, float y, const IMouseMod& mod) { SetMouseOver(*this, true); }

void IBClickButtonControlZx::OnMouseOut() { SetMouseOver(*this, false); }

void IBClickButtonControlZx::Draw(IGraphics& g)
{
  DrawLook(g, *this, std::lround(GetValue()) == 1);
}

IBUpdateControlZx::IBUpdateControlZx(const IRECT& bounds, const ISVG& offImage, const ISVG& onImage, int commandId,
                                     bool hoverHighlight)
  : IControl(bounds), IBitmapBase(IBitmap()), IBSVGPairLook(offImage, onImage, hoverHighlight),
    mCommandId(commandId)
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

void IBUpdateControlZx::OnMouseOver(float x, float y, const IMouseMod& mod) { SetMouseOver(*this, true); }

void IBUpdateControlZx::OnMouseOut() { SetMouseOver(*this, false); }

void IBUpdateControlZx::Draw(IGraphics& g)
{
  const bool available = GetValue() > 0.0;
  DrawLook(g, *this, available);
  // Set on every draw, so the tooltip follows the value each time the control is redrawn.
  SetTooltip(available ? "Update available" : "Click to check for updates");
}
