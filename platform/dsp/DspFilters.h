#pragma once
// Everything of the filter-design layer in one include.

#include "platform/dsp/DspButterworth.h"
#include "platform/dsp/DspCascade.h"
#include "platform/dsp/DspFilter.h"
#include "platform/dsp/DspTypes.h"
