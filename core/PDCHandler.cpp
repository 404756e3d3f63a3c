/*
 * Passes a latency to the host through the framework, only once the host is identified.
 */
#include "core/PDCHandler.h"

#include "platform/iplug/IPlugVST3.h"

void IExtPDCHandler::ReportLatency(iplug::IPlugVST3& plugin, int latency)
{
  if (plugin.GetHost() == iplug::kHostNotIdentified)
    return;
  plugin.SetLatency(latency);
}
