#pragma once
// Host codes: which application hosts the plug-in, found from the name it reports.
#include "platform/iplug/WDL_String.h"

namespace iplug
{
class IPluginBase;
}

// Host codes the plug-in tests for.
enum EHostCode
{
  kHostUnknown = 0,
  kHostReaper = 1,
  kHostProTools = 2,
  kHostFLStudio = 7,
  kHostAbletonLive = 9,
  kHostLogic = 21,
  kHostGarageBand = 22,
  kHostStudioOne = 26,
  kHostArdour = 28,
  kHostWavelab = 31,
  kHostWavelabElements = 32,
  kHostBitwig = 34,
  kHostWaveform = 38,
  kHostSadie = 46,
  kHostMixbus32C = 51,
  kHostVSTLive = 58,
};

struct SHostEntry
{
  const char* mSearch; // lower case
  int mCode;
};

constexpr int kNumHostEntries = 67;
extern const SHostEntry kHostTable[kNumHostEntries];

// The code of the first table row whose search text occurs in the lower-cased name (first 255
// characters); 0 when none does.
int LookUpHost(const char* name);

// Display name of a host code; "Unknown" for 0, -1 and anything not in the table.
const char* GetHostDisplayName(int hostCode);
void GetHostDisplayName(const iplug::IPluginBase& plugin, WDL_String& out);
