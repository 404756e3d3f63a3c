/*
 * Lays out the loudness distribution plot and keeps its history length and bin count in step with
 * the layout, scale and requested length. It turns each profile's points into per-bin counts,
 * which BinX scales against the fullest bin. ResizeHistory does nothing until SetBounds has run
 * once, so earlier length or scale requests only take effect at the first layout.
 */
#include "displays/LoudnessDistModel.h"

#include <cmath>

CLoudnessDistModel::CLoudnessDistModel()
{
  mAxis.SetRange(-48.f, 0.f);
  InitScaleTicks(mTicks);
}

bool CLoudnessDistModel::SetBounds(const SPlotRect& widget)
{
  mPlot = widget.Inset(kPlotInset);
  mLaidOut = true;
  return ResizeHistory();
}

void CLoudnessDistModel::SetScale(int index)
{
  mScaleIdx = index;
  mAxis.SetRange(DisplayScaleBottomDb(index), 0.f);
  ResizeHistory();
}

bool CLoudnessDistModel::SetRequestedLength(size_t length)
{
  if (length == 0)
    return false;
  mRequestedLength = length;
  return ResizeHistory();
}

bool CLoudnessDistModel::ResizeHistory()
{
  if (!mLaidOut)
    return false;
  bool changed = mHistory.Length() != mRequestedLength;
  if (changed)
    mHistory.Resize(mRequestedLength);
  // One bin per whole dB, both ends included: a 48 dB range at 1 bin per dB gives floor(48) + 1 =
  // 49 bins; results under 2 or absurdly large fall back to 2.
  const float bins = std::floor(mAxis.mRangeDb * mBinsPerDb) + 1.f;
  const size_t binCount = bins >= 2.f && bins < 1e5f ? static_cast<size_t>(bins) : 2;
  if (binCount != mBinCount)
  {
    for (auto& c : mBinCounts)
      c.assign(binCount, 0);
    mBinCount = binCount;
    changed = true;
  }
  // A bin-count change alone also clears the histories.
  if (changed)
    mHistory.Clear();
  return changed;
}

int CLoudnessDistModel::CountBins(int k)
{
  if (k < 0 || k >= kValues || mBinCount < 2)
    return 0;
  std::vector<int>& counts = mBinCounts[k];
  for (int& c : counts)
    c = 0;
  const size_t n = mHistory.PointCount();
  const float* h = mHistory.History(k);
  int maxCount = 0;
  for (size_t i = 0; i < n; ++i)
  {
    float d = CDbAxis::DisplayDb(h[i]);
    d = d < mAxis.mMinDb ? mAxis.mMinDb : (d > mAxis.mMaxDb ? mAxis.mMaxDb : d);
    // Rounds to the nearest bin: with 49 bins over -48 to 0 dB, -10.3 dB gives 37.7 / 48 * 48 +
    // 0.5 = 38.2, so bin 38.
    const float pos = (d - mAxis.mMinDb) / mAxis.mRangeDb * static_cast<float>(mBinCount - 1) + 0.5f;
    size_t bin = pos > 0.f ? static_cast<size_t>(pos) : 0;
    if (bin >= mBinCount)
      bin = mBinCount - 1;
    if (++counts[bin] > maxCount)
      maxCount = counts[bin];
  }
  return maxCount;
}

float CLoudnessDistModel::BinLevelDb(size_t j) const
{
  return mAxis.mMinDb + static_cast<float>(j) / static_cast<float>(mBinCount - 1) * mAxis.mRangeDb;
}

float CLoudnessDistModel::BinX(size_t j, int k, int maxCount, float widthLess) const
{
  if (maxCount <= 0 || k < 0 || k >= kValues || j >= mBinCount)
    return mPlot.L;
  // A bin holding the fullest count reaches widthLess px short of the right edge; an empty bin
  // sits on the left edge.
  return mPlot.L + static_cast<float>(mBinCounts[k][j]) / static_cast<float>(maxCount) * (mPlot.W() - widthLess);
}
