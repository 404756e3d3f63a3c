// The limiter's ceiling at the written output: the sample peak never exceeds it, whatever the
// oversampling; in "True Peak" mode the true peak (measured with libebur128) stays within the
// margin the README states.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <ebur128.h>
#include <gtest/gtest.h>

#include "core/Kelvane3.h"
#include "core/support/Kelvane3Instance.h"
#include "platform/iplug/IParam.h"
#include "platform/support/FakeVST3Host.h"

using namespace k3test;

namespace
{

constexpr int kBlock = 1024;

double Db(double x) { return 20.0 * std::log10(x); }

class Ceiling : public ::testing::Test
{
protected:
  void Start(double rate)
  {
    if (component)
      Stop();
    component = NewKelvane3Component();
    ASSERT_NE(component, nullptr);
    plug = static_cast<Kelvane3*>(component);
    ASSERT_EQ(component->initialize(&host), kResultOk);
    ProcessSetup s = MakeSetup(rate, kBlock);
    ASSERT_EQ(plug->setupProcessing(s), kResultOk);
    component->setActive(true);
  }
  void Stop()
  {
    component->setActive(false);
    component->terminate();
    component->release();
    component = nullptr;
  }
  void TearDown() override
  {
    if (component)
      Stop();
  }
  void Set(int idx, double plain)
  {
    plug->GetParam(idx)->Set(plain);
    plug->OnParamChange(idx, iplug::kUI);
  }
  // Stereo in, stereo out; returns the output (left and right interleaved).
  std::vector<float> Run(const std::vector<float>& l, const std::vector<float>& r)
  {
    std::vector<float> out(2 * l.size());
    for (size_t pos = 0; pos < l.size(); pos += kBlock)
    {
      const int n = static_cast<int>(std::min<size_t>(kBlock, l.size() - pos));
      ProcessBlock block(n, 2, 0, 2);
      std::copy(l.begin() + pos, l.begin() + pos + n, block.mIn[0].begin());
      std::copy(r.begin() + pos, r.begin() + pos + n, block.mIn[1].begin());
      EXPECT_EQ(plug->process(block.mData), kResultOk);
      for (int i = 0; i < n; ++i)
      {
        out[2 * (pos + i)] = block.mOut[0][i];
        out[2 * (pos + i) + 1] = block.mOut[1][i];
      }
    }
    return out;
  }

  FakeHostApplication host{"k3test"};
  IComponent* component = nullptr;
  Kelvane3* plug = nullptr;
};

std::vector<float> Noise(size_t n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  std::vector<float> v(n);
  for (auto& x : v)
    x = u(rng);
  return v;
}

// Drum-like material: a kick (falling sine sweep), a snare (tone and noise) and hi-hats (short
// bright noise bursts) at 120 BPM, the two channels slightly apart.
std::vector<float> Drums(double fs, double seconds, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<float> v(static_cast<size_t>(seconds * fs), 0.f);
  const size_t beat = static_cast<size_t>(0.5 * fs);
  double hp = 0.0, prev = 0.0;
  for (size_t start = 0; start < v.size(); start += beat / 2)
  {
    const bool kick = (start / (beat / 2)) % 4 == 0, snare = (start / (beat / 2)) % 4 == 2;
    double phase = 0.0;
    for (size_t i = 0; i < static_cast<size_t>(0.25 * fs) && start + i < v.size(); ++i)
    {
      const double t = static_cast<double>(i) / fs;
      double x = 0.0;
      if (kick)
      {
        phase += 2.0 * M_PI * (50.0 + 120.0 * std::exp(-t * 30.0)) / fs;
        x += 0.95 * std::exp(-t * 9.0) * std::sin(phase);
      }
      if (snare)
        x += std::exp(-t * 25.0) * (0.4 * std::sin(2.0 * M_PI * 190.0 * t) + 0.6 * u(rng));
      const double n = u(rng);
      hp = 0.7 * (hp + n - prev); // a bright, first-order high-passed noise for the hi-hat
      prev = n;
      x += 0.5 * std::exp(-t * 60.0) * hp;
      v[start + i] += static_cast<float>(x);
    }
  }
  return v;
}

double TruePeakDb(const std::vector<float>& interleaved, double fs)
{
  ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(fs), EBUR128_MODE_TRUE_PEAK);
  ebur128_add_frames_float(st, interleaved.data(), interleaved.size() / 2);
  double tp = 0.0;
  for (unsigned c = 0; c < 2; ++c)
  {
    double p = 0.0;
    ebur128_true_peak(st, c, &p);
    tp = std::max(tp, p);
  }
  ebur128_destroy(&st);
  return Db(tp);
}

} // namespace

TEST_F(Ceiling, TheSamplePeakNeverExceedsTheCeilingWhateverTheOversampling)
{
  // Full-scale white noise 6 dB too hot, the compressor at ratio 1: only the limiter acts.
  for (double rate : {44100.0, 48000.0})
  {
    Start(rate);
    Set(kRatio, 1);
    Set(kInput_dB, 6);
    const std::vector<float> l = Noise(static_cast<size_t>(0.5 * rate), 1), r = Noise(l.size(), 2);
    for (int os : {0, 1, 2, 3})
      for (int mode : {1, 2})
        for (double ceiling : {-1.0, -60.0})
        {
          SCOPED_TRACE("rate " + std::to_string(rate) + " os " + std::to_string(os) + " mode " +
                       std::to_string(mode) + " ceiling " + std::to_string(ceiling));
          Set(kOSMode, os);
          Set(kLimitMode, mode);
          Set(kLimitCeiling_dBFS, ceiling);
          const std::vector<float> out = Run(l, r);
          double peak = 0.0;
          for (float x : out)
            peak = std::max(peak, std::fabs(static_cast<double>(x)));
          EXPECT_LE(Db(peak), ceiling + 0.01 + 1e-5); // and the rounding to float
          EXPECT_GT(Db(peak), ceiling - 4.0) << "the limiter only limits";
        }
  }
}

TEST_F(Ceiling, TruePeakModeKeepsTheTruePeakWithinItsMargin)
{
  // The margin the README states for "True Peak" mode (about 0.5 dB is reached).
  constexpr double kMarginDb = 0.6;
  for (double rate : {44100.0, 48000.0})
  {
    Start(rate);
    Set(kRatio, 1);
    Set(kInput_dB, 6);
    const std::vector<float> l = Drums(rate, 4.0, 3), r = Drums(rate, 4.0, 4);
    for (int os : {0, 1, 2, 3})
    {
      SCOPED_TRACE("rate " + std::to_string(rate) + " os " + std::to_string(os));
      Set(kOSMode, os);
      Set(kLimitMode, 2);
      Set(kLimitCeiling_dBFS, -1.0);
      const double tp = TruePeakDb(Run(l, r), rate);
      EXPECT_LE(tp, -1.0 + kMarginDb);
      EXPECT_GT(tp, -1.5) << "the limiter only limits";
    }
  }
}
