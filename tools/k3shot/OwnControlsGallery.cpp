/*
 * Builds a fixed gallery of the editor's own control classes on an empty graphics context. Four
 * panels frame four rows: knobs, toggles and LEDs; tab switches; range sliders, SVG buttons and
 * push buttons; and the theme's accent panel and tab bar. Each control is bound to a Kelvane3
 * parameter or editor command and attached under a tag from EOwnControlsTags, so scripts and the
 * control listing can find it. Several controls are disabled to show that look. The plug-in menu
 * and preset bar go under the editor's own tags, and the colour theme is applied last.
 */
#include "OwnControlsGallery.h"

#include "ControlGallery.h"
#include "core/Kelvane3.h"
#include "editor/IBSVGButtonsZx.h"
#include "state/EditorCommands.h"
#include "editor/IBPresetMenuNewZx.h"
#include "editor/ILEDControlZx.h"
#include "editor/IVCommandButtonsZx.h"
#include "editor/IVKnobControlZx.h"
#include "editor/IVPanelControlZx.h"
#include "editor/IVRangeSliderControlZx.h"
#include "editor/IVTabSwitchControlZx.h"
#include "editor/PluginMenuTable.h"
#include "editor/ThemeColors.h"
#include "editor/IVToggleControlZxNew.h"
#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGraphics.h"

using namespace iplug;
using namespace iplug::igraphics;

