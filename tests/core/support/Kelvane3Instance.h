// One Kelvane3 made through its factory, as a host makes it.
#pragma once

#include "core/PluginFactory.h"
#include "platform/vst3/vst3.h"

namespace k3test
{
// The new instance's component interface (one reference, the caller's), or null when the factory refuses.
inline Steinberg::Vst::IComponent* NewKelvane3Component()
{
  using namespace Steinberg;
  IPluginFactory* f = GetKelvane3Factory();
  if (!f)
    return nullptr;
  FUID cid;
  MakeProcessorUID(cid);
  void* obj = nullptr;
  const tresult r = f->createInstance(cid, Vst::IComponent::iid, &obj);
  f->release();
  return r == kResultOk ? static_cast<Vst::IComponent*>(obj) : nullptr;
}
} // namespace k3test
