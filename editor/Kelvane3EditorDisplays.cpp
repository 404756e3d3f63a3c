// The display area under the header (level display with its menus, loudness distribution and
// transfer-curve overlays, meter, detector spectrum, logo and measurement box) with its layout per
// spectrum-area mode, the displays' settings of the GUI synchronisation, and their feed from the
// idle work.
#include <algorithm>
#include <cmath>

#include "core/Kelvane3.h"
#include "displays/IVHistoControlZx.h"
#include "displays/IVMeterControlZx.h"
#include "displays/IVPeakLevelControlZx.h"
#include "displays/IVXFERControlZx.h"
#include "dsp/DisplayDecimator.h"
#include "editor/EditorBuilder.h"
#include "editor/IBSVGButtonsZx.h"
#include "editor/ISVGControlZx.h"
#include "editor/IVClickControlHiddenMenuZx.h"
#include "editor/IVPanelControlZx.h"
#include "editor/SpectrumAnalysers.h"
#include "editor/XferDisplay.h"
#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGraphics.h"

using namespace iplug::igraphics;
using namespace k3editor;

namespace
{

// One layout's look of a control: shown or hidden, its rectangle and anchors.
struct SLayoutLook
{
  // True hides the control in that layout.
  bool hide;
  IRECT rect;
  const char* anchors;
};

// Four layout records for the control just added, one per spectrum-area mode.
void AddLayouts(Kelvane3& plug, IGraphics& g, const SLayoutLook (&looks)[4])
{
  // The newest reposition record and control are used, so this must follow the control's Add
  // directly, before the next Add.
  const int record = plug.NRePosRecords() - 1, control = g.NControls() - 1;
  for (int m = 0; m < 4; ++m)
    plug.AddLayoutRecord(m, IGuiLayoutRecord::Make(record, control, looks[m].hide, looks[m].rect, looks[m].anchors));
}

// The same look in every layout but one.
void AddLayoutsExcept(Kelvane3& plug, IGraphics& g, const IRECT& r, const char* anchors, int layout,
                      const SLayoutLook& other)
{
  SLayoutLook looks[4];
  for (int m = 0; m < 4; ++m)
    looks[m] = m == layout ? other : SLayoutLook{false, r, anchors};
  AddLayouts(plug, g, looks);
}

// Cell (row, column) of the measurement box's 4 x 3 grid.
IRECT MeasureCell(const IRECT& box, int row, int col)
{
  // Example: the 320 x 96 measurement box gives cells about 106.7 px wide and 24 px high; row 1,
  // column 2 starts at L + 213.3, T + 24.
  const float w = box.W() / 3.f, h = box.H() / 4.f;
  return IRECT(box.L + col * w, box.T + row * h, box.L + (col + 1) * w, box.T + (row + 1) * h);
}

const IRECT kDisplayRect(32, 48, 672, 288);
const IRECT kDisplayWide(32, 48, 824, 288);
const IRECT kMeterRect(680, 48, 824, 288);
const IRECT kCornerRect(512, 400, 824, 568);
const IRECT kMeasureRect(838, 296, 1158, 392);
// Each factor is the overlay's width over 832, matching the 144 px and 240 px widths of the histo
// and xfer rectangles below.
constexpr float kHistoFactor = 144.f / 832.f;
constexpr float kXferFactor = 240.f / 832.f;

IColor Darker(const IColor& c, int by)
{
  // Subtracts from each colour channel with a floor of 0 and keeps alpha; Darker(accent, 64) gives
  // the reduction bars' colour.
  return IColor(c.A, std::max(0, c.R - by), std::max(0, c.G - by), std::max(0, c.B - by));
}

// Amplitude and mean-square levels of the meter feed (-144 for nothing).
float AmpDb(double x) { return x > 0.0 ? static_cast<float>(8.685889638065037 * std::log(x)) : -144.f; }
// For x = 1, AmpDb gives 0 and PowLU gives -0.691; zero or negative input returns -144 and never
// reaches the log.
float PowLU(double x) { return x > 0.0 ? static_cast<float>(4.342944819 * std::log(x) - 0.691) : -144.f; }

} // namespace

