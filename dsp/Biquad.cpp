/*
 * Designs second- and first-order sections into raw b and a coefficients, then Design or
 * DesignHighShelf divides them by a0 to get the values the tick uses. Most types come from closed
 * forms. The Nyquist-gain types scale Q through QCorrection and feed NyquistGainCoefficients, and
 * the matched types go through MatchedCoefficients. GetMagnitudeDB reads only the display copy,
 * which changes only when a call with a negative frequency snapshots the raw coefficients. A
 * design with a non-finite coefficient leaves the section outputting only its guard.
 */
#include "dsp/Biquad.h"
#include "dsp/Units.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPiSquared = 9.869604401089358;

// The designs with prescribed Nyquist gain widen Q toward Nyquist; factor by f / fs.
struct QRow
{
  double normalizedFrequency;
  double factor;
};
// Rows must rise in normalised frequency for QCorrection's search. Between rows the factor is
// linear, below the first it is 0.951, and at the last row it is 1.886.
constexpr QRow kQCorrectionRows[] = {
  {0.000227, 0.951}, {0.024989, 0.954}, {0.05, 0.96},      {0.075011, 0.969}, {0.1, 0.979},
  {0.124989, 0.99},  {0.15, 1.004},     {0.175011, 1.019}, {0.2, 1.036},      {0.224989, 1.054},
  {0.25, 1.077},     {0.275011, 1.101}, {0.3, 1.131},      {0.324989, 1.167}, {0.35, 1.21},
  {0.375011, 1.261}, {0.4, 1.327},      {0.425011, 1.411}, {0.45, 1.521},     {0.475011, 1.671},
  {0.5, 1.886}};

} // namespace

void CBiquad::NyquistGainCoefficients(double w0, double G0, double G, double GB2, double G1, double dw, double* b, double* a)
{
  // Every difference is an absolute value, so the same formulas serve a cut and a boost. F is zero
  // when GB2 equals G squared, and the divisions below then go non-finite; inside Design that ends
  // in a silent section.
  const double F = std::fabs(G * G - GB2);
  const double G00 = std::fabs(G * G - G0 * G0);
  const double F00 = std::fabs(GB2 - G0 * G0);
  const double G01 = std::fabs(G * G - G0 * G1);
  const double G11 = std::fabs(G * G - G1 * G1);
  const double F01 = std::fabs(GB2 - G0 * G1);
  const double F11 = std::fabs(GB2 - G1 * G1);
  const double tw = std::tan(w0 * 0.5);
  // W2 is the squared tangent of half w0, weighted by sqrt(G11 / G00); G equal to G0 makes G00
  // zero and W2 non-finite.
  const double W2 = std::sqrt(G11 / G00) * tw * tw;
  const double tdw = std::tan(dw * 0.5);
  double C;
  // F11 is zero exactly when GB2 equals G1 squared, and the first form would then divide by zero
  // in sqrt(F00 / F11).
  if (F11 > 0.0)
  {
    const double DW = (1.0 + std::sqrt(F00 / F11) * W2) * tdw;
    C = F11 * DW * DW - 2.0 * W2 * (F01 - std::sqrt(F00 * F11));
  }
  else
  {
    // Bandwidth gain equal to the Nyquist gain: the limit of F11 * DW^2 as F11 goes to 0.
    C = F00 * W2 * W2 * tdw * tdw - 2.0 * W2 * F01;
  }
  const double D = 2.0 * W2 * (G01 - std::sqrt(G00 * G11));
  const double Aq = std::sqrt((C + D) / F);
  const double Bq = std::sqrt((G * G * C + GB2 * D) / F);
  // These are unnormalised; callers divide by a[0].
  b[0] = G1 + G0 * W2 + Bq;
  b[1] = -2.0 * (G1 - G0 * W2);
  b[2] = G1 - Bq + G0 * W2;
  a[0] = 1.0 + W2 + Aq;
  a[1] = -2.0 * (1.0 - W2);
  a[2] = 1.0 + W2 - Aq;
}

