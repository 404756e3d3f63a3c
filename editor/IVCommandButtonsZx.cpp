/*
 * Implements two switch-based buttons that no parameter is bound to. Each sends its command id on
 * press and draws through the shared helpers: background, label, face, then its fixed text in the
 * value area. The text button draws its face as never pressed or hovered; the push button keeps
 * the inherited face.
 */
#include "editor/IVCommandButtonsZx.h"

#include "editor/EditorCommand.h"
#include "platform/igraphics/IGraphics.h"

using namespace iplug::igraphics;

namespace
{

// Label, face, then the text in the value rectangle (value drawn without the hover wash).
void DrawCommandButton(IGraphics& g, IVectorBase& v, const IRECT& bounds)
{
  v.DrawBackground(g, bounds);
  v.DrawLabel(g);
  v.DrawWidget(g);
  v.DrawValue(g, false);
}

void DrawCommandText(IGraphics& g, const IVStyle& style, const IRECT& valueBounds, const std::string& text,
                     bool mouseOver, const IBlend* blend)
{
  // The hover wash only appears when a caller passes true; DrawCommandButton passes false.
  if (mouseOver)
    g.FillRect(COLOR_TRANSLUCENT, valueBounds, blend);
  if (style.showValue)
    g.DrawText(style.valueText, text.c_str(), valueBounds, blend);
}

} // namespace

// The shown text joins the label with the fixed text rather than with a parameter display.
std::string IVTextControl1Zx::GetShownText() const { return ShownLabelAndValue(mStyle, mLabelStr.Get(), mValueText); }

std::string IVPushControlZx::GetShownText() const { return ShownLabelAndValue(mStyle, mLabelStr.Get(), mValueText); }

// kNoParameter keeps the switch from binding a parameter; a null text becomes empty.
IVTextControl1Zx::IVTextControl1Zx(const IRECT& bounds, int commandId, const char* label, const char* text,
                                   const IVStyle& style, bool valueInButton)
  : IVSwitchControl(bounds, iplug::kNoParameter, label, style, valueInButton), mCommandId(commandId),
    mValueText(text ? text : "")
{
}

void IVTextControl1Zx::OnMouseDown(float x, float y, const IMouseMod& mod) { SendEditorCommand(*this, mCommandId); }

void IVTextControl1Zx::Draw(IGraphics& g) { DrawCommandButton(g, *this, mRECT); }

void IVTextControl1Zx::DrawWidget(IGraphics& g)
{
  // Passing false for both pressed and hover keeps the face the same whatever the mouse does.
  DrawPressableShape(g, mShape, mWidgetBounds, false, false, IsDisabled());
}

void IVTextControl1Zx::DrawValue(IGraphics& g, bool mouseOver)
{
  DrawCommandText(g, mStyle, mValueBounds, mValueText, mouseOver, &mBlend);
}

IVPushControlZx::IVPushControlZx(const IRECT& bounds, int commandId, const char* label, const char* text,
                                 const IVStyle& style, bool valueInButton)
  : IVSwitchControl(bounds, iplug::kNoParameter, label, style, valueInButton), mCommandId(commandId),
    mValueText(text ? text : "")
{
}

void IVPushControlZx::OnMouseDown(float x, float y, const IMouseMod& mod) { SendEditorCommand(*this, mCommandId); }

void IVPushControlZx::Draw(IGraphics& g) { DrawCommandButton(g, *this, mRECT); }

void IVPushControlZx::DrawValue(IGraphics& g, bool mouseOver)
{
  DrawCommandText(g, mStyle, mValueBounds, mValueText, mouseOver, &mBlend);
}
