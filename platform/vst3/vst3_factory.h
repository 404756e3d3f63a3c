// VST 3 module factory: factory and class records, IPluginFactory 1-3 and the module exports.
#pragma once

#include "vst3_base.h"

namespace Steinberg {

struct PFactoryInfo {
    enum FactoryFlags {
        kNoFlags = 0,
        kClassesDiscardable = 1 << 0,
        kLicenseCheck = 1 << 1,
        // The flags skip bit 2, so kComponentNonDiscardable is 8 and kUnicode is 16.
        kComponentNonDiscardable = 1 << 3,
        kUnicode = 1 << 4,
    };
    // These sizes count char8 units and include the terminator: vendor holds at most 63
    // characters.
    enum { kURLSize = 256, kEmailSize = 128, kNameSize = 64 };

    char8 vendor[kNameSize];
    char8 url[kURLSize];
    char8 email[kEmailSize];
    int32 flags;
};

struct PClassInfo {
    // kManyInstances is the largest int32, used as the cardinality of a class that can be created
    // any number of times.
    enum ClassCardinality { kManyInstances = 0x7FFFFFFF };
    enum { kCategorySize = 32, kNameSize = 64 };

    TUID cid;
    int32 cardinality;
    char8 category[kCategorySize];
    char8 name[kNameSize];
};

// PClassInfo2 repeats PClassInfo's first four fields in the same order. Both therefore keep
// category at 20 and name at 52.
struct PClassInfo2 {
    enum { kVendorSize = 64, kVersionSize = 64, kSubCategoriesSize = 128 };

    TUID cid;
    int32 cardinality;
    char8 category[PClassInfo::kCategorySize];
    char8 name[PClassInfo::kNameSize];
    uint32 classFlags;
    char8 subCategories[kSubCategoriesSize];
    char8 vendor[kVendorSize];
    char8 version[kVersionSize];
    char8 sdkVersion[kVersionSize];
};

// PClassInfoW has the same field order as PClassInfo2. Its name, vendor, version and sdkVersion
// are char16, which doubles their byte size, while category and subCategories stay char8.
struct PClassInfoW {
    enum { kVendorSize = 64, kVersionSize = 64, kSubCategoriesSize = 128 };

    TUID cid;
    int32 cardinality;
    char8 category[PClassInfo::kCategorySize];
    char16 name[PClassInfo::kNameSize];
    uint32 classFlags;
    char8 subCategories[kSubCategoriesSize];
    char16 vendor[kVendorSize];
    char16 version[kVersionSize];
    char16 sdkVersion[kVersionSize];
};

class IPluginFactory : public FUnknown {
public:
    K3_VST3_IID(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
    virtual tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 PLUGIN_API countClasses() = 0;
    virtual tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) = 0;
    // cid and iid are raw 16-byte ids, not text.
    virtual tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

// Each factory level derives from the previous one, so a pointer to IPluginFactory3 also serves
// every IPluginFactory and IPluginFactory2 call.
class IPluginFactory2 : public IPluginFactory {
public:
    K3_VST3_IID(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
    virtual tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    K3_VST3_IID(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
    virtual tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult PLUGIN_API setHostContext(FUnknown* context) = 0;
};

// Signatures of the three C-linkage exports of a Linux module.
using GetFactoryProc = IPluginFactory* (*)();
using ModuleEntryFunc = bool (*)(void* sharedLibraryHandle);
using ModuleExitFunc = bool (*)();

// vendor (64), url (256) and email (128) bytes put flags at 448, and with its 4 bytes the record
// is 452.
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448, "PFactoryInfo layout");
// The 16-byte TUID and the 4-byte cardinality put category at 20. Its 32 bytes put name at 52, and
// name's 64 bytes end the record at 116.
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, category) == 20 &&
                  offsetof(PClassInfo, name) == 52,
              "PClassInfo layout");
// classFlags follows name at 116. subCategories starts at 120 and runs 128 bytes to 248, and each
// of vendor, version and sdkVersion adds 64: 312, 376 and 440.
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
                  offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
                  offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376,
              "PClassInfo2 layout");
// name holds 64 char16 units (128 bytes), so classFlags moves to 180 and subCategories to 184. The
// three char16 fields then add 128 each: 312, 440, 568 and 696.
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, name) == 52 &&
                  offsetof(PClassInfoW, classFlags) == 180 && offsetof(PClassInfoW, subCategories) == 184 &&
                  offsetof(PClassInfoW, vendor) == 312 && offsetof(PClassInfoW, version) == 440 &&
                  offsetof(PClassInfoW, sdkVersion) == 568,
              "PClassInfoW layout");

namespace Vst {

// Class categories of PClassInfo::category.
constexpr const char8* kVstAudioEffectClass = "Audio Module Class";
constexpr const char8* kVstComponentControllerClass = "Component Controller Class";
constexpr const char8* kPluginCompatibilityClass = "Plugin Compatibility Class";

// PClassInfo2::classFlags of an audio class.
enum ComponentFlags { kDistributable = 1 << 0, kSimpleModeSupported = 1 << 1 };

// Common sub-category texts.
namespace PlugType {
// A nested sub-category is written as parent, a '|' and child, as in kFxDynamics.
constexpr const char8* kFx = "Fx";
constexpr const char8* kFxDynamics = "Fx|Dynamics";
constexpr const char8* kFxEQ = "Fx|EQ";
constexpr const char8* kInstrument = "Instrument";
constexpr const char8* kInstrumentSynth = "Instrument|Synth";
constexpr const char8* kMono = "Mono";
constexpr const char8* kStereo = "Stereo";
} // namespace PlugType

} // namespace Vst
} // namespace Steinberg
