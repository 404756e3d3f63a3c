// A host's component handler on the heap, as a real host keeps it: the last release deletes it,
// so a call after the host let go of it is a use after free under AddressSanitizer. Tests
// override the calls they watch; the edits are taken and ignored.
#pragma once

#include "platform/vst3/vst3_controller.h"
#include "platform/vst3/vst3_refcount.h"

namespace k3test
{

class HeapHandler : public Steinberg::Vst::IComponentHandler, public k3::vst3::RefCounted
{
public:
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
  {
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return retain(); }
  Steinberg::uint32 PLUGIN_API release() override { return drop(); }
  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
  {
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32) override { return Steinberg::kResultOk; }
};

} // namespace k3test
