// Spectrum analysers: the FFTs against numpy, and the analysis of queued records (window and
// magnitude scale, average and peak smoothing, record checks).
#include "displays/SpectrumAnalyser.h"
#include "displays/SpectrumFFT.h"
#include "displays/SpectrumPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

namespace
{
using Analyser = CSpectrumAnalyser<2, 4096>;
using Record = Analyser::Record;
constexpr double kPi = 3.141592653589793;

// The generator of make_fft_reference.py.
std::vector<float> Lcg(uint64_t seed, int count)
{
  std::vector<float> out(static_cast<size_t>(count));
  uint64_t x = seed;
  for (auto& v : out)
  {
    x = (1103515245ull * x + 12345ull) % (1ull << 31);
    v = static_cast<float>(static_cast<double>(x) / static_cast<double>(1 << 30) - 1.0);
  }
  return out;
}

// Largest difference to the reference, relative to the reference's largest magnitude.
double RelativeError(const float* got, const std::vector<float>& ref)
{
  double err = 0.0, peak = 0.0;
  for (size_t i = 0; i < ref.size(); i += 2)
  {
    const std::complex<double> r(ref[i], ref[i + 1]), g(got[i], got[i + 1]);
    err = std::max(err, std::abs(g - r));
    peak = std::max(peak, std::abs(r));
  }
  return err / peak;
}

std::unique_ptr<Record> SineRecord(double amplitude, double cyclesPerSample, long start, float rate)
{
  auto r = std::make_unique<Record>();
  r->ctrlTag = 7;
  r->nChans = 2;
  r->nValues = 4096;
  r->constant = 1;
  r->sampleRate = rate;
  for (int i = 0; i < 4096; ++i)
  {
    const float v = static_cast<float>(amplitude * std::sin(2.0 * kPi * cyclesPerSample * static_cast<double>(start + i)));
    r->vals[0][i] = v;
    r->vals[1][i] = 0.5f * v;
  }
  return r;
}

bool Feed(Analyser& a, const Record& r) { return a.OnRecord(0, static_cast<int>(sizeof(Record)), &r); }

std::unique_ptr<Analyser> ShownAnalyser()
{
  auto a = std::make_unique<Analyser>(44100.0f);
  a->mShowChannel[0] = a->mShowChannel[1] = 1;
  a->SetAverageTimes(5.0f, 50.0f);
  return a;
}
} // namespace

TEST(SpectrumFFT, AgreesWithNumpy)
{
  std::ifstream in(K3_SOURCE_DIR "/tests/displays/fixtures/fft_reference.f32", std::ios::binary);
  ASSERT_TRUE(in.good());
  const struct
  {
    bool real;
    int size, isign;
    uint64_t seed;
  } cases[] = {{true, 8192, 1, 1}, {false, 4096, 1, 2}, {false, 4096, -1, 3}, {true, 16, 1, 4}, {true, 4, 1, 5}};
  for (const auto& c : cases)
  {
    const int outFloats = c.real ? c.size + 2 : 2 * c.size;
    std::vector<float> ref(static_cast<size_t>(outFloats));
    in.read(reinterpret_cast<char*>(ref.data()), static_cast<std::streamsize>(ref.size() * sizeof(float)));
    ASSERT_TRUE(in.good()) << c.size;
    std::vector<float> data = Lcg(c.seed, c.real ? c.size : 2 * c.size);
    data.resize(static_cast<size_t>(outFloats), 0.0f);
    if (c.real)
      RealFFT(data.data(), c.size, c.isign);
    else
      ComplexFFT(data.data(), c.size, c.isign);
    EXPECT_LT(RelativeError(data.data(), ref), 2e-6) << (c.real ? "real " : "complex ") << c.size << " isign " << c.isign;
  }
}

TEST(SpectrumAnalyser, WindowIsSymmetricAndSumsToOne)
{
  auto a = std::make_unique<Analyser>();
  double sum = 0.0;
  for (float w : a->mWindow)
    sum += w;
  EXPECT_NEAR(sum, 1.0, 1e-5);
  EXPECT_NEAR(a->mWindow[0], a->mWindow[8191], 1e-9);
  EXPECT_NEAR(a->mWindow[100], a->mWindow[8091], 1e-9);
  EXPECT_GT(a->mWindow[4096], a->mWindow[2048]);
}

TEST(SpectrumAnalyser, CoefficientsFollowRateAndTimes)
{
  auto a = ShownAnalyser();
  EXPECT_NEAR(a->mAvgAttackCoeff, 0.1239, 1e-4);
  EXPECT_NEAR(a->mAvgReleaseCoeff, 0.8115, 1e-4);
  EXPECT_NEAR(a->mPeakReleaseCoeff, 0.9491, 1e-4);
  EXPECT_EQ(a->mPeakAttackCoeff, 0.0f);
  EXPECT_EQ(a->mAvgHoldFrames, 0);
  // A record at another rate changes the coefficients on that same record.
  EXPECT_TRUE(Feed(*a, *SineRecord(0.5, 0.01, 0, 88200.0f)));
  EXPECT_EQ(a->mSampleRate, 88200.0f);
  EXPECT_NEAR(a->mAvgAttackCoeff, std::pow(10.0, -1.0 / (0.005 * 441.0)), 1e-5);
  EXPECT_NEAR(a->mPeakReleaseCoeff, std::pow(10.0, -1.0 / (0.2 * 441.0)), 1e-5);
}

