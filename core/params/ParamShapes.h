#pragma once
// Two power-law segments that meet at a centre value sitting at normalised 0.5.
#include "platform/iplug/IParam.h"

class ShapeLinearExt : public iplug::IParam::Shape
{
public:
  // Needs min < centre < max and positive exponents.
  ShapeLinearExt(double centre, double lowExp, double highExp) : mCentre(centre), mLowExp(lowExp), mHighExp(highExp) {}

  Shape* Clone() const override { return new ShapeLinearExt(*this); }
  int GetDisplayType() const override { return 0; }
  double NormalizedToValue(double n, const iplug::IParam& param) const override;
  double ValueToNormalized(double v, const iplug::IParam& param) const override;

  double mCentre;
  double mLowExp;
  double mHighExp;
};
