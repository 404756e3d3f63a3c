/*
 * Fills an IGraphics editor with a sample of each control type, each bound to an existing
 * parameter or command and attached under its own gallery tag. BuildControlGallery prepares the
 * fonts and input handling, sets the size and scale limits and the corner resizer, and draws a
 * gradient background with a three-by-three grid of panels. It then fills three rows of controls
 * into those panels. AttachEditorBackground is separate: it attaches the plug-in's own background
 * pattern and records where it sits in the control list.
 */
#include "ControlGallery.h"

#include "core/Kelvane3.h"
#include "editor/ISBCornerResizerControlZx.h"
#include "editor/ISVGControlZx.h"
#include "editor/IVClickControlHiddenMenuZx.h"
#include "editor/IVMenuButtonControlZx.h"
#include "editor/IVPanelControlZx.h"
#include "editor/IVParameterControlHiddenZx.h"
#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGraphics.h"

using namespace iplug;
using namespace iplug::igraphics;

namespace k3shot
{

// Fonts are loaded before any control that draws text with them. The text-entry control,
// mouse-over and tooltips are needed for the knob and slider interactions the tooltips describe.
void PrepareGalleryContext(Kelvane3& plug, IGraphics* g)
{
  g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  g->LoadFont(plug.mFontIcons, "forkawesome-webfont.ttf");
  g->LoadFont(plug.mFontAudio, "fontaudio.ttf");
  g->LoadFont(plug.mFontNormal, "verdana.ttf");
  g->LoadFont(plug.mFontBold, "verdanab.ttf");
  g->AttachTextEntryControl();
  g->EnableMouseOver(true);
  g->EnableTooltips(true);
}

void AttachEditorBackground(Kelvane3& plug, IGraphics* g)
{
  auto* background = new IVPanelControlZx(IRECT(0.f, 0.f, 832.f, 576.f), plug.mColorGradientBottom, false,
                                          COLOR_WHITE, 0.f, 1.f);
  background->SetPattern(plug.BackgroundGradient());
  // NControls() before the attach is the index the background is about to receive.
  plug.mBackgroundControlIndex = g->NControls();
  g->AttachControl(background);
}

void BuildControlGallery(Kelvane3& plug, IGraphics* g)
{
  // A null editor or one that already has controls is left alone, so calling this again adds
  // nothing twice.
  if (!g || g->NControls() > 0)
    return;
  PrepareGalleryContext(plug, g);
  // The width runs from 832 to 2496 and the height from 328 to 1728. The largest width is exactly
  // 832 times the maximum scale of 3.
  g->SetSizeConstraints(832, 2496, 328, 1728);
  g->SetScaleConstraints(1.f, 3.f);
  // The resizer covers the whole editor with a 16-pixel corner. Its menu offers size and scale
  // restore commands, and dragging changes the scale rather than the size.
  g->AttachCornerResizer(new ISBCornerResizerControlZx(g->GetBounds(), 16.f, g->LoadSVG("resize_off.svg"),
                                                       g->LoadSVG("resize_on.svg"),
                                                       {kCmdGUISizeFromEditor, kCmdGUISizeRestore,
                                                        kCmdGUIScaleFromEditor, kCmdResetGUIScale}),
                         EUIResizerMode::Scale, true);

  auto* background =
    new IVPanelControlZx(IRECT(0.f, 0.f, 832.f, 576.f), plug.mColorGradientBottom, false, COLOR_WHITE, 0.f, 1.f);
  // The vertical gradient runs over the 576-pixel height, from the accent colour at 60% opacity
  // down to the bottom gradient colour.
  background->SetPattern(IPattern::CreateLinearGradient(
    0.f, 0.f, 0.f, 576.f, {{plug.mAccentColor.WithOpacity(0.6f), 0.f}, {plug.mColorGradientBottom, 1.f}}));
  g->AttachControl(background);
  auto panel = [&](const IRECT& r) {
    g->AttachControl(new IVPanelControlZx(r, plug.mColorPanel, false, COLOR_WHITE, 4.f, 1.f));
  };
  // The panels are 264 by 136 with 8-pixel gaps: the columns span 8..272, 280..544 and 552..816,
  // and the rows span 8..144, 152..288 and 296..432.
  for (float x : {8.f, 280.f, 552.f})
    for (float y : {8.f, 152.f, 296.f})
      panel(IRECT(x, y, x + 264.f, y + 136.f));
  // The label style is copied once, so every label matches the knob's label text.
  const IText caption = plug.mStyleKnob.labelText;
  auto label = [&](const IRECT& r, const char* text) { g->AttachControl(new ITextControl(r, text, caption)); };

  // Row 1: knob, slider and vertical slider, switch and tab switch, radio buttons.
  IControl* c = g->AttachControl(new IVKnobControl(IRECT(20.f, 20.f, 100.f, 130.f), kThreshold_dBFS, "KNOB",
                                                   plug.mStyleKnob, true, false, -135.f, 135.f, -135.f,
                                                   EDirection::Vertical, 4.0, 3.f),
                                 kGalleryKnob);
  c->SetTooltip("A knob: drag, Shift-drag for fine steps,\ndouble-click for the default, wheel to step.");
  c = g->AttachControl(new IVKnobControl(IRECT(104.f, 20.f, 184.f, 130.f), kRatio, "DISABLED", plug.mStyleKnob, true,
                                         false, -135.f, 135.f, -135.f, EDirection::Vertical, 4.0, 3.f),
                       kGalleryDisabledKnob);
  // This knob is bound to a real parameter but is disabled, so it shows the disabled look.
  c->SetDisabled(true);
  auto* vslider = new IVSliderControl(IRECT(196.f, 16.f, 264.f, 136.f), kOutput_dB, "VSLIDER", plug.mStyleKnob, true,
                                      EDirection::Vertical, 4.0, 10.f, 3.f);
  g->AttachControl(vslider, kGalleryVSlider);
  c = g->AttachControl(new IVSliderControl(IRECT(292.f, 20.f, 412.f, 64.f), kInputLRPan_pct, "SLIDER",
                                           plug.mStyleKnob, true, EDirection::Horizontal, 4.0, 8.f, 2.f),
                       kGallerySlider);
  c->SetTooltip("A slider: click the track to jump there.");
  g->AttachControl(new IVSwitchControl(IRECT(292.f, 76.f, 412.f, 132.f), kBypass, "SWITCH", plug.mStyleMenu),
                   kGallerySwitch);
  g->AttachControl(new IVTabSwitchControl(IRECT(424.f, 20.f, 540.f, 64.f), kMonitorMode, {"M", "D", "\xCE\x94"}, "TABS",
                                          plug.mStyleMenu.WithValueText(plug.mTextSwitchValue), EVShape::EndsRounded,
                                          EDirection::Horizontal),
                   kGalleryTabs);
  g->AttachControl(new IVRadioButtonControl(IRECT(564.f, 20.f, 812.f, 132.f), kDetectorMeterMode, {}, "RADIO",
                                            plug.mStyleTabBar.WithShowLabel(true), EVShape::Ellipse,
                                            EDirection::Vertical, 11.f),
                   kGalleryRadio);

  // Row 2: menu button, text toggle, vector button, LED, framed panel, text.
  c = g->AttachControl(new IVMenuButtonControlZx(IRECT(20.f, 164.f, 120.f, 210.f), kXFERMode, "MENU",
                                                 plug.mStyleMenu, true),
                       kGalleryMenu);
  c->SetTooltip("A menu button: click for the list, wheel to step.");
  label(IRECT(132.f, 164.f, 264.f, 180.f), "TOGGLE");
  g->AttachControl(new ITextToggleControl(IRECT(132.f, 182.f, 264.f, 206.f), kAutoRelease, "\xEF\x82\x96",
                                          "\xEF\x85\x8A",
                                          IText(16.f, plug.mColorValue, plug.mFontIcons)),
                   kGalleryToggle);
  // The button runs a command id through OnParamChange as if it came from the UI, rather than
  // setting a parameter.
  g->AttachControl(new IVButtonControl(IRECT(20.f, 222.f, 140.f, 280.f),
                                       [&plug](IControl*) { plug.OnParamChange(kCmdResetMeters, kUI, -1); },
                                       "BUTTON", plug.mStylePushButton.WithShowLabel(true), true, false),
                   kGalleryButton);
  label(IRECT(152.f, 224.f, 264.f, 240.f), "LED");
  c = g->AttachControl(new ILEDControl(IRECT(196.f, 246.f, 220.f, 270.f), plug.mAccentColor), kGalleryLED);
  // The LED is fixed at 0.8, since nothing in the gallery drives it.
  c->SetValue(0.8);
  g->AttachControl(new IVPanelControlZx(IRECT(292.f, 164.f, 412.f, 280.f), IColor(0, 0, 0, 0), true,
                                        plug.mAccentColor, 4.f, 2.f),
                   kGalleryPanel);
  label(IRECT(292.f, 212.f, 412.f, 228.f), "PANEL");
  g->AttachControl(new ITextControl(IRECT(424.f, 164.f, 540.f, 280.f), "TEXT", plug.mTextMeasureValue), kGalleryText);
  // This control has an empty rectangle, so it is never seen; it only follows the GUI scale
  // parameter.
  g->AttachControl(new IVParameterControlHiddenZx(IRECT(), kGUIScale), kGalleryHidden);

  // Row 3: picture, click area, overlays.
  g->AttachControl(new ISVGControlZx(IRECT(572.f, 170.f, 796.f, 214.f), g->LoadSVG("plugin_logo.svg")),
                   kGalleryPicture);
  label(IRECT(564.f, 226.f, 812.f, 242.f), "CLICK AREA (resets loudness)");
  g->AttachControl(new IVClickControlHiddenMenuZx(IRECT(564.f, 244.f, 812.f, 276.f), kCmdResetLoudness),
                   kGalleryClickArea);
  const IVStyle button = plug.mStylePushButton.WithShowLabel(true);
  g->AttachControl(new IVButtonControl(IRECT(20.f, 310.f, 140.f, 346.f),
                                       [](IControl* caller) {
                                         caller->GetUI()->ShowMessageBox("A message box drawn inside the editor.",
                                                                         "Message", kMB_OKCANCEL);
                                       },
                                       "MESSAGE", button, true, false),
                   kGalleryMessage);
  // The result text is created before the file button so that its lambdas can capture the pointer,
  // and it is attached right after the button.
  auto* result = new ITextControl(IRECT(292.f, 352.f, 812.f, 380.f), "", caption.WithAlign(EAlign::Near));
  g->AttachControl(new IVButtonControl(IRECT(152.f, 310.f, 264.f, 346.f),
                                       [result](IControl* caller) {
                                         // The dialog opens in /tmp filtered to "qvx". An empty
                                         // path is shown as "(cancelled)".
                                         WDL_String file, dir("/tmp");
                                         caller->GetUI()->PromptForFile(
                                           file, dir, EFileAction::Open, "qvx",
                                           [result](const WDL_String& f, const WDL_String&) {
                                             result->SetStr(f.GetLength() ? f.Get() : "(cancelled)");
                                           });
                                       },
                                       "FILE", button, true, false),
                   kGalleryFile);
  g->AttachControl(result, kGalleryFileResult);
  g->AttachControl(new IVButtonControl(IRECT(292.f, 310.f, 412.f, 346.f),
                                       [](IControl* caller) { caller->GetUI()->OpenURL("https://example.org/a b"); },
                                       "URL", button, true, false),
                   kGalleryURL);
}

} // namespace k3shot
