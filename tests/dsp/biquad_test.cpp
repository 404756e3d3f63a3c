// Section designs: the display magnitude against a direct complex evaluation of the coefficients,
// the defining property of each design, the twice-rate ticks, and finite coefficients everywhere.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

#include "dsp/Biquad.h"
#include "filter_sine_measure.h"

namespace
{
using k3test::ToDb;

// Response evaluates (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2) straight from the stored
// arrays, with a0 kept in the denominator, so it checks the display path without relying on it.
std::complex<double> Response(const CBiquad& s, double f, double fs)
{
  // z1 is e^(-j 2 pi f / fs); for example f = 12000 and fs = 48000 give an angle of -pi/2, so z1 =
  // -j and z2 = -1.
  const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / fs);
  const std::complex<double> z2 = z1 * z1;
  return (s.mB[0] + s.mB[1] * z1 + s.mB[2] * z2) / (s.mA[0] + s.mA[1] * z1 + s.mA[2] * z2);
}

double ResponseDb(const CBiquad& s, double f, double fs) { return ToDb(std::abs(Response(s, f, fs))); }

// Designed returns a section whose display copy already holds the new coefficients, because a
// negative frequency passed to GetMagnitudeDB refreshes that copy instead of measuring.
CBiquad Designed(uint32_t type, double f, double gain, double q, double fs)
{
  CBiquad s;
  s.Design(type, f, gain, q, fs);
  // Without this refresh, GetMagnitudeDB would still report the old copy, which for a fresh
  // section reads 0 dB, as the DisplayFollowsOnlyARefresh test shows.
  s.GetMagnitudeDB(-1.0, fs);
  return s;
}

struct Setting
{
  // Centre frequency in Hz, gain in dB, Q, and sample rate in Hz.
  double f, gain, q, fs;
};
// The rows span rates from 22050 to 192000 Hz, centres from 30 Hz up to about 0.45 of the rate
// (10000 Hz at 22050 Hz), gains from -24 to 36 dB and Q from 0.1 to 10.
const Setting kSettings[] = {
  {1000.0, 12.0, 0.7, 48000.0}, {100.0, -9.0, 2.5, 44100.0}, {8000.0, 6.0, 0.3, 96000.0},
  {15000.0, -24.0, 5.0, 44100.0}, {30.0, 3.0, 10.0, 192000.0}, {10000.0, 36.0, 0.1, 22050.0},
};

TEST(BiquadMagnitude, EveryTypeAgreesWithComplexEvaluationOfItsCoefficients)
{
  // This walks every type index below kNumBiquadTypes, so any type added later is covered without
  // editing the test.
  for (uint32_t type = 0; type < kNumBiquadTypes; ++type)
  {
    if (type == kBiquadLowPass2x || type == kBiquadLowPass1x2) continue; // twice-rate: measured below
    for (const Setting& st : kSettings)
    {
      CBiquad s = Designed(type, st.f, st.gain, st.q, st.fs);
      // The sweep is geometric: at 48000 Hz it runs 5, 6.85, 9.38 Hz and so on, about 27 points
      // below Nyquist.
      for (double f = 5.0; f < st.fs * 0.5; f *= 1.37)
      {
        const double expected = ResponseDb(s, f, st.fs);
        // The negated comparison also skips a NaN result, because NaN > -200 is false.
        if (!(expected > -200.0)) continue; // at a zero, both sides are floors of rounding noise
        // Two forms of the same power, so only rounding apart.
        EXPECT_NEAR(s.GetMagnitudeDB(f, st.fs), expected, 1e-5)
          << "type " << type << " f0 " << st.f << " fs " << st.fs << " at " << f;
      }
    }
  }
}

TEST(BiquadMagnitude, TwiceRateTypesReportWhatTheirTickDoes)
{
  for (uint32_t type : {uint32_t(kBiquadLowPass2x), uint32_t(kBiquadLowPass1x2)})
    for (const Setting& st : kSettings)
    {
      // Q is raised to at least 0.5 for these types, so the 0.3 and 0.1 settings run at 0.5.
      CBiquad s = Designed(type, st.f, st.gain, std::max(st.q, 0.5), st.fs);
      for (double f = 40.0; f < st.fs * 0.45; f *= 2.3)
      {
        // The section's own tick filters a sine, and the helper returns the measured gain in dB,
        // so the check covers whatever the tick does at twice the rate.
        const double measured =
          k3test::MeasureSineGainDb([&](double x) { return s.ProcessSample(x); }, f, st.fs, 1.0, 0.02);
        const double shown = s.GetMagnitudeDB(f, st.fs);
        // Deep in the stopband, the test only requires the measured output to be quiet and does
        // not compare the two values directly.
        if (shown < -80.0)
          EXPECT_LT(measured, -75.0);
        else
          EXPECT_NEAR(measured, shown, 0.01) << "type " << type << " f0 " << st.f << " fs " << st.fs << " at " << f;
      }
    }
}

