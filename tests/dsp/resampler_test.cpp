// Power-of-two resampler: image and alias rejection, pass-band flatness (measured with a DFT at
// the bins where the tone, its images and its aliases fall), delay hold-back and exact counts.
#include "platform/dsp/r8bResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Amplitude of the component at bin k of the last n samples of x (coherent: whole periods).
double BinAmplitude(const std::vector<double>& x, size_t n, size_t k)
{
  const size_t start = x.size() - n;
  std::complex<double> acc = 0.0;
  const std::complex<double> step = std::polar(1.0, -2.0 * kPi * static_cast<double>(k) / static_cast<double>(n));
  std::complex<double> w = 1.0;
  for (size_t i = 0; i < n; ++i)
  {
    acc += x[start + i] * w;
    w *= step;
    if ((i & 1023) == 1023) // renormalise the rotating phasor
      w = std::polar(1.0, -2.0 * kPi * static_cast<double>(k) * static_cast<double>(i + 1) / static_cast<double>(n));
  }
  return 2.0 * std::abs(acc) / static_cast<double>(n);
}

double Db(double a) { return 20.0 * std::log10(std::fmax(a, 1e-30)); }

std::vector<double> Stream(r8b::CDSPResampler& r, const std::vector<double>& in, int block)
{
  std::vector<double> out;
  std::vector<double> buf(static_cast<size_t>(block));
  for (size_t pos = 0; pos < in.size(); pos += static_cast<size_t>(block))
  {
    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), in.size() - pos));
    std::copy(in.begin() + static_cast<long>(pos), in.begin() + static_cast<long>(pos) + n, buf.begin());
    double* op = nullptr;
    const int got = r.process(buf.data(), n, op);
    out.insert(out.end(), op, op + got);
  }
  return out;
}

std::vector<double> Tone(size_t n, size_t bin, size_t period, double amp = 1.0, double phase = 0.3)
{
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i)
    x[i] = amp * std::sin(2.0 * kPi * static_cast<double>(bin) * static_cast<double>(i % period) / period + phase);
  return x;
}

constexpr size_t kHostN = 2048;      // analysis length at the host rate
constexpr double kHostFs = 48000.0;
} // namespace

TEST(Resampler, RejectsUnsupportedRatiosAndLengths)
{
  EXPECT_THROW(r8b::CDSPResampler24_44k(48000.0, 44100.0, 64), std::invalid_argument);
  EXPECT_THROW(r8b::CDSPResampler24_44k(48000.0, 48000.0 * 512, 64), std::invalid_argument);
  EXPECT_THROW(r8b::CDSPResampler24_44k(0.0, 48000.0, 64), std::invalid_argument);
  EXPECT_THROW(r8b::CDSPResampler24_44k(48000.0, 96000.0, 0), std::invalid_argument);
  EXPECT_NO_THROW(r8b::CDSPResampler24_44k(48000.0, 48000.0 * 256, 4));
}

TEST(Resampler, EqualRatesPassThrough)
{
  r8b::CDSPResampler24_44k r(44100.0, 44100.0, 16);
  double x[4] = {1.0, 2.0, 3.0, 4.0};
  double* op = nullptr;
  EXPECT_EQ(r.process(x, 4, op), 4);
  EXPECT_EQ(op, x);
}

// Fresh resamplers hold their delay back, then return exactly ratio x input.
TEST(Resampler, CountsAfterPrimingAreExact)
{
  for (int f : {2, 4, 8, 16, 256})
  {
    r8b::CDSPResampler24_44k up(kHostFs, kHostFs * f, 64);
    r8b::CDSPResampler24_44k down(kHostFs * f, kHostFs, 64 * f);
    std::vector<double> in(64, 0.0), hi(static_cast<size_t>(64 * f), 0.0);
    long upTotal = 0, downTotal = 0;
    for (int b = 0; b < 200; ++b)
    {
      double* op = nullptr;
      const int nu = up.process(in.data(), 64, op);
      const int nd = down.process(hi.data(), 64 * f, op);
      upTotal += nu;
      downTotal += nd;
      // Cumulative counts follow the held-back delay exactly.
      EXPECT_EQ(upTotal, std::max(0L, 64L * f * (b + 1) - up.getDelayAtHighRate())) << f;
      const long fedHigh = 64L * f * (b + 1);
      const long expectDown = fedHigh > down.getDelayAtHighRate()
                                ? (fedHigh - down.getDelayAtHighRate() + f - 1) / f
                                : 0;
      EXPECT_EQ(downTotal, expectDown) << f;
    }
    EXPECT_EQ(up.getDelayAtHighRate(), down.getDelayAtHighRate()) << f;
    // A call longer than the maximum input is refused without touching anything.
    std::vector<double> big(65, 0.0);
    double* op = nullptr;
    EXPECT_EQ(up.process(big.data(), 65, op), 0);
  }
}

