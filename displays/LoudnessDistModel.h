#pragma once
// What the loudness distribution display keeps apart from drawing: three histories (input, output,
// gain) with the level display's record rules, their length (asked for by the layout, so both
// displays cover the same time), the dB axis and scale, and the 1 dB binning of each profile.

#include <cstddef>
#include <vector>

#include "displays/DisplayScales.h"
#include "displays/LevelHistory.h"

class CLoudnessDistModel
{
public:
  static constexpr int kValues = 3;
  static constexpr float kPlotInset = 4.f;

  CLoudnessDistModel();

  // Widget bounds: the plot is inset by 4; the histories are made on the first call.
  bool SetBounds(const SPlotRect& widget);
  void SetScale(int index);
  bool SetInfiniteMode(bool infinite) { return mHistory.SetInfinite(infinite); }
  void SetSquaredAxis(bool squared) { mAxis.mSquared = squared; }
  // The level display's history length; 0 is ignored.
  bool SetRequestedLength(size_t length);
  // History length and bin count follow the requests; a change of either clears the histories.
  bool ResizeHistory();

  bool OnRecord(int msgTag, int dataSize, const void* data) { return mHistory.OnRecord(msgTag, dataSize, data); }

  // Counts the points of profile k per dB bin; returns the fullest bin's count (0 without points).
  int CountBins(int k);
  // Level (dB) of bin j and the x of its point for a count of the fullest bin, the profile
  // reaching widthLess px short of the plot's right edge.
  float BinLevelDb(size_t j) const;
  float BinX(size_t j, int k, int maxCount, float widthLess) const;
  float LevelY(float db) const { return mAxis.Y(mPlot, db); }
  const ScaleTick* TickRow() const { return mTicks[DisplayScaleRow(mScaleIdx)]; }
  static constexpr int kTicksPerRow = 15;
  bool ShowTickLabels() const { return mPlot.H() > 100.f; }

  CLevelHistory<kValues> mHistory;
  size_t mRequestedLength = 1;
  std::vector<int> mBinCounts[kValues];
  size_t mBinCount = 0;
  float mBinsPerDb = 1.f;
  CDbAxis mAxis;
  int mScaleIdx = 4;
  SPlotRect mPlot;
  bool mLaidOut = false;
  SharedScaleTicks mTicks;
};
