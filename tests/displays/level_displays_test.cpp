// Level display and loudness distribution without drawing: histories (scrolling, infinite mode
// halving, reset, reallocation), record checks, history length and bins, cursor readout; the
// display scales and tick tables.
#include "displays/DisplayScales.h"
#include "displays/LevelDisplayModel.h"
#include "displays/LoudnessDistModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace
{
// A record of the display's kind carrying one value per channel.
template <class Rec>
Rec MakeRecord(int ctrlTag, std::initializer_list<float> values, bool reset = false)
{
  Rec r;
  r.ctrlTag = ctrlTag;
  r.nValues = 1;
  r.constant = 1;
  r.sampleRate = 48000.f;
  int c = 0;
  for (float v : values)
    r.vals[c++][0] = v;
  r.reset = reset ? 1 : 0;
  return r;
}
LevelDisplayRecord LevelRecord(float out, float in, float gain, bool reset = false)
{
  return MakeRecord<LevelDisplayRecord>(4, {out, in, gain}, reset);
}
LoudnessDistRecord HistoRecord(float in, float out, float gain)
{
  return MakeRecord<LoudnessDistRecord>(11, {in, out, gain});
}

template <class Model, class Rec>
bool Send(Model& m, const Rec& r)
{
  return m.OnRecord(0, static_cast<int>(sizeof(Rec)), &r);
}

// A model whose plot is w pixels wide.
CLevelDisplayModel LevelModel(float w)
{
  CLevelDisplayModel m;
  m.SetBounds({0.f, 0.f, w + 8.f, 208.f}, 12.f);
  return m;
}

std::vector<float> Column(const CLevelDisplayModel& m, int k)
{
  const float* h = m.mHistory.History(k);
  return std::vector<float>(h, h + m.mHistory.Length());
}
} // namespace

TEST(LevelHistory, ScrollsNewestToTheRight)
{
  auto m = LevelModel(4.f);
  ASSERT_EQ(m.GetHistoryLength(), 4u);
  EXPECT_EQ(Column(m, 2), (std::vector<float>{1, 1, 1, 1})); // gain starts at unity
  for (int i = 1; i <= 5; ++i)
    EXPECT_TRUE(Send(m, LevelRecord(0.1f * i, 0.2f * i, 1.f - 0.1f * i)));
  EXPECT_EQ(Column(m, 0), (std::vector<float>{0.2f, 0.3f, 0.4f, 0.5f}));
  EXPECT_EQ(Column(m, 2), (std::vector<float>{0.8f, 0.7f, 0.6f, 0.5f}));
  EXPECT_EQ(m.mHistory.PointCount(), 4u);
}

// Seven points: the eighth record merges (0,1), (2,3), (4,5) into 0..2 (levels by maximum, gain
// by minimum), drops point 6 and is written at 3.
TEST(LevelHistory, InfiniteModeHalvesWhenFull)
{
  auto m = LevelModel(7.f);
  ASSERT_TRUE(m.SetInfiniteMode(true));
  const float lv[7] = {0.1f, 0.5f, 0.3f, 0.2f, 0.9f, 0.4f, 0.6f};
  const float gv[7] = {0.9f, 0.7f, 0.5f, 0.8f, 1.0f, 0.6f, 0.3f};
  for (int i = 0; i < 7; ++i)
    Send(m, LevelRecord(lv[i], lv[i], gv[i]));
  EXPECT_EQ(m.mHistory.WriteIndex(), 7u);
  Send(m, LevelRecord(0.05f, 0.05f, 0.95f));
  EXPECT_EQ(m.mHistory.WriteIndex(), 4u);
  EXPECT_EQ(m.mHistory.PointCount(), 4u);
  const auto out = Column(m, 0), gain = Column(m, 2);
  EXPECT_EQ((std::vector<float>(out.begin(), out.begin() + 4)), (std::vector<float>{0.5f, 0.3f, 0.9f, 0.05f}));
  EXPECT_EQ((std::vector<float>(gain.begin(), gain.begin() + 4)), (std::vector<float>{0.7f, 0.5f, 0.6f, 0.95f}));
  // Switching the mode clears; setting the same mode again does not.
  EXPECT_FALSE(m.SetInfiniteMode(true));
  EXPECT_TRUE(m.SetInfiniteMode(false));
  EXPECT_EQ(m.mHistory.WriteIndex(), 0u);
  EXPECT_EQ(Column(m, 0), std::vector<float>(7, 0.f));
}

