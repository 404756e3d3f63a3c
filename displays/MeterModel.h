#pragma once
// What the six-bar meter keeps apart from drawing: the values the idle work writes (two layers per
// bar), the scale that follows its linked parameter, the readout values and texts, the scale step
// of the mouse wheel and the bar and readout rectangles of both layouts.

#include <cstddef>

#include "displays/DisplayScales.h"

class CMeterModel
{
public:
  static constexpr int kBars = 6;
  static constexpr float kPlotInset = 4.f;
  static constexpr float kSilenceDb = -144.f;

  CMeterModel();

  // Bar 0..5; a non-finite value counts as silence. Out-of-range bars are ignored.
  void WritePeakValues(int bar, float levelDb, float markerDb, float maxDb);
  void WriteLoudnessValues(int bar, float levelDb, float markerDb, float maxDb);

  // Takes the scale from the linked parameter's real value; true when it changed.
  bool SyncScale(double realValue);

  // Readout r = 2g (peak) or 2g + 1 (loudness) of group g (0 input, 1 gain reduction, 2 output):
  // the larger held maximum of a level group, the smaller (deeper reduction) of group 1.
  float ReadoutValue(int r) const;
  // "-inf  " at or below -100 dB, otherwise "%.1f  ".
  static void FormatReadout(float valueDb, char* text, size_t size);
  // The scale parameter's value after a wheel step: current minus delta, kept in [min, max].
  static double WheelScaleValue(double current, float delta, double minValue, double maxValue);

  // Bar and readout rectangles of the vertical or the horizontal (meter layout) arrangement.
  void MakeMeterRects(const SPlotRect& widget, float labelSize, bool reserveLabelSpace, bool horizontal);
  // Extent of a level along a bar of the given length, from the bar's origin.
  float Extent(float db, float length) const { return mAxis.Fraction(db) * length; }
  const ScaleTick* TickRow() const { return mTicks[DisplayScaleRow(mScaleIdx)]; }
  static constexpr int kTicksPerRow = 15;

  CDbAxis mAxis;
  int mScaleIdx = 4;
  bool mHorizontal = false;
  SPlotRect mPlot;
  SPlotRect mBarRects[kBars];
  SPlotRect mReadoutRects[kBars];
  float mPeakLevelDb[kBars], mPeakMarkerDb[kBars], mPeakMaxDb[kBars];
  float mLoudnessLevelDb[kBars], mLoudnessMarkerDb[kBars], mLoudnessMaxDb[kBars];
  SharedScaleTicks mTicks;

private:
  static void WriteLayer(float* level, float* marker, float* max, int bar, float levelDb, float markerDb, float maxDb);
};
