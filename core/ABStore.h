#pragma once
// The A/B store: the parameter set that is not playing, for the 94 parameters of kPresetParams.
#include <cstdint>
#include <vector>

#include "platform/iplug/IByteChunk.h"

class Kelvane3;

namespace k3state
{
struct PresetXMLDoc;
}

class CMABStore
{
public:
  // Sets the back-pointer and stores every kPresetParams parameter's current value, in table order.
  void InitABStore(Kelvane3* plug);
  // Exchanges the playing set with the stored one (main thread, under the process mutex).
  void SwapABStore();
  // Stores the playing set; nothing else changes.
  void CopyToABStore();

  bool WriteABStoreXML(iplug::IByteChunk& chunk);
  // Returns the position behind the text, 0 when rejected (the store then keeps its values).
  int ReadABStoreXML(const iplug::IByteChunk& chunk, int pos);
  // Stores an accepted document's values as read.
  void ApplyABDoc(const k3state::PresetXMLDoc& doc);

  // The plug-in's own write of one parameter: skipped when it already holds the value.
  void SetParamFromPlain(int paramIdx, bool normalized, double value);

  int ABStoreSize() const { return static_cast<int>(mABIndices.size()); }
  int ABStoreIndex(int i) const { return mABIndices[static_cast<size_t>(i)]; }
  double ABStoreValue(int i) const { return mABValues[static_cast<size_t>(i)]; }

  Kelvane3* mABPlug = nullptr;
  std::vector<int> mABIndices;
  std::vector<double> mABValues;
  uint8_t mABSwapInProgress = 0;
};
