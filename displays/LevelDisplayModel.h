#pragma once
// What the scrolling level display keeps apart from drawing: its five histories and record
// intake, the dB axis and scale, the plot and history length, the marker levels, and the state
// and values of the cursor readout. The control owns one and adds drawing and mouse events.

#include <cstddef>

#include "displays/DisplayScales.h"
#include "displays/LevelHistory.h"

class CLevelDisplayModel
{
public:
  static constexpr int kValues = 5;
  static constexpr float kPlotInset = 4.f;

  explicit CLevelDisplayModel(bool reserveLabelSpace = false);

  // Widget bounds and the style's label text size: the plot is the bounds inset by 4, moved down
  // by twice the label size when label space is reserved; the history takes one point per whole
  // plot pixel. Returns true when the histories were reallocated (and so cleared).
  bool SetBounds(const SPlotRect& widget, float labelSize);

  // Configuration (each returns whether anything shown changed).
  void SetScale(int index);
  bool SetInfiniteMode(bool infinite) { return mHistory.SetInfinite(infinite); }
  void SetPointDuration(float ms);
  void SetSquaredAxis(bool squared) { mAxis.mSquared = squared; }
  // Marker 0 or 1 at a linear level; anything else is ignored, a non-finite level hides the line.
  void SetMarkerLevel(int marker, float level);

  bool OnRecord(int msgTag, int dataSize, const void* data) { return mHistory.OnRecord(msgTag, dataSize, data); }
  void ClearHistories() { mHistory.Clear(); }
  size_t GetHistoryLength() const { return mHistory.Length(); }

  // Cursor readout: a press shows it; a drag with the button held shows it only inside the plot;
  // release and leaving hide it. Never shown on a collapsed plot. Each returns true (redraw).
  bool MouseDown(float x, float y);
  bool MouseDrag(float x, float y);
  bool MouseUp();
  bool MouseOut() { return MouseUp(); }
  // The level under the pointer (dB) and the age of that column (ms, meaningful unless infinite).
  bool ReadoutValues(float& levelDb, float& ageMs) const;

  // Point i of n of a trace: x spans the plot's width, y the level of a linear value.
  float PointX(size_t i, size_t n) const { return mPlot.L + static_cast<float>(i) * mPlot.W() / static_cast<float>(n); }
  float ValueY(float linear) const { return mAxis.Y(mPlot, CDbAxis::DisplayDb(linear)); }
  const ScaleTick* TickRow() const { return mTicks[DisplayScaleRow(mScaleIdx)]; }
  static constexpr int kTicksPerRow = 18;
  bool ShowTickLabels() const { return mPlot.H() > 100.f; }

  CLevelHistory<kValues> mHistory;
  CDbAxis mAxis;
  int mScaleIdx = 4;
  SPlotRect mPlot;
  bool mReserveLabelSpace = false;
  float mPointMs = 10.f;
  bool mMarkerEnabled[2] = {false, false};
  float mMarkerLevel[2] = {0.f, 0.f};
  bool mReadoutActive = false;
  bool mMouseDown = false;
  float mMouseX = 0.f, mMouseY = 0.f;
  LevelScaleTicks mTicks;
};
