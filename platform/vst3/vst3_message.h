// VST 3 messaging and host context: IAttributeList, IMessage, IConnectionPoint, IHostApplication,
// IPlugInterfaceSupport.
#pragma once

#include "vst3_component.h"

namespace Steinberg {
namespace Vst {

class IAttributeList : public FUnknown {
public:
    K3_VST3_IID(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
    using AttrID = const char8*;
    // Values are stored under an 8-bit id. Integers are widened to int64 and reals to double
    // whatever their source type.
    virtual tresult PLUGIN_API setInt(AttrID id, int64 value) = 0;
    virtual tresult PLUGIN_API getInt(AttrID id, int64& value) = 0;
    virtual tresult PLUGIN_API setFloat(AttrID id, double value) = 0;
    virtual tresult PLUGIN_API getFloat(AttrID id, double& value) = 0;
    virtual tresult PLUGIN_API setString(AttrID id, const TChar* string) = 0;
    // sizeInBytes counts bytes, not char16 units, so a String128 buffer is passed as 256.
    virtual tresult PLUGIN_API getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    // getBinary copies no bytes. It hands back a pointer to data the list holds, together with its
    // size, through the two reference parameters.
    virtual tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
};

class IMessage : public FUnknown {
public:
    K3_VST3_IID(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
    virtual FIDString PLUGIN_API getMessageID() = 0;
    virtual void PLUGIN_API setMessageID(FIDString id) = 0;
    // Not addRef'd for the caller.
    virtual IAttributeList* PLUGIN_API getAttributes() = 0;
};

class IConnectionPoint : public FUnknown {
public:
    K3_VST3_IID(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
    // connect and disconnect take the peer point, and notify sends an IMessage to it once
    // connected.
    virtual tresult PLUGIN_API connect(IConnectionPoint* other) = 0;
    virtual tresult PLUGIN_API disconnect(IConnectionPoint* other) = 0;
    virtual tresult PLUGIN_API notify(IMessage* message) = 0;
};

// Host context handed to initialize; creates IMessage and IAttributeList objects (cid = iid).
class IHostApplication : public FUnknown {
public:
    K3_VST3_IID(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
    virtual tresult PLUGIN_API getName(String128 name) = 0;
    // Both cid and iid are raw TUIDs, and the new object comes back through obj.
    virtual tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) = 0;
};

class IPlugInterfaceSupport : public FUnknown {
public:
    K3_VST3_IID(0x4FB58B9E, 0x9EAA4E0F, 0xAB361C1C, 0xCCB56FEA);
    // The interface to ask about is passed as a raw TUID, and the answer comes back as a tresult.
    virtual tresult PLUGIN_API isPlugInterfaceSupported(const TUID iid) = 0;
};

} // namespace Vst
} // namespace Steinberg
