// Keeping the open editor in line with the parameters, and the editor part of the idle work.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Kelvane3.h"
#include "core/UpdateCheck.h"
#include "editor/EditorBuilder.h"
#include "editor/IBSVGButtonsZx.h"
#include "editor/IVCommandButtonsZx.h"
#include "editor/IVKnobControlZx.h"
#include "editor/SpectrumAnalysers.h"
#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"

using namespace iplug;
using namespace iplug::igraphics;

namespace
{

// Every control in the list is hidden or shown; an empty list does nothing.
void HideAll(WDL_PtrList<IControl>& list, bool hide)
{
  for (int i = 0; i < list.GetSize(); ++i)
    list.Get(i)->Hide(hide);
}

// A null control is ignored, so callers can pass members that the current layout did not create.
void Hide(IControl* c, bool hide)
{
  if (c)
    c->Hide(hide);
}

// Enabling is expressed as clearing the disabled flag; a null control is ignored.
void Enable(IControl* c, bool enable)
{
  if (c)
    c->SetDisabled(!enable);
}

void EnableTag(IGraphics& g, int tag, bool enable) { Enable(g.GetControlWithTag(tag), enable); }

// Loudness readout of a mean square, and the peak readout.
double ReadoutLUFS(double ms) { return std::fabs(ms) > 4.667e-15 ? 4.342944819 * std::log(std::fabs(ms)) - 0.691 : -144.0; }
// Both readouts return -144 below their small-magnitude thresholds. Otherwise they are logarithmic
// in the absolute value: ReadoutPeak(1.0) is 0, ReadoutPeak(-1.0) is also 0, and ReadoutLUFS(1.0)
// is -0.691.
double ReadoutPeak(double x) { return std::fabs(x) > 6.309e-08 ? 8.685889638065037 * std::log(std::fabs(x)) : -144.0; }
// Rounds to one decimal, with halves going up: 2.34 gives 2.3, and -2.35 gives floor(-23.0)/10 =
// -2.3.
double Round1(double v) { return std::floor(v * 10.0 + 0.5) / 10.0; }

// A level as the normalised value of a knob's parameter: stepped, clamped, shaped, 0..1.
float NormalisedFor(const IParam& p, double level)
{
  // Stepped parameters snap the level to the nearest step first: with step 0.5, -12.3 becomes
  // round(-24.6)*0.5 = -12.5. Non-finite levels are not rounded.
  const double step = p.GetStep();
  if (p.GetStepped() && step > 0.0 && std::isfinite(level))
    level = std::round(level / step) * step;
  level = std::clamp(level, p.GetMin(), p.GetMax());
  return static_cast<float>(std::clamp(p.ToNormalized(level), 0.0, 1.0));
}

// Writes the knob's separate level indicator directly, not its parameter value. Tags whose control
// is not an IVKnobControlZx are skipped.
void SetKnobLevel(IGraphics& g, int tag, float level)
{
  if (auto* knob = dynamic_cast<IVKnobControlZx*>(g.GetControlWithTag(tag)))
  {
    knob->mLevel = level;
    knob->SetDirty(false);
  }
}

} // namespace

namespace k3editor
{

// Level display menus are hidden at heights up to 391. Measurement controls are hidden at widths
// up to 1165, so 1165 hides them and 1166 shows them. In spectrum area mode 2 the measurement
// controls are left as they are.
void ShowSizeDependentGroups(Kelvane3& plug)
{
  HideAll(plug.mLevelDisplayMenus, plug.mGUIHeight <= 391);
  if (plug.mSpectrumAreaMode == 2)
    return;
  HideAll(plug.mMeasurementControls, plug.mGUIWidth <= 1165);
}

} // namespace k3editor

