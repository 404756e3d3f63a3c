#pragma once
// The curve settings the engine publishes for the editor's displays (transfer curve, detector-EQ
// and dynamic-EQ curves), and the main thread's reader that evaluates them. The audio thread and
// the set-up publish whole sets without waiting; a display draws each curve from one set.

#include <cstdint>

#include "dsp/DynamicsCore.h"
#include "dsp/FilterBand.h"
#include "dsp/GainComputer.h"
#include "dsp/SnapshotSlot.h"

// The four detector-EQ bands as the display lane was last set up.
struct SDetectorEQDisplaySet
{
  uint8_t on[4] = {0, 0, 0, 0};
  SEQBandSetting bands[4];
};

// The dynamic-EQ band's current coefficients per channel (b0..b2, a0..a2, not normalised).
struct SDEQDisplaySet
{
  int32_t active = 0;
  double b[2][3] = {{1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}};
  double a[2][3] = {{1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}};
};

// What the transfer curve evaluates: the display copy of the gain computer, the make-up gain and
// the output caps of the clipper and the limiter.
struct SXferDisplaySet
{
  CGainComputer computer;
  double makeUpGain = 1.0;
  int32_t clipMode = 0;
  double clipCeilingDb = 0.0;
  int32_t limitMode = 0;
  double limitCeilingDb = 0.0;
};

// Writer side, used under the process mutex: after every DSP set-up, and once per block for the
// dynamic-EQ coefficients, which follow the gain computer every sample.
class CDisplayPublisher
{
public:
  void PublishSettings(const CDynamicsCore& engine, int clipMode, double clipCeilingDb, int limitMode,
                       double limitCeilingDb);
  void PublishDEQCoefficients(const CDynamicsCore& engine);

  CSnapshotSlot<SDetectorEQDisplaySet> mDetectorEQ;
  CSnapshotSlot<SDEQDisplaySet> mDEQ;
  CSnapshotSlot<SXferDisplaySet> mXfer;
};

// Reader side, main thread only. Each curve works on the snapshot taken at its start.
class CDisplayCurves
{
public:
  // Detector-EQ response callback: mode above 0 gives 0; a negative frequency takes the snapshot
  // (rebuilding the display bands when the settings changed) and gives 0; otherwise the summed
  // response in dB of the enabled bands, the frequency limited to below half the sample rate.
  double DetectorEQResponseDb(const CDisplayPublisher& source, double frequency, double sampleRate, int mode);
  // Dynamic-EQ response callback: mode 1 takes the snapshot; mode 0 the mean of the two channels'
  // responses in dB while the dynamic EQ is on (0 while it is off); other modes 0.
  double DEQResponseDb(const CDisplayPublisher& source, double frequency, double sampleRate, int mode);
  // Transfer curve: takes the published set (the idle work does so once per tick while the
  // editor is open, so that one drawing works on one set).
  void RefreshTransferCurve(const CDisplayPublisher& source);
  // Output level in dB for an input level in dB, or the make-up gain in dB alone; -144 for a zero
  // gain, capped at 24 dB and by the clip and limit ceilings while they are on. Never NaN.
  float TransferCurveDb(float inputDb, bool makeUpOnly) const;

  const SDetectorEQDisplaySet& DetectorEQSet() const { return mEQ; }
  const SDEQDisplaySet& DEQSet() const { return mDEQ; }
  const SXferDisplaySet& XferSet() const { return mXfer; }

private:
  CFilterBand mBands[4];
  SDetectorEQDisplaySet mEQ;
  uint32_t mEQVersion = 1; // never a published version: the first snapshot always rebuilds
  SDEQDisplaySet mDEQ;
  SXferDisplaySet mXfer;
};
