#pragma once
// One editor control attached by the layout's convention: tag, control lists, help text and one
// placement record; and the control kinds the sections build.
#include "core/IExtGuiRePosHelper.h"
#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/WDL_PtrList.h"

class Kelvane3;

namespace k3editor
{

using ControlList = WDL_PtrList<iplug::igraphics::IControl>;

// Placement of a control: edges that follow the editor ("LTRB" letters, "" for none), or the
// position form at the control's left and top.
struct Anchors
{
  const char* edges = "";
  bool position = false;
  // Proportional: the anchored right and bottom edges move by these shares of the size change.
  float widthFactor = 0.f, heightFactor = 0.f;
};
inline constexpr Anchors kPosition{"", true};

class EditorBuilder
{
public:
  EditorBuilder(Kelvane3& plug, iplug::igraphics::IGraphics& g) : mPlug(plug), mG(g) {}

  // Attaches c with tag, appends it to the lists given, sets the help text and adds its record.
  iplug::igraphics::IControl* Add(iplug::igraphics::IControl* c, Anchors anchors, int tag = iplug::igraphics::kNoTag,
                                  const char* help = nullptr, ControlList* list = nullptr,
                                  ControlList* band = nullptr);

  iplug::igraphics::IGraphics& G() { return mG; }
  Kelvane3& Plug() { return mPlug; }

private:
  Kelvane3& mPlug;
  iplug::igraphics::IGraphics& mG;
};

// The control kinds of the sections.
iplug::igraphics::IControl* MakeKnob(const iplug::igraphics::IRECT& r, int param, const char* label,
                                     const iplug::igraphics::IVStyle& style, float anchorAngle, bool showLevel);
iplug::igraphics::IControl* MakeMenu(const iplug::igraphics::IRECT& r, int param, const char* label,
                                     const iplug::igraphics::IVStyle& style, bool wheel = true);
iplug::igraphics::IControl* MakeCheckbox(const Kelvane3& plug, const iplug::igraphics::IRECT& r, int param,
                                         float size = 16.f);
iplug::igraphics::IControl* MakeToggle(const iplug::igraphics::IRECT& r, int param, const char* label,
                                       const iplug::igraphics::IVStyle& style);
iplug::igraphics::IControl* MakeSlider(const iplug::igraphics::IRECT& r, int param, const char* label,
                                       const iplug::igraphics::IVStyle& style);
iplug::igraphics::IControl* MakeLED(const iplug::igraphics::IRECT& r, const iplug::igraphics::IColor& accent);
iplug::igraphics::IControl* MakePushButton(const iplug::igraphics::IRECT& r, int command, const char* text,
                                           const iplug::igraphics::IVStyle& style);
iplug::igraphics::IControl* MakeReadout(const iplug::igraphics::IRECT& r, int command, const char* label,
                                        const char* text, const iplug::igraphics::IVStyle& style);
iplug::igraphics::IControl* MakeTextLabel(const iplug::igraphics::IRECT& r, const char* text,
                                          const iplug::igraphics::IText& style);
// A plain panel: fill, no frame, corner radius, frame thickness 1, frame colour {255, 240, 240, 240}.
iplug::igraphics::IControl* MakePanel(const iplug::igraphics::IRECT& r, const iplug::igraphics::IColor& fill,
                                      float radius);
// The rectangle of a control whose class is still to come: a framed, dim panel.
iplug::igraphics::IControl* MakeReservedPlace(const iplug::igraphics::IRECT& r);

// Visibility of the size-dependent groups: the level-display menus need height, the measurement
// box lies in the extension column of the wide sizes.
void ShowSizeDependentGroups(Kelvane3& plug);

} // namespace k3editor
