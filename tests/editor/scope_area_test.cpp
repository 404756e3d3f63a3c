// The scope and meter area of the open editor: where its controls sit in each spectrum-area layout
// and editor size, which are shown, and how the level display, the loudness distribution and the
// meter answer the mouse, the queued records and a played sound file.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "EditorHarness.h"
#include "core/Kelvane3.h"
#include "displays/IVHistoControlZx.h"
#include "displays/IVMeterControlZx.h"
#include "displays/IVPeakLevelControlZx.h"
#include "editor/IVCommandButtonsZx.h"
#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/IGraphicsWindow.h"
#include "platform/iplug/IParam.h"

using namespace iplug::igraphics;

namespace
{

const char* kResources = K3_BUNDLE_PATH "/Contents/Resources";

struct Rect
{
  float l, t, r, b;
};

::testing::AssertionResult At(const IControl* c, Rect e)
{
  if (!c)
    return ::testing::AssertionFailure() << "no control";
  const IRECT& r = c->GetRECT();
  if (std::fabs(r.L - e.l) < 0.02f && std::fabs(r.T - e.t) < 0.02f && std::fabs(r.R - e.r) < 0.02f &&
      std::fabs(r.B - e.b) < 0.02f)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "at (" << r.L << ", " << r.T << ", " << r.R << ", " << r.B << "), expected ("
                                       << e.l << ", " << e.t << ", " << e.r << ", " << e.b << ")";
}

// An editor of a fresh instance, opened with these parameters set first.
struct Editor
{
  explicit Editor(std::initializer_list<std::pair<int, double>> params = {})
  {
    std::string error;
    EXPECT_TRUE(h.Create(error)) << error;
    for (const auto& p : params)
      h.SetParamPlain(p.first, p.second);
    EXPECT_TRUE(h.Open(error)) << error;
    h.Tick(1);
  }
  Kelvane3& P() { return *h.Plug(); }
  IControl* Tag(int tag) { return h.UI()->GetControlWithTag(tag); }
  IVPeakLevelControlZx* Level() { return dynamic_cast<IVPeakLevelControlZx*>(Tag(kCtrlTagLevelDisplay)); }
  IVHistoControlZx* Histo() { return dynamic_cast<IVHistoControlZx*>(Tag(kCtrlTagHisto)); }
  IVMeterControlZx* Meter() { return dynamic_cast<IVMeterControlZx*>(Tag(kCtrlTagMeter)); }
  void Set(int param, double plain)
  {
    h.SetParamPlain(param, plain);
    h.Tick(1);
  }
  double Value(int param) { return P().GetParam(param)->Value(); }

  k3shot::EditorHarness h{kResources};
};

// A stereo WAV of a sine at the given peak level (0 for silence), 48 kHz.
std::string WriteSine(const std::string& name, double peakDb, double seconds)
{
  const std::string path = std::string(K3_BUILD_DIR) + "/" + name;
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(f, nullptr) << path;
  const int n = static_cast<int>(seconds * 48000);
  const double a = peakDb > -200 ? std::pow(10.0, peakDb / 20.0) : 0.0;
  std::vector<float> buf(static_cast<size_t>(2 * n));
  for (int i = 0; i < n; ++i)
    buf[2 * i] = buf[2 * i + 1] = static_cast<float>(a * std::sin(2.0 * M_PI * 997.0 * i / 48000.0));
  sf_writef_float(f, buf.data(), n);
  sf_close(f);
  return path;
}

LevelDisplayRecord LevelRecord(float out, float in, float gain)
{
  LevelDisplayRecord r;
  r.ctrlTag = kCtrlTagLevelDisplay;
  r.nValues = 1;
  r.constant = 1;
  r.sampleRate = 48000.f;
  r.vals[0][0] = out;
  r.vals[1][0] = in;
  r.vals[2][0] = gain;
  r.vals[3][0] = r.vals[4][0] = 0.f;
  return r;
}

} // namespace

