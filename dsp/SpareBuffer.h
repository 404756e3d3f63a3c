#pragma once
// A buffer of doubles made ahead of a set-up, off the audio thread, for a DSP member whose new
// setting needs a buffer of another length: the member takes it in exchange for its old one,
// which the maker then frees, off the audio thread too.

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

class CSpareBuffer
{
public:
  // Room for length doubles (at least one), zeroed here so that its pages are in memory before the
  // audio thread takes it; false when memory runs out.
  bool Make(int length)
  {
    mData.reset(new (std::nothrow) double[static_cast<size_t>(std::max(length, 1))]());
    mLength = mData ? length : -1;
    return mData != nullptr;
  }
  bool Fits(int length) const { return mData && mLength == length; }

  // The member's buffer and its length for this one.
  template <class Length>
  void Exchange(double*& ring, Length& length)
  {
    double* mine = mData.release();
    mData.reset(ring);
    ring = mine;
    const int old = static_cast<int>(length);
    length = static_cast<Length>(mLength);
    mLength = old;
  }
  template <class Length>
  void Exchange(std::unique_ptr<double[]>& ring, Length& length)
  {
    std::swap(ring, mData);
    const int old = static_cast<int>(length);
    length = static_cast<Length>(mLength);
    mLength = old;
  }

private:
  std::unique_ptr<double[]> mData;
  int mLength = -1;
};