// Rebuilds the editor's visible state from the current mode fields. Controls are first hidden or
// disabled as a group, then only those the modes call for are shown or enabled. Because of this,
// the order of the hide and show steps below matters.
void Kelvane3::SyncEditor()
{
  IGraphics* g = GetUI();
  // Nothing is done until the layout has been built and holds controls.
  if (!g || !mLayoutDone || g->NControls() == 0)
    return;
  mTooltipsRequest = 1;
  ApplyColorTheme(g);

  // Units follow the detector's meter mode (loudness modes) and the limiter mode (true peak).
  // The host hears of the units only when one of them changed.
  const bool loudness = mDetectorMeterMode == 2 || mDetectorMeterMode == 3;
  // The old unit is read before SetLabel overwrites it. Once one parameter has changed, the ||
  // skips the remaining compares, but every label is still set.
  bool unitChanged = false;
  auto setUnit = [&](int p, const char* unit) {
    IParam* param = GetParam(p);
    unitChanged = unitChanged || std::strcmp(param->GetCustomUnit(), unit) != 0;
    param->SetLabel(unit);
    g->SetControlsDirtyForParam(p);
  };
  for (int p : {kThreshold_dBFS, kSTsourcemin_dBFS, kSTsourcemax_dBFS, kSTtargetmin_dBFS, kSTtargetmax_dBFS})
    setUnit(p, loudness ? "LUFS" : "dBFS");
  for (int p : {kInput_dB, kOutput_dB, kCompression_dB, kKnee_dB, kWetGain_dB, kDryGain_dB, kMaxGr_dB,
                kDetectorLevel_dB, kVEMOFixedGain_dB, kOutGR_dB})
    setUnit(p, loudness ? "LU" : "dB");
  setUnit(kLimitCeiling_dBFS, mLimitMode == 2 ? "dBTP" : "dBFS");
  if (unitChanged)
    InformHostOfParameterDetailsChange();

  Hide(mABCopyAToB, true);
  Hide(mABCopyBToA, true);
  // Only one copy button is shown: A to B while A is the selected set, B to A otherwise.
  Hide(mParameterAB == 0 ? mABCopyAToB : mABCopyBToA, false);

  // The array index is the tab number: 0 transfer, 1 detector, 2 dynamic EQ, 3 I/O-pan, 4
  // processing, 5 dynamics.
  WDL_PtrList<IControl>* pages[6] = {&mPageXferControls,   &mPageDetectControls, &mPageDEQControls,
                                     &mPageIOPanControls, &mPageProcControls,   &mPageDynControls};
  for (auto* list : {&mPageIOPanControls, &mPageProcControls, &mPageDetectControls, &mPageDynControls,
                     &mPageXferControls, &mPageDEQControls, &mTabPanelsOff, &mTabPanelsOn})
    HideAll(*list, true);

  // Scope view 2 shows the histogram and scope view 1 the transfer display; any other value leaves
  // both hidden.
  for (IControl* c : {mHistoPanel, mHistoDisplay, mXferPanel, mXferDisplay})
    Hide(c, true);
  if (mAddScopeView == 2)
  {
    Hide(mHistoPanel, false);
    Hide(mHistoDisplay, false);
  }
  else if (mAddScopeView == 1)
  {
    Hide(mXferPanel, false);
    Hide(mXferDisplay, false);
  }

  // The layout is applied before the size rules, so the window-size limits have the last word on
  // those groups.
  ApplyGuiLayout(mSpectrumAreaMode);
  k3editor::ShowSizeDependentGroups(*this);

  // Out-of-range tab numbers are clamped to 0..5, so the pages array and the panel lists are never
  // indexed past their six entries.
  const int tab = std::clamp(static_cast<int>(mTabNr), 0, 5);
  // Each tab shows one panel, from the "on" list for the current tab and from the "off" list for
  // the others. For tab 2, On[2] and Off[0,1,3,4,5] are shown.
  for (int i = 0; i < 6; ++i)
    Hide((i == tab ? mTabPanelsOn : mTabPanelsOff).Get(i), false);

  Enable(mAccentPanel, mLimitMode > 0 || mClipMode > 0);

  // Main strip: threshold or compression by the transfer mode, release or tempo-synced release.
  Hide(mThresholdKnob, true);
  Hide(mComprKnob, true);
  for (IControl* c : {mThresholdKnob, mKneeKnob, mRatioKnob, mWetGainKnob, mAutoWetToggle})
    Enable(c, false);
  // Transfer mode 1 shows threshold and knee, and mode 2 shows compression with ratio and wet
  // gain. Every other mode, 0 and 3 included, takes the default branch.
  switch (static_cast<int>(mXFERMode))
  {
  case 1:
    Hide(mThresholdKnob, false);
    Enable(mKneeKnob, true);
    break;
  case 2:
    Hide(mComprKnob, false);
    Enable(mComprKnob, true);
    Enable(mRatioKnob, true);
    Enable(mWetGainKnob, true);
    break;
  default:
    Hide(mThresholdKnob, false);
    for (IControl* c : {mThresholdKnob, mRatioKnob, mAutoWetToggle, mKneeKnob})
      Enable(c, true);
    // Wet gain can be edited only while automatic wet gain is off.
    Enable(mWetGainKnob, mAutoWetGain == 0);
    break;
  }
  Hide(mReleaseKnob, true);
  Hide(mTSReleaseKnob, true);
  // Exactly one release knob is shown: the plain one while tempo sync is off.
  Hide(mTSReleaseEnable == 0 ? mReleaseKnob : mTSReleaseKnob, false);

  HideAll(*pages[tab], false);
  switch (tab)
  {
  case 0:
    for (IControl* c : {mSourceRangeSlider, mTargetRangeSlider, mTensionKneeKnob, mTensionLowKnob, mTensionHighKnob})
      Enable(c, false);
    // In transfer mode 3 all three tension knobs are enabled, and in mode 2 only the knee. Mode 1
    // enables the range sliders instead; any other mode leaves all of them disabled.
    if (mXFERMode == 3)
      for (IControl* c : {mTensionLowKnob, mTensionHighKnob, mTensionKneeKnob})
        Enable(c, true);
    else if (mXFERMode == 2)
      Enable(mTensionKneeKnob, true);
    else if (mXFERMode == 1)
    {
      Enable(mSourceRangeSlider, true);
      Enable(mTargetRangeSlider, true);
    }
    break;
  case 1:
  {
    Enable(mDetLevelKnob, mDetectorMode == 1);
    Enable(mDetWindowKnob, mDetectorMeterMode == 1);
    Enable(mDetLinkKnob, mDetectorProcessingMode < 2);
    for (auto& band : mDetectorEQBandControls)
      HideAll(band, true);
    // mEQNr is clamped to 0..3 so it always picks one of the four band lists and modes. Only that
    // band's controls are shown, and they are enabled when its mode is above 0.
    const int eq = std::clamp(static_cast<int>(mEQNr), 0, 3);
    const int modes[4] = {mDetectorEQ1Mode, mDetectorEQ2Mode, mDetectorEQ3Mode, mDetectorEQ4Mode};
    WDL_PtrList<IControl>& band = mDetectorEQBandControls[eq];
    HideAll(band, false);
    for (int i = 0; i < band.GetSize(); ++i)
      Enable(band.Get(i), modes[eq] > 0);
    break;
  }
  case 2:
    for (int i = 0; i < mDEQBandControls.GetSize(); ++i)
      Enable(mDEQBandControls.Get(i), mDEQ_active > 0);
    break;
  case 3:
    Enable(mAttackShapeKnob, mACustomShapeMode == 1);
    Enable(mReleaseShapeKnob, mRCustomShapeMode == 1);
    break;
  case 4:
  {
    // Knob 0 starts enabled, so it ends up editable unless budget 0 disables it again.
    Hide(mLATimeKnobs[0], true);
    Enable(mLATimeKnobs[0], true);
    for (int k = 1; k < 8; ++k)
      Hide(mLATimeKnobs[k], true);
    Enable(mLACRelToggle, false);
    // A budget of n (1..8) shows knob n-1 and enables the toggle. For example, budget 3 shows
    // mLATimeKnobs[2]. Budget 0 shows knob 0 disabled.
    const int budget = std::clamp(static_cast<int>(mLookAheadBudget), 0, 8);
    if (budget == 0)
    {
      Hide(mLATimeKnobs[0], false);
      Enable(mLATimeKnobs[0], false);
    }
    else
    {
      Hide(mLATimeKnobs[budget - 1], false);
      Enable(mLACRelToggle, true);
    }
    for (IControl* c : {mSatStagesKnob, mSatOddKnob, mSatEvenKnob})
      Enable(c, mSatmode > 0);
    break;
  }
  case 5:
    for (int i = 0; i < 6; ++i)
    {
      Hide(mLimitClipSetA[i], true);
      Hide(mLimitClipSetB[i], true);
    }
    // Exactly one of the two six-control sets is shown: set A while mEnableCLRouting is below 1.
    for (IControl* c : (mEnableCLRouting < 1 ? mLimitClipSetA : mLimitClipSetB))
      Hide(c, false);
    Enable(mVEMOSetButton, mVEMOMode > 0);
    for (int tag : {kCtrlTagLimitCeilingKnob1, kCtrlTagLimitCeilingKnob2, kCtrlTagLimitLED1, kCtrlTagLimitLED2})
      EnableTag(*g, tag, mLimitMode > 0);
    for (int tag : {kCtrlTagClipCeilingKnob1, kCtrlTagClipCeilingKnob2, kCtrlTagClipLED1, kCtrlTagClipLED2})
      EnableTag(*g, tag, mClipMode > 0);
    break;
  default: break;
  }

  SyncDisplays(*g);
  k3editor::SyncSpectrumAnalysers(*g, mAccentColor);

  // The LEDs take the accent's hue.
  for (int tag : {kCtrlTagMaxGRLED, kCtrlTagClipLED1, kCtrlTagLimitLED1, kCtrlTagClipLED2, kCtrlTagLimitLED2})
    if (auto* led = dynamic_cast<ILEDControl*>(g->GetControlWithTag(tag)))
    {
      // Every LED takes its hue from the current accent colour; tags that are not LEDs are
      // skipped.
      led->mHue = ILEDControl::HueOf(mAccentColor);
      led->SetDirty(false);
    }
}