namespace
{

// Second-order designs whose poles match the analog prototype and whose magnitude matches it
// at DC, Nyquist and the centre frequency.
void MatchedCoefficients(uint32_t type, double f, double gainDb, double q, double fs, double* b, double* a)
{
  // x is frequency over Nyquist, so w is the angle in radians per sample. phi0, phi1 and phi2 are
  // cos^2(w/2), sin^2(w/2) and sin^2(w), the weights of the magnitude-squared form.
  const double x = f / (fs * 0.5);
  const double w = kPi * x;
  const double s = std::sin(w * 0.5);
  const double phi1 = s * s;
  const double phi0 = 1.0 - phi1;
  const double phi2 = 4.0 * phi0 * phi1;

  const double G = std::pow(10.0, gainDb / 20.0);
  const double qq = type == kBiquadMatchedPeaking ? G * q * q : q * q;
  // e is the pole radius and decays with x over the effective Q, which for peaking is q times
  // sqrt(G).
  const double e = std::exp(-1.5707963267948966 * x / (type == kBiquadMatchedPeaking ? std::sqrt(std::max(0.0, G)) * q : q));
  // Poles are complex when the effective Q exceeds one half, and k is then a cosine of the pole
  // angle. Otherwise k is a hyperbolic cosine, so a real pair still fits a1 = -2 e k.
  const bool complexPoles = type == kBiquadMatchedPeaking ? 4.0 * qq > 1.0 : 2.0 * q > 1.0;
  const double k = complexPoles ? std::cos(std::sqrt(std::max(0.0, 1.0 - 1.0 / (4.0 * qq))) * w)
                                : std::cosh(std::sqrt(std::max(0.0, 1.0 / (4.0 * qq) - 1.0)) * w);
  a[0] = 1.0;
  a[1] = -2.0 * e * k;
  a[2] = e * e;

  // A0 and A1 are the denominator's power at DC and Nyquist, and R is its power at w. The
  // numerators below are solved from these so their magnitude matches the prototype at those
  // points.
  const double S0 = 1.0 + a[1] + a[2];
  const double A0 = S0 * S0;
  const double A1 = (1.0 - a[1] + a[2]) * (1.0 - a[1] + a[2]);
  const double A2 = -4.0 * a[2];
  const double R = A0 * phi0 + A1 * phi1 + A2 * phi2;

  switch (type)
  {
  case kBiquadMatchedPeaking:
  {
    // The denominator terms are scaled by G squared to give the peak gain. b[1] and then b[0] come
    // from square roots clamped at 0, and b[2] follows from B2 through b[0].
    const double R1 = R * G * G;
    const double R2 = (A1 - A0 + 4.0 * (phi0 - phi1) * A2) * G * G;
    const double B0 = A0;
    const double B2 = (R1 - R2 * phi1 - B0) / (4.0 * phi1 * phi1);
    const double B1 = R2 + B0 + 4.0 * (phi1 - phi0) * B2;
    b[1] = (S0 - std::sqrt(std::max(0.0, B1))) * 0.5;
    const double W = S0 - b[1];
    b[0] = (W + std::sqrt(std::max(0.0, W * W + B2))) * 0.5;
    b[2] = -B2 / (4.0 * b[0]);
    break;
  }
  case kBiquadMatchedHighPass:
    // Setting b[1] = -2 b[0] and b[2] = b[0] gives a double zero at DC, and b[0] alone sets the
    // level from R and q.
    b[0] = std::sqrt(std::max(0.0, R)) * q / (4.0 * phi1);
    b[1] = -2.0 * b[0];
    b[2] = b[0];
    break;
  case kBiquadMatchedLowPass:
  {
    // Only two taps are used. b[0] + b[1] = S0 keeps the DC gain at exactly 1, and sqrt(B1) is
    // their difference, set by the match at the centre.
    const double B1 = (R * q * q - A0 * phi0) / phi1;
    b[0] = (std::sqrt(std::max(0.0, B1)) + S0) * 0.5;
    b[1] = S0 - b[0];
    b[2] = 0.0;
    break;
  }
  default: // band-pass
  {
    // b[2] = -b[0] - b[1] makes the taps sum to zero, which is a zero at DC.
    const double R2 = A1 - A0 + 4.0 * (phi0 - phi1) * A2;
    const double B2 = (R - R2 * phi1) / (4.0 * phi1 * phi1);
    const double B1 = R2 + 4.0 * (phi1 - phi0) * B2;
    b[1] = -std::sqrt(std::max(0.0, B1)) * 0.5;
    b[0] = (std::sqrt(std::max(0.0, b[1] * b[1] + B2)) - b[1]) * 0.5;
    b[2] = -b[0] - b[1];
    break;
  }
  }
}

} // namespace