void Kelvane3::LayoutDisplayArea(IGraphics* g)
{
  EditorBuilder b(*this, *g);
  const IColor frame(255, 240, 240, 240);
  // The overlays use the panel colour at alpha 178, so the level display stays partly visible
  // under them.
  const IColor overlayFill(178, mColorPanel.R, mColorPanel.G, mColorPanel.B);
  auto panel = [&](const IRECT& r, const IColor& fill) { return new IVPanelControlZx(r, fill, false, frame, 4.f, 1.f); };
  const SLayoutLook wideDisplay{false, kDisplayWide, "RB"};

  // 1, 2: panel and level display.
  b.Add(panel(kDisplayRect, mColorPanel), {"RB"});
  // Panel and display each get their own four records; only the meter layout (1) widens them over
  // the meter's place, from 672 to 824.
  AddLayoutsExcept(*this, *g, kDisplayRect, "RB", 1, wideDisplay);
  b.Add(new IVPeakLevelControlZx(kDisplayRect, "IVScopeControlZx", mStyleLevelDisplay.WithFrameThickness(1.f), true,
                                 false),
        {"RB"}, kCtrlTagLevelDisplay,
        "The Level Display shows the incoming and processed audio signal together with the gain reduction level. It "
        "helps to determine the correct compressor settings. Additionally it shows the Xfer display or loudness "
        "level/gain reduction distribution over time.\nClick to display the exact level under the mouse pointer.");
  AddLayoutsExcept(*this, *g, kDisplayRect, "RB", 1, wideDisplay);

  // 3 to 6: the level display's menus and pause switch; the meter layout moves them 152 px right.
  struct SMenu
  {
    float left;
    int param;
    const char* label;
    const char* help;
  };
  const SMenu menus[3] = {
    {544, kLevelDisplayMeterScale, "SCALE",
     "The Scale menu sets the level display and meter magnitude range: either -12/18/24/36/48/72/96dB.\nUse the mouse "
     "wheel to scroll through all options."},
    {456, kLevelDisplaySpeed, "SPEED",
     "The Speed menu sets the display update speed: either every 5/10/20/100ms or infinite display.\nUse the mouse "
     "wheel to scroll through all options."},
    {368, kLevelDisplayMode, "MODE",
     "The Level Display menu sets the level display: either based on peak, ML (EBU R128) or SL (EBU R128).\nUse the "
     "mouse wheel to scroll through all options."}};
  // Menus run right to left from 544, 88 px apart, each 80 x 40 px along the display's bottom
  // edge.
  for (const SMenu& m : menus)
  {
    const IRECT r(m.left, 244, m.left + 80, 284);
    b.Add(MakeMenu(r, m.param, m.label, mStyleMenu), {"LTRB"}, kNoTag, m.help, &mLevelDisplayMenus);
    AddLayoutsExcept(*this, *g, r, "LTRB", 1, {false, IRECT(r.L + 152, r.T, r.R + 152, r.B), "LTRB"});
  }
  const ISVG pauseOff = g->LoadSVG("pause_off.svg", "px", 72.f);
  const ISVG pauseOn = g->LoadSVG("pause_on.svg", "px", 72.f);
  const IRECT pause(632, 259, 652, 279);
  b.Add(new IBSwitchControlZx(pause, pauseOff, pauseOn, kLevelDisplayPause, true, true), {"LTRB"}, kNoTag,
        "The Pause button pauses the update of the level display.", &mLevelDisplayMenus);
  AddLayoutsExcept(*this, *g, pause, "LTRB", 1, {false, IRECT(784, 259, 804, 279), "LTRB"});

  // 7 to 10: the overlays over the level display's left part, widening in proportion.
  const IRECT histo(32, 48, 176, 288);
  // The overlays get no layout records, so ApplyGuiLayout leaves them the same in every layout.
  mHistoPanel = b.Add(panel(histo, overlayFill), {"RB", false, kHistoFactor, 1.f});
  mHistoDisplay =
    b.Add(new IVHistoControlZx(histo, -1, "IVHistoControlZx", mStyleLevelDisplay.WithFrameThickness(1.f), true),
          {"RB", false, kHistoFactor, 1.f}, kCtrlTagHisto,
          "The Loudness Distribution Display shows how the input, output and gain reduction values, distributed over "
          "time.");
  const IRECT xfer(32, 48, 272, 288);
  mXferPanel = b.Add(panel(xfer, overlayFill), {"RB", false, kXferFactor, 1.f});
  // The xfer control is also kept in mXferDisplay, which SyncDisplays uses directly instead of a
  // tag lookup.
  mXferDisplay = b.Add(MakeXferDisplay(*this, xfer), {"RB", false, kXferFactor, 1.f}, kCtrlTagXFER,
                       "The Xfer display shows the compressor transfer curve (detector signal), input level "
                       "(horizontal) against output (vertical).");

  // 11 to 13: meter with its panel and the accent frame; the meter layout puts them bottom right.
  const SLayoutLook meterCorner{false, kCornerRect, "TRB"};
  b.Add(panel(kMeterRect, mColorPanel), {"LRB"});
  AddLayoutsExcept(*this, *g, kMeterRect, "LRB", 1, meterCorner);
  mAccentPanel = b.Add(new IVPanelControlZx(kMeterRect, IColor(0, 0, 0, 0), true, mAccentColor, 4.f, 2.f), {"LRB"},
                       kCtrlTagAccentPanel);
  AddLayoutsExcept(*this, *g, kMeterRect, "LRB", 1, meterCorner);
  b.Add(new IVMeterControlZx(kMeterRect, kLevelDisplayMeterScale, kCmdResetMeters, "IVMeterControlZx",
                             mStyleMeter.WithFrameThickness(1.f), true, false),
        {"LRB"}, kCtrlTagMeter,
        "The three meters (light gray) display the current peak input (left), output (right) and gain reduction "
        "levels (middle), each in stereo, left/right channel. The meters behind (dark gray) display the current "
        "loudness level based on ML (EBU R128).\nThe readouts show the highest measured peak and loudness level.\nUse "
        "the mouse wheel to scroll through meter scales.\nClick on the meter to reset the readouts.");
  AddLayoutsExcept(*this, *g, kMeterRect, "LRB", 1, meterCorner);

  // 14, 15: the detector spectrum, shown only in the spectrum layout.
  const SLayoutLook spectrumShown{false, kCornerRect, "TRB"}, spectrumHidden{true, kCornerRect, "TRB"};
  // Each mode puts one thing in the corner rectangle: spectrum in 0, meter in 1, measurement box
  // in 2 and logo in 3.
  b.Add(panel(kCornerRect, mColorPanel), {"TRB"});
  AddLayouts(*this, *g, {spectrumShown, spectrumHidden, spectrumHidden, spectrumHidden});
  b.Add(MakeDetectorSpectrum(*this, kCornerRect, mStyleSpectrum.WithFrameThickness(1.f)), {"TRB"},
        kCtrlTagDetectorSpectrum,
        "The Spectrum Analyzer shows the detector (internal or external side-chain signal) pre and post filter signal "
        "and the filter response.");
  AddLayouts(*this, *g, {spectrumShown, spectrumHidden, spectrumHidden, spectrumHidden});

  // 16: the logo where nothing else sits (layout "off").
  const IRECT logo(551, 455, 815, 515);
  b.Add(new ISVGControlZx(logo, g->LoadSVG("plugin_logo.svg", "px", 72.f)), {"TRB"});
  AddLayouts(*this, *g, {SLayoutLook{true, logo, "TRB"}, {true, logo, "TRB"}, {true, logo, "TRB"}, {false, logo, "TRB"}});

  // 17 to 28: the measurement box, in the extension column or (layout 2) bottom right.
  b.Add(panel(kMeasureRect, mColorPanel), {"TB"}, kNoTag, nullptr, &mMeasurementControls);
  AddLayoutsExcept(*this, *g, kMeasureRect, "TB", 2, {false, kCornerRect, "TB"});
  struct SCell
  {
    int row, col;
    const char* text;
    int tag;
  };
  // Label cells have kNoTag and the label text style; value cells carry the tag for their readout
  // and the value style.
  const SCell cells[10] = {{0, 0, "Integrated", kNoTag},      {1, 0, "-13.4 LUFS", kCtrlTagIntegrated},
                           {2, 0, "Short Term", kNoTag},      {3, 0, "-13.4 LUFS", kCtrlTagShortTerm},
                           {0, 1, "Range", kNoTag},           {1, 1, "-13.4 LU", kCtrlTagRange},
                           {2, 1, "Max Momentary", kNoTag},   {3, 1, "-13.4 LUFS", kCtrlTagMaxMomentary},
                           {0, 2, "Max Peak", kNoTag},        {1, 2, "-13.4 dBFS", kCtrlTagMaxPeak}};
  for (const SCell& c : cells)
  {
    const IRECT r = MeasureCell(kMeasureRect, c.row, c.col);
    b.Add(MakeTextLabel(r, c.text, c.tag == kNoTag ? mTextMeasureLabel : mTextMeasureValue), {"TB"}, c.tag, nullptr,
          &mMeasurementControls);
    // In layout 2 each cell keeps its row and column, recomputed inside the corner rectangle.
    AddLayoutsExcept(*this, *g, r, "TB", 2, {false, MeasureCell(kCornerRect, c.row, c.col), "TB"});
  }
  // A hidden click area over the whole box, added after the cells, sends the loudness reset
  // command.
  b.Add(new IVClickControlHiddenMenuZx(kMeasureRect, kCmdResetLoudness, -1, -1, -1), {"TB"}, kNoTag,
        "The measurement info box shows various measurement values like Integrated Loudness, Short Term Loudness, "
        "Momentary Loudness and LRA (EBU R128) and peak.\nClick to reset measurements.",
        &mMeasurementControls);
  AddLayoutsExcept(*this, *g, kMeasureRect, "TB", 2, {false, kCornerRect, "TB"});
}

