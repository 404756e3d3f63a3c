// The spectrum analysers in the open editor: the DEQ page's controls, band editing under scripted
// pointer events (selection, drags, Q by wheel, double clicks) with the host edits they cause, the
// plot that has collapsed, and the input/output spectrum fed through the queued records.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "EditorScript.h"
#include "core/Kelvane3.h"
#include "editor/SpectrumAnalysers.h"
#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"
#include "support/HostSide.h"

using namespace iplug::igraphics;
using k3editor::DEQSpectrumControl;
using k3editor::DetectorSpectrumControl;

namespace
{

constexpr const char* kResources = K3_BUNDLE_PATH "/Contents/Resources";
constexpr int N = -1;

class SpectrumAnalyserTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    std::string error;
    ASSERT_TRUE(h.Create(error)) << error;
    ASSERT_TRUE(h.Open(error)) << error;
    h.Tick(1);
    // The detector EQ's analyser of the scope area (shown in the default spectrum area mode).
    det = dynamic_cast<DetectorSpectrumControl*>(G().GetControlWithTag(kCtrlTagDetectorSpectrum));
    ASSERT_NE(det, nullptr);
    ASSERT_FALSE(det->IsHidden());
    h.Paint(true);
    h.ClearHostEdits();
  }

  Kelvane3& P() { return *h.Plug(); }
  IGraphics& G() { return *h.UI(); }
  double Plain(int param) { return P().GetParam(param)->Value(); }

  void Run(const std::string& script)
  {
    std::vector<k3::ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(k3::ParseEditorScript(script, steps, error)) << error;
    std::ostringstream out;
    ASSERT_TRUE(h.RunScript(steps, out, error)) << error;
    h.Paint();
  }
  // A host-side change, picked up by the next frame; the edits before it are forgotten.
  void HostSet(int param, double plain)
  {
    k3test::HostSet(h, param, plain);
    h.Paint(true);
    h.ClearHostEdits();
  }
  std::string Centre(int band)
  {
    float x = 0.f, y = 0.f;
    det->GetHandleCentre(band, x, y);
    char s[64];
    std::snprintf(s, sizeof(s), "%.2f %.2f", x, y);
    return s;
  }
  std::string EditsOf(int param) const { return k3test::HostEditsOf(h, param); }
  // Parameters that saw any host edit.
  std::vector<int> Edited() const
  {
    std::vector<int> out;
    for (const auto& e : h.HostEdits())
      if (std::find(out.begin(), out.end(), e.id) == out.end())
        out.push_back(e.id);
    std::sort(out.begin(), out.end());
    return out;
  }

  k3shot::EditorHarness h{kResources};
  DetectorSpectrumControl* det = nullptr;
};

// Parameters of detector-EQ band b (0..3): mode, type, frequency, Q, gain.
int EQ(int band, int field) { return kDetectorEQ1Mode + 5 * band + field; }

} // namespace