TEST(LevelHistory, ResetFlagClearsInsteadOfAppending)
{
  auto m = LevelModel(3.f);
  Send(m, LevelRecord(0.5f, 0.5f, 0.5f));
  EXPECT_TRUE(Send(m, LevelRecord(0.7f, 0.7f, 0.2f, true)));
  EXPECT_EQ(Column(m, 0), std::vector<float>(3, 0.f));
  EXPECT_EQ(Column(m, 2), std::vector<float>(3, 1.f));
  EXPECT_EQ(m.mHistory.LastRecord().reset, 1);
}

// Records that are not whole records of the display's kind, or carry a non-finite value, change
// nothing (not even the kept copy); without a history a record is only kept.
TEST(LevelHistory, IgnoresShortMalformedAndNonFiniteRecords)
{
  auto m = LevelModel(3.f);
  Send(m, LevelRecord(0.5f, 0.25f, 0.75f));
  const auto before = Column(m, 0);
  auto r = LevelRecord(0.9f, 0.9f, 0.1f);
  EXPECT_FALSE(m.OnRecord(1, 52, &r));
  EXPECT_FALSE(m.OnRecord(0, 51, &r));
  EXPECT_FALSE(m.OnRecord(0, 52, nullptr));
  using Breaker = void (*)(LevelDisplayRecord&);
  const Breaker breakers[] = {[](LevelDisplayRecord& x) { x.nChans = 3; }, [](LevelDisplayRecord& x) { x.nValues = 4096; },
                              [](LevelDisplayRecord& x) { x.vals[0][0] = NAN; },
                              [](LevelDisplayRecord& x) { x.vals[2][0] = INFINITY; },
                              [](LevelDisplayRecord& x) { x.vals[4][0] = -INFINITY; }};
  for (Breaker b : breakers)
  {
    auto bad = LevelRecord(0.9f, 0.9f, 0.1f, true);
    b(bad);
    EXPECT_FALSE(Send(m, bad));
  }
  EXPECT_EQ(Column(m, 0), before);
  EXPECT_EQ(m.mHistory.LastRecord().vals[0][0], 0.5f);
  // A loudness-distribution record is too short for the level display.
  const auto histo = HistoRecord(0.1f, 0.2f, 0.3f);
  EXPECT_FALSE(m.OnRecord(0, static_cast<int>(sizeof(histo)), &histo));

  CLevelDisplayModel unlaid;
  EXPECT_FALSE(Send(unlaid, LevelRecord(0.3f, 0.3f, 0.3f)));
  EXPECT_EQ(unlaid.mHistory.LastRecord().vals[0][0], 0.3f);
}

TEST(LevelDisplayModel, HistoryFollowsPlotWidth)
{
  CLevelDisplayModel m(true);
  EXPECT_TRUE(m.SetBounds({10.f, 20.f, 110.5f, 220.f}, 12.f));
  EXPECT_EQ(m.GetHistoryLength(), 92u); // 100.5 - 8, truncated
  EXPECT_FLOAT_EQ(m.mPlot.T, 48.f);     // inset 4, then twice the label size
  Send(m, LevelRecord(0.5f, 0.5f, 0.5f));
  EXPECT_FALSE(m.SetBounds({10.f, 20.f, 110.5f, 300.f}, 12.f)); // taller only: content kept
  EXPECT_EQ(m.mHistory.History(0)[91], 0.5f);
  EXPECT_TRUE(m.SetBounds({10.f, 20.f, 210.f, 300.f}, 12.f));
  EXPECT_EQ(m.mHistory.History(0)[191], 0.f);
  // A plot narrower than a pixel, or inverted, has no history.
  EXPECT_TRUE(m.SetBounds({0.f, 0.f, 8.5f, 50.f}, 12.f));
  EXPECT_EQ(m.GetHistoryLength(), 0u);
  m.SetBounds({0.f, 0.f, -30.f, 50.f}, 12.f);
  EXPECT_EQ(m.GetHistoryLength(), 0u);
}

