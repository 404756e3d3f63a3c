/*
 * Maps normalised 0..1 to values as two power segments that meet at mCentre at 0.5;
 * ValueToNormalized inverts each segment exactly.
 */
#include "core/params/ParamShapes.h"

#include <cmath>

double ShapeLinearExt::NormalizedToValue(double n, const iplug::IParam& param) const
{
  // Example: min 0, centre 10, lowExp 2 and n 0.25 give 10 × 0.5^0.5 ≈ 7.07, and the inverse gives
  // 0.5 × 0.707² = 0.25 back.
  if (n < 0.5)
    return param.GetMin() + (mCentre - param.GetMin()) * std::pow(2.0 * n, 1.0 / mLowExp);
  return mCentre + (param.GetMax() - mCentre) * std::pow(2.0 * n - 1.0, mHighExp);
}

double ShapeLinearExt::ValueToNormalized(double v, const iplug::IParam& param) const
{
  if (v < mCentre)
    return 0.5 * std::pow((v - param.GetMin()) / (mCentre - param.GetMin()), mLowExp);
  return 0.5 + 0.5 * std::pow((v - mCentre) / (param.GetMax() - mCentre), 1.0 / mHighExp);
}
