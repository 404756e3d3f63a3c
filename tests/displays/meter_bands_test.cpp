// Meter values and readouts, and band editing on the analysers, without drawing.
#include "displays/MeterModel.h"
#include "displays/SpectrumBands.h"
#include "displays/SpectrumView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(MeterModel, ReadoutsTakeTheGroupExtremes)
{
  CMeterModel m;
  m.WritePeakValues(4, -1.f, -1.f, -0.5f);
  m.WritePeakValues(5, -4.f, -4.f, -3.2f);
  m.WritePeakValues(2, -6.f, -6.f, -6.f);
  m.WritePeakValues(3, -2.f, -2.f, -2.f);
  m.WriteLoudnessValues(0, NAN, INFINITY, NAN); // non-finite values read as silence
  m.WritePeakValues(9, 0.f, 0.f, 0.f);          // no such bar
  EXPECT_EQ(m.ReadoutValue(4), -0.5f);
  EXPECT_EQ(m.ReadoutValue(2), -6.f);
  EXPECT_EQ(m.ReadoutValue(1), CMeterModel::kSilenceDb);
  EXPECT_EQ(m.mLoudnessMarkerDb[0], CMeterModel::kSilenceDb);
  const struct
  {
    float v;
    const char* text;
  } texts[] = {{-0.5f, "-0.5  "}, {-6.f, "-6.0  "}, {-100.f, "-inf  "}, {-144.f, "-inf  "}, {NAN, "-inf  "}};
  for (const auto& t : texts)
  {
    char buf[32];
    CMeterModel::FormatReadout(t.v, buf, sizeof(buf));
    EXPECT_EQ(std::string(buf), t.text);
  }
}

TEST(MeterModel, ScaleFollowsItsParameterAndTheWheel)
{
  CMeterModel m;
  EXPECT_FALSE(m.SyncScale(4.0));
  EXPECT_TRUE(m.SyncScale(6.0));
  EXPECT_EQ(m.mAxis.mMinDb, -96.f);
  EXPECT_FALSE(m.SyncScale(NAN));
  EXPECT_TRUE(m.SyncScale(1e12));
  EXPECT_EQ(m.mAxis.mMinDb, -96.f);
  // Wheel: +1 on "-48dB" selects "-36dB"; the ends clamp.
  EXPECT_EQ(CMeterModel::WheelScaleValue(4.0, 1.f, 0.0, 6.0), 3.0);
  EXPECT_EQ(CMeterModel::WheelScaleValue(0.0, 1.f, 0.0, 6.0), 0.0);
  EXPECT_EQ(CMeterModel::WheelScaleValue(6.0, -1.f, 0.0, 6.0), 6.0);
  EXPECT_EQ(CMeterModel::WheelScaleValue(3.0, NAN, 0.0, 6.0), 3.0);
  // Scale -48 dB: -24 dB lights half a bar (linear axis); 6 dB of reduction an eighth from the top.
  m.SyncScale(4.0);
  m.mAxis.mSquared = false;
  EXPECT_FLOAT_EQ(m.Extent(-24.f, 200.f), 100.f);
  EXPECT_FLOAT_EQ(200.f - m.Extent(-6.f, 200.f), 25.f);
}

TEST(MeterModel, BarAndReadoutRectangles)
{
  CMeterModel m;
  m.MakeMeterRects({0.f, 0.f, 128.f, 208.f}, 10.f, false, false);
  EXPECT_FLOAT_EQ(m.mBarRects[0].L, 5.f);
  EXPECT_FLOAT_EQ(m.mBarRects[5].R, 4.f + 5.f * 20.f + 1.f + 18.f);
  EXPECT_FLOAT_EQ(m.mReadoutRects[2].L, 44.f);
  EXPECT_FLOAT_EQ(m.mReadoutRects[3].B, 204.f);
  m.MakeMeterRects({0.f, 0.f, 408.f, 78.f}, 10.f, false, true);
  EXPECT_TRUE(m.mHorizontal);
  EXPECT_FLOAT_EQ(m.mBarRects[0].T, 4.f + 10.f + 1.f);
  EXPECT_FLOAT_EQ(m.mReadoutRects[1].L, 4.f);
  EXPECT_FLOAT_EQ(m.mReadoutRects[0].L, 4.f + 36.f);
  EXPECT_FLOAT_EQ(m.mReadoutRects[0].R, 4.f + 72.f);
}

TEST(SpectrumView, MappingsAndReadout)
{
  CSpectrumView v;
  EXPECT_NEAR(v.mLogFreqSpan, 3.30103f, 1e-5);
  EXPECT_FLOAT_EQ(CSpectrumView::BinHz(44100.f) * 4095.f, 22050.f);
  EXPECT_NEAR(CSpectrumView::TiltDb(2000.f, 3.f), 3.f, 1e-3);
  EXPECT_EQ(CSpectrumView::MagnitudeDb(0.f), -758.5956f);
  const SPlotRect p{0.f, 0.f, 330.103f, 96.f};
  float hz, db, resp;
  ASSERT_TRUE(v.FreqAt(p, 0.f, hz));
  EXPECT_NEAR(hz, 10.f, 1e-3);
  ASSERT_TRUE(v.LevelAt(p, 96.f, db));
  EXPECT_FLOAT_EQ(db, -96.f);
  ASSERT_TRUE(v.ResponseAt(p, 48.f, resp));
  EXPECT_FLOAT_EQ(resp, 0.f);
  EXPECT_FALSE(v.FreqAt({0.f, 0.f, 0.f, 96.f}, 10.f, hz));
  EXPECT_FALSE(v.ResponseAt({0.f, 10.f, 300.f, 10.f}, 10.f, resp));
}