void Kelvane3::SyncDisplays(IGraphics& g)
{
  const IColor accent = mAccentColor;
  const int scale = mLevelDisplayMeterScale;
  // Speed index 6 is the infinite mode, shared by the level and distribution displays.
  const bool infinite = mLevelDisplaySpeed == 6;
  if (auto* level = dynamic_cast<IVPeakLevelControlZx*>(g.GetControlWithTag(kCtrlTagLevelDisplay)))
  {
    level->SetScale(scale);
    level->SetInfiniteMode(infinite);
    // The point duration is the speed's period in milliseconds, taken from the decimator.
    level->SetPointDuration(static_cast<float>(CDisplayDecimator::PeriodMsFor(mLevelDisplaySpeed)));
    const IColor grey(255, 70, 70, 70);
    level->SetTraceStyle(0, true, IColor(255, 180, 180, 180), IColor(32, 120, 120, 120), true);
    level->SetTraceStyle(1, true, IColor(255, 120, 120, 120), IColor(32, 64, 64, 64), true);
    level->SetTraceStyle(2, true, accent, IColor(127, accent.R, accent.G, accent.B), true);
    // Traces 3 and 4 are switched off.
    level->SetTraceStyle(3, false, grey, grey, false);
    level->SetTraceStyle(4, false, grey, grey, false);
    // The threshold marker line is hidden when mXFERMode is 2.
    level->SetMarkerLine(0, mXFERMode != 2, IColor(64, 255, 255, 255));
    level->SetSquaredAxis(false);
  }
  if (auto* meter = dynamic_cast<IVMeterControlZx*>(g.GetControlWithTag(kCtrlTagMeter)))
  {
    meter->SetShowTickLines(true);
    // Layout mode follows spectrum-area mode 1, the meter layout, and MakeMeterRects runs after it
    // so the bar rectangles match that mode.
    meter->SetLayoutMode(mSpectrumAreaMode == 1);
    meter->MakeMeterRects();
    const IColor level(255, 140, 142, 144), loud(255, 204, 206, 208), gr = Darker(accent, 64);
    for (int bar = 0; bar < 6; ++bar)
    {
      // Bars 2 and 3 are the reduction bars: they take the darkened accent where the others take
      // grey 140 and the accent where the others take grey 204, and the final flag is set only for
      // them.
      const bool reduction = bar == 2 || bar == 3;
      meter->SetBarStyle(bar, true, reduction ? gr : level, reduction ? gr : level, reduction ? accent : loud,
                         reduction ? accent : loud, reduction);
    }
    for (int r = 0; r < 6; ++r)
      meter->SetReadoutEnabled(r, true);
    meter->SetSquaredAxis(false);
  }
  if (auto* histo = dynamic_cast<IVHistoControlZx*>(g.GetControlWithTag(kCtrlTagHisto)))
  {
    histo->SetInfiniteMode(infinite);
    histo->SetScale(scale);
    histo->SetCurveStyle(0, true, IColor(255, 120, 120, 120), IColor(64, 64, 64, 64));
    histo->SetCurveStyle(1, true, IColor(255, 180, 180, 180), IColor(64, 120, 120, 120));
    histo->SetCurveStyle(2, true, accent, IColor(64, accent.R, accent.G, accent.B));
    histo->SetSquaredAxis(false);
  }
  // The transfer curve: both axes linear over the meter scale, drawn in the theme's accent.
  if (auto* xfer = dynamic_cast<IVXFERControlZx*>(mXferDisplay))
  {
    xfer->SetScale(scale);
    xfer->SetSquaredAxis(false);
    xfer->SetHandleColor(accent);
  }
  // This runs last, so the distribution display asks for the history length the level display has
  // after its speed and mode are set.
  ShareDisplayHistoryLength(g);
}

