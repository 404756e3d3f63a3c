// Butterworth designs against scipy's responses of the same designs (fixture made by
// tests/dsp/make_butterworth_reference.py), band edges, normalisation and the direct-form-II tick.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/ButterworthBand.h"
#include "platform/dsp/DspFilters.h"

namespace
{
using namespace Dsp::Butterworth;

// Make builds a one-channel direct-form-II filter of design D with a template argument of 16. With
// that argument, order 40 later gives 8 stages, the count for order 16.
template <template <int> class D>
std::unique_ptr<Dsp::Filter> Make()
{
  return std::unique_ptr<Dsp::Filter>(new Dsp::FilterDesign<D<16>, 1, Dsp::DirectFormII>());
}

// An unknown name returns nullptr, which the reference test asserts against, so a misspelled
// fixture row fails instead of crashing.
std::unique_ptr<Dsp::Filter> MakeByName(const std::string& name)
{
  if (name == "LowPass") return Make<Design::LowPass>();
  if (name == "HighPass") return Make<Design::HighPass>();
  if (name == "LowShelf") return Make<Design::LowShelf>();
  if (name == "HighShelf") return Make<Design::HighShelf>();
  if (name == "BandPass1") return Make<Design::BandPass1>();
  if (name == "BandStop1") return Make<Design::BandStop1>();
  if (name == "BandShelf1") return Make<Design::BandShelf1>();
  return nullptr;
}

// The parameter array the filter band hands over: rate, order, frequency, width or gain, gain.
void Configure(Dsp::Filter& f, const std::string& name, double fs, double order, double freq, double width, double gain)
{
  Dsp::Params p;
  p[0] = fs;
  p[1] = order;
  p[2] = freq;
  const bool shelf = name == "LowShelf" || name == "HighShelf";
  // Shelves read their gain from slot 3 and also find it in slot 4; the other designs read a width
  // from slot 3.
  p[3] = shelf ? gain : width;
  p[4] = gain;
  f.setParams(p);
}

// response takes frequency as a fraction of the rate; for example 12000 Hz at 48000 Hz is 0.25.
double Db(const Dsp::Filter& f, double freq, double fs) { return 20.0 * std::log10(std::abs(f.response(freq / fs))); }

// Each fixture row is a design name followed by seven numbers: order, rate, frequency, width,
// gain, evaluation frequency and expected dB.
TEST(ButterworthReference, MatchesScipyForOrders1To16)
{
  std::ifstream in(K3_SOURCE_DIR "/tests/dsp/fixtures/butterworth_reference.csv");
  ASSERT_TRUE(in.good());
  std::string line;
  std::getline(in, line); // header
  int rows = 0;
  bool seenOrder[17] = {};
  while (std::getline(in, line))
  {
    std::stringstream ss(line);
    std::string name, field;
    std::getline(ss, name, ',');
    double v[7];
    for (double& x : v)
    {
      std::getline(ss, field, ',');
      // std::stod throws on a malformed field, and that exception fails the test.
      x = std::stod(field);
    }
    const int order = static_cast<int>(v[0]);
    const double fs = v[1], freq = v[2], width = v[3], gain = v[4], f = v[5], expected = v[6];
    auto filter = MakeByName(name);
    ASSERT_NE(filter, nullptr) << name;
    Configure(*filter, name, fs, order, freq, width, gain);
    // Names ending in '1' (the band designs) use order stages; the others use (order + 1) / 2, so
    // order 5 gives 3 stages.
    ASSERT_EQ(filter->getNumStages(), name.back() == '1' ? order : (order + 1) / 2) << name;
    EXPECT_NEAR(Db(*filter, f, fs), expected, 1e-6) << line;
    seenOrder[order] = true;
    ++rows;
  }
  // These checks make sure the fixture was not truncated: every order from 1 to 16 must appear.
  EXPECT_GT(rows, 2000);
  for (int o = 1; o <= 16; ++o) EXPECT_TRUE(seenOrder[o]) << o;
}

TEST(ButterworthBandEdges, SitGeometricallyAroundTheCentre)
{
  struct
  {
    double fs, centre, width, upperHz, lowerHz, wu, wl;
  } cases[] = {
    {48000, 1000, 1, 2000, 500, -1, -1},     // an octave either side
    {48000, 10, 0.1, 110, 1, -1, -1},         // lower edge 0.909 Hz raised to 1 Hz
    {44100, 20000, 1, -1, -1, 3.1405926535897932, 1.4248}, // upper edge clamped below pi
  };
  for (const auto& c : cases)
  {
    const BandEdges e = BandEdgesFor(c.fs, c.centre, c.width);
    // A -1 in a case marks that edge as unchecked; Hz edges are compared as radians, 2 pi f / fs.
    if (c.upperHz > 0) { EXPECT_NEAR(e.wu, 2 * M_PI * c.upperHz / c.fs, 1e-12); }
    if (c.lowerHz > 0) { EXPECT_NEAR(e.wl, 2 * M_PI * c.lowerHz / c.fs, 1e-12); }
    if (c.wu > 0) { EXPECT_DOUBLE_EQ(e.wu, c.wu); }
    if (c.wl > 0) { EXPECT_NEAR(e.wl, c.wl, 1e-4); }
  }
}

TEST(ButterworthBand, ShelfAndStopAreUnityAtTheFarSide)
{
  // Centres below and above a quarter of the rate, with edges inside the audio range.
  for (double centre : {500.0, 13000.0})
  {
    const double width = centre < 12000 ? 1.0 : 4.0;
    auto shelf = Make<Design::BandShelf1>();
    Configure(*shelf, "BandShelf1", 48000, 3, centre, width, 12.0);
    auto stop = Make<Design::BandStop1>();
    Configure(*stop, "BandStop1", 48000, 3, centre, width, 0.0);
    // The far side is Nyquist for a centre below a quarter of the rate and DC for a centre above
    // it.
    const double far = centre / 48000 < 0.25 ? 24000.0 : 0.0;
    EXPECT_NEAR(Db(*shelf, far, 48000), 0.0, 1e-9) << centre;
    EXPECT_NEAR(Db(*stop, far, 48000), 0.0, 1e-9) << centre;
    // The bilinear transform puts the band's middle at the geometric mean of the prewarped edges.
    const BandEdges e = BandEdgesFor(48000, centre, width);
    // This inverts the prewarp tan(pi f / fs): the geometric mean of the two prewarped edges is
    // mapped back to Hz.
    const double middle = 48000 / M_PI * std::atan(std::sqrt(std::tan(e.wu / 2) * std::tan(e.wl / 2)));
    EXPECT_NEAR(Db(*shelf, middle, 48000), 12.0, 1e-6) << centre;
    EXPECT_LT(Db(*stop, middle, 48000), -100.0) << centre;
  }
}

TEST(ButterworthBand, OrderOneShelfIsOneStageAndOrdersAreClamped)
{
  auto shelf = Make<Design::BandShelf1>();
  Configure(*shelf, "BandShelf1", 48000, 1.9, 1000, 1.0, 6.0); // order truncated to 1
  EXPECT_EQ(shelf->getNumStages(), 1);
  auto lp = Make<Design::LowPass>();
  // Order 40 is clamped to 16, which gives 8 stages; order 0 below is raised to 1, which gives one
  // stage.
  Configure(*lp, "LowPass", 48000, 40, 1000, 0, 0);
  EXPECT_EQ(lp->getNumStages(), 8);
  Configure(*lp, "LowPass", 48000, 0, 1000, 0, 0);
  EXPECT_EQ(lp->getNumStages(), 1);
}

TEST(ButterworthBand, UnusableSettingsKeepThePreviousDesign)
{
  auto bp = Make<Design::BandPass1>();
  Configure(*bp, "BandPass1", 48000, 4, 1000, 1.0, 0.0);
  // This reading serves as the reference: each following unusable setting (zero rate, zero width,
  // NaN or negative frequency) must leave the response exactly unchanged.
  const double before = Db(*bp, 1500, 48000);
  Configure(*bp, "BandPass1", 0, 4, 1000, 1.0, 0.0);
  Configure(*bp, "BandPass1", 48000, 4, 1000, 0.0, 0.0);
  Configure(*bp, "BandPass1", 48000, 4, std::nan(""), 1.0, 0.0);
  Configure(*bp, "BandPass1", 48000, 4, -5, 1.0, 0.0);
  EXPECT_EQ(Db(*bp, 1500, 48000), before);
  auto hs = Make<Design::HighShelf>();
  Configure(*hs, "HighShelf", 48000, 4, 1000, 0, 6.0);
  // A NaN gain is ignored, so the shelf still reads 6 dB at 23000 Hz.
  Configure(*hs, "HighShelf", 48000, 4, 1000, 0, std::nan(""));
  EXPECT_NEAR(Db(*hs, 23000, 48000), 6.0, 1e-3);
}

TEST(ButterworthTick, ImpulseResponseHasTheReportedFrequencyResponse)
{
  const double fs = 48000;
  for (const char* name : {"LowPass", "HighShelf", "BandPass1", "BandStop1", "BandShelf1"})
  {
    auto f = MakeByName(name);
    Configure(*f, name, fs, 5, 2000, 0.8, -9.0);
    const int n = 1 << 14;
    std::vector<double> h(n, 0.0);
    // The buffer is processed in place, so after process it holds the filter's impulse response.
    h[0] = 1.0;
    double* ch[1] = {h.data()};
    f->process(n, ch);
    for (double freq : {100.0, 1500.0, 2000.0, 5000.0, 20000.0})
    {
      std::complex<double> sum = 0.0;
      // This is the DFT of the impulse response at freq, which must match the response the filter
      // reports.
      for (int i = 0; i < n; ++i) sum += h[i] * std::polar(1.0, -2 * M_PI * freq / fs * i);
      const double expected = Db(*f, freq, fs);
      if (expected < -150.0) continue; // the tail's rounding noise decides there
      EXPECT_NEAR(20 * std::log10(std::abs(sum)), expected, 1e-6) << name << " at " << freq;
    }
    // reset must clear the state, so a single zero input afterwards comes out exactly zero.
    f->reset();
    double zero = 0.0;
    double* z[1] = {&zero};
    f->process(1, z);
    EXPECT_EQ(zero, 0.0) << name;
  }
}
} // namespace
