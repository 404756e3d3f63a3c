/*
 * Sets the parameter from a normalised value, tells the host, then runs OnParamChange with kUI; an
 * unknown index does nothing.
 */
#include "platform/iplug/IPlugAPIBase.h"

#include "platform/iplug/IParam.h"

namespace iplug
{

void IPlugAPIBase::SetParameterValue(int paramIdx, double normalizedValue)
{
  IParam* param = GetParam(paramIdx);
  if (!param)
    return;
  param->SetNormalized(normalizedValue);
  InformHostOfParamChange(paramIdx, normalizedValue);
  OnParamChange(paramIdx, kUI, -1);
}

} // namespace iplug
