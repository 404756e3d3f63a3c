// The layout's sections: header bar, main control strip with the tab bar, and the tab pages.
#include <algorithm>

#include "core/Kelvane3.h"
#include "editor/EditorBuilder.h"
#include "editor/IBPresetMenuNewZx.h"
#include "editor/IBSVGButtonsZx.h"
#include "editor/IVRangeSliderControlZx.h"
#include "editor/IVTabSwitchControlZx.h"
#include "editor/ISVGControlZx.h"
#include "editor/IVPanelControlZx.h"
#include "editor/PluginMenuTable.h"
#include "editor/SpectrumAnalysers.h"
#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGraphics.h"

using namespace iplug::igraphics;
using namespace k3editor;

namespace
{

// Two anchor sets are reused below. kNone passes an empty anchor string. kTB is passed for every
// control in the main strip and the tab pages.
constexpr Anchors kNone{""};
constexpr Anchors kTB{"TB"};

// Every SVG asset in this file is loaded through this helper, so they all share the same "px"
// units and 72 dpi setting. Change it here if the artwork's scale changes.
ISVG LoadArtwork(IGraphics* g, const char* file) { return g->LoadSVG(file, "px", 72.f); }

} // namespace

// Builds the 832 px wide header. It holds the plugin menu, the logos, the preset bar, the colour
// theme menu, the update button and the A/B controls. It also builds the vertical view switch on
// the left edge below the header.
void Kelvane3::LayoutHeader(IGraphics* g)
{
  EditorBuilder b(*this, *g);
  // A single frame colour is shared by both background panels, so the two stacked bars get the
  // same outline.
  const IColor frame(255, 240, 240, 240);
  // This is the full 40 px header bar. The 20 px panel added next covers its top half with a
  // slightly lighter fill, and it draws on top because it is added later.
  b.Add(new IVPanelControlZx(IRECT(0, 0, 832, 40), IColor(255, 34, 36, 38), false, frame, 0.f, 1.f), {"R"});
  b.Add(new IVPanelControlZx(IRECT(0, 0, 832, 20), IColor(255, 40, 42, 44), false, frame, 0.f, 1.f), {"R"});

  // The tag kCtrlTagPluginMenu lets other code find this menu by tag instead of by pointer.
  b.Add(MakePluginMenu(*this, *g, IRECT(8, 8, 32, 32)), kNone, kCtrlTagPluginMenu, "Plugin menu");

  const ISVG logo = LoadArtwork(g, "plugin_logo.svg");
  b.Add(new ISVGControlZx(IRECT(64, 6, 192, 35), logo), kNone);

  // This is the black backing rectangle for the preset bar. Its top-left corner (286, 8) matches
  // the origin passed to MakePresetBarSettings on the next line, so both must move together.
  b.Add(MakePanel(IRECT(286, 8, 470, 32), IColor(255, 0, 0, 0), 3.f), kNone);
  // The preset menu is placed through its settings object, built at x 286, y 8, rather than
  // through an IRECT.
  b.Add(new IBPresetMenuNewZx(this, MakePresetBarSettings(*this, g, 286.f, 8.f)), kNone, kCtrlTagPresetMenu,
        "Preset menu");

  const ISVG company = LoadArtwork(g, "company_logo.svg");
  // The company logo, the colour menu and the update button are anchored "LR", unlike the controls
  // before them.
  b.Add(new ISVGControlZx(IRECT(530, 8, 660, 32), company), {"LR"});
  // This is the colour theme menu, bound to kColorTheme and styled with mStyleThemeMenu. No tag is
  // needed.
  b.Add(MakeMenu(IRECT(668, 8, 748, 34), kColorTheme, "COLOR", mStyleThemeMenu), {"LR"}, kNoTag, "Color theme");

  const ISVG updateOff = LoadArtwork(g, "downloadicon_off.svg");
  const ISVG updateOn = LoadArtwork(g, "downloadicon_on.svg");
  // The update button shows updateOff or updateOn and sends the command kCmdCheckForUpdate.
  b.Add(new IBUpdateControlZx(IRECT(792, 8, 816, 32), updateOff, updateOn, kCmdCheckForUpdate, true), {"LR"}, kNoTag, "Click to check for update");
  // Stores the position of the update button in g's control list. It is NControls() - 1 only if
  // b.Add has already attached the button to g and nothing else was added in between. Moving
  // another Add above this line would make the index point at the wrong control.
  mUpdateControlIndex = g->NControls() - 1;

  const ISVG abOff = LoadArtwork(g, "ab_off.svg");
  const ISVG abOn = LoadArtwork(g, "ab_on.svg");
  // This switch is bound to kParameterAB and uses kPosition as its anchors, while the rest of the
  // header uses kNone or "LR".
  b.Add(new IBSwitchControlZx(IRECT(192, 8, 226, 33), abOff, abOn, kParameterAB, true, true), kPosition, kNoTag,
        "The A/B button switches between the two plugin states the A and B.\nCompare two different plugin states A "
        "and B without having to save a preset.");
  const ISVG copy1Off = LoadArtwork(g, "abcopy1_off.svg");
  const ISVG copy1On = LoadArtwork(g, "abcopy1_on.svg");
  // Both copy buttons use the same rectangle (232, 8, 266, 33) and the same command kCmdABCopy.
  // The returned pointers are kept in mABCopyAToB and mABCopyBToA, so which button is visible
  // depends on code that uses these members.
  mABCopyAToB = b.Add(new IBClickButtonControlZx(IRECT(232, 8, 266, 33), copy1Off, copy1On, kCmdABCopy, true, true),
                      kPosition, kNoTag,
                      "The Copy button copies the plugin state A to state B.");
  const ISVG copy2Off = LoadArtwork(g, "abcopy2_off.svg");
  const ISVG copy2On = LoadArtwork(g, "abcopy2_on.svg");
  // This button has a second look (abcopy2) but the same command and the same position as the
  // A-to-B button above. The two can only be told apart through mABCopyBToA.
  mABCopyBToA = b.Add(new IBClickButtonControlZx(IRECT(232, 8, 266, 33), copy2Off, copy2On, kCmdABCopy, true, true),
                      kPosition, kNoTag,
                      "The Copy button copies the plugin state B to state A.");

  // This panel backs the view switch and has exactly its rectangle (8, 48, 24, 288): 16 px wide
  // and 240 px tall.
  b.Add(MakePanel(IRECT(8, 48, 24, 288), mColorPanel, 4.f), {"B"});
  // The view glyphs are drawn in mFontAudio at 11 px in the value colour. This IText replaces the
  // value text of mStyleViewSwitch for this one control only.
  const IText viewGlyphs(11.f, mColorValue, mFontAudio);
  // U+F172 for "Xfer", U+F139 for "Dens Map", each for the selected and the unselected look.
  b.Add(new IVTabSwitchControlZx(IRECT(8, 48, 24, 288), kAddScopeView,
                                 {"\xEF\x85\xB2", "\xEF\x85\xB2", "\xEF\x84\xB9", "\xEF\x84\xB9"}, "View",
                                 mStyleViewSwitch.WithValueText(viewGlyphs), EVShape::EndsRounded, 0, true, true),
        {"B"}, kNoTag,
        "Select either the compressor transfer display or the loudness distribution display.");
}

