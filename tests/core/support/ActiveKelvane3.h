// One Kelvane3 made through its factory, initialised, set up and active, as a host makes it;
// deactivated and released with this object.
#pragma once

#include "core/Kelvane3.h"
#include "core/support/Kelvane3Instance.h"
#include "platform/iplug/IParam.h"
#include "platform/support/FakeVST3Host.h"

namespace k3test
{
class ActiveKelvane3
{
public:
  ActiveKelvane3(double fs, int block) : component(NewKelvane3Component()), plug(static_cast<Kelvane3*>(component))
  {
    if (!component)
      return;
    component->initialize(&host);
    ProcessSetup setup = MakeSetup(fs, block);
    plug->setupProcessing(setup);
    component->setActive(true);
  }
  ~ActiveKelvane3()
  {
    if (!component)
      return;
    component->setActive(false);
    component->terminate();
    component->release();
  }
  // A plain value, set as the editor sets it.
  void Set(int idx, double plain)
  {
    plug->GetParam(idx)->Set(plain);
    plug->OnParamChange(idx, iplug::kUI);
  }
  ActiveKelvane3(const ActiveKelvane3&) = delete;
  ActiveKelvane3& operator=(const ActiveKelvane3&) = delete;

  FakeHostApplication host;
  Steinberg::Vst::IComponent* component; // null when the factory refuses
  Kelvane3* plug;
};
} // namespace k3test