TEST_F(SpectrumAnalyserTest, DEQPageControls)
{
  struct Row
  {
    int param, tag;
    float l, t, r, b;
    bool band;
  };
  const std::vector<Row> rows = {{N, N, 16, 440, 96, 459.2f, false},
                                 {kDEQ_active, N, 16, 459.2f, 96, 478.4f, false},
                                 {kDEQ_type, N, 16, 479.6f, 96, 519.2f, true},
                                 {N, N, 16, 519.2f, 96, 538.4f, true},
                                 {kDEQ_pf_active, N, 16, 538.4f, 96, 557.6f, true},
                                 {kDEQ_f, N, 96, 440, 156, 500, true},
                                 {kDEQ_q, N, 96, 500, 156, 560, true},
                                 {kDEQ_a, N, 176, 440, 236, 500, true},
                                 {kDEQ_maxgr, N, 176, 500, 236, 560, true},
                                 {N, N, 256, 440, 496, 560, false},
                                 {N, kCtrlTagDEQSpectrum, 256, 440, 496, 560, false}};
  const auto& page = P().mPageDEQControls;
  ASSERT_EQ(page.GetSize(), static_cast<int>(rows.size()));
  std::vector<IControl*> band;
  for (size_t i = 0; i < rows.size(); ++i)
  {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    IControl* c = page.Get(static_cast<int>(i));
    const Row& r = rows[i];
    EXPECT_EQ(c->GetParamIdx(0), r.param);
    EXPECT_EQ(c->GetTag(), r.tag);
    EXPECT_NEAR(c->GetRECT().L, r.l, 0.01);
    EXPECT_NEAR(c->GetRECT().T, r.t, 0.01);
    EXPECT_NEAR(c->GetRECT().R, r.r, 0.01);
    EXPECT_NEAR(c->GetRECT().B, r.b, 0.01);
    if (r.band)
      band.push_back(c);
  }
  ASSERT_EQ(P().mDEQBandControls.GetSize(), static_cast<int>(band.size()));
  for (size_t i = 0; i < band.size(); ++i)
    EXPECT_EQ(P().mDEQBandControls.Get(static_cast<int>(i)), band[i]);

  auto* a = dynamic_cast<DEQSpectrumControl*>(page.Get(10));
  ASSERT_NE(a, nullptr);
  const int slots[] = {N, N, N, N, N, kDEQNr, kDEQ_active, kDEQ_type, kDEQ_f, kDEQ_q, kDEQ_a};
  ASSERT_EQ(a->NVals(), 11);
  for (int i = 0; i < 11; ++i)
    EXPECT_EQ(a->GetParamIdx(i), slots[i]) << i;
  EXPECT_STREQ(a->GetLabelStr(), "IVSpectrumExtControlZx1");
  EXPECT_EQ(a->GetStyle().frameThickness, 1.f);
  // Dynamic-EQ analyser: lines only, sparse frequency lines, readout on.
  EXPECT_EQ(a->mShowLevelLabels, 0);
  EXPECT_EQ(a->mShowFreqLabels, 0);
  EXPECT_EQ(a->mShowResponseScale, 0);
  EXPECT_EQ(a->mFreqGridMode, 1);
  EXPECT_TRUE(a->mShowReadout);
  EXPECT_TRUE(a->GetShowChannel(0) && a->GetShowChannel(1));
  EXPECT_NEAR(a->GetAnalyser().mAvgAttackMs, 5.f, 1e-6);
  EXPECT_NEAR(a->GetAnalyser().mAvgReleaseMs, 50.f, 1e-6);
}

TEST_F(SpectrumAnalyserTest, DEQBandControlsFollowTheEnableCheckbox)
{
  HostSet(kTabNr, 2);
  HostSet(kDEQ_active, 0);
  for (int i = 0; i < P().mDEQBandControls.GetSize(); ++i)
    EXPECT_TRUE(P().mDEQBandControls.Get(i)->IsDisabled()) << i;
  auto* a = dynamic_cast<DEQSpectrumControl*>(G().GetControlWithTag(kCtrlTagDEQSpectrum));
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->IsDisabled());
  EXPECT_FALSE(a->IsHidden());
  HostSet(kDEQ_active, 1);
  for (int i = 0; i < P().mDEQBandControls.GetSize(); ++i)
    EXPECT_FALSE(P().mDEQBandControls.Get(i)->IsDisabled()) << i;
}

// A press on a handle selects its band (and only that parameter is sent); a press between handles
// clears the rings and leaves "EQ nr"; a ring comes back when "EQ nr" moves.
TEST_F(SpectrumAnalyserTest, PressSelectsBand)
{
  Run("click " + Centre(1) + "\n");
  EXPECT_EQ(Plain(kEQNr), 1.0);
  EXPECT_EQ(EditsOf(kEQNr), "bpe");
  EXPECT_EQ(Edited(), std::vector<int>{kEQNr});
  for (int b = 0; b < 4; ++b)
    EXPECT_EQ(det->GetBands().mBandSelected[b], b == 1) << b;

  h.ClearHostEdits();
  Run("click " + Centre(1) + "\n"); // already selected: nothing to send
  EXPECT_TRUE(h.HostEdits().empty());

  Run("click 700 420\n"); // between handles
  EXPECT_EQ(Plain(kEQNr), 1.0);
  for (int b = 0; b < 4; ++b)
    EXPECT_FALSE(det->GetBands().mBandSelected[b]) << b;
  EXPECT_TRUE(h.HostEdits().empty());

  HostSet(kEQNr, 3);
  for (int b = 0; b < 4; ++b)
    EXPECT_EQ(det->GetBands().mBandSelected[b], b == 3) << b;
}

