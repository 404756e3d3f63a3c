/*
 * Reference-counted base that answers queryInterface for the FUnknown id and its own FObject id,
 * adding a reference before handing out the pointer, and passes addRef and release on to the
 * RefCounted counter's retain and drop. Type checks compare class-name text: isA(const char*)
 * defers to isTypeOf, which in this class matches only "FObject".
 */
#pragma once
// Reference-counted object base with class-name type queries, as the module's helper classes use it.
#include <cstring>

#include "platform/vst3/vst3_base.h"
#include "platform/vst3/vst3_refcount.h"

namespace Steinberg
{

class FObject : public FUnknown, public k3::vst3::RefCounted
{
public:
  // Identity of FObject itself for queryInterface (own id).
  K3_VST3_IID(0x6B0F4C3E, 0x1A2D4F5B, 0x8E7C9D01, 0x2F3A4B5C);

  FObject() = default;
  FObject(const FObject&) = delete;
  FObject& operator=(const FObject&) = delete;
  virtual ~FObject() = default;

  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override
  {
    if (!obj)
      return kInvalidArgument;
    if (iidEqual(queryIid, FUnknown::iid) || iidEqual(queryIid, FObject::iid))
    {
      // The caller owns the reference taken here and gives it back with release.
      addRef();
      *obj = static_cast<FObject*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return retain(); }
  uint32 PLUGIN_API release() override { return drop(); }

  virtual void update(FUnknown* changedUnknown, int32 message) {}
  virtual const char* isA() const { return "FObject"; }
  virtual bool isA(const char* s) const { return isTypeOf(s, true); }
  virtual bool isTypeOf(const char* s, bool askBaseClass = true) const
  {
    return s && std::strcmp(s, "FObject") == 0;
  }
};

} // namespace Steinberg
