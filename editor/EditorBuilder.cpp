/*
 * Builds the editor's controls and registers each one with the graphics context and the plug-in.
 * The Make functions only construct a control with this editor's fixed settings. Add then attaches
 * it, puts it in up to two control lists, sets its tooltip and records how it moves when the
 * window is resized. The resize record refers to the control by its index in the graphics' control
 * list, read right after attaching.
 */
#include "editor/EditorBuilder.h"

#include "core/Kelvane3.h"
#include "editor/ILEDControlZx.h"
#include "editor/IVCommandButtonsZx.h"
#include "editor/IVKnobControlZx.h"
#include "editor/IVMenuButtonControlZx.h"
#include "editor/IVPanelControlZx.h"
#include "editor/IVToggleControlZxNew.h"
#include "platform/igraphics/IControls.h"

using namespace iplug::igraphics;

namespace k3editor
{

IControl* EditorBuilder::Add(IControl* c, Anchors anchors, int tag, const char* help, ControlList* list,
                             ControlList* band)
{
  // The bounds are read before attaching, as laid out, for the resize record.
  const IRECT rect = c->GetRECT();
  mG.AttachControl(c, tag, "");
  // The newly attached control is taken to be the last one, so the index must be read before
  // anything else is attached.
  const int index = mG.NControls() - 1;
  if (list)
    list->Add(c);
  if (band)
    band->Add(c);
  if (help)
    c->SetTooltip(help);
  // There are three cases: a position anchor keeps only the top-left corner, any positive width or
  // height factor scales the rectangle, and otherwise the rectangle follows the anchored edges.
  if (anchors.position)
    mPlug.AddRePosRecord(IGuiRePosRecord::ForPosition(index, rect.L, rect.T));
  else if (anchors.widthFactor > 0.f || anchors.heightFactor > 0.f)
    mPlug.AddRePosRecord(IGuiRePosRecord::ForRectProportional(index, rect, anchors.edges, anchors.widthFactor,
                                                              anchors.heightFactor));
  else
    mPlug.AddRePosRecord(IGuiRePosRecord::ForRect(index, rect, anchors.edges));
  return c;
}

IControl* MakeKnob(const IRECT& r, int param, const char* label, const IVStyle& style, float anchorAngle,
                   bool showLevel)
{
  auto* knob = new IVKnobControlZx(r, param, label, style, true, false, -135.f, 135.f, anchorAngle,
                                   EDirection::Vertical, 4.0, 3.f);
  knob->mShowLevel = showLevel;
  return knob;
}

IControl* MakeMenu(const IRECT& r, int param, const char* label, const IVStyle& style, bool wheel)
{
  return new IVMenuButtonControlZx(r, param, label, style, wheel);
}

IControl* MakeCheckbox(const Kelvane3& plug, const IRECT& r, int param, float size)
{
  // The glyphs use the plug-in's value colour and icon font at the given size.
  const IText glyphs(size, plug.mColorValue, plug.mFontIcons);
  // U+F096 empty square, U+F14A ticked square.
  return new ITextToggleControl(r, param, "\xEF\x82\x96", "\xEF\x85\x8A", glyphs, COLOR_TRANSPARENT);
}

IControl* MakeToggle(const IRECT& r, int param, const char* label, const IVStyle& style)
{
  return new IVToggleControlZxNew(r, param, label, style, label, label);
}

IControl* MakeSlider(const IRECT& r, int param, const char* label, const IVStyle& style)
{
  return new IVSliderControl(r, param, label, style, true, EDirection::Horizontal, 4.0, 8.f, 2.f, false, 0.f, 0.f);
}

IControl* MakeLED(const IRECT& r, const IColor& accent) { return new ILEDControlZx(r, accent); }

IControl* MakePushButton(const IRECT& r, int command, const char* text, const IVStyle& style)
{
  return new IVPushControlZx(r, command, "PRESS", text, style, true);
}

IControl* MakeReadout(const IRECT& r, int command, const char* label, const char* text, const IVStyle& style)
{
  return new IVTextControl1Zx(r, command, label, text, style, true);
}

IControl* MakeTextLabel(const IRECT& r, const char* text, const IText& style)
{
  return new ITextControl(r, text, style, COLOR_TRANSPARENT, false);
}

IControl* MakePanel(const IRECT& r, const IColor& fill, float radius)
{
  return new IVPanelControlZx(r, fill, false, IColor(255, 240, 240, 240), radius, 1.f);
}

IControl* MakeReservedPlace(const IRECT& r)
{
  auto* p = new IVPanelControlZx(r, IColor(60, 0, 0, 0), true, IColor(255, 90, 92, 94), 3.f, 1.f);
  // The panel takes no mouse events and only marks a reserved area.
  p->SetIgnoreMouse(true);
  return p;
}

} // namespace k3editor