// A full-scale sine at the centre of bin k reads at its amplitude (window sum 1, +6 dB scale).
TEST(SpectrumAnalyser, BinCentreSineConvergesToItsAmplitude)
{
  for (int bin : {64, 1000, 3000})
  {
    auto a = ShownAnalyser();
    const double cycles = bin / 8192.0;
    // Enough records for the leakage of the tone's onset to have been released.
    for (int r = 0; r < 40; ++r)
      ASSERT_TRUE(Feed(*a, *SineRecord(1.0, cycles, 4096L * r, 44100.0f)));
    const float avg = a->mAverage.vals[0][bin];
    EXPECT_NEAR(avg, 1.0, 3e-3) << bin;
    EXPECT_NEAR(a->mAverage.vals[1][bin], 0.5, 2e-3) << bin;
    EXPECT_NEAR(a->mPeak.vals[0][bin], 1.0, 3e-3) << bin;
    EXPECT_NEAR(8.685889 * std::log(avg), 0.0, 0.03) << bin;
    // Far from the tone the curves stay near the window's side-lobe floor.
    EXPECT_LT(a->mAverage.vals[0][(bin + 500) % 4096], 1e-5) << bin;
  }
}

// States: 0 until a bin rises; 1 after a rise; 4 (release) from the next non-rising bin; silence
// then multiplies every average value by the release coefficient once per record, every peak
// value by the peak release coefficient; a rise is taken with the attack coefficient (peak: at once).
TEST(SpectrumAnalyser, AveragingFollowsCoefficientsAndStates)
{
  auto a = ShownAnalyser();
  const Record silence = [] {
    Record r;
    r.nValues = 4096;
    r.sampleRate = 44100.0f;
    return r;
  }();
  EXPECT_TRUE(Feed(*a, silence));
  EXPECT_EQ(a->mAvgState, Analyser::kIdle);
  EXPECT_EQ(a->mAverage.vals[0][100], 0.0f);

  const double cycles = 100.0 / 8192.0;
  auto tone = SineRecord(0.8, cycles, 0, 44100.0f);
  ASSERT_TRUE(Feed(*a, *tone));
  EXPECT_EQ(a->mAvgState, Analyser::kHolding); // the last bins rose with the onset's leakage
  const float rise = a->mAverage.vals[0][100];
  const float peakRise = a->mPeak.vals[0][100];
  // First rise from 0: a = m (1 - attack); the peak takes m at once.
  EXPECT_NEAR(rise, peakRise * (1.0f - a->mAvgAttackCoeff), 1e-6);

  for (int r = 1; r < 6; ++r)
    ASSERT_TRUE(Feed(*a, *SineRecord(0.8, cycles, 4096L * r, 44100.0f)));
  ASSERT_TRUE(Feed(*a, silence)); // previous half still carries the tone
  ASSERT_TRUE(Feed(*a, silence));
  const float avg1 = a->mAverage.vals[0][100], peak1 = a->mPeak.vals[0][100];
  ASSERT_TRUE(Feed(*a, silence));
  EXPECT_NEAR(a->mAverage.vals[0][100], avg1 * a->mAvgReleaseCoeff, 1e-6 * avg1);
  EXPECT_NEAR(a->mPeak.vals[0][100], peak1 * a->mPeakReleaseCoeff, 1e-6 * peak1);
  EXPECT_EQ(a->mAvgState, Analyser::kReleasing);
}

TEST(SpectrumAnalyser, IgnoresShortMalformedAndUnratedRecords)
{
  auto a = ShownAnalyser();
  auto tone = SineRecord(0.5, 0.05, 0, 44100.0f);
  // Wrong message tag, short message, wrong channel or value count, bad rate: nothing changes.
  EXPECT_FALSE(a->OnRecord(1, static_cast<int>(sizeof(Record)), tone.get()));
  EXPECT_FALSE(a->OnRecord(0, static_cast<int>(sizeof(Record)) - 1, tone.get()));
  EXPECT_FALSE(a->OnRecord(0, static_cast<int>(sizeof(Record)), nullptr));
  using Breaker = void (*)(Record&);
  const Breaker breakers[] = {[](Record& r) { r.nChans = 1; }, [](Record& r) { r.nValues = 2048; },
                              [](Record& r) { r.chanOffset = 1; }, [](Record& r) { r.sampleRate = NAN; },
                              [](Record& r) { r.sampleRate = 0.0f; }};
  for (Breaker bad : breakers)
  {
    auto r = SineRecord(0.5, 0.05, 0, 44100.0f);
    bad(*r);
    EXPECT_FALSE(Feed(*a, *r));
  }
  EXPECT_EQ(a->mLastRecord.sampleRate, -1.0f);
  EXPECT_EQ(a->mAverage.vals[0][409], 0.0f);

  // Sample rate -1: moves into the window, no analysis.
  auto unrated = SineRecord(0.5, 0.05, 0, -1.0f);
  EXPECT_FALSE(Feed(*a, *unrated));
  EXPECT_EQ(a->mLastRecord.vals[0][10], unrated->vals[0][10]);
  EXPECT_EQ(a->mAverage.vals[0][409], 0.0f);

  // A hidden channel keeps its buffers and curves.
  a->mShowChannel[1] = 0;
  EXPECT_TRUE(Feed(*a, *tone));
  EXPECT_GT(a->mAverage.vals[0][409], 0.0f);
  EXPECT_EQ(a->mAverage.vals[1][409], 0.0f);
}

