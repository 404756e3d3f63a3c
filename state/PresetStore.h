#pragma once
// The plug-in's own preset store: the factory list, the user list and the "Init" record.
#include "platform/iplug/IPlugPreset.h"
#include "platform/iplug/WDL_PtrList.h"

class IPresetListHolder
{
public:
  IPresetListHolder() = default;
  IPresetListHolder(const IPresetListHolder&) = delete;
  IPresetListHolder& operator=(const IPresetListHolder&) = delete;
  ~IPresetListHolder();

  // Deletes every record of the user list.
  void EmptyUserPresets();

  WDL_PtrList<iplug::IPreset> mFactoryPresets;
  WDL_PtrList<iplug::IPreset> mUserPresets;
  iplug::IPreset mInitPreset;
  bool mUseOwnPresetStore = false;
  // Set while the editor recalls a stored record: the readers then apply only kPresetParams.
  bool mPresetParamsOnly = false;
};

namespace k3state
{
// Copies name into a record's 256-character field: at most 255 characters, NUL-padded.
void SetPresetName(iplug::IPreset& preset, const char* name);
} // namespace k3state
