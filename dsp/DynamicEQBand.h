#pragma once
// The dynamic-EQ band: a cookbook shelf or bell whose gain follows the gain computer, with its
// coefficients rebuilt from the stored alpha and cos(w0) whenever the gain moves.

#include <limits>

class CDynamicEQBand
{
public:
  enum EType { kLowShelf = 0, kBell = 1, kHighShelf = 2 };

  // The engine's reset: state and coefficients cleared, new processing rate; a stored
  // frequency and Q are re-applied for that rate.
  void Reset(double sampleRate);
  // type 0 "LS", 1 "BELL", 2 "HS" (others count as "BELL"); frequency limited to 1 Hz .. 20 kHz
  // and below 0.99 x Nyquist, Q to at least 0.1.
  void Setup(int type, double frequency, double q);
  // Clears the running state; settings and coefficients stay.
  void ClearState() { mX1 = mX2 = mY1 = mY2 = 0.0; }

  // gain is linear (the section's A is its square root); the running state carries over.
  double ProcessSample(double x, double gain)
  {
    if (!(gain == mCoefficientGain))
    {
      ComputeCoefficients(gain, mB, mA);
      mCoefficientGain = gain;
    }
    const double t = x + 1e-24;
    const double y = (mB[0] * t + mB[1] * mX1 + mB[2] * mX2 - mA[1] * mY1 - mA[2] * mY2) / mA[0];
    mX2 = mX1;
    mX1 = t;
    mY2 = mY1;
    mY1 = y;
    return y;
  }

  // Both channels' bands over n samples, each channel a lane of one vector: y[c][k] what
  // ProcessSample(x[c][k], gain[c][k]) gives on band c. y may be x.
  static void ProcessPairRun(CDynamicEQBand (&pair)[2], const double* const* x, const double* const* gain,
                             double* const* y, int n);

  // Magnitude in dB at frequency (Hz) for a linear gain, from the stored settings; state untouched.
  double GetMagnitudeDB(double frequency, double gain) const;
  // The coefficients for a linear gain: b0..b2, a0..a2 (not normalised).
  void ComputeCoefficients(double gain, double* b, double* a) const;

  double mX1 = 0.0, mX2 = 0.0; // last inputs, guard included
  double mY1 = 0.0, mY2 = 0.0;
  double mSampleRate = 0.0;
  double mAlpha = 0.0;
  double mCosW0 = 1.0;
  int mType = kBell;
  double mFrequency = 1000.0; // after limiting
  double mQ = 0.7;            // after limiting
  double mRequestedFrequency = 1000.0;
  double mRequestedQ = 0.7;
  double mB[3] = {1.0, 0.0, 0.0};
  double mA[3] = {1.0, 0.0, 0.0};
  double mCoefficientGain = std::numeric_limits<double>::quiet_NaN(); // what mB and mA are for

private:
  void UpdateAlpha();
};