TEST(LevelDisplayModel, ReadoutLevelAndAge)
{
  auto m = LevelModel(200.f); // plot 4..204 x 4..204
  m.SetScale(4);
  m.SetSquaredAxis(false);
  m.SetPointDuration(20.f);
  float db = 0, age = 0;
  EXPECT_FALSE(m.ReadoutValues(db, age));
  m.MouseDown(204.f, 104.f);
  ASSERT_TRUE(m.ReadoutValues(db, age));
  EXPECT_FLOAT_EQ(db, -24.f);
  EXPECT_FLOAT_EQ(age, 0.f); // right edge
  m.MouseDrag(54.f, -46.f); // outside the plot: hidden while dragging there
  EXPECT_FALSE(m.ReadoutValues(db, age));
  m.MouseDrag(54.f, 4.f);
  ASSERT_TRUE(m.ReadoutValues(db, age));
  EXPECT_FLOAT_EQ(db, 0.f);
  EXPECT_FLOAT_EQ(age, 3000.f);
  m.MouseUp();
  EXPECT_FALSE(m.ReadoutValues(db, age));
  // Without a press a drag only stores the pointer.
  m.MouseDrag(100.f, 100.f);
  EXPECT_FALSE(m.ReadoutValues(db, age));

  // A collapsed plot (the smallest editor heights) shows no readout.
  CLevelDisplayModel flat;
  flat.SetBounds({0.f, 0.f, 200.f, 6.f}, 12.f);
  flat.MouseDown(50.f, 3.f);
  EXPECT_FALSE(flat.ReadoutValues(db, age));
}

TEST(LevelDisplayModel, AxisNeverGivesNaN)
{
  auto m = LevelModel(100.f);
  m.SetScale(2);
  EXPECT_FLOAT_EQ(m.mAxis.mMinDb, -24.f);
  for (float v : {0.f, -1.f, NAN, 1e-30f, 1.f, 4.f, INFINITY})
    EXPECT_FALSE(std::isnan(m.ValueY(v))) << v;
  // Unity gain sits on the top edge; silence far below the plot.
  EXPECT_FLOAT_EQ(m.ValueY(1.f), m.mPlot.T);
  EXPECT_GT(m.ValueY(0.f), m.mPlot.B);
  m.SetMarkerLevel(0, NAN);
  m.SetMarkerLevel(5, 1.f); // no such marker
  EXPECT_EQ(m.mMarkerLevel[0], 0.f);
}

TEST(DisplayScales, IndicesOutsideTheRangeTakeTheNearestRow)
{
  const struct
  {
    int index, row;
    float bottom;
  } cases[] = {{-3, 0, -12.f}, {0, 0, -12.f}, {3, 3, -36.f}, {6, 6, -96.f}, {7, 6, -96.f}, {1000, 6, -96.f}};
  for (const auto& c : cases)
  {
    EXPECT_EQ(DisplayScaleRow(c.index), c.row) << c.index;
    EXPECT_EQ(DisplayScaleBottomDb(c.index), c.bottom) << c.index;
  }
  auto m = LevelModel(50.f);
  m.SetScale(42);
  EXPECT_EQ(m.mAxis.mMinDb, -96.f);
  EXPECT_EQ(m.TickRow(), m.mTicks[6]);
}

