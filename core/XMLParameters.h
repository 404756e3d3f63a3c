#pragma once
// Parameter text of the state chunk and of preset records. An empty base of the plug-in object.
#include "core/params/Params.h"
#include "platform/iplug/IByteChunk.h"

namespace k3state
{
struct PresetXMLDoc;
}

class IXMLParameters
{
public:
  // Appends length and text of all parameters' current values, named after the current preset.
  bool WriteParamsXML(iplug::IByteChunk& chunk);
  // Reads the text at pos; when accepted, stores the values (only table's parameters while
  // presetParamsOnly is set), renames the current preset and recalls every parameter.
  // Returns the position behind the text, 0 when the text is rejected.
  int ReadParamsXML(const iplug::IByteChunk& chunk, int pos, bool presetParamsOnly, const IPresetParamEntry* table);
  // Appends length and text of values[0..kNumParams-1], named presetName.
  bool PresetToXML(const double* values, iplug::IByteChunk& chunk, const char* presetName);

  // Stores an accepted document's values (step, clamp, legacy conversion), renames the current
  // preset and runs the whole-set recall.
  void ApplyParamsDoc(const k3state::PresetXMLDoc& doc, bool presetParamsOnly, const IPresetParamEntry* table);
};

// True when the table lists the parameter.
bool PresetTableHasParam(const IPresetParamEntry* table, int paramIdx);
