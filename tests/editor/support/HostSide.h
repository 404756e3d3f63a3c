#pragma once
// The host's side of an open editor in the headless harness: parameter changes as the host delivers
// them, and the edits the editor reported to the host.
#include <string>

#include "EditorHarness.h"
#include "core/Kelvane3.h"
#include "platform/iplug/IParam.h"

namespace k3test
{

// A host-side change: automation arrives as the audio thread delivers it (the editor follows on the
// next idle tick); a parameter the host cannot automate is set as the editor sets it.
inline void HostSet(k3shot::EditorHarness& h, int param, double plain)
{
  Kelvane3& plug = *h.Plug();
  iplug::IParam* p = plug.GetParam(param);
  if (p->GetCanAutomate())
  {
    p->Set(plain);
    plug.OnParamChange(param, iplug::kHost, 0);
    plug.SendParameterValueFromDelegate(param, p->GetNormalized(), true);
  }
  else
    h.SetParamPlain(param, plain);
  h.Tick(1);
}

// "b", "p" and "e" host edits of one parameter, in order.
inline std::string HostEditsOf(const k3shot::EditorHarness& h, int param)
{
  std::string s;
  for (const auto& e : h.HostEdits())
    if (e.id == param)
      s += e.kind;
  return s;
}

} // namespace k3test
