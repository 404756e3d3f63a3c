/*
 * Maps the name a host reports to a numeric host code, and a code to a display name. LookUpHost
 * lowercases the name and returns the code of the first kHostTable entry found anywhere inside it,
 * so table order decides overlaps. GetHostDisplayName looks codes up in a separate table. Its
 * overload does the same for the plug-in's current host.
 */
#include "core/HostIdentification.h"

#include <cctype>
#include <cstring>

#include "platform/iplug/IPluginBase.h"

// The first hit wins, so longer strings come before shorter ones they contain: "vst live" before
// "live", "wavelab elements" before "wavelab", and "kv_elementfx" before "element", both giving
// 52. The generic "standalone" and "www" come last, so any specific name matches first.
const SHostEntry kHostTable[kNumHostEntries] = {
  {"vst live", 58},
  {"reaper", 1},
  {"protools", 2},
  {"cubase", 3},
  {"nuendo", 4},
  {"cakewalk", 5},
  {"vegas", 6},
  {"fruity", 7},
  {"samplitude", 8},
  {"live", 9},
  {"tracktion", 10},
  {"ntracks", 11},
  {"melodyne", 12},
  {"vstmanlib", 13},
  {"aulab", 14},
  {"forte", 15},
  {"chainer", 16},
  {"audition", 17},
  {"orion", 18},
  {"bias", 19},
  {"sawstudio", 20},
  {"logic", 21},
  {"garageband", 22},
  {"digital", 23},
  {"audiomulch", 25},
  {"presonus", 26},
  {"vst3plugintesthost", 27},
  {"ardour", 28},
  {"renoise", 29},
  {"openmpt", 30},
  {"wavelab elements", 32},
  {"wavelab", 31},
  {"twistedwave", 33},
  {"bitwig studio", 34},
  {"reason", 36},
  {"gwvst", 37},
  {"waveform", 38},
  {"audacity", 39},
  {"acoustica", 40},
  {"plugindoctor", 41},
  {"izotope rx", 42},
  {"savihost", 43},
  {"blue cat's vst host", 44},
  {"blue cat's vst3 host", 45},
  {"sadie", 46},
  {"spectralayers", 47},
  {"vsthost", 48},
  {"vst plugin analyser", 49},
  {"wavosaur", 50},
  {"mixbus32c", 51},
  {"kv_elementfx", 52},
  {"element", 52},
  {"juce vst host", 53},
  {"komplete kontrol", 54},
  {"vst3shell", 55},
  {"com.uaudio.luna", 56},
  {"audiogridderserver", 57},
  {"equalizer apo", 59},
  {"architect", 60},
  {"izotope vst3 host", 61},
  {"cantabile 3", 62},
  {"plugin buddy", 63},
  {"finalcut", 64},
  {"dream ii", 65},
  {"metaplugin", 67},
  {"standalone", 24},
  {"www", 35},
};

namespace
{

struct SHostName
{
  int mCode;
  const char* mName;
};

// Searched linearly by code, so the order here affects only speed.
const SHostName kHostNames[] = {
  {1, "Reaper"}, {2, "Protools"}, {3, "Cubase"}, {4, "Nuendo"}, {5, "Cakewalk"}, {6, "Vegas"}, {7, "FL Studio"},
  {8, "Samplitude"}, {9, "Ableton Live"}, {10, "Tracktion"}, {11, "n-Track Studio"}, {12, "Melodyne"},
  {13, "Vst-Scanner"}, {14, "Aulab"}, {15, "Forte"}, {16, "Chainer"}, {17, "Audition"}, {18, "Orion"},
  {19, "Bias"}, {20, "Sawstudio"}, {21, "Logic Pro"}, {22, "Garageband"}, {23, "Digital Performer"},
  {24, "Standalone"}, {25, "Audiomulch"}, {26, "Studio One"}, {27, "Vst3 Test Host"}, {28, "Ardour"},
  {29, "Renoise"}, {30, "OpenMPT"}, {31, "Wavelab"}, {32, "Wavelab Elements"}, {33, "TwistedWave"},
  {34, "Bitwig Studio"}, {35, "WWW"}, {36, "Reason"}, {37, "GoldWave"}, {38, "Waveform"}, {39, "Audacity"},
  {40, "Acoustica"}, {41, "Plugindoctor"}, {42, "Izotope RX"}, {43, "Savihost"}, {44, "Blue Cat's VST Host"},
  {45, "Blue Cat's VST3 Host"}, {46, "Sadie"}, {47, "SpectraLayers"}, {48, "VSTHost"},
  {49, "VST Plugin Analyser"}, {50, "Wavosaur"}, {51, "Mixbus32C"}, {52, "Kushview Element"},
  {53, "Juce VST Host"}, {54, "NI Komplete Kontrol"}, {55, "VST3Shell"}, {56, "Luna"},
  {57, "AudioGridderServer"}, {58, "VST Live"}, {59, "Equalizer APO"}, {60, "Architect"},
  {61, "Izotope VST3 Host"}, {62, "Cantabile 3"}, {63, "Plugin Buddy"}, {64, "FinalCut"},
  {65, "DaVinci Resolve"}, {66, "UAD Luna Win"}, {67, "DDMF MetaPlugin"},
};

} // namespace

int LookUpHost(const char* name)
{
  // Zero-filled, so the lowercased copy, cut at 255 characters, is always terminated; a null name
  // leaves it empty.
  char lower[256] = {};
  if (name)
  {
    for (int i = 0; i < 255 && name[i]; ++i)
      lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  }
  // Matches a search string anywhere in the name, e.g. "REAPER x64" becomes "reaper x64" and
  // yields 1.
  for (const SHostEntry& e : kHostTable)
    if (std::strstr(lower, e.mSearch))
      return e.mCode;
  // Returned when no entry occurs in the name, which includes a null or empty name.
  return kHostUnknown;
}

const char* GetHostDisplayName(int hostCode)
{
  for (const SHostName& n : kHostNames)
    if (n.mCode == hostCode)
      return n.mName;
  // Any code without a display entry falls back to this text.
  return "Unknown";
}

void GetHostDisplayName(const iplug::IPluginBase& plugin, WDL_String& out)
{
  // Looks up the code the plug-in reports as its host.
  out.Set(GetHostDisplayName(plugin.GetHost()));
}
