/*
 * Spreads the accent and label colours over the open editor's controls in two passes. The first
 * pass visits every control and recolours only vector controls. The second pass overrides the tab
 * bar and the EQ selector by tag, then the accent panel's frame is set. The order matters: the
 * general pass also gives the tab bar and EQ selector the accent as extra colour 1, and only the
 * later tagged pass changes that to the label colour.
 */
#include "editor/ThemeColors.h"

#include "editor/IVPanelControlZx.h"
#include "editor/IVTabSwitchControlZx.h"
#include "editor/IVToggleControlZxNew.h"
#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGraphics.h"

using namespace iplug::igraphics;

void ApplyThemeToControls(IGraphics& g, const IColor& accent, const IColor& labelColor)
{
  g.ForAllControlsFunc([&](IControl* c) {
    // Controls that are not vector controls are left untouched and are not marked dirty.
    auto* v = dynamic_cast<IVectorBase*>(c);
    if (!v)
      return;
    v->SetColor(kX1, accent);
    // Only tab switches of either kind and the new toggle take the accent as their pressed colour;
    // other vector controls keep theirs.
    if (dynamic_cast<IVTabSwitchControl*>(c) || dynamic_cast<IVTabSwitchControlZx*>(c) ||
        dynamic_cast<IVToggleControlZxNew*>(c))
      v->SetColor(kPR, accent);
    c->SetDirty(false);
  });
  for (int tag : {kThemeTabBarTag, kThemeEQSelectorTag})
  {
    IControl* c = g.GetControlWithTag(tag);
    // Tags that are missing, or that belong to non-vector controls, are skipped.
    if (auto* v = dynamic_cast<IVectorBase*>(c))
    {
      v->SetColor(kX1, labelColor);
      v->SetColor(kPR, accent);
      c->SetDirty(false);
    }
  }
  if (auto* panel = dynamic_cast<IVPanelControlZx*>(g.GetControlWithTag(kThemeAccentPanelTag)))
  {
    panel->SetFrameColor(accent);
    panel->SetDirty(false);
  }
}
