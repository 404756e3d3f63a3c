#pragma once
// A buffer of doubles made ahead of a set-up, off the audio thread, for a DSP member whose new
// setting needs a buffer of another length: the member takes it in exchange for its old one,
// which the maker then frees, off the audio thread too.

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <utility>

class CSpareBuffer
{
public:
  // Room for length doubles (at least one), each set to fill here, so that the member need not
  // clear it under the processing lock and its pages are in memory before the audio thread takes
  // it; false when memory runs out.
  bool Make(int length, double fill = 0.0)
  {
    const size_t n = static_cast<size_t>(std::max(length, 1));
    mData.reset(new (std::nothrow) double[n]);
    if (mData)
      std::fill(mData.get(), mData.get() + n, fill);
    mLength = mData ? length : -1;
    mFill = fill;
    return mData != nullptr;
  }
  bool Fits(int length) const { return mData && mLength == length; }
  // Whether every value of the buffer is fill (true only as made, before an exchange).
  bool Holds(double fill) const { return mData && mFill == fill; }

  // The member's buffer and its length for this one.
  template <class Length>
  void Exchange(double*& ring, Length& length)
  {
    double* mine = mData.release();
    mData.reset(ring);
    ring = mine;
    mFill = std::numeric_limits<double>::quiet_NaN();
    const int old = static_cast<int>(length);
    length = static_cast<Length>(mLength);
    mLength = old;
  }
  template <class Length>
  void Exchange(std::unique_ptr<double[]>& ring, Length& length)
  {
    std::swap(ring, mData);
    mFill = std::numeric_limits<double>::quiet_NaN();
    const int old = static_cast<int>(length);
    length = static_cast<Length>(mLength);
    mLength = old;
  }

private:
  std::unique_ptr<double[]> mData;
  int mLength = -1;
  double mFill = std::numeric_limits<double>::quiet_NaN();
};