TEST(SpectrumBands, TypeKindsAndGain)
{
  EXPECT_EQ(DetectorEQTypeToKind(1), kKindLowCut);
  EXPECT_EQ(DetectorEQTypeToKind(11), kKindTilt);
  EXPECT_EQ(DetectorEQTypeToKind(-1), kKindBell);
  EXPECT_EQ(DetectorEQTypeToKind(12), kKindBell);
  EXPECT_EQ(DEQTypeToKind(0), kKindLowShelf);
  EXPECT_EQ(DEQTypeToKind(7), kKindBell);
  EXPECT_TRUE(KindHasGain(kKindTilt));
  EXPECT_FALSE(KindHasGain(kKindLowCut));
}

// The band index comes from a parameter: only values naming a band select one.
TEST(SpectrumBands, SelectionIsBoundedByTheBandCount)
{
  const struct
  {
    double value;
    int band;
  } cases[] = {{0.0, 0}, {3.0, 3}, {3.9, 3}, {4.0, -1}, {-0.5, -1}, {1e300, -1}, {NAN, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(CSpectrumBands<4>::BandIndex(c.value), c.band) << c.value;
  EXPECT_EQ(CSpectrumBands<1>::BandIndex(1.0), -1);

  CSpectrumBands<4> b;
  double values[4][5] = {};
  b.Sync(true, 9.0, values, true, DetectorEQTypeToKind);
  for (bool s : b.mBandSelected)
    EXPECT_FALSE(s);
  b.Sync(true, 2.0, values, false, DetectorEQTypeToKind);
  EXPECT_TRUE(b.mBandSelected[2]);
  values[1][CSpectrumBands<4>::kFrequency] = NAN; // never cached
  b.Sync(true, 2.0, values, true, DetectorEQTypeToKind);
  EXPECT_EQ(b.mBandValues[1][CSpectrumBands<4>::kFrequency], 0.0);
}

TEST(SpectrumBands, HandlesPressDragAndWheel)
{
  using Bands = CSpectrumBands<4>;
  Bands b;
  const SPlotRect plot{0.f, 0.f, 330.103f, 96.f}; // 100 px per decade, 1 px per response dB
  double values[4][5] = {{1, 1, 100, 0.7, 12}, {1, 4, 1000, 0.7, 12}, {0, 4, 1000, 0.7, 12}, {1, 8, 10000, 0.7, 0}};
  b.SetPlot(plot, DetectorEQTypeToKind);
  b.Sync(true, 0.0, values, true, DetectorEQTypeToKind);
  // A low cut sits on the 0 dB line whatever its gain; a bell at its gain.
  EXPECT_FLOAT_EQ(b.mHandleRects[0].T + 7.f, 48.f);
  EXPECT_FLOAT_EQ(b.mHandleRects[1].T + 7.f, 36.f);
  EXPECT_NEAR(b.mHandleRects[1].L + 7.f, 200.f, 1e-3);
  // Overlapping handles: both marked, the higher band goes to the selector.
  EXPECT_EQ(b.MouseDown(200.f, 36.f), 2);
  EXPECT_TRUE(b.mBandSelected[1] && b.mBandSelected[2]);
  EXPECT_EQ(b.MouseDown(5.f, 5.f), -1);
  for (bool s : b.mBandSelected)
    EXPECT_FALSE(s);
  // A drag puts the band's centre at the pointer: top edge +48 dB, left edge 10 Hz.
  float hz, db;
  ASSERT_TRUE(b.DragTarget(0.f, 0.f, hz, db));
  EXPECT_NEAR(hz, 10.f, 1e-3);
  EXPECT_FLOAT_EQ(db, 48.f);
  b.MouseOver(200.f, 36.f);
  EXPECT_TRUE(b.mBandHovered[1] && b.mBandHovered[2] && !b.mBandHovered[0]);
  b.MouseOut();
  EXPECT_FALSE(b.mBandHovered[1]);
  // Wheel: a hundredth of the normalised travel per unit, a thousandth when fine.
  EXPECT_NEAR(Bands::WheelQ(0.5, 1.f, false), 0.51, 1e-12);
  EXPECT_NEAR(Bands::WheelQ(0.5, -1.f, true), 0.499, 1e-12);
  EXPECT_EQ(Bands::WheelQ(0.999, 5.f, false), 1.0);
  EXPECT_EQ(Bands::WheelQ(0.5, NAN, false), 0.5);
  // A collapsed plot: no hits, no drag target.
  b.SetPlot({0.f, 0.f, 330.f, 0.f}, DetectorEQTypeToKind);
  EXPECT_EQ(b.MouseDown(b.mHandleRects[1].L + 7.f, b.mHandleRects[1].T + 7.f), -1);
  EXPECT_FALSE(b.DragTarget(10.f, 10.f, hz, db));
}