// The rectangles of the area in the four layouts at the base size.
TEST(ScopeArea, RectanglesPerLayout)
{
  const Rect display{32, 48, 672, 288}, meter{680, 48, 824, 288}, corner{512, 400, 824, 568};
  struct Case
  {
    int layout;
    Rect display, scale, pause, meter;
    bool spectrumShown, logoShown;
  };
  const Case cases[] = {
    {0, display, {544, 244, 624, 284}, {632, 259, 652, 279}, meter, true, false},
    {1, {32, 48, 824, 288}, {696, 244, 776, 284}, {784, 259, 804, 279}, corner, false, false},
    {2, display, {544, 244, 624, 284}, {632, 259, 652, 279}, meter, false, false},
    {3, display, {544, 244, 624, 284}, {632, 259, 652, 279}, meter, false, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE("layout " + std::to_string(c.layout));
    Editor e({{kSpectrumAreaMode, c.layout}});
    Kelvane3& p = e.P();
    EXPECT_TRUE(At(e.Level(), c.display));
    EXPECT_TRUE(At(p.mLevelDisplayMenus.Get(0), c.scale));
    EXPECT_TRUE(At(p.mLevelDisplayMenus.Get(3), c.pause));
    EXPECT_TRUE(At(e.Meter(), c.meter));
    EXPECT_TRUE(At(p.mAccentPanel, c.meter));
    EXPECT_EQ(!e.Tag(kCtrlTagDetectorSpectrum)->IsHidden(), c.spectrumShown);
    // The logo is the control right after the spectrum analyser.
    const int spectrumIdx = e.h.UI()->GetControlIdx(e.Tag(kCtrlTagDetectorSpectrum));
    EXPECT_EQ(!e.h.UI()->GetControl(spectrumIdx + 1)->IsHidden(), c.logoShown);
  }
  // Layout 2 puts the measurement box bottom right, cells of 104 x 42.
  Editor m({{kSpectrumAreaMode, 2}});
  EXPECT_TRUE(At(m.P().mMeasurementControls.Get(1), {512, 400, 616, 442})); // "Integrated"
  EXPECT_TRUE(At(m.Tag(kCtrlTagMaxPeak), {720, 442, 824, 484}));
  EXPECT_FALSE(m.Tag(kCtrlTagMaxPeak)->IsHidden());
  // Back from layout 1 to 0 the meter returns, and a resize keeps layout 0's placement.
  Editor back({{kSpectrumAreaMode, 1}});
  back.Set(kSpectrumAreaMode, 0);
  EXPECT_TRUE(At(back.Meter(), meter));
  EXPECT_FALSE(back.Tag(kCtrlTagDetectorSpectrum)->IsHidden());
  back.Set(kGUIWidth, 900);
  EXPECT_TRUE(At(back.Meter(), {748, 48, 892, 288}));
}

// Wider editors stretch the overlays in proportion; the smallest heights hide the menus, widths of
// 1166 and more show the measurement box (always shown in the measurement layout).
TEST(ScopeArea, SizesAndVisibility)
{
  Editor wide({{kGUIWidth, 1166}, {kAddScopeView, 2}});
  const IRECT histo = wide.Histo()->GetRECT();
  EXPECT_NEAR(histo.R, 233.8f, 0.1f);
  EXPECT_EQ(histo.T, 48.f);
  EXPECT_NEAR(wide.P().mXferDisplay->GetRECT().R, 368.3f, 0.1f);
  EXPECT_FALSE(wide.Tag(kCtrlTagIntegrated)->IsHidden());

  Editor small({{kGUIHeight, 328}});
  for (int i = 0; i < small.P().mLevelDisplayMenus.GetSize(); ++i)
    EXPECT_TRUE(small.P().mLevelDisplayMenus.Get(i)->IsHidden());
  EXPECT_TRUE(small.Tag(kCtrlTagIntegrated)->IsHidden());
  small.Set(kGUIHeight, 391);
  EXPECT_TRUE(small.P().mLevelDisplayMenus.Get(0)->IsHidden());
  small.Set(kGUIHeight, 392);
  for (int i = 0; i < small.P().mLevelDisplayMenus.GetSize(); ++i)
    EXPECT_FALSE(small.P().mLevelDisplayMenus.Get(i)->IsHidden());
  small.Set(kGUIWidth, 1165);
  EXPECT_TRUE(small.Tag(kCtrlTagIntegrated)->IsHidden());
  small.Set(kGUIWidth, 1166);
  EXPECT_FALSE(small.Tag(kCtrlTagIntegrated)->IsHidden());

  // Scope view: Off shows neither overlay, Xfer the transfer curve, Dens Map the distribution.
  Editor view({{kAddScopeView, 0}});
  const struct
  {
    int view;
    bool xfer, histo;
  } views[] = {{0, false, false}, {1, true, false}, {2, false, true}};
  for (const auto& v : views)
  {
    view.Set(kAddScopeView, v.view);
    EXPECT_EQ(!view.P().mXferDisplay->IsHidden(), v.xfer) << v.view;
    EXPECT_EQ(!view.P().mXferPanel->IsHidden(), v.xfer) << v.view;
    EXPECT_EQ(!view.Histo()->IsHidden(), v.histo) << v.view;
    EXPECT_EQ(!view.P().mHistoPanel->IsHidden(), v.histo) << v.view;
  }
  EXPECT_TRUE(At(view.Level(), {32, 48, 672, 288}));
}

// Both level displays keep covering one stretch of time: the distribution takes the level
// display's history length, also after a resize.
TEST(ScopeArea, DistributionKeepsTheLevelDisplaysLength)
{
  Editor e({{kAddScopeView, 2}});
  EXPECT_EQ(e.Level()->GetHistoryLength(), 632u); // 640 px less the insets
  EXPECT_EQ(e.Histo()->Model().mHistory.Length(), 632u);
  e.Set(kGUIWidth, 1166);
  EXPECT_EQ(e.Level()->GetHistoryLength(), 966u);
  EXPECT_EQ(e.Histo()->Model().mHistory.Length(), 966u);
}

// Wheel, press and double click on the meter: the wheel steps the scale parameter (clamped at the
// ends, inside a gesture that ends after a quiet time), a press asks for a reset of the held
// values, a double click changes nothing.
TEST(ScopeArea, MeterWheelPressAndDoubleClick)
{
  Editor e;
  const float x = 750, y = 150;
  const struct
  {
    double from;
    float delta;
    double to;
  } wheel[] = {{4, 1, 3}, {4, -1, 5}, {0, 1, 0}, {6, -1, 6}, {3, 2, 1}};
  for (const auto& w : wheel)
  {
    e.Set(kLevelDisplayMeterScale, w.from);
    e.h.ClearHostEdits();
    e.h.Wheel(x, y, w.delta);
    EXPECT_EQ(e.Value(kLevelDisplayMeterScale), w.to) << w.from << " " << w.delta;
    e.h.Tick(static_cast<int>(IGraphics::kWheelGestureQuietMs / 20.0) + 2);
    std::string edits;
    for (const auto& edit : e.h.HostEdits())
      if (edit.id == kLevelDisplayMeterScale)
        edits += edit.kind;
    EXPECT_EQ(edits, "bpe") << w.from << " " << w.delta;
  }
  // The meter follows the scale whatever set it.
  e.Set(kLevelDisplayMeterScale, 2);
  e.h.Paint(true);
  EXPECT_EQ(e.Meter()->Model().mAxis.mMinDb, -24.f);

  e.P().mResetMetersRequest = 0;
  e.h.Click(x, y);
  EXPECT_EQ(e.P().mResetMetersRequest, 1);
  e.h.DoubleClick(x, y);
  EXPECT_EQ(e.Value(kLevelDisplayMeterScale), 2);
}

// The level display's readout: shown from a press, kept by a drag inside the plot, hidden outside
// it and after the release; the wheel and a double click do nothing. The distribution ignores presses.
TEST(ScopeArea, LevelDisplayReadout)
{
  Editor e({{kLevelDisplayMeterScale, 4}, {kAddScopeView, 0}});
  IVPeakLevelControlZx* level = e.Level();
  const CLevelDisplayModel& m = level->Model();
  // Plot: (36, 52) to (668, 284); on the -48 dB scale its middle is -24 dB.
  e.h.Move(668, 168);
  e.h.Press(667, 168, IMouseMod(true));
  float db = 0, age = -1;
  ASSERT_TRUE(m.ReadoutValues(db, age));
  EXPECT_NEAR(db, -24.f, 0.01f);
  EXPECT_NEAR(age, 10.f, 0.01f); // one column of 10 ms from the right edge
  // The pointer moves with the button held (window pixels are editor pixels at scale 1).
  IGraphicsWindowClient& window = *e.h.UI()->GetWindowClient();
  window.OnWindowMouseMove(300, 60, IMouseMod(true));
  EXPECT_TRUE(m.mReadoutActive);
  window.OnWindowMouseMove(300, 30, IMouseMod(true));
  EXPECT_FALSE(m.mReadoutActive);
  window.OnWindowMouseMove(300, 70, IMouseMod(true));
  EXPECT_TRUE(m.mReadoutActive);
  e.h.Release(300, 30, IMouseMod(true));
  EXPECT_FALSE(m.mReadoutActive);

  e.Set(kLevelDisplaySpeed, 6); // infinite: no age
  e.h.Press(400, 100, IMouseMod(true));
  EXPECT_TRUE(m.mHistory.Infinite());
  e.h.Release(400, 100, IMouseMod(true));

  const double scale = e.Value(kLevelDisplayMeterScale);
  e.h.Wheel(400, 100, 1);
  e.h.DoubleClick(400, 100);
  EXPECT_EQ(e.Value(kLevelDisplayMeterScale), scale);

  e.Set(kAddScopeView, 2);
  e.P().mResetMetersRequest = 0;
  e.P().mResetLoudnessRequest = 0;
  e.h.Click(100, 100);
  EXPECT_EQ(e.P().mResetMetersRequest, 0);
  EXPECT_EQ(e.P().mResetLoudnessRequest, 0);
}

// Infinite mode through the editor: a full history is halved (levels by maximum, gain by minimum)
// before the next point; switching the mode clears the histories.
TEST(ScopeArea, InfiniteModeHalvesTheHistory)
{
  Editor e({{kLevelDisplaySpeed, 6}});
  IVPeakLevelControlZx* level = e.Level();
  const CLevelDisplayModel& m = level->Model();
  const size_t n = m.GetHistoryLength();
  ASSERT_EQ(n, 632u);
  for (size_t i = 0; i < n; ++i)
  {
    const LevelDisplayRecord r = LevelRecord(0.001f * static_cast<float>(i), 0.5f, 1.f - 0.001f * static_cast<float>(i));
    e.P().SendControlMsgFromDelegate(kCtrlTagLevelDisplay, 0, sizeof(r), &r);
  }
  EXPECT_EQ(m.mHistory.WriteIndex(), n);
  const LevelDisplayRecord last = LevelRecord(0.9f, 0.9f, 0.1f);
  e.P().SendControlMsgFromDelegate(kCtrlTagLevelDisplay, 0, sizeof(last), &last);
  EXPECT_EQ(m.mHistory.WriteIndex(), n / 2 + 1);
  EXPECT_FLOAT_EQ(m.mHistory.History(0)[10], 0.021f);      // max(0.020, 0.021)
  EXPECT_FLOAT_EQ(m.mHistory.History(2)[10], 1.f - 0.021f); // min of the gains
  EXPECT_FLOAT_EQ(m.mHistory.History(0)[n / 2], 0.9f);

  e.Set(kLevelDisplaySpeed, 2);
  EXPECT_EQ(m.mHistory.WriteIndex(), 0u);
  EXPECT_FALSE(m.mHistory.Infinite());
  EXPECT_EQ(m.mHistory.History(0)[n - 1], 0.f);
  EXPECT_EQ(m.mHistory.History(2)[n - 1], 1.f);
}

// A short, malformed or non-finite record never reaches a history, in either display.
TEST(ScopeArea, BadRecordsNeverReachAHistory)
{
  Editor e({{kAddScopeView, 2}});
  const CLevelDisplayModel& level = e.Level()->Model();
  const CLoudnessDistModel& histo = e.Histo()->Model();
  const size_t n = level.GetHistoryLength();
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  LevelDisplayRecord bad[4] = {LevelRecord(nan, 0.5f, 1.f), LevelRecord(0.5f, inf, 1.f), LevelRecord(0.5f, 0.5f, -nan),
                               LevelRecord(0.5f, 0.5f, 0.5f)};
  bad[3].nChans = 4; // malformed
  for (const auto& r : bad)
    e.P().SendControlMsgFromDelegate(kCtrlTagLevelDisplay, 0, sizeof(r), &r);
  const LevelDisplayRecord good = LevelRecord(0.5f, 0.25f, 0.75f);
  e.P().SendControlMsgFromDelegate(kCtrlTagLevelDisplay, 0, sizeof(good) - 1, &good); // short
  e.P().SendControlMsgFromDelegate(kCtrlTagLevelDisplay, 1, sizeof(good), &good);     // another message
  for (int k = 0; k < 3; ++k)
    for (size_t i = 0; i < n; ++i)
      ASSERT_EQ(level.mHistory.History(k)[i], k == 2 ? 1.f : 0.f) << k << " " << i;

  LoudnessDistRecord h;
  h.ctrlTag = kCtrlTagHisto;
  h.nValues = 1;
  h.constant = 1;
  h.vals[0][0] = nan;
  h.vals[1][0] = 0.5f;
  h.vals[2][0] = 1.f;
  e.P().SendControlMsgFromDelegate(kCtrlTagHisto, 0, sizeof(h), &h);
  e.P().SendControlMsgFromDelegate(kCtrlTagHisto, 0, sizeof(h) - 4, &h);
  for (size_t i = 0; i < histo.mHistory.Length(); ++i)
    ASSERT_EQ(histo.mHistory.History(0)[i], 0.f);
  // A good record still arrives.
  e.P().SendControlMsgFromDelegate(kCtrlTagLevelDisplay, 0, sizeof(good), &good);
  EXPECT_EQ(level.mHistory.History(0)[n - 1], 0.5f);
}

// A played file fills the displays and the meter; its readouts show the held maxima; a press on the
// meter clears them; the pause switch stops the level display.
TEST(ScopeArea, PlayedSoundFillsDisplaysAndReadouts)
{
  const std::string sine = WriteSine("scope_sine_-6.wav", -6.0, 1.0);
  const std::string silence = WriteSine("scope_silence.wav", -300.0, 0.5);
  Editor e({{kAddScopeView, 2}});
  std::string error;
  ASSERT_TRUE(e.h.LoadPlayFile(sine, error)) << error;
  EXPECT_EQ(e.h.PlayTicksLeft(), 50);
  e.h.Tick(e.h.PlayTicksLeft());
  const CMeterModel& meter = e.Meter()->Model();
  EXPECT_NEAR(meter.ReadoutValue(0), -6.0f, 0.1f); // input peak
  EXPECT_NEAR(meter.ReadoutValue(4), meter.mPeakMaxDb[4], 1e-4f);
  char text[32];
  CMeterModel::FormatReadout(meter.ReadoutValue(0), text, sizeof(text));
  EXPECT_STREQ(text, "-6.0  ");
  const CLevelDisplayModel& level = e.Level()->Model();
  const size_t n = level.GetHistoryLength();
  EXPECT_NEAR(level.mHistory.History(1)[n - 1], 0.5f, 0.01f); // input level, linear
  EXPECT_GT(e.Histo()->Model().mHistory.History(0)[n - 1], 0.4f);

  // Reset by a press, then silence: the peak readouts show "-inf".
  e.h.Click(750, 150);
  ASSERT_TRUE(e.h.LoadPlayFile(silence, error)) << error;
  e.h.Tick(e.h.PlayTicksLeft());
  CMeterModel::FormatReadout(meter.ReadoutValue(0), text, sizeof(text));
  EXPECT_STREQ(text, "-inf  ");

  // Paused: the level display stands still.
  e.Set(kLevelDisplayPause, 1);
  const std::vector<float> before(level.mHistory.History(1), level.mHistory.History(1) + n);
  ASSERT_TRUE(e.h.LoadPlayFile(sine, error)) << error;
  e.h.Tick(e.h.PlayTicksLeft());
  EXPECT_EQ(std::vector<float>(level.mHistory.History(1), level.mHistory.History(1) + n), before);
  e.Set(kLevelDisplayPause, 0);
  ASSERT_TRUE(e.h.LoadPlayFile(sine, error)) << error;
  e.h.Tick(e.h.PlayTicksLeft());
  EXPECT_NEAR(level.mHistory.History(1)[n - 1], 0.5f, 0.01f);
}

// "Max Peak" in the measurement box and SOURCE in "Peak" loudness mode read the held sample peak of
// the output: with the ratio at 1 the output is the input, a -6 dBFS sine.
TEST(ScopeArea, MaxPeakReadoutsHoldTheOutputPeak)
{
  const std::string sine = WriteSine("scope_sine_-6.wav", -6.0, 1.0);
  Editor e({{kRatio, 1.0}, {kSpectrumAreaMode, 2}, {kTabNr, 5}, {kLoudnessMode, 3}});
  std::string error;
  ASSERT_TRUE(e.h.LoadPlayFile(sine, error)) << error;
  // Read at every tick: a readout of the last sample wanders far below the sine's peak.
  for (int left = e.h.PlayTicksLeft(); left > 0; --left)
  {
    e.h.Tick(1);
    if (left > 40)
      continue; // the first 200 ms, while the peak is still coming in
    SCOPED_TRACE("ticks left " + std::to_string(left));
    auto* maxPeak = dynamic_cast<ITextControl*>(e.Tag(kCtrlTagMaxPeak));
    auto* source = dynamic_cast<IVTextControl1Zx*>(e.Tag(kCtrlTagSourceReadout));
    ASSERT_NE(maxPeak, nullptr);
    ASSERT_NE(source, nullptr);
    EXPECT_STREQ(maxPeak->GetStr(), "-6.0 dBFS");
    EXPECT_EQ(source->mValueText, "-6.0");
  }
}

// Every meter readout box holds the widest readout text whole, in the vertical bars and in the
// horizontal bars of the "Meter" spectrum area, at the base size and at draw scale 2.
TEST(ScopeArea, MeterReadoutsFitTheirBoxes)
{
  for (int layout : {0, 1})
    for (double scale : {1.0, 2.0})
    {
      SCOPED_TRACE("layout " + std::to_string(layout) + " scale " + std::to_string(scale));
      Editor e({{kSpectrumAreaMode, layout}, {kGUIScale, scale}});
      IVMeterControlZx* meter = e.Meter();
      ASSERT_NE(meter, nullptr);
      const CMeterModel& m = meter->Model();
      EXPECT_EQ(m.mHorizontal, layout == 1);
      char text[32];
      CMeterModel::FormatReadout(-88.8f, text, sizeof(text));
      for (int r = 0; r < 6; ++r)
      {
        const SPlotRect& box = m.mReadoutRects[r];
        IRECT placed(box.L, box.T, box.R, box.B);
        const float w = e.h.UI()->MeasureText(meter->GetStyle().labelText, text, placed);
        EXPECT_LE(w, box.R - box.L) << "readout " << r;
        EXPECT_GE(placed.L, box.L) << "readout " << r << " loses its first characters";
        if (r % 2 == 1 && layout == 1)
        {
          EXPECT_LE(box.R, m.mReadoutRects[r - 1].L) << "readouts " << r << " and " << r - 1 << " overlap";
        }
      }
    }
}

// The level display draws its traces once and then moves them as points come in, drawing only the
// newest: frame after frame, it shows what a whole drawing of the same histories shows.
TEST(ScopeArea, ScrolledTracesLookLikeAWholeDrawing)
{
  for (double scale : {1.0, 2.0})
  {
    SCOPED_TRACE(scale);
    Editor live({{kGUIScale, scale}}), whole({{kGUIScale, scale}});
    int k = 0;
    auto feed = [&k](Editor& e, int n) {
      for (int i = 0; i < n; ++i, ++k)
      {
        // Spiky levels and gain, so that joins and steep segments cross the redrawn strip's edge.
        const float env = 0.5f + 0.45f * std::sin(0.21f * k) * std::sin(0.037f * k);
        const LevelDisplayRecord r = LevelRecord(0.7f * env, env, 1.f - 0.6f * env * (k % 7 == 0));
        e.P().SendControlMsgFromDelegate(kCtrlTagLevelDisplay, 0, sizeof(r), &r);
      }
    };
    // Ticks of one to five new points each, a frame after each.
    for (int t = 0; t < 120; ++t)
    {
      feed(live, 1 + t % 5);
      live.h.Paint(false);
    }
    k = 0;
    for (int t = 0; t < 120; ++t)
      feed(whole, 1 + t % 5);
    whole.h.Paint(true);
    live.h.Paint(true);

    // The plot in window pixels, without its first column (there the whole drawing starts its
    // traces, where the scrolled one continues them).
    const SPlotRect& p = live.Level()->Model().mPlot;
    const int s = static_cast<int>(scale);
    cairo_surface_t* a = live.h.Surface();
    cairo_surface_t* b = whole.h.Surface();
    const int stride = cairo_image_surface_get_stride(a);
    int differing = 0, worst = 0;
    for (int y = static_cast<int>(p.T) * s; y < static_cast<int>(p.B) * s; ++y)
      for (int x = static_cast<int>(p.L) * s + s; x < static_cast<int>(p.R) * s; ++x)
      {
        const unsigned char* pa = cairo_image_surface_get_data(a) + y * stride + 4 * x;
        const unsigned char* pb = cairo_image_surface_get_data(b) + y * stride + 4 * x;
        int d = 0;
        for (int c = 0; c < 4; ++c)
          d = std::max(d, std::abs(pa[c] - pb[c]));
        differing += d > 0;
        worst = std::max(worst, d);
      }
    EXPECT_EQ(differing, 0) << "largest difference " << worst;
  }
}