// Images of pass-band tones at least 120 dB down, pass band flat within 0.01 dB.
TEST(Resampler, UpsamplerImagesAndPassBand)
{
  for (int f : {2, 4, 8, 16})
  {
    const size_t hiN = kHostN * static_cast<size_t>(f);
    for (size_t bin : {7u, 200u, 512u, 700u, 870u}) // up to 0.85 of the host Nyquist (1024)
    {
      r8b::CDSPResampler24_44k up(kHostFs, kHostFs * f, 512);
      const std::vector<double> in = Tone(6 * kHostN, bin, kHostN);
      const std::vector<double> out = Stream(up, in, 512);
      ASSERT_GE(out.size(), hiN);
      const double tone = BinAmplitude(out, hiN, bin);
      EXPECT_NEAR(Db(tone), 0.0, 0.01) << "f " << f << " bin " << bin;
      double worst = 0.0;
      for (int m = 1; m < f; ++m)
        for (long img : {static_cast<long>(m * kHostN) - static_cast<long>(bin), static_cast<long>(m * kHostN + bin)})
          if (img > 0 && static_cast<size_t>(img) < hiN / 2)
            worst = std::fmax(worst, BinAmplitude(out, hiN, static_cast<size_t>(img)));
      EXPECT_LT(Db(worst / tone), -120.0) << "f " << f << " bin " << bin;
    }
  }
}

// Components above the host Nyquist frequency alias at least 120 dB down.
TEST(Resampler, DownsamplerAliasRejection)
{
  for (int f : {2, 4, 8})
  {
    const size_t hiN = kHostN * static_cast<size_t>(f);
    const size_t half = kHostN / 2;
    std::vector<size_t> bins = {half + 1, half + 40, half + 300, kHostN - 5, kHostN + 100};
    if (f >= 4)
      bins.insert(bins.end(), {3 * half + 7, 2 * kHostN + 13, hiN / 2 - 3});
    for (size_t bin : bins)
    {
      r8b::CDSPResampler24_44k down(kHostFs * f, kHostFs, 512 * f);
      const std::vector<double> in = Tone(6 * hiN, bin, hiN);
      const std::vector<double> out = Stream(down, in, 512 * f);
      ASSERT_GE(out.size(), kHostN);
      size_t alias = bin % kHostN;
      if (alias > half)
        alias = kHostN - alias;
      const double a = BinAmplitude(out, kHostN, alias);
      EXPECT_LT(Db(a), -120.0) << "f " << f << " bin " << bin;
    }
    // And the pass band comes through at unity.
    r8b::CDSPResampler24_44k down(kHostFs * f, kHostFs, 512 * f);
    const std::vector<double> out = Stream(down, Tone(6 * hiN, 870, hiN), 512 * f);
    EXPECT_NEAR(Db(BinAmplitude(out, kHostN, 870)), 0.0, 0.01) << f;
  }
}

// Up then down: flat within 0.01 dB below 0.85 of the host Nyquist frequency.
TEST(Resampler, RoundTripPassBandRipple)
{
  for (int f : {2, 4, 8})
  {
    double lo = 0.0, hi = -1e9;
    lo = 1e9;
    for (size_t bin = 1; bin <= 870; bin += 29)
    {
      r8b::CDSPResampler24_44k up(kHostFs, kHostFs * f, 256);
      r8b::CDSPResampler24_44k down(kHostFs * f, kHostFs, 256 * f);
      const std::vector<double> hiRate = Stream(up, Tone(5 * kHostN, bin, kHostN), 256);
      const std::vector<double> out = Stream(down, hiRate, 256 * f);
      const double db = Db(BinAmplitude(out, kHostN, bin));
      lo = std::fmin(lo, db);
      hi = std::fmax(hi, db);
    }
    EXPECT_GT(lo, -0.01) << f;
    EXPECT_LT(hi, 0.01) << f;
  }
}

// A stage fed in runs of many lengths gives the bits it gives fed one sample at a time (the
// one-output form): the vector paths keep each output's partial sums and their order. Every
// stage kind: the sharp stage and half-band stages, up and down; zeros, tiny and large inputs.
TEST(Resampler, StageRunsMatchOneSampleAtATime)
{
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> x(1500);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = i % 97 < 3 ? 0.0 : (i % 53 == 0 ? 1e-300 : (i % 89 == 0 ? -1e6 : u(rng)));
  const int runs[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 31, 33, 64, 100, 255, 256};
  for (int k : {1, 2, 3, 4})
    for (bool up : {true, false})
    {
      const std::vector<double> taps = r8b::CDSPResampler::DesignStage(k, 8.0, 124.28);
      constexpr int kMax = 256;
      r8b::CDSPResampler::CStage single(taps, up, kMax), runs_(taps, up, kMax);
      std::vector<double> a, b, out(2 * kMax + 8);
      for (double v : x)
      {
        const int got = up ? single.Up(&v, 1, out.data()) : single.Down(&v, 1, out.data());
        a.insert(a.end(), out.begin(), out.begin() + got);
      }
      for (size_t pos = 0, r = 0; pos < x.size(); ++r)
      {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(runs[r % std::size(runs)]), x.size() - pos));
        const int got = up ? runs_.Up(x.data() + pos, n, out.data()) : runs_.Down(x.data() + pos, n, out.data());
        b.insert(b.end(), out.begin(), out.begin() + got);
        pos += static_cast<size_t>(n);
      }
      ASSERT_EQ(a.size(), b.size()) << k << up;
      for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(double)), 0) << "stage " << k << " up " << up << " at " << i;
    }
}