// PropertyCase is one design setting plus the single magnitude that design must show at one
// frequency.
struct PropertyCase
{
  const char* what;
  uint32_t type;
  double f0, gain, q, fs;
  double at;       // frequency (Hz) where the property holds; -1 = Nyquist
  double expected; // dB
  // This is an absolute bound in dB; rows whose check is taken near DC use the looser 1e-6.
  double tolerance;
};

// Each row uses the display magnitude. For example, the 8 dB low shelf at 200 Hz must read 8 dB
// near DC, 4 dB at 200 Hz (half the gain in dB) and 0 dB at Nyquist. Filter rows at f0 expect ToDb
// of Q itself, first-order rows expect ToDb(sqrt(0.5)), and a plain gain of -144 dB must read -240
// dB.
const PropertyCase kProperties[] = {
  {"cookbook peaking reaches its gain at f0", kBiquadPeaking, 1000, 9, 1.2, 48000, 1000, 9, 1e-9},
  {"cookbook peaking cut at f0", kBiquadPeaking, 300, -15, 3, 44100, 300, -15, 1e-9},
  {"peaking with 0 dB is flat", kBiquadPeaking, 3000, 0, 0.7, 48000, 11000, 0, 1e-12},
  {"low shelf has its gain at DC", kBiquadLowShelf, 200, 8, 0.7, 48000, 0.01, 8, 1e-6},
  {"low shelf is flat at Nyquist", kBiquadLowShelf, 200, 8, 0.7, 48000, -1, 0, 1e-9},
  {"low shelf has half its gain at f0", kBiquadLowShelf, 200, 8, 0.7, 48000, 200, 4, 1e-9},
  {"high shelf has its gain at Nyquist", kBiquadHighShelf, 5000, -10, 0.7, 44100, -1, -10, 1e-9},
  {"high shelf is flat at DC", kBiquadHighShelf, 5000, -10, 0.7, 44100, 0.01, 0, 1e-6},
  {"high-pass has Q at f0", kBiquadHighPass, 1000, 0, 2, 48000, 1000, ToDb(2), 1e-9},
  {"low-pass has Q at f0", kBiquadLowPass, 1000, 0, 0.5, 48000, 1000, ToDb(0.5), 1e-9},
  {"band-pass peaks at 0 dB", kBiquadBandPass, 2000, 0, 4, 48000, 2000, 0, 1e-9},
  {"band-pass with peak gain Q", kBiquadBandPassPeakQ, 2000, 0, 4, 48000, 2000, ToDb(4), 1e-9},
  {"all-pass is flat", kBiquadAllPass, 700, 0, 0.9, 48000, 3000, 0, 1e-9},
  {"first-order high-pass is -3 dB at fc", kBiquadHighPass1, 1000, 0, 0, 48000, 1000, ToDb(std::sqrt(0.5)), 1e-9},
  {"first-order low-pass is -3 dB at fc", kBiquadLowPass1, 1000, 0, 0, 48000, 1000, ToDb(std::sqrt(0.5)), 1e-9},
  {"unity section is flat", kBiquadUnity, 1000, 0, 0, 48000, 9000, 0, 1e-9},
  {"plain gain", kBiquadGain, 1000, -7.5, 0, 48000, 4000, -7.5, 1e-9},
  {"plain gain at its floor is silence", kBiquadGain, 1000, -144, 0, 48000, 4000, -240, 1e-9},
  {"Nyquist-gain peaking reaches its gain at f0", kBiquadPeakingNyquist, 1000, 10, 1, 48000, 1000, 10, 1e-6},
  {"Nyquist-gain peaking near Nyquist", kBiquadPeakingNyquist, 15000, -8, 2, 44100, 15000, -8, 1e-6},
  {"Nyquist-gain band-pass peaks at 0 dB", kBiquadBandPassNyquist, 5000, 0, 1.5, 48000, 5000, 0, 1e-6},
  {"Nyquist-gain notch is flat at DC", kBiquadNotchNyquist, 5000, 0, 1.5, 48000, 0.01, 0, 1e-6},
  {"matched peaking +12 dB at 1 kHz", kBiquadMatchedPeaking, 1000, 12, 0.7, 48000, 1000, 12, 1e-6},
  {"matched peaking is flat at DC", kBiquadMatchedPeaking, 1000, 12, 0.7, 48000, 0.01, 0, 1e-6},
  {"matched peaking cut near Nyquist", kBiquadMatchedPeaking, 16000, -9, 1.5, 44100, 16000, -9, 1e-6},
  {"matched low-pass is 0 dB at DC", kBiquadMatchedLowPass, 3000, 0, 0.7, 48000, 0.01, 0, 1e-6},
  {"matched low-pass has Q at fc", kBiquadMatchedLowPass, 3000, 0, 3, 48000, 3000, ToDb(3), 1e-6},
  {"matched high-pass has Q at fc", kBiquadMatchedHighPass, 200, 0, 0.7, 48000, 200, ToDb(0.7), 1e-6},
  {"matched high-pass has Q at fc near Nyquist", kBiquadMatchedHighPass, 15000, 0, 4, 44100, 15000, ToDb(4), 1e-6},
  {"matched low-pass has Q at fc near Nyquist", kBiquadMatchedLowPass, 18000, 0, 0.5, 44100, 18000, ToDb(0.5), 1e-6},
  {"matched band-pass peaks at 0 dB near Nyquist", kBiquadMatchedBandPass, 17000, 0, 0.8, 44100, 17000, 0, 1e-6},
  {"matched band-pass peaks at 0 dB", kBiquadMatchedBandPass, 800, 0, 5, 48000, 800, 0, 1e-6},
};

