/*
 * Designs one K-weighting biquad stage for a sample rate: chooses the shelf's or the high-pass's
 * prototype values, pre-warps with tan(pi f0 / fs), and divides every coefficient by a0 so that
 * Process need not divide.
 */
#include "dsp/KWeighting.h"

#include <cmath>

namespace
{
// pi x f0 of the two stages; tan(pi f0 / fs) is the bilinear pre-warp.
constexpr double kShelfPiF0 = 5284.078578647624;
constexpr double kHighPassPiF0 = 119.80611514558424;
constexpr double kPi = 3.14159265358979323846;
} // namespace

void CKWeightingStage::Design(double fs, int kind)
{
  mFs = fs;
  double piF0;
  if (kind == kShelf)
  {
    piF0 = kShelfPiF0;
    mVb = 1.25872093023256;
    mC = 1.0;
    mVh = 1.58486470113086;
    mQ = 0.70717523695542;
  }
  else
  {
    piF0 = kHighPassPiF0;
    // With mVb and mC zero, the numerator is mVh (1, -2, 1) / a0.
    mVb = 0.0;
    mC = 0.0;
    mVh = 1.00499489871469;
    mQ = 0.50032703732504;
  }
  mF0 = kind == kShelf ? kShelfPiF0 / kPi : 38.13547087611304;
  // A rate of zero or below leaves K at 0 instead of dividing by it.
  mK = fs > 0.0 ? std::tan(piF0 / fs) : 0.0;
  mK2 = mK * mK;
  mA0 = 1.0 + mK / mQ + mK2;
  mB0 = (mVh + mVb * mK / mQ + mC * mK2) / mA0;
  mB1 = 2.0 * (mC * mK2 - mVh) / mA0;
  mB2 = (mVh - mVb * mK / mQ + mC * mK2) / mA0;
  mA1 = 2.0 * (mK2 - 1.0) / mA0;
  mA2 = (1.0 - mK / mQ + mK2) / mA0;
  mA0n = 1.0;
}
