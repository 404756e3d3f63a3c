// Transfer-curve display without drawing: axis mapping, handles, the edits of each handle and
// modifier, what an edit sends (only the slots it changes), and the collapsed plot.
#include "displays/XferModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A 2:1 curve above the threshold slot's value, no make-up gain.
struct Fixture
{
  CXferModel m;
  Fixture(float mode = 0.f, float height = 208.f)
  {
    m.SetParamInfo(kXferSlotThreshold, {-60.f, 0.f, -18.f});
    m.SetParamInfo(kXferSlotWetGain, {-24.f, 24.f, 0.f});
    m.SetParamInfo(kXferSlotRatio, {1.f, 100.f, 4.f});
    m.SetParamInfo(kXferSlotCompression, {0.f, 40.f, 18.f});
    m.SetParamInfo(kXferSlotDryGain, {-144.f, 0.f, -144.f});
    for (int s : {kXferSlotSourceMin, kXferSlotSourceMax, kXferSlotTargetMin, kXferSlotTargetMax})
      m.SetParamInfo(s, {-60.f, 0.f, -18.f});
    m.SetCurve([this](float in, bool makeUpOnly) {
      const float t = m.mValues[kXferSlotThreshold];
      return makeUpOnly ? 0.f : (in < t ? in : t + (in - t) / 2.f);
    });
    float v[kXferNumSlots] = {};
    v[kXferSlotMode] = mode;
    v[kXferSlotCompression] = 18.f;
    v[kXferSlotThreshold] = -24.f;
    v[kXferSlotRatio] = 2.f;
    v[kXferSlotKnee] = 6.f;
    v[kXferSlotDryGain] = -144.f;
    v[kXferSlotSourceMin] = -36.f;
    v[kXferSlotSourceMax] = -12.f;
    v[kXferSlotTargetMin] = -30.f;
    v[kXferSlotTargetMax] = -20.f;
    v[kXferSlotMaxGr] = -96.f;
    v[kXferSlotTensionKnee] = 25.f;
    m.RefreshValues(v);
    m.SetBounds({0.f, 0.f, 208.f, height}); // plot 4..204 square
    m.SetScale(4);                          // -48 .. 0 dB
    m.SetSquaredAxis(false);
    m.UpdateHandles();
  }
  float X(float db) const { return 4.f + (db + 48.f) / 48.f * 200.f; }
  float Y(float db) const { return 204.f - (db + 48.f) / 48.f * 200.f; }
};

void ExpectEdit(const SXferEdit& e, std::initializer_list<std::pair<int, float>> writes, const char* what)
{
  ASSERT_EQ(e.count, static_cast<int>(writes.size())) << what;
  int i = 0;
  for (const auto& w : writes)
  {
    EXPECT_EQ(e.slot[i], w.first) << what;
    EXPECT_NEAR(e.value[i], w.second, 1e-3) << what;
    ++i;
  }
}
} // namespace

TEST(XferModel, AxisMappingAndItsInverse)
{
  Fixture f;
  for (float db : {-48.f, -30.f, -6.f, 0.f})
  {
    EXPECT_FLOAT_EQ(f.m.X(db), f.X(db));
    EXPECT_FLOAT_EQ(f.m.Y(db), f.Y(db));
  }
  f.m.SetSquaredAxis(true);
  EXPECT_FLOAT_EQ(f.m.X(-24.f), 4.f + 0.25f * 200.f); // (1/2)^2
  EXPECT_FLOAT_EQ(f.m.X(6.f), 4.f + 1.125f * 200.f);  // outside the range: neither clamped nor squared
  // The threshold handle sits on the curve at the threshold, the 0 dB handle at the curve's 0 dB output.
  f.m.SetSquaredAxis(false);
  f.m.UpdateHandles();
  EXPECT_FLOAT_EQ(f.m.mHandles[kXferSlotThreshold].cx, f.X(-24.f));
  EXPECT_FLOAT_EQ(f.m.mHandles[kXferSlotThreshold].cy, f.Y(-24.f));
  EXPECT_FLOAT_EQ(f.m.mHandles[kXferSlotRatio].cy, f.Y(-12.f));
  EXPECT_FLOAT_EQ(f.m.mHandles[kXferSlotSourceMin].rect.L, f.X(-36.f) - 2.f);
  EXPECT_FLOAT_EQ(f.m.mTargetRangeHandle.rect.T, f.Y(-20.f) + 2.f);
}