TEST(BiquadDesign, MeetsTheDefiningPropertyOfEachType)
{
  for (const PropertyCase& c : kProperties)
  {
    CBiquad s = Designed(c.type, c.f0, c.gain, c.q, c.fs);
    // A -1 entry is mapped to fs / 2 here, because passing a negative frequency to GetMagnitudeDB
    // would refresh the display instead of reading it.
    const double at = c.at < 0 ? c.fs * 0.5 : c.at;
    EXPECT_NEAR(s.GetMagnitudeDB(at, c.fs), c.expected, c.tolerance) << c.what;
  }
}

TEST(BiquadDesign, NotchesAreDeepAtTheirCentre)
{
  struct
  {
    uint32_t type;
    // The cases include Nyquist-gain notches close to Nyquist, such as 18000 Hz at 44100 Hz and
    // 10000 Hz at 22050 Hz.
    double f0, q, fs;
  } cases[] = {{kBiquadNotch, 1000, 0.7, 48000},          {kBiquadNotch, 15000, 5, 44100},
               {kBiquadNotchNyquist, 1000, 0.7, 48000},   {kBiquadNotchNyquist, 60, 10, 96000},
               {kBiquadNotchNyquist, 10000, 0.3, 22050},  {kBiquadNotchNyquist, 18000, 2, 44100}};
  for (const auto& c : cases)
  {
    CBiquad s = Designed(c.type, c.f0, 0, c.q, c.fs);
    // The depth is measured by direct evaluation, so a notch zero placed exactly on the unit
    // circle must bring the response below -100 dB at f0.
    EXPECT_LT(ResponseDb(s, c.f0, c.fs), -100.0) << c.type << " at " << c.f0;
    // Away from the centre the notch lets the signal through.
    EXPECT_GT(ResponseDb(s, c.f0 / 8.0, c.fs), -1.0) << c.type << " at " << c.f0;
  }
}

TEST(BiquadDesign, MatchedPeakingKeepsItsGainAcrossTheRange)
{
  // For each rate, f0 climbs by a factor of 1.9 from 20 Hz to below 0.45 of the rate, for example
  // up to about 170 kHz at 384000 Hz, against four gains and three Q values.
  for (double fs : {22050.0, 44100.0, 96000.0, 384000.0})
    for (double f0 = 20.0; f0 < 0.45 * fs; f0 *= 1.9)
      for (double gain : {-36.0, -6.0, 3.0, 24.0})
        for (double q : {0.1, 0.7, 10.0})
        {
          CBiquad s = Designed(kBiquadMatchedPeaking, f0, gain, q, fs);
          // The design's own rounding grows with Q at low f0 / fs.
          EXPECT_NEAR(ResponseDb(s, f0, fs), gain, 1e-4) << f0 << " " << gain << " " << q << " " << fs;
          // At f = 0, z1 = 1, so this checks (b0 + b1 + b2) / (a0 + a1 + a2), the DC gain, which
          // must be unity.
          EXPECT_NEAR(ResponseDb(s, 0.0, fs), 0.0, 1e-6);
        }
}

