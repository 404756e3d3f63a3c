// An instance made through the factory, initialised and active at 48 kHz and 256 samples with the
// costly features on, for the allocation tests of the processing and of the displays' feed.
#pragma once

#include <cmath>

#include "core/Kelvane3.h"
#include "core/support/Kelvane3Instance.h"
#include "platform/iplug/IParam.h"
#include "platform/support/FakeVST3Host.h"

namespace k3test
{
// Holds one instance that stays initialised and active for the object's lifetime. The destructor
// undoes the construction steps in reverse order: deactivate, terminate, then drop the factory's
// reference.
class HeavyInstance
{
public:
  HeavyInstance() : component(NewKelvane3Component()), plug(static_cast<Kelvane3*>(component)), block(256, 2, 2, 2)
  {
    host.mName = "k3test";
    component->initialize(&host);
    ProcessSetup s = MakeSetup(48000.0, 256);
    plug->setupProcessing(s);
    component->setActive(true);
    // These costly settings are applied after activation, one at a time in array order, each
    // through Set as the editor would apply them.
    struct
    {
      int idx;
      double value;
    } settings[] = {{kLookAheadBudget, 4}, {kLookAheadTime10_ms, 3}, {kDetectorLink_pct, 50}, {kSatmode, 3},
                    {kSatstages, 5}, {kSatdriveeven, 60}, {kDetectorMeterMode, 2}, {kDetectorEQ1Mode, 1},
                    {kDetectorEQ2Mode, 1}, {kDEQ_active, 1}, {kLimitMode, 2}, {kClipMode, 3}, {kVEMOMode, 1},
                    {kThreshold_dBFS, -30}};
    for (const auto& st : settings)
      Set(st.idx, st.value);
  }
  ~HeavyInstance()
  {
    component->setActive(false);
    component->terminate();
    component->release();
  }

  // Stores the plain value, then reports the change with the UI as its source, so the instance
  // reacts just as it does to an editor edit.
  void Set(int idx, double value)
  {
    plug->GetParam(idx)->Set(value);
    plug->OnParamChange(idx, iplug::kUI);
  }

  // Every input channel of each 256-sample block gets the same 0.7-amplitude sine, with the phase
  // advancing 0.05 rad per sample. Because phase is a member, the wave carries on across calls:
  // after Process(2) the phase is 25.6.
  void Process(int blocks)
  {
    for (int n = 0; n < blocks; ++n)
    {
      for (int i = 0; i < 256; ++i, phase += 0.05)
        for (auto& c : block.mIn)
          c[static_cast<size_t>(i)] = static_cast<float>(0.7 * std::sin(phase));
      plug->process(block.mData);
    }
  }

  FakeHostApplication host;
  Steinberg::Vst::IComponent* component;
  Kelvane3* plug;
  ProcessBlock block;
  double phase = 0.0;
};
} // namespace k3test