TEST(XferModel, ModeRows)
{
  const struct
  {
    float mode;
    CXferModel::ERow row;
  } cases[] = {{0, CXferModel::kRowClassic}, {1, CXferModel::kRowSrcTrgt}, {2, CXferModel::kRowVari},
               {3, CXferModel::kRowClassic}, {4, CXferModel::kRowClassic}};
  for (const auto& c : cases)
    EXPECT_EQ(Fixture(c.mode).m.Row(), c.row) << c.mode;
}

TEST(XferModel, ThresholdPointDrags)
{
  const struct
  {
    bool shift, control, autoWet;
    std::initializer_list<std::pair<int, float>> writes;
    const char* what;
  } cases[] = {
    {false, false, false, {{kXferSlotThreshold, -36.f}, {kXferSlotWetGain, 23.76f}}, "both"},
    {true, false, false, {{kXferSlotThreshold, -36.f}}, "shift: threshold only"},
    {true, true, false, {{kXferSlotThreshold, -36.f}}, "shift with control acts as shift"},
    {false, true, false, {{kXferSlotWetGain, 11.76f}}, "control: wet gain only"},
    {false, false, true, {{kXferSlotThreshold, -36.f}}, "auto wet gain: vertical movement ignored"},
  };
  for (const auto& c : cases)
  {
    Fixture f;
    f.m.mValues[kXferSlotAutoWetGain] = c.autoWet ? 1.f : 0.f;
    f.m.UpdateHandles();
    f.m.MouseDown(f.X(-24.f) + 2.f, f.Y(-24.f) - 1.f); // grabbed 2 px right of and 1 px above the centre
    ASSERT_TRUE(f.m.mDrag[kXferSlotThreshold]) << c.what;
    ExpectEdit(f.m.MouseDrag(56.f, 54.f, -50.f, -50.f, c.shift, c.control), c.writes, c.what);
  }
}

TEST(XferModel, ZeroDbPointSetsTheRatio)
{
  const struct
  {
    float outDb, maxGr, ratio;
  } cases[] = {{-12.f, -96.f, 2.f}, {-18.f, -96.f, 4.f}, {-24.f, -96.f, 100.f}, {-30.f, -96.f, 100.f},
               {-12.f, -10.f, 100.f}};
  for (const auto& c : cases)
  {
    Fixture f;
    f.m.mValues[kXferSlotMaxGr] = c.maxGr;
    f.m.MouseDown(f.X(0.f) - 1.f, f.Y(-12.f));
    ASSERT_TRUE(f.m.mDrag[kXferSlotRatio]);
    const SXferEdit e = f.m.MouseDrag(f.X(0.f) - 1.f, f.Y(c.outDb), 0.f, 3.f, false, false);
    if (c.ratio == 2.f)
      EXPECT_EQ(e.count, 0) << "unchanged ratio sends nothing";
    else
      ExpectEdit(e, {{kXferSlotRatio, c.ratio}}, "ratio");
  }
}

TEST(XferModel, CompressionPointInVari)
{
  Fixture f(2.f);
  f.m.UpdateHandles();
  EXPECT_FLOAT_EQ(f.m.mHandles[kXferSlotCompression].cx, f.X(-18.f));
  EXPECT_FLOAT_EQ(f.m.mHandles[kXferSlotCompression].cy, f.Y(-18.f));
  f.m.MouseDown(f.X(-18.f), f.Y(-18.f));
  ExpectEdit(f.m.MouseDrag(f.X(-30.f), f.Y(-24.f), -10.f, 0.f, false, false),
             {{kXferSlotCompression, 30.f}, {kXferSlotWetGain, 6.f}}, "compression and wet gain");
  ExpectEdit(f.m.MouseDrag(f.X(-36.f), f.Y(-24.f), -10.f, 0.f, true, false), {{kXferSlotCompression, 36.f}},
             "shift: compression only");
  // Wheel over the hovered compression point sets the tension knee; Control x10, Shift x0.1.
  f.m.MouseUp();
  f.m.MouseOver(f.m.mHandles[kXferSlotCompression].cx, f.m.mHandles[kXferSlotCompression].cy);
  ExpectEdit(f.m.Wheel(1.f, false, true), {{kXferSlotTensionKnee, 35.f}}, "control");
  ExpectEdit(f.m.Wheel(1.f, true, false), {{kXferSlotTensionKnee, 25.1f}}, "shift");
}

