#pragma once
// Hands a changed plug-in latency to the host.
#include "core/params/Params.h"

namespace iplug
{
class IPlugVST3;
}

class IExtPDCHandler
{
public:
  // Does nothing until the host is identified; then the framework tells the host.
  void ReportLatency(iplug::IPlugVST3& plugin, int latency);

  // The latency last computed for the host, in samples at the host rate.
  RelaxedAtomic<int> mPDCLatency{0};
};
