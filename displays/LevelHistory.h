#pragma once
// The histories of the level display (five values per record) and the loudness distribution
// (three): one point per record and value, scrolling, or in infinite mode appended and halved
// when full (levels by maximum, the gain, value 2, by minimum). Main thread only.

#include <cstddef>
#include <vector>

#include "displays/DisplayRecord.h"
#include "dsp/SenderData.h"

template <int K>
class CLevelHistory
{
public:
  using Record = ISenderDataExt<K, 1>;
  static constexpr int kGain = 2; // 1.0 = no reduction; merged by minimum

  // Reallocates and clears when the length changes; returns true then.
  bool Resize(size_t length)
  {
    if (length == mLength)
      return false;
    for (auto& h : mHistories)
      h.assign(length, 0.0f);
    mLength = length;
    Clear();
    return true;
  }

  // Write index 0, levels 0, gain 1.0.
  void Clear()
  {
    ++mClears;
    mWriteIndex = 0;
    for (int k = 0; k < K; ++k)
      for (float& v : mHistories[k])
        v = k == kGain ? 1.0f : 0.0f;
  }

  // Clears when the mode changes; returns true then.
  bool SetInfinite(bool infinite)
  {
    if (infinite == mInfinite)
      return false;
    Clear();
    mInfinite = infinite;
    return true;
  }

  // One queued record: message tag 0, a whole record of this kind with finite values; anything
  // else is ignored. A reset flag clears the histories instead of appending. Returns true when
  // the histories changed (the display redraws); with no history the record is only kept.
  bool OnRecord(int msgTag, int dataSize, const void* data)
  {
    Record r;
    if (!TakeRecord(msgTag, dataSize, data, r) || !RecordValuesFinite(r))
      return false;
    mLastRecord = r;
    if (mLength == 0)
      return false;
    if (mLastRecord.reset)
    {
      Clear();
      return true;
    }
    float v[K];
    for (int k = 0; k < K; ++k)
      v[k] = mLastRecord.vals[k][0];
    Append(v);
    return true;
  }

  void Append(const float (&values)[K])
  {
    if (mLength == 0)
      return;
    ++mAppended;
    if (mInfinite)
    {
      if (mWriteIndex >= mLength)
      {
        const size_t half = mLength / 2;
        for (int k = 0; k < K; ++k)
        {
          float* h = mHistories[k].data();
          for (size_t i = 0; i < half; ++i)
          {
            const float a = h[2 * i], b = h[2 * i + 1];
            h[i] = k == kGain ? (a < b ? a : b) : (a > b ? a : b);
          }
        }
        mWriteIndex = half;
      }
      for (int k = 0; k < K; ++k)
        mHistories[k][mWriteIndex] = values[k];
      ++mWriteIndex;
      return;
    }
    for (int k = 0; k < K; ++k)
    {
      float* h = mHistories[k].data();
      for (size_t i = 1; i < mLength; ++i)
        h[i - 1] = h[i];
      h[mLength - 1] = values[k];
    }
  }

  size_t Length() const { return mLength; }
  size_t WriteIndex() const { return mWriteIndex; }
  bool Infinite() const { return mInfinite; }
  // Points to draw: the written ones in infinite mode, the whole history otherwise.
  size_t PointCount() const { return mInfinite ? mWriteIndex : mLength; }
  const float* History(int k) const { return mHistories[k].data(); }
  const Record& LastRecord() const { return mLastRecord; }
  // Counts of appended points and of clears since construction: a drawing of the scrolling
  // histories made at (appended, clears) is still valid shifted by the points appended since,
  // as long as nothing was cleared.
  size_t Appended() const { return mAppended; }
  size_t Clears() const { return mClears; }

private:
  Record mLastRecord;
  std::vector<float> mHistories[K];
  size_t mLength = 0;
  size_t mWriteIndex = 0;
  bool mInfinite = false;
  size_t mAppended = 0;
  size_t mClears = 0;
};