double CBiquad::QCorrection(double normalizedFrequency)
{
  // The factor is stepped per 1/44100 of normalised frequency from 10/44100 on.
  const double pos = normalizedFrequency * 44100.0 - 10.0;
  // Fractional steps are truncated, and i is held to 0..22040, so fn runs from 10/44100 to exactly
  // 0.5. For f / fs = 0.1, pos is 4400 and fn is about 0.1, which lands on the 0.1 row, 0.979.
  // Anything at 0.5 or above gives 1.886, and a negative input gives 0.951.
  int i = 0;
  if (pos >= 22040.0)
    i = 22040;
  else if (pos > 0.0)
    i = static_cast<int>(pos);
  const double fn = (i + 10) / 44100.0;

  constexpr int n = sizeof(kQCorrectionRows) / sizeof(kQCorrectionRows[0]);
  // The loop finds the first row at or above fn and interpolates linearly from the row before it.
  if (fn <= kQCorrectionRows[0].normalizedFrequency) return kQCorrectionRows[0].factor;
  for (int r = 1; r < n; ++r)
  {
    const QRow& hi = kQCorrectionRows[r];
    if (fn <= hi.normalizedFrequency)
    {
      const QRow& lo = kQCorrectionRows[r - 1];
      const double t = (fn - lo.normalizedFrequency) / (hi.normalizedFrequency - lo.normalizedFrequency);
      return lo.factor + t * (hi.factor - lo.factor);
    }
  }
  return kQCorrectionRows[n - 1].factor;
}

