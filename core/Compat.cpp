/*
 * Implements the VST 3 compatibility class, which reports the older class id that this plug-in
 * replaces. MakeCompatibilityUID builds that id from the plug-in's unique id and name through
 * MakeVST2CompatibleUID. MakeCompatibilityJSON pairs it with the processor's id as text, and
 * GetCompatibilityJSON writes that text to the host's stream.
 */
#include "core/Compat.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/PluginFactory.h"

using namespace Steinberg;

FUnknown* IPlugVST3_Compatibility::createInstance(void*)
{
  // Casting to the interface first makes the returned FUnknown pointer come from the
  // IPluginCompatibility base.
  return static_cast<IPluginCompatibility*>(new IPlugVST3_Compatibility());
}

tresult PLUGIN_API IPlugVST3_Compatibility::queryInterface(const TUID iid, void** obj)
{
  if (obj && iidEqual(iid, IPluginCompatibility::iid))
  {
    // The caller receives a counted reference, so the count is raised before the pointer is handed
    // out.
    addRef();
    *obj = static_cast<IPluginCompatibility*>(this);
    return kResultOk;
  }
  // Any other interface is left to FObject.
  return FObject::queryInterface(iid, obj);
}

bool IPlugVST3_Compatibility::isTypeOf(const char* s, bool askBaseClass) const
{
  if (!s)
    return false;
  if (std::strcmp(s, "IPlugVST3_Compatibility") == 0)
    return true;
  return askBaseClass && FObject::isTypeOf(s, true);
}

void IPlugVST3_Compatibility::MakeCompatibilityJSON(char* out, int size)
{
  FUID newID, oldID;
  MakeProcessorUID(newID);
  MakeCompatibilityUID(oldID);
  // Each id prints as 32 hex characters plus a terminator.
  char newText[33], oldText[33];
  newID.toString(newText);
  oldID.toString(oldText);
  std::snprintf(out, static_cast<size_t>(size), "[{\"New\": \"%s\", \"Old\" : [\"%s\", ] , }]", newText, oldText);
}

tresult IPlugVST3_Compatibility::GetCompatibilityJSON(IBStream* stream)
{
  if (!stream)
    return kInvalidArgument;
  char text[1024];
  MakeCompatibilityJSON(text, sizeof(text));
  // Writes the text without its terminating zero.
  return stream->write(text, static_cast<int32>(std::strlen(text)), nullptr);
}

FUID& MakeVST2CompatibleUID(FUID& uid, int uniqueID, const char* pluginName, bool controller)
{
  char text[64];
  // Builds 32 hex digits: a 6-digit prefix chosen by controller, then 8 digits for the unique id,
  // then 2 for each of the first nine name bytes, lowercased and zero-padded when the name is
  // shorter or null.
  int n = std::snprintf(text, sizeof(text), "%06X", controller ? 0x565345 : 0x565354);
  n += std::snprintf(text + n, sizeof(text) - static_cast<size_t>(n), "%08X", static_cast<unsigned>(uniqueID));
  const size_t nameLen = pluginName ? std::strlen(pluginName) : 0;
  for (size_t i = 0; i < 9; ++i)
  {
    const unsigned byte =
      i < nameLen ? static_cast<unsigned>(std::tolower(static_cast<unsigned char>(pluginName[i]))) : 0u;
    n += std::snprintf(text + n, sizeof(text) - static_cast<size_t>(n), "%02X", byte & 0xFF);
  }
  uid.fromString(text);
  return uid;
}

FUID& MakeCompatibilityUID(FUID& uid)
{
  return MakeVST2CompatibleUID(uid, kPluginUniqueID, kPluginName, false);
}
