/*
 * Turns a centre frequency and a relative width into digital band edges, and maps an analog
 * low-pass or low-shelf prototype onto a band-pass, band-stop or band-shelf layout. Each Setup
 * function first checks the band with IsUsableBand. If the check fails, it returns without
 * touching the analog layout, the digital layout or the cascade, so the cascade keeps its last
 * layout. Otherwise it designs the prototype, transforms it and passes the digital layout to the
 * cascade. Each transform recomputes the edges through BandEdgesFor.
 */
#include "dsp/ButterworthBand.h"

namespace Dsp
{
namespace Butterworth
{
namespace
{
constexpr double kMinEdge = 1e-8;
constexpr double kMaxEdge = 3.1405926535897932; // pi - 0.001
} // namespace

BandEdges BandEdgesFor(double sampleRate, double centre, double width)
{
  // d equals log10(1 + 1 / width), so the edges sit geometrically about the centre at centre * (1
  // + 1/width) and centre / (1 + 1/width). A centre of 1000 Hz with width 1 gives 2000 and 500 Hz.
  const double d = std::log10(centre / width + centre) - std::log10(centre);
  double upper = std::pow(10.0, std::log10(centre) + d);
  double lower = std::pow(10.0, std::log10(centre) - d);
  // The negated test also catches NaN. upper is capped at sampleRate - 1 and lower is floored at 1
  // Hz.
  if (!(upper < sampleRate - 1.0)) upper = sampleRate - 1.0;
  if (lower < 1.0) lower = 1.0;
  BandEdges e;
  e.wu = kTwoPi * upper / sampleRate;
  e.wl = kTwoPi * lower / sampleRate;
  // At 48 kHz, a 20 kHz centre with width 1 gives an upper edge of 40 kHz. That makes wu about
  // 5.24, clamped to about 3.1406, while wl is about 1.31.
  if (e.wl < kMinEdge) e.wl = kMinEdge;
  if (e.wu > kMaxEdge) e.wu = kMaxEdge;
  return e;
}

bool IsUsableBand(double sampleRate, double centre, double width)
{
  if (!(std::isfinite(sampleRate) && sampleRate > 0.0 && std::isfinite(centre) && centre > 0.0 &&
        std::isfinite(width) && width > 0.0))
    return false;
  const BandEdges e = BandEdgesFor(sampleRate, centre, width);
  // The clamps can cross the edges. A 60 kHz centre with width 1 at 48 kHz gives wl about 3.93
  // against wu about 3.1406, so the band is rejected.
  return e.wl < e.wu;
}

void BandPass1Transform(double sampleRate, double centre, double width, LayoutBase& digital, const LayoutBase& analog)
{
  digital.reset();
  const BandEdges e = BandEdgesFor(sampleRate, centre, width);
  const double a = std::cos((e.wu + e.wl) * 0.5) / std::cos((e.wu - e.wl) * 0.5);
  const double b = 1.0 / std::tan((e.wu - e.wl) * 0.5);
  const double a2 = a * a;
  const double b2 = b * b;
  const double ab2 = 2.0 * a * b;

  // T maps an analog root through (1 + c) / (1 - c) and solves a quadratic for its two digital
  // images. An infinite analog root maps to -1 and +1.
  auto T = [&](const complex_t& c) -> ComplexPair {
    if (isInfinite(c)) return ComplexPair{complex_t(-1.0, 0.0), complex_t(1.0, 0.0)};
    const complex_t cp = (1.0 + c) / (1.0 - c);
    const double k = b2 * (a2 - 1.0);
    complex_t v = (4.0 * (k + 1.0) * cp + 8.0 * (k - 1.0)) * cp + 4.0 * (k + 1.0);
    v = std::sqrt(v);
    const complex_t u = -v + ab2 * cp + ab2;
    v = v + ab2 * cp + ab2;
    const complex_t den = 2.0 * (b - 1.0) * cp + 2.0 * (1.0 + b);
    return ComplexPair{u / den, v / den};
  };

  const int numPoles = analog.getNumPoles();
  // Only the first root of each analog pair is transformed. Each of its two images becomes a
  // conjugate pair, so the order doubles. With an odd order, the real root at numPoles / 2 adds
  // one pair as is.
  for (int i = 0; i < numPoles / 2; ++i)
  {
    const PoleZeroPair& pair = analog[i];
    const ComplexPair p = T(pair.poles.first);
    const ComplexPair z = T(pair.zeros.first);
    digital.addPoleZeroConjugatePairs(p.first, z.first);
    digital.addPoleZeroConjugatePairs(p.second, z.second);
  }
  if (numPoles & 1)
  {
    const PoleZeroPair& pair = analog[numPoles / 2];
    digital.add(T(pair.poles.first), T(pair.zeros.first));
  }

  const double wn = analog.getNormalW();
  // The normalisation angle combines both edges with the prototype's normal angle, and the gain is
  // the prototype's.
  digital.setNormal(2.0 * std::atan(std::sqrt(std::tan((e.wu + wn) * 0.5) * std::tan((e.wl + wn) * 0.5))),
                    analog.getNormalGain());
}

void BandStop1Transform(double sampleRate, double centre, double width, LayoutBase& digital, const LayoutBase& analog)
{
  digital.reset();
  const BandEdges e = BandEdgesFor(sampleRate, centre, width);
  const double a = std::cos((e.wu + e.wl) * 0.5) / std::cos((e.wu - e.wl) * 0.5);
  const double b = std::tan((e.wu - e.wl) * 0.5);
  const double a2 = a * a;
  const double b2 = b * b;

  auto T = [&](const complex_t& c) -> ComplexPair {
    // An infinite analog root is taken as cp = -1 and goes through the same quadratic.
    const complex_t cp = isInfinite(c) ? complex_t(-1.0, 0.0) : (1.0 + c) / (1.0 - c);
    complex_t u = (4.0 * (b2 + a2 - 1.0) * cp + 8.0 * (b2 - a2 + 1.0)) * cp + 4.0 * (a2 + b2 - 1.0);
    u = std::sqrt(u);
    const complex_t v = -0.5 * u + a - a * cp;
    u = 0.5 * u + a - a * cp;
    const complex_t den = (b - 1.0) * cp + (b + 1.0);
    return ComplexPair{u / den, v / den};
  };

  const int numPoles = analog.getNumPoles();
  for (int i = 0; i < numPoles / 2; ++i)
  {
    const PoleZeroPair& pair = analog[i];
    const ComplexPair p = T(pair.poles.first);
    ComplexPair z = T(pair.zeros.first);
    // If the two images come out equal, the second is replaced by the conjugate of the first.
    if (z.second == z.first) z.second = std::conj(z.first);
    digital.addPoleZeroConjugatePairs(p.first, z.first);
    digital.addPoleZeroConjugatePairs(p.second, z.second);
  }
  if (numPoles & 1)
  {
    const PoleZeroPair& pair = analog[numPoles / 2];
    digital.add(T(pair.poles.first), T(pair.zeros.first));
  }

  // The reference point is Nyquist for a centre below fs / 4 and DC otherwise; 1 kHz at 48 kHz
  // gives 0.021, so the reference is pi.
  digital.setNormal(centre / sampleRate < 0.25 ? kPi : 0.0, analog.getNormalGain());
}

void BandPass1Setup(int order, double sampleRate, double centre, double width, LayoutBase& analog, LayoutBase& digital,
                    Cascade& cascade)
{
  if (!IsUsableBand(sampleRate, centre, width)) return;
  AnalogLowPass::design(order, analog);
  BandPass1Transform(sampleRate, centre, width, digital, analog);
  cascade.setLayout(digital);
}

void BandStop1Setup(int order, double sampleRate, double centre, double width, LayoutBase& analog, LayoutBase& digital,
                    Cascade& cascade)
{
  if (!IsUsableBand(sampleRate, centre, width)) return;
  AnalogLowPass::design(order, analog);
  BandStop1Transform(sampleRate, centre, width, digital, analog);
  cascade.setLayout(digital);
}

void BandShelf1Setup(int order, double sampleRate, double centre, double width, double gainDb, LayoutBase& analog,
                     LayoutBase& digital, Cascade& cascade)
{
  if (!IsUsableBand(sampleRate, centre, width) || !std::isfinite(gainDb)) return;
  // The shelf gain lives in the prototype, and the band-pass mapping places the shelf around the
  // centre.
  AnalogLowShelf::design(order, gainDb, analog);
  BandPass1Transform(sampleRate, centre, width, digital, analog);
  // Unity at the band's far side: Nyquist for a low centre, DC for a high one.
  digital.setNormal(centre / sampleRate < 0.25 ? kPi : 0.0, 1.0);
  cascade.setLayout(digital);
}
} // namespace Butterworth
} // namespace Dsp