void CBiquad::Design(uint32_t type, double frequency, double gainDb, double q, double sampleRate)
{
  // Everything is zeroed first. First-order, unity and gain types set only some taps and rely on
  // the rest being 0, and an unknown type stays all zero.
  mType = type;
  double* a = mA;
  double* b = mB;
  a[0] = a[1] = a[2] = b[0] = b[1] = b[2] = 0.0;
  // mA0n stays 1 and the other normalised values stay 0 until a finite design with a0 != 0
  // replaces them, so a failed design ticks only the guard.
  mA0n = 1.0;
  mA1n = mA2n = mB0n = mB1n = mB2n = 0.0;

  // w0 is in radians per sample, alpha comes from Q, and A is the square root of the linear gain;
  // 6 dB gives A of about 1.41.
  const double w0 = kTwoPi * frequency / sampleRate;
  const double alpha = std::sin(w0) / (2.0 * q);
  const double c = std::cos(w0);
  const double A = std::pow(10.0, gainDb / 40.0);

  switch (type)
  {
  case kBiquadPeaking:
    b[0] = 1.0 + alpha * A, b[1] = -2.0 * c, b[2] = 1.0 - alpha * A;
    a[0] = 1.0 + alpha / A, a[1] = -2.0 * c, a[2] = 1.0 - alpha / A;
    break;
  case kBiquadHighPass:
    b[0] = (1.0 + c) * 0.5, b[1] = -(1.0 + c), b[2] = (1.0 + c) * 0.5;
    a[0] = 1.0 + alpha, a[1] = -2.0 * c, a[2] = 1.0 - alpha;
    break;
  case kBiquadLowPass:
    b[0] = (1.0 - c) * 0.5, b[1] = 1.0 - c, b[2] = (1.0 - c) * 0.5;
    a[0] = 1.0 + alpha, a[1] = -2.0 * c, a[2] = 1.0 - alpha;
    break;
  case kBiquadHighShelf:
    HighShelfCoefficients(A, c, alpha, b, a);
    break;
  case kBiquadLowShelf:
    LowShelfCoefficients(A, c, alpha, b, a);
    break;
  case kBiquadBandPassPeakQ:
    // sin(w0) / 2 equals q * alpha, so the peak gain is Q.
    b[0] = std::sin(w0) * 0.5, b[1] = 0.0, b[2] = -std::sin(w0) * 0.5;
    a[0] = 1.0 + alpha, a[1] = -2.0 * c, a[2] = 1.0 - alpha;
    break;
  case kBiquadBandPass:
    b[0] = alpha, b[1] = 0.0, b[2] = -alpha;
    a[0] = 1.0 + alpha, a[1] = -2.0 * c, a[2] = 1.0 - alpha;
    break;
  case kBiquadNotch:
    b[0] = 1.0, b[1] = -2.0 * c, b[2] = 1.0;
    a[0] = 1.0 + alpha, a[1] = -2.0 * c, a[2] = 1.0 - alpha;
    break;
  case kBiquadAllPass:
    b[0] = 1.0 - alpha, b[1] = -2.0 * c, b[2] = 1.0 + alpha;
    a[0] = 1.0 + alpha, a[1] = -2.0 * c, a[2] = 1.0 - alpha;
    break;
  case kBiquadPeakingNyquist:
  {
    // Q is widened by QCorrection. A gain within 0.001 dB of zero, of either sign, becomes +0.001
    // dB, because G = 1 makes G1 and GB2 equal 1, which gives 0/0 in dw and a zero F.
    const double Qc = q * QCorrection(frequency / sampleRate);
    const double g = std::fabs(gainDb) < 0.001 ? 0.001 : gainDb;
    const double G = std::pow(10.0, g / 20.0);
    // d is the squared distance of w0^2 from pi^2. G1 is the Nyquist gain, gb the geometric mean
    // of G and G1 used as the bandwidth gain, and dw the bandwidth that follows from Qc.
    const double d = (w0 * w0 - kPiSquared) * (w0 * w0 - kPiSquared);
    const double G1 = std::sqrt((d + w0 * w0 * kPiSquared * G / (Qc * Qc)) / (d + w0 * w0 * kPiSquared / (G * Qc * Qc)));
    const double gb = std::sqrt(G * G1);
    const double GB2 = gb * gb;
    const double dw = std::sqrt((GB2 - G * G) / (1.0 - GB2)) * w0 / (Qc * std::sqrt(G));
    NyquistGainCoefficients(w0, 1.0, G, GB2, G1, dw, b, a);
    break;
  }
  case kBiquadBandPassNyquist:
  {
    const double Qc = q * QCorrection(frequency / sampleRate);
    const double dw = 2.0 * std::atan(std::sin(w0 * 0.5) / Qc);
    const double d = (w0 * w0 - kPiSquared) * (w0 * w0 - kPiSquared);
    const double P = dw * dw * 4.93480220054468 / 0.4999999999999999;
    // The band-pass uses reference gain 0 and peak gain 1; the notch below swaps them, with
    // reference 1 and peak 0.
    NyquistGainCoefficients(w0, 0.0, 1.0, 0.5000000000000001, std::sqrt(P / (P + d)), dw, b, a);
    break;
  }
  case kBiquadNotchNyquist:
  {
    const double Qc = q * QCorrection(frequency / sampleRate);
    const double dw = 2.0 * std::atan(std::sin(w0 * 0.5) / Qc);
    const double d = (w0 * w0 - kPiSquared) * (w0 * w0 - kPiSquared);
    const double G1 = std::sqrt(d / (d + dw * dw * 4.934802200544678 / 0.5000000000000001));
    NyquistGainCoefficients(w0, 1.0, 0.0, 0.5000000000000001, G1, dw, b, a);
    break;
  }
  case kBiquadLowPass2x:
  {
    // It is designed at half the angle because ProcessSample ticks twice per input, feeding a
    // guard-only second sample and doubling the output.
    const double ch = std::cos(w0 * 0.5);
    const double ah = std::sin(w0 * 0.5) / (2.0 * q);
    b[0] = (1.0 - ch) * 0.5, b[1] = 1.0 - ch, b[2] = (1.0 - ch) * 0.5;
    a[0] = 1.0 + ah, a[1] = -2.0 * ch, a[2] = 1.0 - ah;
    break;
  }
  case kBiquadHighPass1:
  {
    // These are first-order bilinear sections, and b[2] and a[2] stay 0 from the reset. LowPass1x2
    // takes K for twice the rate because it ticks twice per sample.
    const double K = std::tan(kPi * frequency / sampleRate);
    b[0] = 1.0 / (1.0 + K), b[1] = -1.0 / (1.0 + K);
    a[0] = 1.0, a[1] = (K - 1.0) / (K + 1.0);
    break;
  }
  case kBiquadLowPass1:
  case kBiquadLowPass1x2:
  {
    const double K = std::tan(kPi * frequency / (type == kBiquadLowPass1 ? sampleRate : 2.0 * sampleRate));
    b[0] = K / (1.0 + K), b[1] = K / (1.0 + K);
    a[0] = 1.0, a[1] = (K - 1.0) / (K + 1.0);
    break;
  }
  case kBiquadUnity:
  {
    // b0 and a0 are equal, so normalising gives mB0n = 1 and zero elsewhere. A frequency of 0
    // makes K zero and both coefficients infinite, and the check below then silences the section.
    const double K = std::tan(kPi * frequency / sampleRate);
    b[0] = 1.0 / K;
    a[0] = 1.0 / K;
    break;
  }
  case kBiquadMatchedPeaking:
  case kBiquadMatchedHighPass:
  case kBiquadMatchedLowPass:
  case kBiquadMatchedBandPass:
    MatchedCoefficients(type, frequency, gainDb, q, sampleRate, b, a);
    break;
  case kBiquadGain:
    b[0] = k3units::DbToGainOrZero(gainDb);
    a[0] = 1.0;
    break;
  default:
    break;
  }

  // A non-finite coefficient clears the raw ones. The normalised ones are still at their defaults,
  // so the output is only the guard.
  for (int i = 0; i < 3; ++i)
  {
    if (!std::isfinite(a[i]) || !std::isfinite(b[i]))
    {
      a[0] = a[1] = a[2] = b[0] = b[1] = b[2] = 0.0;
      return;
    }
  }
  // An a0 of 0 also keeps the defaults. mA0n ends at 1 either way, since a[0] / a[0] is 1.
  if (a[0] != 0.0)
  {
    mA0n = a[0] / a[0];
    mA1n = a[1] / a[0];
    mA2n = a[2] / a[0];
    mB0n = b[0] / a[0];
    mB1n = b[1] / a[0];
    mB2n = b[2] / a[0];
  }
}

