#pragma once
// Second-order (and first-order) filter sections: coefficient designs, a direct-form-I tick with a
// denormal guard, and the magnitude response the EQ-curve display evaluates from a copy.

#include <cmath>
#include <cstdint>

enum EBiquadType : uint32_t
{
  kBiquadPeaking = 0,
  kBiquadHighPass = 1,
  kBiquadLowPass = 2,
  kBiquadHighShelf = 3,
  kBiquadLowShelf = 4,
  kBiquadBandPassPeakQ = 5,   // peak gain Q
  kBiquadBandPass = 6,        // 0 dB peak
  kBiquadNotch = 7,
  kBiquadAllPass = 8,
  kBiquadPeakingNyquist = 9,  // prescribed gain at Nyquist
  kBiquadBandPassNyquist = 10,
  kBiquadNotchNyquist = 11,
  kBiquadLowPass2x = 12,      // zero-stuffed input at twice the rate
  kBiquadHighPass1 = 13,      // first order
  kBiquadLowPass1 = 14,       // first order
  kBiquadLowPass1x2 = 15,     // first order, held input at twice the rate
  kBiquadUnity = 16,
  kBiquadMatchedPeaking = 17,
  kBiquadMatchedHighPass = 18,
  kBiquadMatchedLowPass = 19,
  kBiquadMatchedBandPass = 20,
  kBiquadGain = 21,
  kNumBiquadTypes = 22
};

class CBiquad
{
public:
  // Designs the section; the filter state is kept. A design whose coefficients come out
  // non-finite, or with a0 = 0, leaves the section silent (output only the guard).
  void Design(uint32_t type, double frequency, double gainDb, double q, double sampleRate);
  // Type 3 high shelf with an explicit alpha instead of one derived from Q.
  void DesignHighShelf(double frequency, double gainDb, double alpha, double sampleRate);

  double ProcessSample(double x)
  {
    const double t = x + kGuard;
    double y = Tick(t);
    if (mType == kBiquadLowPass1x2)
      y = Tick(t);
    else if (mType == kBiquadLowPass2x)
    {
      Tick(kGuard);
      y *= 2.0;
    }
    return y;
  }

  // A negative frequency copies the coefficients into the display copy and returns 0; any other
  // evaluates the display copy. Types 12 and 15 report the response of their twice-rate tick.
  double GetMagnitudeDB(double frequency, double sampleRate);

  // Clears the filter state; coefficients stay.
  void Reset() { mX1 = mX2 = mY1 = mY2 = 0.0; }
  // Clears the state and every coefficient, display copy included.
  void Clear();
  // Raw and normalised coefficients and type of another section; state and display copy stay.
  void CopyCoefficients(const CBiquad& from);

  // Q factor of the designs with prescribed Nyquist gain at normalised frequency f / fs.
  static double QCorrection(double normalizedFrequency);
  // Parametric section with prescribed Nyquist gain (reference gain G0, peak gain G, bandwidth gain
  // squared GB2, Nyquist gain G1, bandwidth dw) into raw b[3] and a[3].
  static void NyquistGainCoefficients(double w0, double G0, double G, double GB2, double G1, double dw, double* b,
                                      double* a);
  // Cookbook shelves (type 3 high, type 4 low) for A = 10^(gain / 40), c = cos(w0), into raw b[3] and a[3].
  static void HighShelfCoefficients(double A, double c, double alpha, double* b, double* a)
  {
    const double sa = 2.0 * std::sqrt(A) * alpha;
    b[0] = A * ((A + 1.0) + (A - 1.0) * c + sa);
    b[1] = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
    b[2] = A * ((A + 1.0) + (A - 1.0) * c - sa);
    a[0] = (A + 1.0) - (A - 1.0) * c + sa;
    a[1] = 2.0 * ((A - 1.0) - (A + 1.0) * c);
    a[2] = (A + 1.0) - (A - 1.0) * c - sa;
  }
  static void LowShelfCoefficients(double A, double c, double alpha, double* b, double* a)
  {
    const double sa = 2.0 * std::sqrt(A) * alpha;
    b[0] = A * ((A + 1.0) - (A - 1.0) * c + sa);
    b[1] = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
    b[2] = A * ((A + 1.0) - (A - 1.0) * c - sa);
    a[0] = (A + 1.0) + (A - 1.0) * c + sa;
    a[1] = -2.0 * ((A - 1.0) + (A + 1.0) * c);
    a[2] = (A + 1.0) + (A - 1.0) * c - sa;
  }
  // |c0 + c1 z^-1 + c2 z^-2|^2 on the unit circle, with phi = 4 sin^2(w / 2).
  static double PowerResponse(const double* c, double phi)
  {
    const double sum = c[0] + c[1] + c[2];
    return (c[0] * c[2] * phi - (4.0 * c[0] * c[2] + (c[0] + c[2]) * c[1])) * phi + sum * sum;
  }
  // Magnitude in dB of (b0, b1, b2) / (a0, a1, a2) at frequency for the rate, powers floored at 1e-24.
  static double MagnitudeDB(const double* a, const double* b, double frequency, double sampleRate);

  static constexpr double kGuard = 1e-24;

  double mX1 = 0.0, mX2 = 0.0; // last inputs, guard included
  double mY1 = 0.0, mY2 = 0.0;
  double mA[3] = {0.0, 0.0, 0.0}; // raw a0, a1, a2
  double mB[3] = {0.0, 0.0, 0.0}; // raw b0, b1, b2
  double mDisplayA[3] = {0.0, 0.0, 0.0};
  double mDisplayB[3] = {0.0, 0.0, 0.0};
  double mA0n = 0.0, mA1n = 0.0, mA2n = 0.0, mB0n = 0.0, mB1n = 0.0, mB2n = 0.0;
  uint32_t mType = 0;

private:
  double Tick(double t)
  {
    const double y = mB0n * t + mB1n * mX1 + mB2n * mX2 - mA1n * mY1 - mA2n * mY2 + kGuard;
    mX2 = mX1;
    mX1 = t;
    mY2 = mY1;
    mY1 = y;
    return y;
  }
};