void Kelvane3::ShareDisplayHistoryLength(IGraphics& g)
{
  auto* level = dynamic_cast<IVPeakLevelControlZx*>(g.GetControlWithTag(kCtrlTagLevelDisplay));
  auto* histo = dynamic_cast<IVHistoControlZx*>(g.GetControlWithTag(kCtrlTagHisto));
  // A length of 0 or less is not passed on, so the distribution display keeps its earlier request.
  if (level && histo && level->GetHistoryLength() > 0)
    histo->SetRequestedLength(level->GetHistoryLength());
}

void Kelvane3::FeedDisplays(IGraphics& g)
{
  // The marker level is linear: exp of the threshold times the constant, so a threshold of 0 gives
  // 1.0 and lower thresholds give smaller values.
  if (auto* level = dynamic_cast<IVPeakLevelControlZx*>(g.GetControlWithTag(kCtrlTagLevelDisplay)))
    level->SetMarkerLevel(0, static_cast<float>(std::exp(mThreshold_dBFS * 0.11512925464970228)));
  // The transfer curve shades the detector level and its held peak (silence: minus infinity, no area).
  if (auto* xfer = dynamic_cast<IVXFERControlZx*>(g.GetControlWithTag(kCtrlTagXFER)))
  {
    auto level = [](const CMeterBallistics* b) {
      // The louder of the two channels is shown.
      return static_cast<float>(8.685889638065037 * std::log(std::max(b[0].Shown(), b[1].Shown())));
    };
    xfer->SetLevels(level(mDetLevelBallistics), level(mDetLevelHold));
  }

  auto* meter = dynamic_cast<IVMeterControlZx*>(g.GetControlWithTag(kCtrlTagMeter));
  if (!meter)
    return;
  // Per bar: the peak ballistics, their hold (marker) and the loudness hold; the loudness level is
  // the window's level for input and output and the slow gain ballistics for the reduction.
  const CMeterBallistics* peak[6] = {&mInLevelBallistics[0],  &mInLevelBallistics[1], &mGRBallistics[0],
                                     &mGRBallistics[1],       &mOutLevelBallistics[0], &mOutLevelBallistics[1]};
  const CMeterBallistics* peakHold[6] = {&mInLevelHold[0], &mInLevelHold[1], &mGRHold[0],
                                         &mGRHold[1],      &mOutLevelHold[0], &mOutLevelHold[1]};
  const CMeterBallistics* loudHold[6] = {&mInLoudnessHold[0], &mInLoudnessHold[1], &mGRLoudnessHold[0],
                                         &mGRLoudnessHold[1], &mOutLoudnessHold[0], &mOutLoudnessHold[1]};
  // For each bar: the peak, its hold and the peak's shown maximum, each converted by AmpDb.
  for (int bar = 0; bar < 6; ++bar)
    meter->WritePeakValues(bar, AmpDb(peak[bar]->Shown()), AmpDb(peakHold[bar]->Shown()),
                           AmpDb(peak[bar]->ShownMaximum()));
  for (int bar = 0; bar < 6; ++bar)
  {
    const bool reduction = bar == 2 || bar == 3;
    float levelDb;
    if (reduction)
      levelDb = AmpDb(mGRLoudnessBallistics[bar - 2].Shown());
    else
    {
      // Input bars 0 and 1 read windows 0 and 1, and output bars 4 and 5 read windows 2 and 3. The
      // mean square is floored at 0 before the root and then scaled.
      const CLoudnessWindow& w = mMeterWindows[bar < 2 ? bar : bar - 2];
      levelDb = AmpDb(std::sqrt(std::max(0.0, w.mMeanSquare.Get())) * w.mScale);
    }
    const CMeterBallistics& hold = *loudHold[bar];
    // Input and output loudness holds are mean-square values read through PowLU; reduction holds
    // are amplitudes read through AmpDb.
    meter->WriteLoudnessValues(bar, levelDb, reduction ? AmpDb(hold.Shown()) : PowLU(hold.Shown()),
                               reduction ? AmpDb(hold.ShownMaximum()) : PowLU(hold.ShownMaximum()));
  }
}
