/*
 * Keeps the level display's plot rectangle, dB axis, scale, marker levels and cursor readout
 * state. SetBounds sizes the histories to the plot width. The mouse methods decide whether
 * ReadoutValues yields a level and an age under the pointer.
 */
#include "displays/LevelDisplayModel.h"

#include <cmath>

CLevelDisplayModel::CLevelDisplayModel(bool reserveLabelSpace) : mReserveLabelSpace(reserveLabelSpace)
{
  mAxis.SetRange(-48.f, 0.f);
  InitLevelScaleTicks(mTicks);
}

bool CLevelDisplayModel::SetBounds(const SPlotRect& widget, float labelSize)
{
  mPlot = widget.Inset(kPlotInset);
  if (mReserveLabelSpace && std::isfinite(labelSize))
    mPlot.T += 2.f * labelSize;
  const float w = mPlot.W();
  // A non-finite plot width, one under a pixel or one of a million or more gives length 0 (no
  // history); a width of 300.7 gives 300 points.
  const size_t length = std::isfinite(w) && w >= 1.f && w < 1e6f ? static_cast<size_t>(w) : 0;
  return mHistory.Resize(length);
}

void CLevelDisplayModel::SetScale(int index)
{
  mScaleIdx = index;
  mAxis.SetRange(DisplayScaleBottomDb(index), mAxis.mMaxDb);
}

void CLevelDisplayModel::SetPointDuration(float ms)
{
  if (std::isfinite(ms) && ms > 0.f)
    mPointMs = ms;
}

void CLevelDisplayModel::SetMarkerLevel(int marker, float level)
{
  if (marker < 0 || marker > 1)
    return;
  // A non-finite level is stored as 0.
  mMarkerLevel[marker] = std::isfinite(level) ? level : 0.f;
}

bool CLevelDisplayModel::MouseDown(float x, float y)
{
  mMouseX = x;
  mMouseY = y;
  mMouseDown = true;
  mReadoutActive = !mPlot.Collapsed();
  return true;
}

bool CLevelDisplayModel::MouseDrag(float x, float y)
{
  mMouseX = x;
  mMouseY = y;
  if (!mMouseDown)
    return false;
  // While the button is held, the readout follows the pointer only inside the plot.
  mReadoutActive = !mPlot.Collapsed() && mPlot.Contains(x, y);
  return true;
}

bool CLevelDisplayModel::MouseUp()
{
  mReadoutActive = false;
  mMouseDown = false;
  return true;
}

bool CLevelDisplayModel::ReadoutValues(float& levelDb, float& ageMs) const
{
  if (!mReadoutActive || mPlot.Collapsed())
    return false;
  levelDb = mAxis.LevelAtY(mPlot, mMouseY);
  // Each pixel column left of the right edge is one point older: 50 px left at 10 ms per point
  // reads 500 ms.
  ageMs = (mPlot.R - mMouseX) * mPointMs;
  return std::isfinite(levelDb) && std::isfinite(ageMs);
}
