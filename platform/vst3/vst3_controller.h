// VST 3 edit controller side: parameter records, IEditController(2), the host's component
// handler, units, MIDI mapping, channel context and the gain-reduction extension.
#pragma once

#include "vst3_message.h"

namespace Steinberg {

// Only declared here, because createView returns it by pointer and needs no full definition.
class IPlugView;

namespace Vst {

struct ParameterInfo {
    enum ParameterFlags {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        // The program-change and bypass flags sit at bits 15 and 16, apart from the low bits 0 to
        // 4 of the other flags.
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };

    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount; // 0 continuous, 1 toggle, N discrete
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// Each restart reason is a single bit so that several can be ORed into one restartComponent call.
// For example, kParamValuesChanged | kLatencyChanged is 4 | 8 = 12.
enum RestartFlags {
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
    kNoteExpressionChanged = 1 << 6,
    kIoTitlesChanged = 1 << 7,
    kPrefetchableSupportChanged = 1 << 8,
    kRoutingInfoChanged = 1 << 9,
    kKeyswitchChanged = 1 << 10,
    kParamIDMappingChanged = 1 << 11,
};

// These are the values passed to IEditController2::setKnobMode.
enum KnobModes { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

// Implemented by the host.
class IComponentHandler : public FUnknown {
public:
    K3_VST3_IID(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
    // beginEdit, performEdit and endEdit take the same ParamID and form one edit. performEdit
    // carries the new value in normalized form, the same form getParamNormalized returns.
    virtual tresult PLUGIN_API beginEdit(ParamID id) = 0;
    virtual tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult PLUGIN_API endEdit(ParamID id) = 0;
    virtual tresult PLUGIN_API restartComponent(int32 flags) = 0;
};

class IComponentHandler2 : public FUnknown {
public:
    K3_VST3_IID(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
    // setDirty takes a TBool, so the same call both marks the state as changed and clears that
    // mark.
    virtual tresult PLUGIN_API setDirty(TBool state) = 0;
    virtual tresult PLUGIN_API requestOpenEditor(FIDString name) = 0;
    // startGroupEdit and finishGroupEdit are a pair with no arguments, meant to enclose a run of
    // the single-parameter edit calls of IComponentHandler.
    virtual tresult PLUGIN_API startGroupEdit() = 0;
    virtual tresult PLUGIN_API finishGroupEdit() = 0;
};

// setState/getState sit in other slots than IComponent's pair of the same signature: a class
// implementing both interfaces needs separate intermediate implementations.
class IEditController : public IPluginBase {
public:
    K3_VST3_IID(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
    // setComponentState is separate from setState and getState, which carry the controller's own
    // stream. It takes an IBStream holding the component's state.
    virtual tresult PLUGIN_API setComponentState(IBStream* state) = 0;
    virtual tresult PLUGIN_API setState(IBStream* state) = 0;
    virtual tresult PLUGIN_API getState(IBStream* state) = 0;
    virtual int32 PLUGIN_API getParameterCount() = 0;
    virtual tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    // A String128 parameter decays to a char16 pointer, so the callee writes into a 128-unit
    // buffer owned by the caller.
    virtual tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    // normalizedParamToPlain and plainParamToNormalized convert in opposite directions for one
    // ParamID. The remaining value calls work on the normalized form.
    virtual ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue PLUGIN_API getParamNormalized(ParamID id) = 0;
    virtual tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) = 0;
    // The caller owns the returned reference; null means no editor.
    virtual IPlugView* PLUGIN_API createView(FIDString name) = 0;
};

// This interface derives from FUnknown rather than IEditController, so it adds no slots to that
// vtable and is reached by queryInterface on the same object.
class IEditController2 : public FUnknown {
public:
    K3_VST3_IID(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
    virtual tresult PLUGIN_API setKnobMode(KnobMode mode) = 0;
    virtual tresult PLUGIN_API openHelp(TBool onlyCheck) = 0;
    virtual tresult PLUGIN_API openAboutBox(TBool onlyCheck) = 0;
};

class IMidiMapping : public FUnknown {
public:
    K3_VST3_IID(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
    // The answer is written into id. The tresult tells whether the bus, channel and controller
    // number have an assignment at all.
    virtual tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                           CtrlNumber midiControllerNumber, ParamID& id) = 0;
};

// A unit links to its parent through parentUnitId, and to a program list through programListId.
// kRootUnitId, kNoParentUnitId and kNoProgramListId from the component header are the reserved
// values for these fields.
struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

class IUnitInfo : public FUnknown {
public:
    K3_VST3_IID(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
    virtual int32 PLUGIN_API getUnitCount() = 0;
    virtual tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 PLUGIN_API getProgramListCount() = 0;
    virtual tresult PLUGIN_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    // Programs are addressed by a list id together with an index inside that list. The valid
    // indexes run from 0 up to ProgramListInfo::programCount minus 1.
    virtual tresult PLUGIN_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult PLUGIN_API getProgramInfo(ProgramListID listId, int32 programIndex, FIDString attributeId,
                                              String128 attributeValue) = 0;
    virtual tresult PLUGIN_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult PLUGIN_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                   String128 name) = 0;
    virtual UnitID PLUGIN_API getSelectedUnit() = 0;
    virtual tresult PLUGIN_API selectUnit(UnitID unitId) = 0;
    virtual tresult PLUGIN_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                            UnitID& unitId) = 0;
    virtual tresult PLUGIN_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
};

namespace ChannelContext {
// Implemented by the controller: the host reports the track's name, colour and so on.
class IInfoListener : public FUnknown {
public:
    K3_VST3_IID(0x0F194781, 0x8D984ADA, 0xBBA0C1EF, 0xC011D8D0);
    virtual tresult PLUGIN_API setChannelContextInfos(IAttributeList* list) = 0;
};
} // namespace ChannelContext

// id takes 4 bytes, and each String128 takes 256, which puts title at 4, shortTitle at 260, units
// at 516 and stepCount at 772. 776 is already 8-aligned for the double, so unitId lands at 784 and
// flags at 788, for 792 in all.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, title) == 4 &&
                  offsetof(ParameterInfo, shortTitle) == 260 && offsetof(ParameterInfo, units) == 516 &&
                  offsetof(ParameterInfo, stepCount) == 772 && offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
                  offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788,
              "ParameterInfo layout");
// UnitInfo is 4 + 4 + 256 + 4 = 268 bytes, and ProgramListInfo is 4 + 256 + 4 = 264 bytes.
static_assert(sizeof(UnitInfo) == 268 && sizeof(ProgramListInfo) == 264, "unit record layouts");

} // namespace Vst
} // namespace Steinberg

namespace Presonus {
// Implemented by the edit controller: the current gain reduction in dB (0 or negative),
// polled by the host while the plug-in is active.
class IGainReductionInfo : public Steinberg::FUnknown {
public:
    // This interface derives from FUnknown, so it is found by queryInterface on the controller
    // object rather than through an IEditController slot.
    K3_VST3_IID(0x8E3C292C, 0x95924F9D, 0xB2590B1E, 0x100E4198);
    virtual double PLUGIN_API getGainReductionValueInDb() = 0;
};
} // namespace Presonus