void CBiquad::DesignHighShelf(double frequency, double gainDb, double alpha, double sampleRate)
{
  // This is the type 3 shelf with alpha given instead of derived from Q. Filter state and display
  // copy are untouched.
  mType = kBiquadHighShelf;
  const double w0 = kTwoPi * frequency / sampleRate;
  HighShelfCoefficients(std::pow(10.0, gainDb / 40.0), std::cos(w0), alpha, mB, mA);
  mA0n = 1.0;
  mA1n = mA2n = mB0n = mB1n = mB2n = 0.0;
  bool finite = true;
  for (int i = 0; i < 3; ++i) finite = finite && std::isfinite(mA[i]) && std::isfinite(mB[i]);
  if (!finite)
  {
    mA[0] = mA[1] = mA[2] = mB[0] = mB[1] = mB[2] = 0.0;
    return;
  }
  if (mA[0] != 0.0)
  {
    mA1n = mA[1] / mA[0];
    mA2n = mA[2] / mA[0];
    mB0n = mB[0] / mA[0];
    mB1n = mB[1] / mA[0];
    mB2n = mB[2] / mA[0];
  }
}

double CBiquad::MagnitudeDB(const double* a, const double* b, double frequency, double sampleRate)
{
  // s is sin(pi f / fs), the half angle, so phi = 4 sin^2(w / 2) as PowerResponse expects. The
  // 1e-24 floors put a zero of either polynomial at about -240 dB instead of infinity.
  const double s = std::sin((frequency / (sampleRate * 0.5)) * kPi * 0.5);
  const double phi = 4.0 * s * s;
  return 10.0 * std::log10(std::max(1e-24, PowerResponse(b, phi))) -
         10.0 * std::log10(std::max(1e-24, PowerResponse(a, phi)));
}