// Shows "-inf" for any level below -100, so the -144 floor of the readouts displays as "-inf".
// Otherwise the level has one decimal: -6.25 shows as "-6.2" or "-6.3" depending on printf
// rounding.
void Kelvane3::SetLevelText(int ctrlTag, double level)
{
  IGraphics* g = GetUI();
  auto* readout = g ? dynamic_cast<IVTextControl1Zx*>(g->GetControlWithTag(ctrlTag)) : nullptr;
  if (!readout)
    return;
  char text[256];
  // A missing UI or a control of another type exits before any text is formatted.
  if (level < -100.0)
    std::snprintf(text, sizeof(text), "%s", "-inf");
  else
    std::snprintf(text, sizeof(text), "%.1lf", level);
  readout->mValueText = text;
  readout->SetDirty(false);
}

void Kelvane3::SetLoudnessText(int ctrlTag, double value, bool valid)
{
  IGraphics* g = GetUI();
  auto* field = g ? dynamic_cast<ITextControl*>(g->GetControlWithTag(ctrlTag)) : nullptr;
  if (!field)
    return;
  char text[256];
  // An invalid value shows "---". The range field always uses " LU" and is never turned into
  // "-inf".
  if (!valid)
    std::snprintf(text, sizeof(text), "%s", "---");
  else if (ctrlTag == kCtrlTagRange)
    std::snprintf(text, sizeof(text), "%.1lf%s", value, " LU");
  else
  {
    // Max peak is shown in dBFS and the other fields in LUFS. Below -100 they show "-inf" with
    // that unit.
    const char* unit = ctrlTag == kCtrlTagMaxPeak ? " dBFS" : " LUFS";
    if (value < -100.0)
      std::snprintf(text, sizeof(text), "%s%s", "-inf", unit);
    else
      std::snprintf(text, sizeof(text), "%.1lf%s", value, unit);
  }
  field->SetStr(text);
}

