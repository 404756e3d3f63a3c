/*
 * Copies the engine's detector-EQ, transfer and dynamic-EQ settings into snapshot slots on the
 * writer side, and on the main thread reads those snapshots back to evaluate curves for the
 * editor. The response callbacks split their work by mode and frequency: one call takes the
 * snapshot and later calls evaluate it, so every point of one curve comes from the same set. The
 * transfer curve evaluates the set that RefreshTransferCurve last read.
 */
#include "dsp/DisplayCurves.h"

#include <algorithm>
#include <cmath>

#include "dsp/Biquad.h"
#include "dsp/Units.h"

namespace
{
constexpr double kPi = 3.141592653589793;
} // namespace

void CDisplayPublisher::PublishSettings(const CDynamicsCore& engine, int clipMode, double clipCeilingDb, int limitMode,
                                        double limitCeilingDb)
{
  SDetectorEQDisplaySet eq;
  for (int k = 0; k < 4; ++k)
  {
    eq.on[k] = engine.mEQBandOn[k];
    eq.bands[k] = engine.mEQBandSettings[k];
  }
  mDetectorEQ.Publish(eq);

  SXferDisplaySet x;
  x.computer = engine.mGainComputers[2];
  x.makeUpGain = engine.mWetGain;
  x.clipMode = clipMode;
  x.clipCeilingDb = clipCeilingDb;
  x.limitMode = limitMode;
  x.limitCeilingDb = limitCeilingDb;
  mXfer.Publish(x);

  // The dynamic-EQ coefficients are sent out with every settings set, not only on the per-block
  // publish.
  PublishDEQCoefficients(engine);
}

void CDisplayPublisher::PublishDEQCoefficients(const CDynamicsCore& engine)
{
  SDEQDisplaySet d;
  d.active = engine.mDEQActive ? 1 : 0;
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 3; ++i)
    {
      d.b[c][i] = engine.mDEQBands[c].mB[i];
      d.a[c][i] = engine.mDEQBands[c].mA[i];
    }
  mDEQ.Publish(d);
}

double CDisplayCurves::DetectorEQResponseDb(const CDisplayPublisher& source, double frequency, double sampleRate,
                                            int mode)
{
  if (mode > 0)
    return 0.0;
  if (frequency < 0.0)
  {
    const uint32_t version = source.mDetectorEQ.Version();
    // The version is read before the copy, so if a newer set lands in between, the older stored
    // version makes the next snapshot call read again.
    if (version != mEQVersion && source.mDetectorEQ.Read(mEQ))
    {
      mEQVersion = version;
      for (int k = 0; k < 4; ++k)
      {
        const SEQBandSetting& s = mEQ.bands[k];
        mBands[k].Setup(s.design, s.slope, s.frequency, s.gainDb, s.q, s.sampleRate);
        mBands[k].RefreshDisplay();
      }
    }
    return 0.0;
  }
  if (!std::isfinite(frequency) || !std::isfinite(sampleRate))
    return 0.0;
  // For example, at 48000 Hz a request for 30000 Hz is evaluated at 23999 Hz.
  const double f = std::min(frequency, sampleRate * 0.5 - 1.0);
  double sum = 0.0;
  for (int k = 0; k < 4; ++k)
    if (mEQ.on[k] && mBands[k].mSampleRate > 0.0)
      sum += mBands[k].GetMagnitudeDB(f);
  return std::isfinite(sum) ? sum : 0.0;
}

double CDisplayCurves::DEQResponseDb(const CDisplayPublisher& source, double frequency, double sampleRate, int mode)
{
  if (mode == 1)
  {
    source.mDEQ.Read(mDEQ);
    return 0.0;
  }
  if (mode != 0 || !mDEQ.active || !(sampleRate > 0.0) || !std::isfinite(frequency))
    return 0.0;
  // s = sin(pi f / rate), so phi = 4 sin^2(w/2) for w = 2 pi f / rate; at f = rate/4, s =
  // sin(pi/4) and phi = 2.
  const double s = std::sin(frequency / (sampleRate * 0.5) * kPi * 0.5);
  const double phi = 4.0 * s * s;
  double sum = 0.0;
  for (int c = 0; c < 2; ++c)
    sum += 10.0 * std::log10(std::max(1e-24, CBiquad::PowerResponse(mDEQ.b[c], phi))) -
           10.0 * std::log10(std::max(1e-24, CBiquad::PowerResponse(mDEQ.a[c], phi)));
  // Half the summed dB of the two channels is their mean.
  const double level = 0.5 * sum;
  return std::isfinite(level) ? level : 0.0;
}

void CDisplayCurves::RefreshTransferCurve(const CDisplayPublisher& source) { source.mXfer.Read(mXfer); }

float CDisplayCurves::TransferCurveDb(float inputDb, bool makeUpOnly) const
{
  double x;
  if (makeUpOnly)
    x = mXfer.makeUpGain;
  else
  {
    const double lin = k3units::DbToGain(inputDb);
    // The curve's gain never falls below the maximum gain reduction the computer allows.
    const double g = std::max(mXfer.computer.ComputeTransferCurve(lin), mXfer.computer.mMaxGr);
    x = lin * g * mXfer.makeUpGain;
  }
  double out = k3units::GainToDb(x);
  // A NaN from GainToDb is shown as kMinLevelDb.
  if (std::isnan(out))
    out = k3units::kMinLevelDb;
  // For example, clipping on at -1 dB and limiting on at -0.3 dB give a cap of -1 dB.
  double cap = 24.0;
  if (mXfer.clipMode > 0)
    cap = std::min(cap, mXfer.clipCeilingDb);
  if (mXfer.limitMode > 0)
    cap = std::min(cap, mXfer.limitCeilingDb);
  return static_cast<float>(std::min(out, cap));
}
