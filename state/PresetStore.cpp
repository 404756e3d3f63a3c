/*
 * Frees every record of both preset lists when the holder is destroyed, or only the user list on
 * request, and writes fixed-size, zero-padded preset names.
 */
#include "state/PresetStore.h"

#include <cstring>

IPresetListHolder::~IPresetListHolder()
{
  mFactoryPresets.Empty(true);
  mUserPresets.Empty(true);
}

void IPresetListHolder::EmptyUserPresets() { mUserPresets.Empty(true); }

namespace k3state
{

void SetPresetName(iplug::IPreset& preset, const char* name)
{
  const size_t n = name ? strnlen(name, iplug::kMaxPresetNameLen - 1) : 0;
  if (n)
    std::memcpy(preset.mName, name, n);
  // Zeroes from the copied text up to kMaxPresetNameLen-1 bytes, so a null or empty name leaves
  // that span blank.
  std::memset(preset.mName + n, 0, static_cast<size_t>(iplug::kMaxPresetNameLen - 1) - n);
}

} // namespace k3state
