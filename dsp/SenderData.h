#pragma once
// The plug-in's display records: level display, loudness distribution and the two spectra.

#include "platform/iplug/ISenderData.h"

using LevelDisplayRecord = ISenderDataExt<5, 1>;
using LoudnessDistRecord = ISenderDataExt<3, 1>;
using SpectrumRecord = ISenderDataExt<2, 4096>;

K3_RECORD_LAYOUT(LevelDisplayRecord, 5, 1);
K3_RECORD_LAYOUT(LoudnessDistRecord, 3, 1);
K3_RECORD_LAYOUT(SpectrumRecord, 2, 4096);
static_assert(sizeof(LevelDisplayRecord) == 52 && sizeof(LoudnessDistRecord) == 44 && sizeof(SpectrumRecord) == 32800,
              "record sizes the displays expect");