// Builds the row of main compressor controls from y 296 to 392. It then builds the six-cell tab
// bar at y 400 to 432 that chooses which page from LayoutPages is shown.
void Kelvane3::LayoutMainStrip(IGraphics* g)
{
  EditorBuilder b(*this, *g);
  // This background panel spans the whole strip. Every control below is placed inside it between x
  // 16 and 816.
  b.Add(MakePanel(IRECT(8, 296, 824, 392), mColorPanel, 4.f), kTB);
  b.Add(MakeMenu(IRECT(16, 304, 96, 344), kMainProcessingMode, "PROC", mStyleMenu), kTB, kNoTag,
        "The Processing mode selects which part of the signal should be processed. Either stereo, left, right, mid "
        "or side signal");
  // The monitor selector is a horizontal three-way switch (M, D and a delta symbol) bound to
  // kMonitorMode. Its value text uses mTextSwitchValue.
  b.Add(new IVTabSwitchControl(IRECT(16, 344, 96, 384), kMonitorMode, {"M", "D", "\xCE\x94"}, "MONITOR",
                               mStyleMenu.WithValueText(mTextSwitchValue), EVShape::EndsRounded,
                               EDirection::Horizontal),
        kTB, kNoTag,
        "The Monitor mode selects which signal comes out of the compressor:\nthe main signal, the detector signal or "
        "the delta signal of compressor input minus output.");
  // knob2 is shared on purpose. The compression knob and the threshold knob take the same 80 px
  // square, and their pointers are kept in mComprKnob and mThresholdKnob, so other code decides
  // which one is visible.
  const IRECT knob2(96, 304, 176, 384);
  mComprKnob = b.Add(MakeKnob(knob2, kCompression_dB, "COMPR.", mStyleKnob, -135.f, true), kTB, kNoTag,
                     "The Compression knob sets the amount of compression (in vari mode only).");
  // Only the threshold knob of the pair gets a tag, kCtrlTagThresholdKnob.
  mThresholdKnob = b.Add(MakeKnob(knob2, kThreshold_dBFS, "THRESHOLD", mStyleKnob, -135.f, true), kTB,
                         kCtrlTagThresholdKnob,
                         "The Threshold knob determines the level from which the gain reduction begins.");
  // The knob columns are 80 px apart: 96, 176, 256, 336, 416, 496, 576, 656. The bypass toggle
  // sits in the last slot at 736.
  mRatioKnob = b.Add(MakeKnob(IRECT(176, 304, 256, 384), kRatio, "RATIO", mStyleKnob, -135.f, false), kTB, kNoTag,
                     "The Ratio knob sets the proportional compression amount for signals above threshold.\n Higher "
                     "values compress the signals more.");
  b.Add(MakeKnob(IRECT(256, 304, 336, 384), kAttack_ms, "ATTACK", mStyleKnob, -135.f, false), kTB, kNoTag,
        "The Attack knob determines how fast the compression starts.\nLower values start the compression earlier.");
  // knob5 is shared by the release knob (kRelease_ms) and the tempo-synced release knob
  // (kTSReleaseMode), the same way the compression and threshold knobs share knob2.
  const IRECT knob5(336, 304, 416, 384);
  mReleaseKnob = b.Add(MakeKnob(knob5, kRelease_ms, "RELEASE", mStyleKnob, -135.f, false), kTB, kNoTag,
                       "The Release knob determines how fast the compression ends.\nLower values stop the compression "
                       "earlier.");
  mTSReleaseKnob = b.Add(MakeKnob(knob5, kTSReleaseMode, "TS RELEASE", mStyleKnob, -135.f, false), kTB, kNoTag,
                         "The Release knob sets the release time based on the note length.");
  // This is a reference to the label text of the knob style, so the stacked labels below match the
  // knob captions.
  const IText& labelText = mStyleKnob.labelText;
  // The 416 to 496 column stacks two label-and-checkbox pairs, each 20 px tall: A-RELEASE at 304
  // to 344 and A-WET at 344 to 384.
  b.Add(MakeTextLabel(IRECT(416, 304, 496, 324), "A-RELEASE", labelText), kTB);
  b.Add(MakeCheckbox(*this, IRECT(416, 324, 496, 344), kAutoRelease), kTB, kNoTag,
        "The Auto Release checkbox enables the adjustment of the release time depending on the current amount of gain "
        "reduction.");
  // This 2 px high grey panel is drawn as a thin line at y 332, from x 404 to 444.
  b.Add(MakePanel(IRECT(404, 332, 444, 334), IColor(255, 127, 127, 127), 0.f), kTB);
  b.Add(MakeTextLabel(IRECT(416, 344, 496, 364), "A-WET", labelText), kTB);
  mAutoWetToggle = b.Add(MakeCheckbox(*this, IRECT(416, 364, 496, 384), kAutoWetGain), kTB, kNoTag,
                         "The Auto Wet Gain checkbox enables the automatic adjustment of the wet gain, depending on the "
                         "ratio settings.");
  // A second 2 px grey line sits at y 372, from x 468 to 508.
  b.Add(MakePanel(IRECT(468, 372, 508, 374), IColor(255, 127, 127, 127), 0.f), kTB);
  const ISVG syncOff = LoadArtwork(g, "dawsync_off.svg");
  const ISVG syncOn = LoadArtwork(g, "dawsync_on.svg");
  // The small sync switch (16 by 16) sits at the lower left of the checkbox column. It is bound to
  // kTSReleaseEnable, not to the release mode parameter.
  b.Add(new IBSwitchControlZx(IRECT(408, 368, 424, 384), syncOff, syncOn, kTSReleaseEnable, true, true), kTB, kNoTag,
        "The Temp Synced Release checkbox enables the adjustment of the release time depending on note length.");
  // The wet gain, dry gain and mix knobs pass 0 or -135 as their fifth argument. Only wet gain and
  // dry gain use 0 among these three.
  mWetGainKnob = b.Add(MakeKnob(IRECT(496, 304, 576, 384), kWetGain_dB, "WET GAIN", mStyleKnob, 0.f, false), kTB,
                       kNoTag,
                       "The Wet Gain (aka makeup gain) knob adjusts the gain of the signal after it has been "
                       "compressed.");
  b.Add(MakeKnob(IRECT(576, 304, 656, 384), kDryGain_dB, "DRY GAIN", mStyleKnob, 0.f, false), kTB, kNoTag,
        "The Dry Gain knob controls the amount of dry (uncompressed) input signal that is added to the output. This "
        "is called parallel compression.");
  b.Add(MakeKnob(IRECT(656, 304, 736, 384), kMix_pct, "DRY/WET", mStyleKnob, -135.f, false), kTB, kNoTag,
        "The Mix knob controls the mix between the dry and processed signal. This is called parallel compression.");
  b.Add(MakeToggle(IRECT(736, 330, 816, 358), kBypass, "BYPASS", mStyleToggle), kTB, kNoTag,
        "The Bypass button disables the compressor function.");

  // This panel backs the tab pages below the tab bar and runs from y 432 to 568. It is the same 8
  // to 504 width as the tab bar.
  b.Add(MakePanel(IRECT(8, 432, 504, 568), mColorPanel, 4.f), kTB);
  // This is the width of one of the six tab cells: (504 - 8) / 6 ≈ 82.67 px.
  const float w = (504.f - 8.f) / 6.f;
  // The loop makes two passes. With on = 0 it builds six dimmed cells and puts them in
  // mTabPanelsOff. With on = 1 it builds six normal cells and puts them in mTabPanelsOn. Together
  // that is 12 panels covering the same strip.
  for (int on = 0; on < 2; ++on)
    for (int i = 0; i < 6; ++i)
    {
      // The right edge of the last cell is set to exactly 504, so rounding in i * w cannot leave a
      // gap or overshoot. For example, at i = 5 the cell runs from 8 + 5 × 82.67 ≈ 421.33 to 504.
      const IRECT cell(8.f + i * w, 400.f, i == 5 ? 504.f : 8.f + (i + 1) * w, 432.f);
      b.Add(MakePanel(cell, on ? mColorPanel : mColorPanelDim, 4.f), kTB, kNoTag, nullptr,
            on ? &mTabPanelsOn : &mTabPanelsOff);
    }
  // The six labels fill the same 8 to 504 strip as the twelve cell panels. Each label lines up
  // with one cell, and the control is added after the panels so it draws over them. It is bound to
  // kTabNr and tagged kCtrlTagTabBar.
  b.Add(new IVRadioButtonControl(IRECT(8, 400, 504, 432), kTabNr, {"XFER", "DETECT", "DEQ", "IO/PAN", "PROC", "DYN"},
                                 "ViewControl", mStyleTabBar, EVShape::Ellipse, EDirection::Horizontal, 11.f),
        kTB, kCtrlTagTabBar, "The Tab buttons select either the XFER, DETECT, IO/PAN, PROC, DYN tab view.");
}