TEST(XferModel, PointsStopAtTheirRangeEndsUnderThePointer)
{
  // Dragged far left: the threshold stops at -60 and the wet gain keeps the point at the output
  // level under the pointer (-24 dB), not at an input level the threshold cannot take.
  Fixture f;
  f.m.MouseDown(f.X(-24.f), f.Y(-24.f));
  ExpectEdit(f.m.MouseDrag(-300.f, f.Y(-24.f), -10.f, 0.f, false, false),
             {{kXferSlotThreshold, -60.f}, {kXferSlotWetGain, 36.f}}, "threshold at its minimum");
  // The compression (0..40) the same way in "VARI": far right gives 0, far left 40.
  Fixture v(2.f);
  v.m.MouseDown(v.X(-18.f), v.Y(-18.f));
  ExpectEdit(v.m.MouseDrag(900.f, v.Y(-6.f), 10.f, 0.f, false, false),
             {{kXferSlotCompression, 0.f}, {kXferSlotWetGain, -6.f}}, "compression at its minimum");
  ExpectEdit(v.m.MouseDrag(-900.f, v.Y(-6.f), -10.f, 0.f, false, false),
             {{kXferSlotCompression, 40.f}, {kXferSlotWetGain, 34.f}}, "compression at its maximum");
}

TEST(XferModel, SourceAndTargetBarsAndRanges)
{
  Fixture f(1.f);
  // A bar never crosses its partner.
  f.m.MouseDown(f.X(-36.f), 100.f);
  ASSERT_TRUE(f.m.mDrag[kXferSlotSourceMin]);
  EXPECT_EQ(f.m.MouseDrag(f.X(-6.f), 100.f, 30.f, 0.f, false, false).count, 0);
  EXPECT_EQ(f.m.MouseDrag(f.X(-40.f), 100.f, 0.f, 5.f, false, false).count, 0); // no horizontal movement
  ExpectEdit(f.m.MouseDrag(f.X(-40.f), 100.f, -5.f, 0.f, false, false), {{kXferSlotSourceMin, -40.f}}, "source bar");
  f.m.MouseUp();
  f.m.MouseDown(100.f, f.Y(-20.f));
  ASSERT_TRUE(f.m.mDrag[kXferSlotTargetMax]);
  EXPECT_EQ(f.m.MouseDrag(100.f, f.Y(-33.f), 0.f, 10.f, false, false).count, 0);
  f.m.MouseUp();

  // The source range moves whole, and stops whole at its parameters' limits.
  f.m.MouseDown(f.X(-20.f), 100.f);
  ASSERT_TRUE(f.m.mDragSourceRange);
  const float x = f.X(-20.f);
  ExpectEdit(f.m.MouseDrag(x, 100.f, f.X(-10.f) - x, 0.f, false, false),
             {{kXferSlotSourceMin, -30.f}, {kXferSlotSourceMax, -2.f}}, "range keeps its width");
  EXPECT_EQ(f.m.MouseDrag(x, 100.f, f.X(-10.f) - x, 0.f, false, false).count, 0); // would pass 0 dB
  EXPECT_EQ(f.m.mValues[kXferSlotSourceMax] - f.m.mValues[kXferSlotSourceMin], 28.f);

  // Double click and wheel do nothing here.
  f.m.MouseUp();
  EXPECT_EQ(f.m.DoubleClick(f.X(-30.f), 100.f).count, 0);
  f.m.MouseOver(f.X(-30.f), 100.f);
  EXPECT_EQ(f.m.Wheel(1.f, false, false).count, 0);
}

