#include "XferGallery.h"

#include "ControlGallery.h"
#include "core/Kelvane3.h"
#include "displays/IVXFERControlZx.h"
#include "editor/IVPanelControlZx.h"
#include "editor/XferDisplay.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"

using namespace iplug;
using namespace iplug::igraphics;

namespace k3shot
{

void BuildXferGallery(Kelvane3& plug, IGraphics* g)
{
  if (!g || g->NControls() > 0)
    return;
  PrepareGalleryContext(plug, g);

  AttachEditorBackground(plug, g);

  auto add = [&](const IRECT& r, int tag) -> IControl* {
    g->AttachControl(new IVPanelControlZx(r, plug.mColorPanel.WithOpacity(178.f / 255.f), false,
                                          IColor(255, 240, 240, 240), 4.f, 1.f));
    auto* xfer = k3editor::MakeXferDisplay(plug, r);
    g->AttachControl(xfer, tag);
    // As the GUI synchronisation configures it.
    xfer->SetScale(static_cast<int>(plug.GetParam(kLevelDisplayMeterScale)->Value()));
    xfer->SetSquaredAxis(false);
    xfer->SetHandleColor(plug.mAccentColor);
    xfer->SetLevels(kXferGalleryLevelA, kXferGalleryLevelB);
    return xfer;
  };
  // The scope area's one as the editor keeps it: the GUI synchronisation and the idle work reach it.
  plug.mXferDisplay = add(IRECT(32.f, 48.f, 272.f, 288.f), kCtrlTagXFER);
  add(IRECT(312.f, 48.f, 792.f, 528.f), kXferGalleryLarge);
  add(IRECT(32.f, 320.f, 272.f, 328.f), kXferGalleryCollapsed);
  plug.ApplyColorTheme(g);
  // Built: the GUI synchronisation may run over it.
  plug.mLayoutDone = 1;
}

} // namespace k3shot