// Drags: the band's centre goes to the pointer; frequency always, gain only for kinds with a gain;
// ranges clamp; gestures open for the changed parameters only.
TEST_F(SpectrumAnalyserTest, DragsMoveFrequencyAndGain)
{
  const SPlotRect p = det->GetPlotRect();
  const float midY = 0.5f * (p.T + p.B);
  struct Case
  {
    const char* name;
    int band;
    float x, y;       // target
    double hz;        // expected frequency (0: x of 1 kHz on the log axis, checked below)
    double gainDb;    // expected gain (NAN: untouched)
  } cases[] = {
    {"bell to the top edge: +36 clamped from +48", 1, 0.f, p.T, 1000.0, 36.0},
    {"bell to the bottom edge: -36", 1, 0.f, p.B - 0.001f, 1000.0, -36.0},
    {"low cut straight up: gain untouched", 0, 0.f, p.T + 10.f, 100.0, NAN},
    {"to the left edge: 10 Hz", 2, p.L, midY, 10.0, 0.0},
    {"beyond the right edge: 22 kHz", 2, p.R + 40.f, midY, 22000.0, 0.0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    HostSet(EQ(c.band, 2), c.band == 0 ? 100.0 : 1000.0);
    HostSet(EQ(c.band, 4), 0.0);
    float x0, y0;
    det->GetHandleCentre(c.band, x0, y0);
    const float tx = c.x != 0.f ? c.x : x0;
    char line[128];
    std::snprintf(line, sizeof(line), "hover %.2f %.2f\ndrag %.2f %.2f %.2f %.2f\n", x0, y0, x0, y0, tx, c.y);
    Run(line);
    EXPECT_NEAR(Plain(EQ(c.band, 2)), c.hz, c.hz * 2e-3);
    if (std::isnan(c.gainDb))
    {
      EXPECT_EQ(Plain(EQ(c.band, 4)), 0.0);
      EXPECT_EQ(EditsOf(EQ(c.band, 4)), "");
    }
    else
      EXPECT_NEAR(Plain(EQ(c.band, 4)), c.gainDb, 0.05);
    // Only frequency and gain can have been sent, each inside one gesture.
    for (int id : Edited())
    {
      EXPECT_TRUE(id == EQ(c.band, 2) || id == EQ(c.band, 4) || id == kEQNr) << id;
      const std::string e = EditsOf(id);
      EXPECT_EQ(e.front(), 'b');
      EXPECT_EQ(e.back(), 'e');
      EXPECT_EQ(std::count(e.begin(), e.end(), 'b'), 1);
    }
    for (int k : {0, 1, 3})
      EXPECT_EQ(EditsOf(EQ(c.band, k)), "") << k;
  }
}

// Overlapping handles: a press marks both and selects the higher band; a drag moves both.
TEST_F(SpectrumAnalyserTest, OverlappingHandlesMoveTogether)
{
  HostSet(EQ(2, 2), 1000.0);
  HostSet(EQ(1, 4), 6.0);
  HostSet(EQ(2, 4), 6.0);
  const std::string c = Centre(1);
  Run("hover " + c + "\nclick " + c + "\n");
  EXPECT_TRUE(det->GetBands().mBandSelected[1]);
  EXPECT_TRUE(det->GetBands().mBandSelected[2]);
  EXPECT_EQ(Plain(kEQNr), 2.0);

  const SPlotRect p = det->GetPlotRect();
  char line[128];
  std::snprintf(line, sizeof(line), "drag %s %.2f %.2f\n", c.c_str(), p.L + 0.5f * p.W(), p.T + 0.25f * p.H());
  Run("hover " + c + "\n" + line);
  EXPECT_NEAR(Plain(EQ(1, 2)), Plain(EQ(2, 2)), 1e-3);
  EXPECT_NEAR(Plain(EQ(1, 4)), 24.0, 0.05);
  EXPECT_NEAR(Plain(EQ(2, 4)), 24.0, 0.05);
}

// Q by wheel: one unit moves the normalised Q by 1/100, with Shift or Control by 1/1000; a wheel
// away from the handles changes nothing.
TEST_F(SpectrumAnalyserTest, WheelChangesQOfHoveredBand)
{
  const iplug::IParam* q = P().GetParam(EQ(1, 3));
  struct Case
  {
    const char* mods;
    float delta;
    double step;
  } cases[] = {{"", 1.f, 0.01}, {"", -2.f, -0.02}, {"shift", 1.f, 0.001}, {"ctrl", 1.f, 0.001}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string("mods '") + c.mods + "'");
    HostSet(EQ(1, 3), 0.7);
    const double before = q->GetNormalized();
    char line[128];
    std::snprintf(line, sizeof(line), "wheel %s %g %s\n", Centre(1).c_str(), c.delta, c.mods);
    Run(line);
    EXPECT_NEAR(q->GetNormalized() - before, c.step, 2e-6);
    EXPECT_EQ(EditsOf(EQ(1, 3)), "bp") << "the burst's gesture stays open for more notches";
    h.Tick(static_cast<int>(IGraphics::kWheelGestureQuietMs / 20.0) + 2);
    EXPECT_EQ(Edited(), std::vector<int>{EQ(1, 3)});
    EXPECT_EQ(EditsOf(EQ(1, 3)), "bpe");
  }
  HostSet(EQ(1, 3), 0.7);
  Run("wheel 700 420 3\n");
  EXPECT_TRUE(h.HostEdits().empty());
  EXPECT_NEAR(Plain(EQ(1, 3)), 0.7, 1e-9);
}

