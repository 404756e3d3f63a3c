// DSP set-up and the per-sample core. Until the engine is wired in, the core passes audio through.
#include <algorithm>
#include <cstring>

#include "core/Kelvane3.h"

void Kelvane3::ResetDSP()
{
  UpdateDSP();
  mLatency = CalcLatency();
}

void Kelvane3::UpdateDSP() {}

int Kelvane3::CalcLatency() { return 0; }

void Kelvane3::ProcessCore(sample** inputs, sample** outputs, int nFrames, int nInputs, int nOutputs)
{
  const int n = std::min(nInputs, nOutputs);
  for (int c = 0; c < n; ++c)
    if (inputs[c] != outputs[c])
      std::memcpy(outputs[c], inputs[c], sizeof(sample) * static_cast<size_t>(nFrames));
}

int Kelvane3::GetOversamplingFactor() const { return 1; }

void Kelvane3::ProcessBlockOversampled(sample** inputs, sample** outputs, int nFrames, int nInputs, int nOutputs)
{
  ProcessCore(inputs, outputs, nFrames, nInputs, nOutputs);
}

double Kelvane3::GetEngineGain(int channel) const { return 1.0; }