TEST(BiquadDesign, NyquistNotchWithBandwidthGainAtNyquistStaysFinite)
{
  // Where the Nyquist gain equals the bandwidth gain the design divides 0 by 0; its limit is finite.
  const double pi2 = 9.869604401089358;
  for (double w0 : {0.5, 2.0, 2.8})
  {
    // d is (w0^2 - pi^2)^2, which is zero only when w0 = pi; the chosen w0 values stay below that.
    const double d = (w0 * w0 - pi2) * (w0 * w0 - pi2);
    const double dw = std::fabs(w0 * w0 - pi2) / std::sqrt(pi2); // makes G1^2 = 1/2
    const double G1 = std::sqrt(d / (d + dw * dw * 4.934802200544678 / 0.5000000000000001));
    double b[3], a[3], bn[3], an[3];
    // The first call sits exactly on the 0/0 point; the second nudges the fifth argument by one
    // part in 1e12. Both results must be finite and within 1e-4 of each other, which means the
    // design takes the limit rather than jumping.
    CBiquad::NyquistGainCoefficients(w0, 1.0, 0.0, G1 * G1, G1, dw, b, a);
    CBiquad::NyquistGainCoefficients(w0, 1.0, 0.0, G1 * G1, G1 * (1.0 + 1e-12), dw, bn, an);
    for (int i = 0; i < 3; ++i)
    {
      ASSERT_TRUE(std::isfinite(a[i]) && std::isfinite(b[i])) << w0;
      EXPECT_NEAR(a[i], an[i], 1e-4) << w0;
      EXPECT_NEAR(b[i], bn[i], 1e-4) << w0;
    }
  }
}

TEST(BiquadDesign, NyquistNotchAlongItsSingularCurveStaysDeep)
{
  // For each centre, the Q at which the Nyquist gain meets the bandwidth gain, and Qs around it.
  const double fs = 48000.0, pi2 = 9.869604401089358;
  // At 48000 Hz the centres run from 200 Hz by a factor of 1.13 to below 11880 Hz.
  for (double f0 = 200.0; f0 < 0.495 * fs * 0.5; f0 *= 1.13)
  {
    const double w0 = 2.0 * M_PI * f0 / fs;
    const double dw = std::fabs(w0 * w0 - pi2) / std::sqrt(pi2);
    // tan(dw / 2) reaches its pole at dw = pi, so those centres have no finite Q and are skipped.
    if (dw >= M_PI) continue;
    // This inverts the design's Q-to-bandwidth relation, including QCorrection, so that the
    // designed bandwidth lands on dw, the singular point.
    const double q = std::sin(w0 * 0.5) / std::tan(dw * 0.5) / CBiquad::QCorrection(f0 / fs);
    // The scales step just below, exactly on and just above the singular Q, and then 1% away from
    // it.
    for (double scale : {1.0 - 1e-9, 1.0, 1.0 + 1e-9, 1.01})
    {
      CBiquad s = Designed(kBiquadNotchNyquist, f0, 0.0, q * scale, fs);
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(std::isfinite(s.mA[i]) && std::isfinite(s.mB[i])) << f0;
      EXPECT_LT(ResponseDb(s, f0, fs), -100.0) << f0 << " q " << q * scale;
    }
  }
}

