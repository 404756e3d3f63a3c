// VST 3 component: Vst scalar types, bus constants and records, speaker arrangements, IComponent.
#pragma once

#include "vst3_base.h"

namespace Steinberg {
namespace Vst {

using String128 = char16[128];
using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using TQuarterNotes = double;
using Sample32 = float;
using Sample64 = double;
using TSamples = int64;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using KnobMode = int32;
using CtrlNumber = int16;
using TChar = char16;

// kNumMediaTypes takes the value after kEvent, so it equals 2 and counts the media types listed
// before it.
enum MediaTypes { kAudio = 0, kEvent = 1, kNumMediaTypes };
enum BusDirections { kInput = 0, kOutput = 1 };
enum BusTypes { kMain = 0, kAux = 1 };
enum IoModes { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };

constexpr ParamID kNoParamId = 0xFFFFFFFF;
constexpr uint32 kNoTail = 0;
constexpr uint32 kInfiniteTail = 0xFFFFFFFF;
constexpr UnitID kRootUnitId = 0;
constexpr UnitID kNoParentUnitId = -1;
constexpr ProgramListID kNoProgramListId = -1;

namespace SpeakerArr {
// Each speaker is one bit of a 64-bit mask, and an arrangement ORs the bits of its speakers:
// kStereo is bits 0 and 1 (value 3), while kMono is bit 19 alone.
constexpr Speaker kSpeakerL = 1 << 0;
constexpr Speaker kSpeakerR = 1 << 1;
constexpr Speaker kSpeakerM = 1 << 19;
constexpr SpeakerArrangement kEmpty = 0;
constexpr SpeakerArrangement kMono = kSpeakerM;
constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;

// Channels of an arrangement: the number of speaker bits set.
inline int32 getChannelCount(SpeakerArrangement arr)
{
    // Each pass clears the lowest set bit with arr & (arr - 1), so the loop runs once per speaker.
    // For kStereo, 3 becomes 2 and then 0, giving 2. kMono gives 1, and kEmpty never enters the
    // loop and gives 0.
    int32 n = 0;
    for (; arr; arr &= arr - 1) ++n;
    return n;
}
} // namespace SpeakerArr

struct BusInfo {
    enum BusFlags { kDefaultActive = 1 << 0, kIsControlVoltage = 1 << 1 };

    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel; // -1: all channels
};

class IComponent : public IPluginBase {
public:
    K3_VST3_IID(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
    virtual tresult PLUGIN_API getControllerClassId(TUID classId) = 0;
    virtual tresult PLUGIN_API setIoMode(IoMode mode) = 0;
    virtual int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult PLUGIN_API setActive(TBool state) = 0;
    virtual tresult PLUGIN_API setState(IBStream* state) = 0;
    virtual tresult PLUGIN_API getState(IBStream* state) = 0;
};

// The offsets follow from the field sizes. Three int32 fields put name at 12, and its 128 char16
// units (256 bytes) put busType at 268 and flags at 272, ending at 276. Changing a field type or
// the field order stops the build here rather than silently shifting the record.
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268 &&
                  offsetof(BusInfo, flags) == 272,
              "BusInfo layout");
// Three 4-byte fields with no padding give 12 bytes.
static_assert(sizeof(RoutingInfo) == 12, "RoutingInfo layout");

} // namespace Vst
} // namespace Steinberg