namespace k3shot
{

void BuildOwnControlsGallery(Kelvane3& plug, IGraphics* g)
{
  // Returns without building on a null context or on one that already holds controls, so a second
  // call never attaches the gallery twice.
  if (!g || g->NControls() > 0)
    return;
  PrepareGalleryContext(plug, g);

  // The background is attached before any panel or control, so it lies under everything attached
  // after it.
  AttachEditorBackground(plug, g);
  // Four panels 136 px tall at 144 px steps (y = 8, 152, 296, 440), each from x 8 to 824, one
  // behind each row below.
  for (float y : {8.f, 152.f, 296.f, 440.f})
    g->AttachControl(new IVPanelControlZx(IRECT(8.f, y, 824.f, y + 136.f), plug.mColorPanel, false, COLOR_WHITE,
                                          4.f, 1.f));

  // Row 1: knobs with and without the live level, toggles, LEDs.
  auto* knob = new IVKnobControlZx(IRECT(20.f, 20.f, 100.f, 130.f), kThreshold_dBFS, "THRESHOLD", plug.mStyleKnob,
                                   true, false, -135.f, 135.f, -135.f, EDirection::Vertical, 4.0, 3.f);
  // The live level is switched on with a fixed value, so the level look appears in pictures
  // without any audio running.
  knob->mShowLevel = true;
  knob->mLevel = 0.4f;
  g->AttachControl(knob, kOwnKnobLevel);
  knob = new IVKnobControlZx(IRECT(110.f, 20.f, 190.f, 130.f), kMaxGr_dB, "MAX GR", plug.mStyleKnob, true, false,
                             -135.f, 135.f, 135.f, EDirection::Vertical, 4.0, 3.f);
  knob->mShowLevel = true;
  knob->mLevel = 0.7f;
  g->AttachControl(knob, kOwnKnobMaxGR);
  // A third knob, bound to kRatio, is disabled through the pointer AttachControl returns, to show
  // the disabled knob.
  g->AttachControl(new IVKnobControlZx(IRECT(200.f, 20.f, 280.f, 130.f), kRatio, "DISABLED", plug.mStyleKnob, true,
                                       false, -135.f, 135.f, -135.f, EDirection::Vertical, 4.0, 3.f),
                   kOwnKnobDisabled)
    ->SetDisabled(true);
  // The last two strings are the off and on texts; here both read BYPASS.
  g->AttachControl(new IVToggleControlZxNew(IRECT(300.f, 30.f, 400.f, 60.f), kBypass, "BYPASS", plug.mStyleToggle,
                                            "BYPASS", "BYPASS"),
                   kOwnToggleBypass);
  g->AttachControl(new IVToggleControlZxNew(IRECT(300.f, 70.f, 400.f, 100.f), kDAWSync, "DAW SYNC",
                                            plug.mStyleToggle, "FREE", "DAW SYNC"),
                   kOwnToggleSync);
  // Disabled like the third knob, with OFF and ON as its two texts.
  g->AttachControl(new IVToggleControlZxNew(IRECT(410.f, 30.f, 510.f, 60.f), kAutoRelease, "DISABLED",
                                            plug.mStyleToggle, "OFF", "ON"),
                   kOwnToggleDisabled)
    ->SetDisabled(true);
  // Tags in the same order as the loop index, so LED i gets tag ledTags[i].
  const int ledTags[3] = {kOwnLED0, kOwnLED1, kOwnLED2};
  for (int i = 0; i < 3; ++i)
  {
    // LEDs at x = 540, 580 and 620, each 24 px square at y 50.
    const float x = 540.f + 40.f * i;
    IControl* led = g->AttachControl(new ILEDControlZx(IRECT(x, 50.f, x + 24.f, 74.f), plug.mAccentColor), ledTags[i]);
    // Values 0, 0.5 and 1.0, one LED per state.
    led->SetValue(0.5 * i);
  }

  // Row 2: the view selector (first state off, icon glyphs) and two side-by-side tab switches.
  IVStyle view = plug.mStyleViewSwitch;
  // A copy of the view-switch style whose value text uses the icon font at 14 px, so the two label
  // strings draw with that font.
  view.valueText = IText(14.f, plug.mColorValue, plug.mFontIcons);
  g->AttachControl(new IVTabSwitchControlZx(IRECT(20.f, 164.f, 44.f, 212.f), kAddScopeView,
                                            {"\xEF\x85\xB2", "\xEF\x84\xB9"}, "", view, EVShape::Rectangle, 0,
                                            false, true),
                   kOwnViewSwitch);
  // With an empty label list, kMonitorMode's tab texts come from elsewhere, not from this call.
  g->AttachControl(new IVTabSwitchControlZx(IRECT(60.f, 164.f, 380.f, 212.f), kMonitorMode, {}, "MONITOR",
                                            plug.mStyleTabBar, EVShape::EndsRounded, 1, false, false),
                   kOwnTabs);
  // Four labels for kXFERMode, in upper and lower case pairs.
  g->AttachControl(new IVTabSwitchControlZx(IRECT(400.f, 164.f, 700.f, 212.f), kXFERMode,
                                            {"CURVE", "curve", "S/T", "s/t"}, "PAIRED", plug.mStyleTabBar,
                                            EVShape::AllRounded, 1, true, false),
                   kOwnTabsPaired);

  // Row 3: range sliders, SVG switch and buttons, command text and push buttons.
  g->AttachControl(new IVRangeSliderControlZx(IRECT(20.f, 304.f, 260.f, 380.f), {kSTsourcemin_dBFS, kSTsourcemax_dBFS},
                                              "SOURCE", plug.mStyleRangeSlider, 6.f, 6.f),
                   kOwnRangeSource);
  // The target range slider is disabled after attaching, beside the enabled source slider above
  // it.
  g->AttachControl(new IVRangeSliderControlZx(IRECT(20.f, 384.f, 260.f, 430.f), {kSTtargetmin_dBFS, kSTtargetmax_dBFS},
                                              "TARGET", plug.mStyleRangeSlider, 6.f, 6.f),
                   kOwnRangeTarget)
    ->SetDisabled(true);
  // The SVG pairs are loaded through the context, from the resources the editor uses.
  g->AttachControl(new IBSwitchControlZx(IRECT(290.f, 312.f, 314.f, 336.f), g->LoadSVG("ab_off.svg"),
                                         g->LoadSVG("ab_on.svg"), kParameterAB, true, true),
                   kOwnABSwitch);
  g->AttachControl(new IBClickButtonControlZx(IRECT(320.f, 312.f, 344.f, 336.f), g->LoadSVG("abcopy1_off.svg"),
                                              g->LoadSVG("abcopy1_on.svg"), kCmdABCopy, true, true),
                   kOwnCopyButton);
  g->AttachControl(new IBUpdateControlZx(IRECT(350.f, 312.f, 374.f, 336.f), g->LoadSVG("downloadicon_off.svg"),
                                         g->LoadSVG("downloadicon_on.svg"), kCmdCheckForUpdate, true),
                   kOwnUpdateButton);
  g->AttachControl(new IVTextControl1Zx(IRECT(400.f, 304.f, 480.f, 352.f), kCmdResetLoudness, "SOURCE", "-35.0",
                                        plug.mStylePushButton.WithShowLabel(true), true),
                   kOwnSourceReadout);
  g->AttachControl(new IVPushControlZx(IRECT(490.f, 304.f, 570.f, 352.f), kCmdLoudnessMatch, "MATCH", "PRESS",
                                       plug.mStylePushButton.WithShowLabel(true), true),
                   kOwnMatchButton);
  g->AttachControl(new IVPushControlZx(IRECT(580.f, 304.f, 660.f, 352.f), kCmdVEMOSet, "SET", "PRESS",
                                       plug.mStylePushButton.WithShowLabel(true), true),
                   kOwnSetButton);
  // A push button with -1 in place of a command, for the case of a button bound to no command.
  g->AttachControl(new IVPushControlZx(IRECT(670.f, 304.f, 750.f, 352.f), -1, "NONE", "PRESS",
                                       plug.mStylePushButton.WithShowLabel(true), true),
                   kOwnNoCommandButton);

  // Row 4 and the theme: tab bar and accent panel as the theme treats them.
  g->AttachControl(new IVPanelControlZx(IRECT(20.f, 452.f, 300.f, 564.f), IColor(0, 0, 0, 0), true, COLOR_WHITE, 4.f,
                                        2.f),
                   kThemeAccentPanelTag);
  // The stock tab switch, bound to kTabNr under the theme's tab-bar tag.
  g->AttachControl(new IVTabSwitchControl(IRECT(320.f, 452.f, 560.f, 480.f), kTabNr, {}, "", plug.mStyleTabBar,
                                          EVShape::AllRounded, EDirection::Horizontal),
                   kThemeTabBarTag);

  // The plug-in menu and the preset bar with their editor tags, so that the commands find them.
  MakePluginMenuLinks(plug, g->GetResourcePath());
  // The menu receives a pointer into rows and its count.
  const std::vector<IPluginMenuItem> rows = MakePluginMenuTable(plug);
  auto* menu = new ISBInfoMenuZx(&plug, IRECT(330.f, 500.f, 354.f, 524.f), g->LoadSVG("filemenu_off.svg"),
                                 g->LoadSVG("filemenu_on.svg"), rows.data(), static_cast<int>(rows.size()), true);
  // The open rules are built from the same resource path as the menu links above.
  menu->mOpenRules = MakePluginMenuOpenRules(plug, g->GetResourcePath());
  g->AttachControl(menu, kPluginMenuTag)->SetTooltip("Plugin menu");
  g->AttachControl(new IBPresetMenuNewZx(&plug, MakePresetBarSettings(plug, g, 370.f, 500.f)), kPresetBarTag);
  // Applied after every attach, so the theme reaches all the controls and the tags it looks for.
  plug.ApplyColorTheme(g);
}

} // namespace k3shot