// Runs once per editor idle tick. It handles the about request, keeps the update indicator in
// step, feeds the displays, writes the live levels for the visible tab and refreshes the
// measurement box. A queued full GUI refresh runs last.
void Kelvane3::OnIdleEditor()
{
  IGraphics* g = GetUI();
  if (!g)
    return;

  if (mAboutRequest)
  {
    // The request is cleared before the box is shown, so one request opens it only once.
    mAboutRequest = 0;
    ShowAboutBox();
  }

  // The update indicator follows the process-wide flag.
  if (auto* update = dynamic_cast<IBUpdateControlZx*>(g->GetControl(mUpdateControlIndex)))
  {
    const double v = update->GetValue();
    // The value is written only when it differs from the flag, so the control is not redrawn on
    // every tick.
    if ((k3update::gUpdateAvailable && v == 0.0) || (!k3update::gUpdateAvailable && v == 1.0))
    {
      update->SetValue(k3update::gUpdateAvailable ? 1.0 : 0.0);
      update->SetDirty(true);
    }
  }

  FeedDisplays(*g);

  // Live levels: the detector level on the threshold knob, the page's own knobs and LEDs.
  const double detector = std::max(ReadoutPeak(mDetLevelBallistics[0].Shown()), ReadoutPeak(mDetLevelBallistics[1].Shown()));
  // The louder of the two detector channels is shown as the threshold knob's level, on the
  // parameter's own scale.
  SetKnobLevel(*g, kCtrlTagThresholdKnob, NormalisedFor(*GetParam(kThreshold_dBFS), detector));
  if (mTabNr == 0)
  {
    const IParam& maxGr = *GetParam(kMaxGr_dB);
    // Max GR counts as on only above its parameter minimum. While it is off, the knob's level sits
    // at 1 and its LED at 0.
    const bool on = mMaxGr_dB > maxGr.GetMin();
    SetKnobLevel(*g, kCtrlTagMaxGRKnob, on ? NormalisedFor(maxGr, ReadoutPeak(mCompGRBallistics.Shown())) : 1.f);
    SendControlValueFromDelegate(kCtrlTagMaxGRLED, on ? mMaxGRLed.Shown() : 0.0);
  }
  if (mTabNr == 5)
  {
    // With its mode off, each ceiling knob's level and its LEDs are 0 and no peak is read.
    const float clipLevel =
      mClipMode < 1 ? 0.f : NormalisedFor(*GetParam(kClipCeiling_dBFS), ReadoutPeak(mClipInPeak.Shown()));
    SetKnobLevel(*g, kCtrlTagClipCeilingKnob1, clipLevel);
    SetKnobLevel(*g, kCtrlTagClipCeilingKnob2, clipLevel);
    const double clip = mClipMode < 1 ? 0.0 : mClipLed.Shown();
    const float limitLevel =
      mLimitMode < 1 ? 0.f : NormalisedFor(*GetParam(kLimitCeiling_dBFS), ReadoutPeak(mLimiterInPeak.Shown()));
    SetKnobLevel(*g, kCtrlTagLimitCeilingKnob1, limitLevel);
    SetKnobLevel(*g, kCtrlTagLimitCeilingKnob2, limitLevel);
    const double limit = mLimitMode < 1 ? 0.0 : mLimiterLed.Shown();
    for (int tag : {kCtrlTagClipLED1, kCtrlTagClipLED2})
      SendControlValueFromDelegate(tag, clip);
    for (int tag : {kCtrlTagLimitLED1, kCtrlTagLimitLED2})
      SendControlValueFromDelegate(tag, limit);

    const CLevelMeter& m = mOutputMeter;
    double source = 0.0;
    // Loudness mode 0 shows momentary max, 1 short-term max and 2 integrated. Any other mode shows
    // the highest sample peak across channels, rounded to one decimal by SetLevelText.
    switch (static_cast<int>(mLoudnessMode))
    {
    case 0: source = Round1(ReadoutLUFS(m.mMomentary.mMaxPower)); break;
    case 1: source = Round1(ReadoutLUFS(m.mShortTerm.mMaxPower)); break;
    case 2: source = Round1(m.mIntegrated); break;
    default:
    {
      double peak = 0.0;
      for (double p : m.mPeakMax)
        peak = std::max(peak, p);
      source = ReadoutPeak(peak);
      break;
    }
    }
    SetLevelText(kCtrlTagSourceReadout, source);
  }

  // The measurement box, every tick.
  const CLevelMeter& m = mOutputMeter;
  // The peak starts at 0, so a meter with no positive peaks reads ReadoutPeak(0) = -144 and shows
  // "-inf dBFS".
  double peak = 0.0;
  for (double p : m.mPeakMax)
    peak = std::max(peak, p);
  SetLoudnessText(kCtrlTagIntegrated, Round1(m.mIntegrated), true);
  SetLoudnessText(kCtrlTagShortTerm, Round1(ReadoutLUFS(m.mShortTerm.mMeanPower)), true);
  // The range is shown only once the meter reports it valid; until then it reads "---".
  SetLoudnessText(kCtrlTagRange, m.mHistogram.mRange, m.IsRangeValid());
  SetLoudnessText(kCtrlTagMaxMomentary, Round1(ReadoutLUFS(m.mMomentary.mMaxPower)), true);
  SetLoudnessText(kCtrlTagMaxPeak, ReadoutPeak(peak), true);

  if (mGUIRefreshRequest)
  {
    // The flag is cleared before UpdateGUI, so a refresh requested during UpdateGUI itself waits
    // for the next tick.
    mGUIRefreshRequest = 0;
    UpdateGUI();
  }
}
