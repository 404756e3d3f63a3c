#include <algorithm>

#include "core/Kelvane3.h"

void Kelvane3::ProcessBlock(sample** inputs, sample** outputs, int nFrames)
{
  // Offline, nothing waits for the idle work: what waits is taken into use at this block, also
  // while another thread is making its buffers (that thread needs the lock taken below).
  if (!IsRealtime())
    ApplyWaitingSettings();
  ProcessLock lock(*this);
  mHeldAudioClear = false;

  // A changed latency reaches the host from the idle work: the host must hear of it on its main
  // thread, whichever host it is.

  // The outputs that are not processed are what they would be without the plug-in.
  const int nIn = NChannelsConnected(iplug::kInput);
  const int nOut = NChannelsConnected(iplug::kOutput);
  if (std::min(nIn, nOut) == 0 || !inputs[0] || !outputs[0])
  {
    PassThrough(inputs, outputs, 0, nFrames);
    return;
  }

  if (GetOversamplingFactor() == 1)
  {
    ProcessCore(inputs, outputs, nFrames, nIn, nOut);
    PassThrough(inputs, outputs, std::min(nOut, 2), nFrames);
  }
  else
  {
    // The oversampler writes at least a stereo pair.
    ProcessBlockOversampled(inputs, outputs, nFrames, nIn, nOut);
    PassThrough(inputs, outputs, std::max(nOut, 2), nFrames);
  }

  // The limiter's clamp, once more on what is written: the down-sampling filter rings above the
  // ceiling that the limiter held at the processing rate, and the level match follows the limiter.
  if (mLimitMode >= 1)
  {
    const double c = mLimiter.GetClampLevel();
    for (int ch = 0; ch < std::min(nOut, 2); ++ch)
      if (sample* out = outputs[ch])
        for (int i = 0; i < nFrames; ++i)
          out[i] = std::clamp(out[i], -c, c);
  }
}
