#pragma once
// Small records the framework passes around.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/iplug/IPlugConstants.h"

namespace iplug
{

// What a format hands to the plug-in's constructor; empty for VST 3.
struct InstanceInfo
{
};

// Fixed configuration handed to the framework base by the plug-in.
struct Config
{
  int nParams = 0;
  int nPresets = 1;
  const char* channelIOStr = "";
  const char* pluginName = "";
  const char* productName = "";
  const char* mfrName = "";
  int vendorVersion = 0;
  int uniqueID = 0;
  int mfrID = 0;
  int latency = 0;
  bool plugDoesMidiIn = false;
  bool plugDoesMidiOut = false;
  bool plugDoesMPE = false;
  bool plugDoesChunks = true;
  int plugType = kEffect;
  bool plugHasUI = false;
  int plugWidth = 0;
  int plugHeight = 0;
  bool plugHostResize = false;
  int plugMinWidth = 0;
  int plugMaxWidth = 0;
  int plugMinHeight = 0;
  int plugMaxHeight = 0;
  const char* bundleID = "";
  const char* appGroupID = "";
};

// One bus of a channel configuration.
struct IBusInfo
{
  ERoute direction = kInput;
  int nChannels = 0;
};

// One channel configuration, e.g. "1.2-1": main in 1, sidechain 2, main out 1.
struct IOConfig
{
  std::vector<IBusInfo> inBuses;
  std::vector<IBusInfo> outBuses;

  int NBuses(ERoute dir) const { return static_cast<int>(dir == kInput ? inBuses.size() : outBuses.size()); }
  int NChansOnBusSAFE(ERoute dir, int bus) const
  {
    const auto& b = dir == kInput ? inBuses : outBuses;
    return bus >= 0 && bus < static_cast<int>(b.size()) ? b[static_cast<size_t>(bus)].nChannels : 0;
  }
  int GetTotalNChannels(ERoute dir) const
  {
    int n = 0;
    for (const auto& b : dir == kInput ? inBuses : outBuses)
      n += b.nChannels;
    return n;
  }
};

// A short MIDI message with its sample offset.
struct IMidiMsg
{
  int mOffset = 0;
  uint8_t mStatus = 0;
  uint8_t mData1 = 0;
  uint8_t mData2 = 0;

  IMidiMsg() = default;
  IMidiMsg(int offset, uint8_t status, uint8_t d1, uint8_t d2) : mOffset(offset), mStatus(status), mData1(d1), mData2(d2) {}
};

struct ISysEx
{
  int mOffset = 0;
  const uint8_t* mData = nullptr;
  int mSize = 0;
};

// Transport information of the block being processed.
struct ITimeInfo
{
  double mTempo = 120.0;
  double mSamplePos = -1.0;
  double mPPQPos = -1.0;
  double mLastBar = -1.0;
  double mCycleStart = -1.0;
  double mCycleEnd = -1.0;
  int mNumerator = 4;
  int mDenominator = 4;
  bool mTransportIsRunning = false;
  bool mTransportLoopEnabled = false;
};

} // namespace iplug