double CBiquad::GetMagnitudeDB(double frequency, double sampleRate)
{
  // The raw coefficients are copied rather than the normalised ones; the ratio of the two
  // polynomials, and so the magnitude, is the same.
  if (frequency < 0.0)
  {
    for (int i = 0; i < 3; ++i)
    {
      mDisplayA[i] = mA[i];
      mDisplayB[i] = mB[i];
    }
    return 0.0;
  }
  if (mType != kBiquadLowPass2x && mType != kBiquadLowPass1x2)
    return MagnitudeDB(mDisplayA, mDisplayB, frequency, sampleRate);

  // Twice-rate tick: s = e^(jw/2) at the doubled rate; the pick of one output per input sample
  // folds the response at -s onto the one at s.
  using complex = std::complex<double>;
  // At the doubled rate, f has angle pi f / fs. sn = -s is the image that f folds with when only
  // every second output is kept.
  const complex s = std::polar(1.0, -kPi * frequency / sampleRate); // s^-1
  const complex sn = -s;
  const double* a = mDisplayA;
  const double* b = mDisplayB;
  const complex denP = a[0] + a[1] * s + a[2] * s * s;
  const complex denN = a[0] + a[1] * sn + a[2] * sn * sn;
  // Near a pole at either point the code falls back to the plain doubled-rate response, written as
  // half the frequency at the base rate.
  if (std::norm(denP) < 1e-24 || std::norm(denN) < 1e-24) return MagnitudeDB(a, b, frequency * 0.5, sampleRate);
  const complex hP = (b[0] + b[1] * s + b[2] * s * s) / denP;
  const complex hN = (b[0] + b[1] * sn + b[2] * sn * sn) / denN;
  // These mirror ProcessSample. LowPass2x adds a zero after each input and doubles the output.
  // LowPass1x2 feeds each input twice and keeps the second output, which the (1 ± 1/s) weights
  // express.
  complex h;
  if (mType == kBiquadLowPass2x)
    h = hP + hN; // zero-stuffed, output doubled
  else
    h = 0.5 * ((1.0 + 1.0 / s) * hP + (1.0 - 1.0 / s) * hN); // held input, second output
  return 10.0 * std::log10(std::max(1e-24, std::norm(h)));
}

void CBiquad::Clear()
{
  // Unlike Reset, this also empties the display copy: both powers then floor at 1e-24, and the
  // display reads 0 dB until the next snapshot.
  Reset();
  for (int i = 0; i < 3; ++i) mA[i] = mB[i] = mDisplayA[i] = mDisplayB[i] = 0.0;
  mA0n = mA1n = mA2n = mB0n = mB1n = mB2n = 0.0;
}

void CBiquad::CopyCoefficients(const CBiquad& from)
{
  for (int i = 0; i < 3; ++i)
  {
    mA[i] = from.mA[i];
    mB[i] = from.mB[i];
  }
  mA0n = from.mA0n;
  mA1n = from.mA1n;
  mA2n = from.mA2n;
  mB0n = from.mB0n;
  mB1n = from.mB1n;
  mB2n = from.mB2n;
  mType = from.mType;
}