// A double click switches the band off and on; with Control it restores type, frequency, Q and gain
// and leaves on/off alone. An off band can still be dragged.
TEST_F(SpectrumAnalyserTest, DoubleClickSwitchesAndResets)
{
  HostSet(EQ(1, 0), 1);
  Run("dclick " + Centre(1) + "\n");
  EXPECT_EQ(Plain(EQ(1, 0)), 0.0);
  Run("dclick " + Centre(1) + "\n");
  EXPECT_EQ(Plain(EQ(1, 0)), 1.0);

  HostSet(EQ(1, 0), 0);
  HostSet(EQ(1, 1), 5); // HS
  HostSet(EQ(1, 2), 3000.0);
  HostSet(EQ(1, 3), 2.0);
  HostSet(EQ(1, 4), 12.0);
  Run("dclick " + Centre(1) + " ctrl\n");
  EXPECT_EQ(Plain(EQ(1, 0)), 0.0);
  EXPECT_EQ(Plain(EQ(1, 1)), 4.0); // BELL
  EXPECT_NEAR(Plain(EQ(1, 2)), 1000.0, 1e-6);
  EXPECT_NEAR(Plain(EQ(1, 3)), 0.7, 1e-6);
  EXPECT_NEAR(Plain(EQ(1, 4)), 0.0, 1e-6);
  EXPECT_EQ(EditsOf(EQ(1, 0)), "");

  const SPlotRect p = det->GetPlotRect();
  char line[128];
  std::snprintf(line, sizeof(line), "hover %1$s\ndrag %1$s %2$.2f %3$.2f\n", Centre(1).c_str(), p.L + 0.2f * p.W(),
                0.5f * (p.T + p.B));
  Run(line);
  EXPECT_LT(Plain(EQ(1, 2)), 100.0);
  EXPECT_EQ(Plain(EQ(1, 0)), 0.0);
}

// The dynamic EQ's analyser: its one handle writes nothing new into "DEQ nr" (0 already), and a
// double click toggles "DEQ active".
TEST_F(SpectrumAnalyserTest, DEQHandle)
{
  HostSet(kTabNr, 2);
  HostSet(kDEQ_active, 1);
  auto* a = dynamic_cast<DEQSpectrumControl*>(G().GetControlWithTag(kCtrlTagDEQSpectrum));
  ASSERT_NE(a, nullptr);
  float x, y;
  a->GetHandleCentre(0, x, y);
  char at[64];
  std::snprintf(at, sizeof(at), "%.2f %.2f", x, y);
  Run(std::string("click ") + at + "\n");
  EXPECT_EQ(Plain(kDEQNr), 0.0);
  EXPECT_TRUE(a->GetBands().mBandSelected[0]);
  EXPECT_TRUE(h.HostEdits().empty());
  Run(std::string("dclick ") + at + "\n");
  EXPECT_EQ(Plain(kDEQ_active), 0.0);
  EXPECT_EQ(EditsOf(kDEQ_active), "bpe");
}

// A plot without area draws nothing, takes no edits and never sends a value.
TEST_F(SpectrumAnalyserTest, CollapsedPlotIgnoresEdits)
{
  const IRECT r = det->GetRECT();
  det->SetTargetAndDrawRECTs(IRECT(r.L, r.T, r.R, r.T + 6.f));
  EXPECT_TRUE(det->GetPlotRect().Collapsed());
  h.Paint(true);
  char line[256];
  std::snprintf(line, sizeof(line), "hover %1$.1f %2$.1f\nclick %1$.1f %2$.1f\ndrag %1$.1f %2$.1f %3$.1f %2$.1f\n"
                                    "wheel %1$.1f %2$.1f 4\ndclick %1$.1f %2$.1f\n",
                r.L + 100.f, r.T + 3.f, r.L + 200.f);
  Run(line);
  EXPECT_TRUE(h.HostEdits().empty());
  // A value that is not a number is never stored.
  EXPECT_FALSE(det->SetParamRealValue(DetectorSpectrumControl::Slot(0, 2), NAN));
  EXPECT_FALSE(det->SetParamRealValue(DetectorSpectrumControl::Slot(0, 2), INFINITY));
}