TEST(XferModel, DoubleClickRestoresDefaultsAndWheelSetsKnee)
{
  Fixture f;
  f.m.mValues[kXferSlotWetGain] = 0.f; // already at its default: not sent
  ExpectEdit(f.m.DoubleClick(f.X(-24.f), f.Y(-24.f)), {{kXferSlotThreshold, -18.f}}, "threshold point");
  ExpectEdit(f.m.DoubleClick(f.X(0.f) - 1.f, f.m.mHandles[kXferSlotRatio].cy), {{kXferSlotRatio, 4.f}}, "0 dB point");
  EXPECT_EQ(f.m.DoubleClick(30.f, 30.f).count, 0);

  EXPECT_EQ(f.m.Wheel(1.f, false, false).count, 0); // not hovered
  f.m.MouseOver(f.m.mHandles[kXferSlotThreshold].cx, f.m.mHandles[kXferSlotThreshold].cy);
  ASSERT_TRUE(f.m.mHover[kXferSlotThreshold]);
  ExpectEdit(f.m.Wheel(2.f, false, false), {{kXferSlotKnee, 8.f}}, "plain");
  ExpectEdit(f.m.Wheel(1.f, true, true), {{kXferSlotKnee, 11.f}}, "control wins");
  ExpectEdit(f.m.Wheel(1.f, true, false), {{kXferSlotKnee, 6.5f}}, "shift");
  EXPECT_EQ(f.m.Wheel(NAN, false, false).count, 0);
}

TEST(XferModel, EmptySpotShowsTheReadoutAndEditsNothing)
{
  Fixture f;
  f.m.MouseDown(f.X(-42.f), f.Y(-6.f));
  ASSERT_TRUE(f.m.mReadoutActive);
  EXPECT_EQ(f.m.MouseDrag(f.X(-40.f), f.Y(-12.f), 5.f, 5.f, false, false).count, 0);
  float in = 0, out = 0;
  ASSERT_TRUE(f.m.ReadoutValues(in, out));
  EXPECT_NEAR(in, -40.f, 1e-4);
  EXPECT_NEAR(out, -12.f, 1e-4);
  f.m.MouseOut();
  EXPECT_FALSE(f.m.ReadoutValues(in, out));
}

// The editor's smallest heights leave the plot 0 px or less tall: no edits, no readout, no NaN.
TEST(XferModel, CollapsedPlotTakesNoEdits)
{
  for (float height : {8.f, 6.f})
  {
    Fixture f(0.f, height);
    ASSERT_TRUE(f.m.mPlot.Collapsed());
    for (const auto& h : f.m.mHandles)
      EXPECT_FALSE(std::isnan(h.cx) || std::isnan(h.cy));
    f.m.MouseDown(f.m.mHandles[kXferSlotThreshold].cx, f.m.mHandles[kXferSlotThreshold].cy);
    EXPECT_FALSE(f.m.mDrag[kXferSlotThreshold]);
    EXPECT_FALSE(f.m.mReadoutActive);
    EXPECT_EQ(f.m.MouseDrag(50.f, 3.f, 5.f, 5.f, false, false).count, 0);
    EXPECT_EQ(f.m.DoubleClick(f.m.mHandles[kXferSlotThreshold].cx, f.m.mHandles[kXferSlotThreshold].cy).count, 0);
    f.m.MouseOver(f.m.mHandles[kXferSlotThreshold].cx, f.m.mHandles[kXferSlotThreshold].cy);
    EXPECT_EQ(f.m.Wheel(1.f, false, false).count, 0);
    float in, out;
    EXPECT_FALSE(f.m.ReadoutValues(in, out));
  }
}

TEST(XferModel, CurveAddsTheDryLine)
{
  Fixture f;
  EXPECT_FLOAT_EQ(f.m.CurveOutputDb(-36.f), -36.f); // dry gain at its minimum: the curve alone
  f.m.mValues[kXferSlotDryGain] = 0.f;
  EXPECT_NEAR(f.m.CurveOutputDb(-36.f), -36.f + 6.0206f, 1e-3);
  // A curve callback that fails (NaN) counts as silence; the dry line remains.
  f.m.SetCurve([](float, bool) { return NAN; });
  EXPECT_NEAR(f.m.CurveOutputDb(-36.f), -36.f, 1e-3);
  EXPECT_FALSE(std::isnan(f.m.CurveOutputDb(NAN)));
}
