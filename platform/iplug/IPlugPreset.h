#pragma once
// One preset record: a name, a category and a state chunk.
#include <cstring>

#include "platform/iplug/IByteChunk.h"

namespace iplug
{

constexpr int kMaxPresetNameLen = 256;

struct IPreset
{
  bool mInitialized = false;
  char mName[kMaxPresetNameLen];
  int mGroup = -1;
  IByteChunk mChunk;

  IPreset()
  {
    std::memset(mName, 0, sizeof(mName));
    std::strcpy(mName, "empty");
  }
};

} // namespace iplug