// Builds the six tab pages: XFER, DETECT, DEQ, IO/PAN, PROC and DYN. Every control of a page is
// passed the ControlList held in page, and all pages fill the same area from x 16 to 504 and y 436
// to 568.
void Kelvane3::LayoutPages(IGraphics* g)
{
  EditorBuilder b(*this, *g);

  // XFER
  ControlList* page = &mPageXferControls;
  // From here on, the last argument of b.Add is the list of the current page. Reassigning page
  // before each section is what sorts the controls into their pages.
  mKneeKnob = b.Add(MakeKnob(IRECT(26, 440, 86, 500), kKnee_dB, "KNEE", mStyleKnob, -135.f, false), kTB, kNoTag,
                    "The Knee knob sets the 'roundness' of the compression around the threshold, which can vary from "
                    "hard to soft knee.",
                    page);
  b.Add(MakeKnob(IRECT(26, 500, 86, 560), kMaxGr_dB, "MAX GR", mStyleKnob, 135.f, true), kTB, kCtrlTagMaxGRKnob,
        "The Max GR knob limits the maximum amount of applied gain reduction.", page);
  // This LED overlaps the lower right corner of the MAX GR knob at (72, 512). It is tagged
  // kCtrlTagMaxGRLED so other code can find it.
  b.Add(MakeLED(IRECT(72, 512, 88, 527.84f), mAccentColor), kTB, kCtrlTagMaxGRLED, nullptr, page);
  b.Add(MakeMenu(IRECT(96, 440, 176, 480.8f), kXFERMode, "MODE", mStyleMenu), kTB, kNoTag,
        "The Mode menu selects the mode including transfer curve of the compressor like Classic, Source/Target, Vari, "
        "Advanced or Forward.",
        page);
  mTensionKneeKnob =
    b.Add(MakeKnob(IRECT(106, 500, 166, 560), kXFERTensionKnee, "TEN KNEE", mStyleKnob, 0.f, false), kTB, kNoTag,
          "The Tension Knee knob determines the ''roundness' of the knee part of the transfer curve (mode vari and "
          "advanced).",
          page);
  mTensionHighKnob =
    b.Add(MakeKnob(IRECT(186, 440, 246, 500), kXFERTensionHigh, "TEN HI", mStyleKnob, 0.f, false), kTB, kNoTag,
          "The Tension High knob determines the 'roundness' of the part above threshold of the transfer curve (mode "
          "advanced).",
          page);
  mTensionLowKnob =
    b.Add(MakeKnob(IRECT(186, 500, 246, 560), kXFERTensionLow, "TEN LO", mStyleKnob, 0.f, false), kTB, kNoTag,
          "The Tension Low knob determines the 'roundness' of the part below threshold of the transfer curve (mode "
          "advanced).",
          page);
  // Each range slider drives two parameters: the minimum and the maximum of the source range, or
  // of the target range in the next call.
  mSourceRangeSlider = b.Add(new IVRangeSliderControlZx(IRECT(256, 440, 496, 500), {kSTsourcemin_dBFS, kSTsourcemax_dBFS},
                                                        "SOURCE", mStyleRangeSlider, 6.f, 6.f),
                             kTB, kNoTag,
                             "The combi-slider determines the min and max values of the source range.", page);
  // The target slider lies directly under the source slider, with the same x range, 256 to 496.
  mTargetRangeSlider = b.Add(new IVRangeSliderControlZx(IRECT(256, 500, 496, 560), {kSTtargetmin_dBFS, kSTtargetmax_dBFS},
                                                        "TARGET", mStyleRangeSlider, 6.f, 6.f),
                             kTB, kNoTag,
                             "The combi-slider determines the min and max values of the target range.", page);

  // DETECT
  page = &mPageDetectControls;
  // The DETECT page is built from 80 px columns, each with a menu on top and a knob below. The
  // 480.8 split matches the menu height used on the other pages.
  b.Add(MakeMenu(IRECT(16, 440, 96, 480.8f), kDetectorMode, "DETECT", mStyleMenu), kTB, kNoTag,
        "The Detector menu selects either the main (internal) or side-chain signal as detector signal for the "
        "compressor.",
        page);
  mDetLevelKnob = b.Add(MakeKnob(IRECT(16, 480.8f, 96, 560), kDetectorLevel_dB, "LEVEL", mStyleKnob, 0.f, false), kTB,
                        kNoTag, "The Level knob sets the gain of the side-chain signal.", page);
  b.Add(MakeMenu(IRECT(96, 440, 176, 480.8f), kDetectorProcessingMode, "PROC", mStyleMenu), kTB, kNoTag,
        "The Processing Mode menu selects which part of the signal is used for further processing in the detector "
        "path:\neither stereo, mid/side, left, right, mid or side signal.",
        page);
  mDetLinkKnob =
    b.Add(MakeKnob(IRECT(96, 480.8f, 176, 560), kDetectorLink_pct, "LINK", mStyleKnob, -135.f, false), kTB, kNoTag,
          "The Link knob sets how much the stereo or mid/side signal is linked together for the calculation of the "
          "gain reduction of the compressor.",
          page);
  b.Add(MakeMenu(IRECT(176, 440, 256, 480.8f), kDetectorMeterMode, "DET MODE", mStyleMenu), kTB, kNoTag,
        "The Detector Mode menu selects how the detector level is calculated:\n either Peak, RMS, EBU ML or EBU SL.",
        page);
  mDetWindowKnob =
    b.Add(MakeKnob(IRECT(176, 480.8f, 256, 560), kDetectorMeterRMSTime_ms, "WINDOW", mStyleKnob, -135.f, false), kTB,
          kNoTag, "The Windows knob sets the timing of the RMS calculation (RMS Detector Mode).", page);
  // This vertical selector spans y 440 to 560, which gives each of its four entries a 30 px row.
  b.Add(new IVRadioButtonControl(IRECT(256, 440, 336, 560), kEQNr, {"EQ1", "EQ2", "EQ3", "EQ4"}, "EQControl",
                                 mStyleTabBar, EVShape::Ellipse, EDirection::Vertical, 13.f),
        kTB, kCtrlTagEQSelector, "By clicking on the text 'EQ1 to EQ4' the corresponding EQ area is displayed.", page);
  // This array of the four EQ mode parameters is used twice: once for the checkboxes and once as
  // the base of each band's parameters.
  const int eqModes[4] = {kDetectorEQ1Mode, kDetectorEQ2Mode, kDetectorEQ3Mode, kDetectorEQ4Mode};
  // The checkboxes follow the 30 px rows of the selector and share its right edge at 336. For
  // example, i = 0 gives y 447.2 to 467 and i = 3 gives 537.2 to 557.
  for (int i = 0; i < 4; ++i)
    b.Add(MakeCheckbox(*this, IRECT(322.8f, 447.2f + 30.f * i, 336, 467.f + 30.f * i), eqModes[i]), kTB, kNoTag,
          "The EQ checkbox activates the corresponding EQ.", page);
  // All four bands use the same four rectangles, so their controls overlap. Each one is passed
  // both page and mDetectorEQBandControls[band], which lets code elsewhere choose which band is
  // visible.
  for (int band = 0; band < 4; ++band)
  {
    // This expects each band's parameters to follow its mode parameter in order: type, then type +
    // 1 for frequency, type + 2 for Q and type + 3 for gain. A different order in the parameter
    // list would wire these knobs to the wrong parameters.
    const int type = eqModes[band] + 1;
    ControlList* list = &mDetectorEQBandControls[band];
    b.Add(MakeMenu(IRECT(356, 440, 436, 480.8f), type, "TYPE", mStyleMenu), kTB, kNoTag,
          "The Type menu selects from different filter types like LC, HC, Bell, Shelf or Tilt filter.", page, list);
    b.Add(MakeKnob(IRECT(356, 480.8f, 436, 560), type + 1, "FREQ", mStyleKnob, -135.f, false), kTB, kNoTag,
          "The Frequency knob sets the centre frequency of the filter.", page, list);
    b.Add(MakeKnob(IRECT(436, 440, 496, 500), type + 2, "Q", mStyleKnobSmall, -135.f, false), kTB, kNoTag,
          "The Q knob sets the Q factor of the filter.", page, list);
    b.Add(MakeKnob(IRECT(436, 500, 496, 560), type + 3, "GAIN", mStyleKnobSmall, 0.f, false), kTB, kNoTag,
          "The Gain knob sets the gain of the filter.", page, list);
  }

  // DEQ
  page = &mPageDEQControls;
  // The dynamic EQ controls go into mDEQBandControls as well as into the page list. The ACTIVE
  // label and its checkbox are left out of that list and are added to the page only.
  ControlList* deqBand = &mDEQBandControls;
  const IText& knobLabel = mStyleKnob.labelText;
  b.Add(MakeTextLabel(IRECT(16, 440, 96, 459.2f), "ACTIVE", knobLabel), kTB, kNoTag, nullptr, page);
  b.Add(MakeCheckbox(*this, IRECT(16, 459.2f, 96, 478.4f), kDEQ_active), kTB, kNoTag,
        "The Enable button enables the dynamic EQ.", page);
  b.Add(MakeMenu(IRECT(16, 479.6f, 96, 519.2f), kDEQ_type, "TYPE", mStyleMenu), kTB, kNoTag,
        "The Type menu sets the filter type for the dynamic EQ. Select either low shelf, bell or high shelf type.",
        page, deqBand);
  b.Add(MakeTextLabel(IRECT(16, 519.2f, 96, 538.4f), "PRE-FILTER", knobLabel), kTB, kNoTag, nullptr, page, deqBand);
  b.Add(MakeCheckbox(*this, IRECT(16, 538.4f, 96, 557.6f), kDEQ_pf_active), kTB, kNoTag,
        "The Pre-Filter menu enables a band-pass filter linked to frequency and Q of the dynamic filter.", page,
        deqBand);
  b.Add(MakeKnob(IRECT(96, 440, 156, 500), kDEQ_f, "FREQ", mStyleKnob, -135.f, false), kTB, kNoTag,
        "The Frequency knob sets the center frequency of the dynamic filter.", page, deqBand);
  b.Add(MakeKnob(IRECT(96, 500, 156, 560), kDEQ_q, "Q", mStyleKnob, -135.f, false), kTB, kNoTag,
        "The Q knob sets the Q factor of the dynamic filter.", page, deqBand);
  b.Add(MakeKnob(IRECT(176, 440, 236, 500), kDEQ_a, "GAIN", mStyleKnob, -135.f, false), kTB, kNoTag,
        "The Gain knob set the static gain of the dynamic filter.", page, deqBand);
  b.Add(MakeKnob(IRECT(176, 500, 236, 560), kDEQ_maxgr, "MAXGR", mStyleKnob, -135.f, false), kTB, kNoTag,
        "The Max GR knob set the max gain reduction of the dynamic EQ.", page, deqBand);
  const IRECT deqSpectrum(256, 440, 496, 560);
  const IColor panel = mColorPanel;
  // The frame colour is 2 units darker per channel than the panel, clamped at 0. For example, R =
  // 1 becomes max(0, -1) = 0, and alpha is kept.
  const IColor panelFrame(panel.A, std::max(0, panel.R - 2), std::max(0, panel.G - 2), std::max(0, panel.B - 2));
  // The panel and the spectrum share deqSpectrum. The panel is added first so the spectrum draws
  // over it.
  b.Add(new IVPanelControlZx(deqSpectrum, panel, true, panelFrame, 4.f, 1.f), kTB, kNoTag, nullptr, page);
  b.Add(MakeDEQSpectrum(*this, deqSpectrum, mStyleSpectrum.WithFrameThickness(1.f)), kTB, kCtrlTagDEQSpectrum,
        "The Spectrum view shows the spectrum of input and output signal and the current reponse of dynamic filter.",
        page);

  // IO/PAN
  page = &mPageIOPanControls;
  // Input and output each have a knob over a pan slider in an 80 px column. The knob takes 79.2 px
  // of height and the slider 39.6 px.
  b.Add(MakeKnob(IRECT(16, 440, 96, 519.2f), kInput_dB, "INPUT", mStyleKnob, 0.f, false), kTB, kNoTag,
        "The Input knob determines the input gain of the compressor.", page);
  b.Add(MakeSlider(IRECT(16, 519.2f, 96, 558.8f), kInputLRPan_pct, "INP PAN", mStyleKnob), kTB, kNoTag,
        "The Input Pan slider sets the position of the compressor input signal in the stereo field.", page);
  b.Add(MakeKnob(IRECT(96, 440, 176, 519.2f), kOutput_dB, "OUTPUT", mStyleKnob, 0.f, false), kTB, kNoTag,
        "The Output knob determines the output gain of the compressor.", page);
  b.Add(MakeSlider(IRECT(96, 519.2f, 176, 558.8f), kOutputLRPan_pct, "OUT PAN", mStyleKnob), kTB, kNoTag,
        "The Output Pan slider sets the position of the compressor output signal in the stereo field.", page);
  b.Add(MakeKnob(IRECT(176, 440, 236, 500), kAttackDelay_ms, "ATK DEL", mStyleKnob, -135.f, false), kTB, kNoTag,
        "The Attack Delay knob is used to set the time at which the peak values of the gain reduction are "
        "delayed.\nIncreasing the attack delay saves transients from the compression.",
        page);
  b.Add(MakeKnob(IRECT(176, 500, 236, 560), kHold_ms, "HOLD", mStyleKnob, -135.f, false), kTB, kNoTag,
        "The Hold knob is used to set the time at which the peak values of the gain reduction are extended.\nIncreasing "
        "the hold time could improve transparency of the compression.",
        page);
  b.Add(MakeSlider(IRECT(256, 440, 376, 500), kWetMSPanGain_pct, "WET PAN", mStyleKnob), kTB, kNoTag,
        "The Wet Gain Pan slider determines the balance between mid and side signal.", page);
  b.Add(MakeSlider(IRECT(256, 500, 376, 560), kDryMSPanGain_pct, "DRY PAN", mStyleKnob), kTB, kNoTag,
        "The Dry Gain Pan slider determines the balance between mid and side signal.", page);
  // The attack and release shape knobs use mStyleKnobSmall, not mStyleKnob, like the other 60 px
  // knobs on the pages.
  mAttackShapeKnob = b.Add(MakeKnob(IRECT(376, 440, 436, 500), kAttackShape, "ATK SHP", mStyleKnobSmall, 0.f, false),
                           kTB, kNoTag, "Compressor attack shape", page);
  mReleaseShapeKnob =
    b.Add(MakeKnob(IRECT(376, 500, 436, 560), kReleaseShape, "REL SHP", mStyleKnobSmall, 0.f, false), kTB, kNoTag,
          "Compressor release shape", page);
  // The labels for the custom shape checkboxes use the small knob style's label text, matching the
  // small shape knobs next to them.
  const IText& smallLabel = mStyleKnobSmall.labelText;
  b.Add(MakeTextLabel(IRECT(424, 440, 504, 470), "C A-Shape", smallLabel), kTB, kNoTag, nullptr, page);
  // Each label's rectangle (440 to 470) overlaps the checkbox below it (452 to 482). The same
  // happens at 500 and 512 for the release shape.
  b.Add(MakeCheckbox(*this, IRECT(424, 452, 504, 482), kACustomShapeMode, 12.f), kTB, kNoTag,
        "Enable custom compressor attack shape", page);
  b.Add(MakeTextLabel(IRECT(424, 500, 504, 530), "C R-Shape", smallLabel), kTB, kNoTag, nullptr, page);
  b.Add(MakeCheckbox(*this, IRECT(424, 512, 504, 542), kRCustomShapeMode, 12.f), kTB, kNoTag,
        "Enable custom compressor release shape", page);

  // PROC
  page = &mPageProcControls;
  // The look-ahead budget menu and the oversampling menu pass an extra false to MakeMenu. The
  // other menus on the pages do not pass it.
  b.Add(MakeMenu(IRECT(16, 440, 96, 480.8f), kLookAheadBudget, "LA BUDGET", mStyleMenu, false), kTB, kNoTag,
        "The Look-Ahead Budget menu sets maximum look-ahead timing of the compressor.", page);
  // Each of the eight look-ahead time parameters gets its own knob.
  const int laTimes[8] = {kLookAheadTime1_ms,   kLookAheadTime3_ms,    kLookAheadTime5_ms,    kLookAheadTime10_ms,
                          kLookAheadTime100_ms, kLookAheadTime1000_ms, kLookAheadTime5000_ms, kLookAheadTimeFree5000_ms};
  // All eight knobs are stacked in the same rectangle. The pointers go into mLATimeKnobs at
  // indices 0 to 7 in the order of laTimes, so other code can pick the one that is shown.
  for (int k = 0; k < 8; ++k)
    mLATimeKnobs[k] = b.Add(MakeKnob(IRECT(16, 480.8f, 96, 560), laTimes[k], "LA TIME", mStyleKnob, -135.f, false),
                            kTB, kNoTag, "The Look-Ahead Time knob sets current look-ahead timing of the compressor.",
                            page);
  mLACRelToggle = b.Add(MakeToggle(IRECT(96, 452, 176, 480.8f), kLookAheadReleaseTime, "LA CREL", mStyleToggle), kTB,
                        kNoTag,
                        "The Look-Ahead Release Time checkbox enables the adjustment of the release time of the "
                        "compressor according current look-ahead timing.",
                        page);
  b.Add(MakeMenu(IRECT(176, 440, 256, 480.8f), kOSMode, "OS MODE", mStyleMenu, false), kTB, kNoTag,
        "The Over-Sampling menu sets how many times the internal process is over-sampled.\nOver-sampling can reduce "
        "aliasing artifacts.",
        page);
  b.Add(MakeMenu(IRECT(256, 440, 336, 480.8f), kSatmode, "SAT MODE", mStyleMenu), kTB, kNoTag,
        "The Saturation menu sets the mode of the compressor saturation modul. Saturation can give the compressor "
        "even more analog vibe.",
        page);
  mSatStagesKnob = b.Add(MakeKnob(IRECT(256, 480.8f, 336, 560), kSatstages, "STAGES", mStyleKnob, -135.f, false), kTB,
                         kNoTag,
                         "The Stages knob determines the number of saturation stages in a row. More stages gives a "
                         "richer saturation.",
                         page);
  mSatOddKnob = b.Add(MakeKnob(IRECT(336, 440, 396, 500), kSatdriveodd, "ODD", mStyleKnobSmall, 0.f, false), kTB,
                      kNoTag, "The Odd knob sets the amout of the odd harmonics of the saturation.", page);
  mSatEvenKnob = b.Add(MakeKnob(IRECT(336, 500, 396, 560), kSatdriveeven, "EVEN", mStyleKnobSmall, 0.f, false), kTB,
                       kNoTag, "The Even knob sets the amout of even harmonics of the saturation.", page);

  // DYN
  page = &mPageDynControls;
  b.Add(MakeMenu(IRECT(16, 440, 96, 480.8f), kLoudnessMode, "MODE", mStyleMenu), kTB, kNoTag,
        "The Mode menu selects the measurement method of loudness matching:\neither ML (EBU Momentary Loudness) Max, "
        "SL (EBU Short-Term Loudness) MAX, IL (EBU Integrated Loudness) or peak level.",
        page);
  b.Add(MakeKnob(IRECT(16, 480.8f, 96, 560), kLoudnessTarget_LUFS, "TARGET", mStyleKnob, -135.f, false), kTB, kNoTag,
        "The Target knob sets the target loudness level.", page);
  // This readout starts with the text "-35.0", sends kCmdResetLoudness when clicked, and is tagged
  // kCtrlTagSourceReadout so its text can be updated.
  b.Add(MakeReadout(IRECT(96, 440, 176, 484.4f), kCmdResetLoudness, "SOURCE", "-35.0", mStyleMenu), kTB,
        kCtrlTagSourceReadout, "The Source button shows the current loudness level.\nClick to reset the display.",
        page);
  b.Add(MakeKnob(IRECT(106, 480.8f, 166, 540.8f), kLoudnessGain_LU, "GAIN", mStyleKnob, 0.f, false), kTB, kNoTag,
        "The Gain knob determines the gain to match to the target loudness.\nIt is automatically set by the Match "
        "button below.",
        page);
  // The MATCH button sends kCmdLoudnessMatch. Per its help text, it sets the GAIN knob placed
  // above it.
  b.Add(MakePushButton(IRECT(96, 542, 176, 566), kCmdLoudnessMatch, "MATCH", mStylePushButton), kTB, kNoTag,
        "The Match button calculates gain to match the source loudness to the target loudness by clicking on it.",
        page);

  // The help strings are shared by the set A and set B versions of the limiter and clipper
  // controls.
  const char* limitMenuHelp =
    "The Limit menu enables the built-in limiter and sets the limiter mode: either peak or True Peak.";
  const char* limitKnobHelp = "The Ceiling knob determines the peak or True Peak ceiling level.";
  const char* clipMenuHelp =
    "The Clip menu enables the built-in clipper and sets clip mode: either Hard, Tanh, Sin or Quintic.";
  const char* clipKnobHelp = "The Ceiling knob determines the peak level.";
  // Set A: limiter left, clipper right; set B the other way round. Each set keeps limiter menu,
  // knob, LED, then clipper menu, knob, LED.
  struct Column
  {
    // A Column lists the two parameters, the two control tags, the caption and the two help texts
    // needed to build one menu-knob-LED column.
    int menuParam, knobParam, knobTag, ledTag;
    const char *label, *menuHelp, *knobHelp;
  };
  // The A and B versions of a column bind the same parameters. Only the tags differ, with suffix 1
  // for set A and 2 for set B, so every tag names exactly one control.
  const Column limitA{kLimitMode, kLimitCeiling_dBFS, kCtrlTagLimitCeilingKnob1, kCtrlTagLimitLED1, "LIMIT",
                      limitMenuHelp, limitKnobHelp};
  const Column clipA{kClipMode, kClipCeiling_dBFS, kCtrlTagClipCeilingKnob1, kCtrlTagClipLED1, "CLIP", clipMenuHelp,
                     clipKnobHelp};
  const Column limitB{kLimitMode, kLimitCeiling_dBFS, kCtrlTagLimitCeilingKnob2, kCtrlTagLimitLED2, "LIMIT",
                      limitMenuHelp, limitKnobHelp};
  const Column clipB{kClipMode, kClipCeiling_dBFS, kCtrlTagClipCeilingKnob2, kCtrlTagClipLED2, "CLIP", clipMenuHelp,
                     clipKnobHelp};
  // addColumn adds a menu, a ceiling knob and an LED in the 80 px column starting at x. It writes
  // them to out[0], out[1] and out[2]. The LED sits at x + 64 to x + 80, on the upper right of the
  // knob.
  auto addColumn = [&](const Column& c, float x, IControl** out) {
    out[0] = b.Add(MakeMenu(IRECT(x, 440, x + 80, 480.8f), c.menuParam, c.label, mStyleMenu), kTB, kNoTag, c.menuHelp,
                   page);
    out[1] = b.Add(MakeKnob(IRECT(x, 480.8f, x + 80, 560), c.knobParam, "CEILING", mStyleKnob, -135.f, true), kTB,
                   c.knobTag, c.knobHelp, page);
    out[2] = b.Add(MakeLED(IRECT(x + 64, 492.8f, x + 80, 508.64f), mAccentColor), kTB, c.ledTag, nullptr, page);
  };
  // cols is filled twice. The index order stays the same for both sets, while the screen positions
  // are swapped.
  IControl* cols[6];
  addColumn(limitA, 176.f, cols);
  // Set A puts the limiter at x 176 in cols[0..2] and the clipper at x 256 in cols[3..5].
  addColumn(clipA, 256.f, cols + 3);
  // mLimitClipSetA receives all six pointers: indices 0 to 2 are the limiter, 3 to 5 the clipper.
  std::copy(cols, cols + 6, mLimitClipSetA);
  // Set B swaps the positions (clipper at 176, limiter at 256) but keeps the limiter in cols[0..2]
  // and the clipper in cols[3..5]. Both sets can therefore be indexed the same way.
  addColumn(clipB, 176.f, cols + 3);
  addColumn(limitB, 256.f, cols);
  // The two calls above overwrite all six entries, so nothing from set A is left in
  // mLimitClipSetB.
  std::copy(cols, cols + 6, mLimitClipSetB);

  const ISVG clOff = LoadArtwork(g, "cl_off.svg");
  const ISVG clOn = LoadArtwork(g, "cl_on.svg");
  // The CL routing switch is 18.89 px wide and centred on x = 256, the boundary between the two
  // limiter and clipper columns. It sits just above their menus.
  b.Add(new IBSwitchControlZx(IRECT(246.5556f, 436, 265.4444f, 449.8889f), clOff, clOn, kEnableCLRouting, true, true),
        kTB, kNoTag,
        "The CL Routing button swaps the order of clipper and limiter.", page);
  b.Add(MakeMenu(IRECT(336, 440, 416, 480.8f), kVEMOMode, "VEMO", mStyleMenu), kTB, kNoTag,
        "The VEMO menu enables the built-in perceptual A/B loudness matching. It matches the output signal level to "
        "the input level. It helps to avoid the 'louder is better' pitfall. The modes fast and slow are available.",
        page);
  // The VEMO GAIN knob is 60 px wide inside its 80 px column, offset by 10 px, like the loudness
  // GAIN knob at 106.
  b.Add(MakeKnob(IRECT(346, 480.8f, 406, 540.8f), kVEMOFixedGain_dB, "GAIN", mStyleKnob, 0.f, false), kTB, kNoTag,
        "The Gain knob determines the static VEMO gain.", page);
  // mVEMOSetButton keeps the SET button's pointer. It sends kCmdVEMOSet.
  mVEMOSetButton = b.Add(MakePushButton(IRECT(336, 542, 416, 566), kCmdVEMOSet, "SET", mStylePushButton), kTB, kNoTag,
                         "The Set button sets the Gain knob to the current internal VEMO gain and disables the "
                         "continuous loudness matching (aka VEMO gain freezing).",
                         page);
  // This toggle is bound to kDAWSync and sits in the last column, 416 to 496, at the same height
  // as LA CREL on the PROC page.
  b.Add(MakeToggle(IRECT(416, 452, 496, 480.8f), kDAWSync, "DAW SYNC", mStyleToggle), kTB, kNoTag,
        "The DAW Sync button enables the synchronization of the meter reset with DAW start.", page);
}