TEST(DisplayScales, TickTables)
{
  static SharedScaleTicks shared;
  static LevelScaleTicks level;
  InitScaleTicks(shared);
  InitLevelScaleTicks(level);
  // Row 4 (-48 dB): -20 present but off.
  EXPECT_EQ(shared[4][4].db, -20.f);
  EXPECT_FALSE(shared[4][4].on);
  EXPECT_TRUE(shared[4][5].on && shared[4][5].label);
  // Row 6 (-96 dB): -12 has a line and no label; 15 entries all on.
  EXPECT_TRUE(shared[6][1].on && shared[6][1].line && !shared[6][1].label);
  EXPECT_EQ(shared[6][14].db, -90.f);
  // Entries after the last listed one are off.
  EXPECT_FALSE(shared[1][8].on);
  // The level display adds the entries from 0 dB up in front: row 0 has 18 entries.
  EXPECT_EQ(level[0][0].db, 6.f);
  EXPECT_EQ(level[0][6].db, 0.f);
  EXPECT_EQ(level[0][17].db, -11.f);
  EXPECT_EQ(level[6][2].db, -6.f);
  EXPECT_FALSE(level[6][17].on);
}

TEST(LoudnessDistModel, LengthFromTheLevelDisplayAndBinsFromTheScale)
{
  CLoudnessDistModel h;
  h.SetBounds({0.f, 0.f, 300.f, 200.f});
  EXPECT_EQ(h.mHistory.Length(), 1u);
  EXPECT_EQ(h.mBinCount, 49u);
  auto level = LevelModel(292.f);
  EXPECT_TRUE(h.SetRequestedLength(level.GetHistoryLength()));
  EXPECT_EQ(h.mHistory.Length(), 292u);
  EXPECT_FALSE(h.SetRequestedLength(0)); // skipped by the caller; ignored here
  EXPECT_EQ(h.mHistory.Length(), 292u);
  // After a re-layout both cover the same time again.
  level.SetBounds({0.f, 0.f, 508.f, 200.f}, 12.f);
  h.SetRequestedLength(level.GetHistoryLength());
  EXPECT_EQ(h.mHistory.Length(), level.GetHistoryLength());

  Send(h, HistoRecord(0.5f, 0.5f, 0.5f));
  h.SetScale(6);
  EXPECT_EQ(h.mBinCount, 97u);
  EXPECT_EQ(h.mHistory.History(0)[499], 0.f); // cleared by the new bin count
}

TEST(LoudnessDistModel, BinningPutsEachPointIntoItsDbBand)
{
  CLoudnessDistModel h;
  h.SetBounds({0.f, 0.f, 108.f, 200.f});
  h.SetScale(4);
  h.SetSquaredAxis(false);
  h.SetRequestedLength(10);
  // After a reset: gain 1.0 everywhere (top bin), levels 0 (bottom bin).
  EXPECT_EQ(h.CountBins(2), 10);
  EXPECT_EQ(h.mBinCounts[2][48], 10);
  EXPECT_EQ(h.CountBins(0), 10);
  EXPECT_EQ(h.mBinCounts[0][0], 10);
  const float half = std::exp(-24.f * 0.11512925f); // -24 dB
  for (int i = 0; i < 10; ++i)
    Send(h, HistoRecord(half, i < 4 ? 2.f : half, 1.f));
  EXPECT_EQ(h.CountBins(0), 10);
  EXPECT_EQ(h.mBinCounts[0][24], 10);
  EXPECT_FLOAT_EQ(h.BinLevelDb(24), -24.f);
  EXPECT_FLOAT_EQ(h.BinX(24, 0, 10, 12.f), 4.f + 100.f - 12.f);
  EXPECT_FLOAT_EQ(h.BinX(23, 0, 10, 12.f), 4.f);
  EXPECT_EQ(h.CountBins(1), 6);
  EXPECT_EQ(h.mBinCounts[1][48], 4); // above the scale: top bin
  EXPECT_EQ(h.CountBins(7), 0);      // no such profile
}