TEST(BiquadDesign, DegenerateSettingsGiveFiniteCoefficients)
{
  const double nan = std::nan("");
  struct
  {
    uint32_t type;
    double f, gain, q, fs;
  } cases[] = {
    {kBiquadPeakingNyquist, 24000, 6, 1, 48000},  // peak at Nyquist: gain equals Nyquist gain
    {kBiquadMatchedLowPass, 1000, 0, 0, 48000},    // Q 0
    {kBiquadMatchedPeaking, 1000, 6, -1, 48000},   // negative Q
    {kBiquadUnity, 0, 0, 1, 48000},                // tan(0) in a denominator
    {kBiquadPeaking, 1000, 6, 0.7, 0},             // zero rate
    {kBiquadHighShelf, nan, 6, 0.7, 48000},        // NaN frequency
    {kBiquadMatchedBandPass, 0, 0, 0.7, 48000},    // centre at DC
    {kBiquadNotchNyquist, 1000, 0, 0, 48000},      // Q 0
    {99, 1000, 0, 1, 48000},                       // unknown type
  };
  for (const auto& c : cases)
  {
    CBiquad s;
    s.Design(c.type, c.f, c.gain, c.q, c.fs);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(std::isfinite(s.mA[i]) && std::isfinite(s.mB[i])) << c.type;
    double y = 0;
    // Impulses every seventh sample over a -0.3 base keep the state moving, so NaN or Inf
    // coefficients would show up in y.
    for (int n = 0; n < 100; ++n) y = s.ProcessSample(n % 7 == 0 ? 1.0 : -0.3);
    EXPECT_TRUE(std::isfinite(y)) << c.type;
    // The display is refreshed first, so the next reading comes from these degenerate coefficients
    // rather than from the all-zero copy.
    s.GetMagnitudeDB(-1, 48000);
    EXPECT_TRUE(std::isfinite(s.GetMagnitudeDB(1000, 48000))) << c.type;
  }
}

TEST(BiquadTick, HeldInputLowPassSettlesToAConstantInput)
{
  CBiquad s;
  s.Design(kBiquadLowPass1x2, 2000, 0, 0, 44100);
  double y = 0;
  // After 2000 samples of a held 0.75, the output must match the input to 1e-12, which means unity
  // gain at DC.
  for (int n = 0; n < 2000; ++n) y = s.ProcessSample(0.75);
  EXPECT_NEAR(y, 0.75, 1e-12);
}

TEST(BiquadTick, StateSurvivesARedesignAndResetClearsIt)
{
  CBiquad s;
  s.Design(kBiquadMatchedLowPass, 1000, 0, 0.7, 48000);
  for (int n = 0; n < 64; ++n) s.ProcessSample(1.0);
  // mY1 is sampled after 64 samples of a constant input, so it is nonzero.
  const double y1 = s.mY1;
  s.Design(kBiquadMatchedLowPass, 2000, 0, 0.7, 48000);
  // Design replaces only the coefficients; the past output stays, so audio continues across a
  // parameter change.
  EXPECT_EQ(s.mY1, y1);
  s.Reset();
  EXPECT_EQ(s.mY1, 0.0);
  EXPECT_EQ(s.mX1, 0.0);
}

TEST(BiquadMagnitude, DisplayFollowsOnlyARefresh)
{
  CBiquad s;
  EXPECT_EQ(s.GetMagnitudeDB(1000, 48000), 0.0); // all-zero copy: both powers at the floor
  s.Design(kBiquadPeaking, 1000, 12, 1, 48000);
  // A new design does not reach the display until a refresh, so the reading is still the 0 dB of
  // the zero copy.
  EXPECT_EQ(s.GetMagnitudeDB(1000, 48000), 0.0);
  // The refresh call itself returns 0.
  EXPECT_EQ(s.GetMagnitudeDB(-1, 48000), 0.0);
  EXPECT_NEAR(s.GetMagnitudeDB(1000, 48000), 12.0, 1e-9);
  s.Design(kBiquadPeaking, 1000, -6, 1, 48000);
  // The -6 dB design is not yet refreshed, so the display still reads the +12 dB of the previous
  // one.
  EXPECT_NEAR(s.GetMagnitudeDB(1000, 48000), 12.0, 1e-9);
}

TEST(BiquadMagnitude, QCorrectionFollowsItsRowsAndClamps)
{
  // The ends are exact: 0.951 at 0 and 1.886 at 0.9, which is past the clamp. Intermediate points
  // such as 0.25 and 0.45 only need to be within 2e-3.
  EXPECT_NEAR(CBiquad::QCorrection(0.0), 0.951, 1e-12);
  EXPECT_NEAR(CBiquad::QCorrection(0.25), 1.077, 2e-3);
  EXPECT_NEAR(CBiquad::QCorrection(0.45), 1.521, 2e-3);
  EXPECT_NEAR(CBiquad::QCorrection(0.9), 1.886, 1e-12);
  double last = 0;
  // Across 0 to 0.5 in steps of 0.001 the correction must never decrease.
  for (double x = 0; x <= 0.5; x += 0.001)
  {
    EXPECT_GE(CBiquad::QCorrection(x), last);
    last = CBiquad::QCorrection(x);
  }
}
} // namespace
