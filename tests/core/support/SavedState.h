// A state saved by a new instance, as a host saves it, and the latency it makes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/Kelvane3.h"
#include "core/support/Kelvane3Instance.h"
#include "platform/iplug/IParam.h"
#include "platform/support/FakeVST3Host.h"

namespace k3test
{
struct SavedState
{
  std::vector<uint8_t> bytes;
  int latency = 0;
};

// The defaults but for these plain values, set up at this rate and block size, then activated.
inline SavedState StateWith(const std::vector<std::pair<int, double>>& settings, double rate, int block)
{
  SavedState out;
  IComponent* c = NewKelvane3Component();
  auto* plug = static_cast<Kelvane3*>(c);
  FakeHostApplication host;
  c->initialize(&host);
  ProcessSetup s = MakeSetup(rate, block);
  plug->setupProcessing(s);
  for (const auto& [idx, plain] : settings)
    plug->SetParameterValue(idx, plug->GetParam(idx)->ToNormalized(plain));
  c->setActive(true);
  out.latency = static_cast<int>(plug->getLatencySamples());
  MemoryStream m;
  c->getState(&m);
  out.bytes = m.mData;
  c->setActive(false);
  c->terminate();
  c->release();
  return out;
}
} // namespace k3test