// Smooth curves through points: on a straight line the control points stay on it; the ends use
// the end points as their missing neighbours.
TEST(DisplayScales, CurveControlsFollowTheNeighbours)
{
  const float x[4] = {0.f, 10.f, 20.f, 30.f}, y[4] = {0.f, 5.f, 10.f, 15.f};
  float c1x, c1y, c2x, c2y;
  CurveControls(x, y, 4, 2, 0.25f, c1x, c1y, c2x, c2y);
  EXPECT_FLOAT_EQ(c1x, 15.f);
  EXPECT_FLOAT_EQ(c1y, 7.5f);
  EXPECT_FLOAT_EQ(c2x, 15.f);
  CurveControls(x, y, 4, 1, 0.15f, c1x, c1y, c2x, c2y); // P(-1) taken as P0
  EXPECT_FLOAT_EQ(c1x, 1.5f);
  CurveControls(x, y, 4, 3, 0.15f, c1x, c1y, c2x, c2y); // P(n) taken as the last point
  EXPECT_FLOAT_EQ(c2x, 30.f - 1.5f);
}

// The analyser's curve: every segment stays within the heights of its own two points, so a sine's
// single high point between points far below draws no spike above it, while a smooth run of points
// keeps the plain controls.
TEST(DisplayScales, CurveControlsWithinNeverOvershootTheirPoints)
{
  struct Case
  {
    const char* name;
    std::vector<float> x, y;
  };
  const Case cases[] = {
    {"peak between points far below", {0, 2, 4, 6, 8, 10}, {300, 300, 290, 50, 300, 300}},
    {"peak beside a step", {0, 2, 4, 6, 8}, {300, 120, 50, 300, 290}},
    {"uneven spacing", {0, 1, 9, 10, 30}, {200, 40, 210, 100, 110}},
    {"two points", {0, 5}, {10, 90}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.x.size());
    for (int i = 1; i < n; ++i)
    {
      float c1x, c1y, c2x, c2y;
      CurveControlsWithin(c.x.data(), c.y.data(), n, i, 0.25f, c1x, c1y, c2x, c2y);
      const float x0 = c.x[i - 1], y0 = c.y[i - 1], x1 = c.x[i], y1 = c.y[i];
      for (int k = 0; k <= 64; ++k)
      {
        const float t = k / 64.f, u = 1.f - t;
        const float bx = u * u * u * x0 + 3 * u * u * t * c1x + 3 * u * t * t * c2x + t * t * t * x1;
        const float by = u * u * u * y0 + 3 * u * u * t * c1y + 3 * u * t * t * c2y + t * t * t * y1;
        EXPECT_GE(by, std::min(y0, y1) - 1e-3f) << "segment " << i << " t " << t;
        EXPECT_LE(by, std::max(y0, y1) + 1e-3f) << "segment " << i << " t " << t;
        EXPECT_GE(bx, x0 - 1e-3f) << "segment " << i << " runs back";
        EXPECT_LE(bx, x1 + 1e-3f) << "segment " << i << " runs past its end";
      }
    }
  }
  // On a gentle slope nothing is clamped: the curve keeps its smoothing.
  const float x[5] = {0.f, 10.f, 20.f, 30.f, 40.f}, y[5] = {100.f, 95.f, 85.f, 80.f, 78.f};
  for (int i = 1; i < 5; ++i)
  {
    float a[4], b[4];
    CurveControls(x, y, 5, i, 0.25f, a[0], a[1], a[2], a[3]);
    CurveControlsWithin(x, y, 5, i, 0.25f, b[0], b[1], b[2], b[3]);
    for (int k = 0; k < 4; ++k)
      EXPECT_FLOAT_EQ(b[k], a[k]) << "segment " << i << " value " << k;
  }
}
