#pragma once
// Framework-wide constants.

namespace iplug
{

using sample = double;

// Where a parameter change comes from. A fixed underlying type makes any int a valid value, so
// that a caller's unknown source can be recognised and ignored.
enum EParamSource : int
{
  kReset = 0,
  kHost = 1,
  kPresetRecall = 2,
  kUI = 3,
};

enum ERoute
{
  kInput = 0,
  kOutput = 1,
};

enum EIPlugPluginType
{
  kEffect = 0,
  kInstrument = 1,
  kMIDIEffect = 2,
};

constexpr int kNoParameter = -1;
constexpr int kHostNotIdentified = -1;
constexpr int kMaxBusChannels = 2;   // widest bus of the channel configurations handled here
constexpr int kMaxBusNameLength = 128;
constexpr int kIdleTimerMs = 20;

// Host parameter ids beyond the plug-in's own parameters.
constexpr unsigned kBypassParamID = 65536;       // 0x10000
constexpr unsigned kMIDICCParamStartIdx = 65538; // 0x10002, 130 ids per MIDI channel
constexpr int kCCsPerChannel = 130;

} // namespace iplug