TEST(SpectrumAnalyser, NonFiniteSamplesNeverReachTheCurves)
{
  auto a = ShownAnalyser();
  for (int r = 0; r < 4; ++r)
  {
    auto rec = SineRecord(0.5, 409.0 / 8192.0, 4096L * r, 44100.0f);
    rec->vals[0][17] = NAN;
    rec->vals[0][900] = INFINITY;
    rec->vals[1][3] = -INFINITY;
    ASSERT_TRUE(Feed(*a, *rec));
  }
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < 4096; ++k)
    {
      ASSERT_TRUE(std::isfinite(a->mAverage.vals[c][k])) << c << " " << k;
      ASSERT_TRUE(std::isfinite(a->mPeak.vals[c][k])) << c << " " << k;
    }
  EXPECT_NEAR(a->mAverage.vals[0][409], 0.5, 0.02);
}

// Drawing points: bins below the visible range pile into the first point and above it into the
// last; each point keeps the largest magnitude that fell into it; bars repeat their left neighbour.
TEST(SpectrumPoints, ReducesBinsToColumnsPointsAndBars)
{
  CSpectrumView view;
  const SPlotRect plot{10.f, 0.f, 340.103f, 96.f}; // 100 px per decade, 1 px per dB
  CSpectrumPoints pts;
  pts.Resize(400);
  std::vector<float> curve(4096, 0.f);
  const float binHz = CSpectrumView::BinHz(44100.f);
  const int k1k = static_cast<int>(1000.f / binHz);
  curve[static_cast<size_t>(k1k)] = 1.f;         // 0 dB near 1 kHz
  curve[static_cast<size_t>(k1k + 1)] = 0.25f;   // same column, smaller
  curve[4095] = 0.5f;                            // above 20 kHz: last column

  const int nc = pts.Columns(curve.data(), 4096, 44100.f, 0.f, plot, view);
  ASSERT_GT(nc, 10);
  EXPECT_EQ(pts.mX[0], 10.f);
  bool found = false;
  for (int i = 0; i < nc; ++i)
    if (std::fabs(pts.mY[i] - 0.f) < 1e-3)
    {
      found = true;
      EXPECT_NEAR(pts.mX[i], 10.f + 200.f, 1.5f);
    }
  EXPECT_TRUE(found);
  EXPECT_NEAR(pts.mY[nc - 1], 96.f - (-6.0206f + 96.f), 1e-3); // 0.5 at the top end
  EXPECT_EQ(pts.mX[nc - 1], 10.f + 329.f);

  const int ns = pts.Smooth(curve.data(), 4096, 44100.f, 0.f, plot, view, 2);
  ASSERT_GT(ns, 10);
  for (int i = 1; i < ns; ++i)
    ASSERT_GE(pts.mX[i], pts.mX[i - 1]);
  EXPECT_NEAR(pts.mX[ns - 1], plot.R, 1e-3); // the last bin's frequency is clamped to 20 kHz

  const int nb = pts.Bars(curve.data(), 4096, 44100.f, 0.f, plot, view, 39);
  ASSERT_EQ(nb, 40);
  EXPECT_EQ(pts.mX[0], plot.L);
  EXPECT_NEAR(pts.mX[39], plot.R, 1e-3);
  // With a tilt of 3 dB per octave, 2 kHz reads 3 dB higher than without.
  std::vector<float> flat(4096, 0.1f);
  pts.Smooth(flat.data(), 4096, 44100.f, 0.f, plot, view, 2);
  const float y0 = pts.mY[10];
  pts.Smooth(flat.data(), 4096, 44100.f, 3.f, plot, view, 2);
  EXPECT_NE(pts.mY[10], y0);
  // A collapsed plot gives no points; a plot wider than the buffers none either.
  EXPECT_EQ(pts.Smooth(flat.data(), 4096, 44100.f, 0.f, {0.f, 0.f, 300.f, 0.f}, view, 2), 0);
  EXPECT_EQ(pts.Columns(flat.data(), 4096, 44100.f, 0.f, {0.f, 0.f, 3000.f, 90.f}, view), 0);
}
