#pragma once
// The compatibility class: tells a host which VST 2 class id this plug-in replaces.
#include "platform/iplug/FObject.h"

namespace Steinberg
{
class IBStream;
}

class IPlugVST3_Compatibility : public Steinberg::FObject, public Steinberg::IPluginCompatibility
{
public:
  static Steinberg::FUnknown* createInstance(void* context);

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return FObject::addRef(); }
  Steinberg::uint32 PLUGIN_API release() override { return FObject::release(); }

  const char* isA() const override { return "IPlugVST3_Compatibility"; }
  bool isA(const char* s) const override { return isTypeOf(s, false); }
  bool isTypeOf(const char* s, bool askBaseClass = true) const override;

  Steinberg::tresult PLUGIN_API getCompatibilityJSON(Steinberg::IBStream* stream) override
  {
    return GetCompatibilityJSON(stream);
  }
  Steinberg::tresult GetCompatibilityJSON(Steinberg::IBStream* stream);

  // The JSON text written to the stream.
  static void MakeCompatibilityJSON(char* out, int size);
};

// The class id a VST 2 build with this four-character code and name would have had.
Steinberg::FUID& MakeVST2CompatibleUID(Steinberg::FUID& uid, int uniqueID, const char* pluginName, bool controller);
Steinberg::FUID& MakeCompatibilityUID(Steinberg::FUID& uid);