// A sine at the centre of bin k, fed through the input/output records and the idle work, converges
// to its amplitude on channel 0 (the input) of the DEQ page's analyser.
TEST_F(SpectrumAnalyserTest, BinCentreSineThroughRecordsReadsItsAmplitude)
{
  HostSet(kTabNr, 2);
  HostSet(kDEQ_active, 1);
  auto* a = dynamic_cast<DEQSpectrumControl*>(G().GetControlWithTag(kCtrlTagDEQSpectrum));
  ASSERT_NE(a, nullptr);
  const float rate = 48000.f;
  const int bin = 186;
  const double amplitude = 0.5;
  long n = 0;
  for (int record = 0; record < 16; ++record)
  {
    for (int i = 0; i < 4096; ++i, ++n)
    {
      const double v = amplitude * std::sin(2.0 * M_PI * bin * static_cast<double>(n) / 8192.0);
      P().mIOSpectrumSender.PushSpectrumSample(kCtrlTagDEQSpectrum, rate, v, 0.25 * v);
    }
    h.Tick(1);
  }
  EXPECT_EQ(a->GetAnalyser().mSampleRate, rate);
  const float in = a->GetAnalyser().mAverage.vals[0][bin];
  const float out = a->GetAnalyser().mAverage.vals[1][bin];
  EXPECT_NEAR(20.0 * std::log10(in / amplitude), 0.0, 0.05);
  EXPECT_NEAR(20.0 * std::log10(out / (0.25 * amplitude)), 0.0, 0.05);
  // Away from the sine only the decaying onset is left.
  EXPECT_LT(a->GetAnalyser().mAverage.vals[0][bin + 40], amplitude * 1e-2);
}

// The cursor readout stands where axis labels stand; a label it would cover is left out while it
// shows, so that the two never draw over each other. Pointing a few pixels right of the 100 Hz line
// puts the frequency readout over the label "100": the part of the label beside the readout goes.
TEST_F(SpectrumAnalyserTest, CursorReadoutLeavesOutTheLabelsItCovers)
{
  const SPlotRect p = det->GetPlotRect();
  const CSpectrumView view;
  const float labelX = p.L + std::trunc(p.W() * view.FreqFraction(100.f));
  const float px = labelX + 4.f, py = 0.5f * (p.T + p.B);
  const IText text = det->GetStyle().labelText.WithAlign(EAlign::Center);

  auto snapshot = [&]() {
    h.Paint(true);
    cairo_surface_t* s = h.Surface();
    cairo_surface_flush(s);
    std::vector<uint32_t> px(static_cast<size_t>(cairo_image_surface_get_width(s) * cairo_image_surface_get_height(s)));
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
      std::memcpy(&px[static_cast<size_t>(y * cairo_image_surface_get_width(s))],
                  cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s),
                  static_cast<size_t>(cairo_image_surface_get_width(s)) * 4);
    return px;
  };
  Run("hover 100 100\ntick 1\n"); // away from the analyser
  const std::vector<uint32_t> plain = snapshot();
  char line[64];
  std::snprintf(line, sizeof(line), "hover %.1f %.1f\ntick 1\n", px, py);
  Run(line);
  const std::vector<uint32_t> hovered = snapshot();

  float hz = 0.f;
  ASSERT_TRUE(view.FreqAt(p, px, hz));
  char readout[32];
  std::snprintf(readout, sizeof(readout), "%.f", hz);
  IRECT readoutBox(px - 12.f, p.B - 12.f, px + 12.f, p.B), labelBox(labelX - 6.f, p.B - 12.f, labelX + 6.f, p.B);
  G().MeasureText(text, readout, readoutBox);
  G().MeasureText(text, "100", labelBox);
  ASSERT_TRUE(labelBox.Intersects(readoutBox)) << "the readout covers the label";
  // Pixels of the label's box left of the readout's box: the label's own ink, which goes away.
  const int w = h.Surface() ? cairo_image_surface_get_width(h.Surface()) : 0;
  int changed = 0;
  for (int y = static_cast<int>(labelBox.T); y < static_cast<int>(std::ceil(labelBox.B)); ++y)
    for (int x = static_cast<int>(labelBox.L); x < static_cast<int>(readoutBox.L) - 1; ++x)
      changed += plain[static_cast<size_t>(y * w + x)] != hovered[static_cast<size_t>(y * w + x)];
  EXPECT_GT(changed, 0) << "the label \"100\" is still drawn beside the readout \"" << readout << "\"";
}
