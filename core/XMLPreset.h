#pragma once
// Preset files: the default preset and user presets in the "PresetXMLTree" format.
#include <cstdint>
#include <string>

#include "core/params/Params.h"
#include "platform/iplug/WDL_String.h"
#include "state/PresetXMLTree.h"

class IXMLPreset
{
public:
  // Reads a file into the parameters (see the .cpp for the order of reset, store and recall).
  // keepSwitches leaves "Bypass" and "Parameter AB" as they are. A file that is not read changes
  // nothing; problem (when given) tells why.
  bool LoadPresetXMLFile(const char* path, WDL_String& presetName, bool applyAll, bool checkOnly,
                         bool presetParamsOnly, bool keepSwitches = false,
                         k3state::EPresetFileProblem* problem = nullptr);
  // folder + "/default.qvx", every value applied but "Bypass" and "Parameter AB" (a new instance
  // never starts bypassed or on set B), no recall.
  bool LoadDefaultPreset(const char* vst3Folder);
  // Writes the current values of all parameters; problem (when given) tells why nothing was written.
  bool SavePresetXML(const char* path, const char* presetName, k3state::EPresetFileProblem* problem = nullptr);
  // folder + "/default.qvx", named "Init".
  bool SaveDefaultPreset(const char* vst3Folder, k3state::EPresetFileProblem* problem = nullptr);
  // Reads a file into values (one per parameter): table parameters at their defaults, then the
  // file's converted values. values is left alone when the file is rejected.
  bool ReadPresetXMLFile(const char* path, double* values, WDL_String& presetName, bool presetParamsOnly);

  // Texts that would stand in for the plug-in's own name and version; empty here.
  WDL_String mXMLPluginName;
  WDL_String mXMLVersionText;
  const IPresetParamEntry* mXMLPresetTable = nullptr;
  uint8_t mXMLUsePresetTable = 0;
  const char* const* mXMLAltPluginNames = nullptr;
  uint8_t mXMLUseAltPluginNames = 0;
};

namespace k3state
{
inline constexpr const char* kPresetFileExtension = ".qvx";
inline constexpr const char* kDefaultPresetFileName = "default.qvx";
// folder + "/" + fileName; false when either is empty or the result would exceed the path limit.
bool JoinPath(const char* folder, const char* fileName, WDL_String& out);
// The preset name a save path gives: the file name without folder and last extension.
void PresetNameFromPath(const char* path, WDL_String& name);
// A path as a message names it: one of more than kMessagePathChars characters keeps its start and
// its file name with "..." between (a name longer than a file system's 255 keeps its start and
// end), so that a message box shows the whole message and its button at the smallest editor size.
inline constexpr size_t kMessagePathChars = 120;
inline constexpr size_t kMessageNameChars = 255;
std::string PathForMessage(const char* path);
} // namespace k3state
