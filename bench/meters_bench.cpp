// Cost per frame of the meters, the limiter and an oversampled round trip.
#include "dsp/LevelMeter.h"
#include "dsp/Limiter.h"
#include "dsp/LoudnessWindow.h"
#include "dsp/Oversampler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
std::vector<double> Noise(size_t n, double amp, unsigned seed)
{
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0.0, amp);
  std::vector<double> v(n);
  for (double& x : v)
    x = g(rng);
  return v;
}
constexpr size_t kLen = 4096;
} // namespace

// Loudness and peaks of a stereo frame (the output meter's per-sample work).
static void BM_LevelMeterFrame(benchmark::State& state)
{
  const bool truePeak = state.range(0) != 0;
  auto meter = std::make_unique<CLevelMeter>();
  meter->Setup(48000.0);
  const std::vector<double> l = Noise(kLen, 0.2, 1), r = Noise(kLen, 0.2, 2);
  size_t i = 0;
  for (auto _ : state)
  {
    meter->ProcessLoudness(2, l[i], r[i]);
    meter->ProcessPeaks(2, truePeak, l[i], r[i]);
    i = (i + 1) & (kLen - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LevelMeterFrame)->Arg(0)->Arg(1);

// The 100 ms integrated-loudness update with a full hour in the store.
static void BM_IntegratedUpdateFullStore(benchmark::State& state)
{
  auto meter = std::make_unique<CLevelMeter>();
  meter->Setup(48000.0);
  for (int i = 0; i < CLevelMeter::kBlockCapacity; ++i)
    meter->UpdateIntegratedLoudness(1e-3 * (1 + (i % 7)));
  for (auto _ : state)
    meter->UpdateIntegratedLoudness(2e-3);
}
BENCHMARK(BM_IntegratedUpdateFullStore);

static void BM_LoudnessWindowFrame(benchmark::State& state)
{
  CLoudnessWindow w;
  w.Setup(CLoudnessWindow::kMomentary, 0.0, 48000.0);
  const std::vector<double> l = Noise(kLen, 0.2, 3);
  size_t i = 0;
  for (auto _ : state)
  {
    w.Process(l[i], -l[i]);
    i = (i + 1) & (kLen - 1);
  }
  benchmark::DoNotOptimize(w.mMeanSquare);
}
BENCHMARK(BM_LoudnessWindowFrame);

// One stereo frame through the limiter, mostly limiting, at 1x and 8x.
static void BM_LimiterFrame(benchmark::State& state)
{
  const int factor = static_cast<int>(state.range(0));
  const bool truePeak = state.range(1) != 0;
  auto lim = std::make_unique<CLimiter>();
  lim->Init(122, factor, factor, 48000.0 * factor);
  lim->SetMode(truePeak, -1.0, factor);
  const std::vector<double> l = Noise(kLen, 1.0, 4), r = Noise(kLen, 1.0, 5);
  size_t i = 0;
  for (auto _ : state)
  {
    lim->Process(l[i], r[i]);
    benchmark::DoNotOptimize(lim->mOutput[0]);
    i = (i + 1) & (kLen - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LimiterFrame)->Args({1, 0})->Args({1, 1})->Args({8, 0});

// Stereo host frames up, through a wire core, and down again; per host frame.
static void BM_OversamplerRoundTrip(benchmark::State& state)
{
  const int factor = static_cast<int>(state.range(0));
  constexpr int kBlock = 512;
  COversampler os;
  os.Setup(256, kBlock, 2, 2, 2, 48000.0);
  os.SetFactor(factor);
  std::vector<double> in0 = Noise(kBlock, 0.3, 6), in1 = Noise(kBlock, 0.3, 7), out0(kBlock), out1(kBlock);
  double* ins[2] = {in0.data(), in1.data()};
  double* outs[2] = {out0.data(), out1.data()};
  auto wire = [](double** in, double** out, int n, int nIn, int nOut) {
    for (int c = 0; c < nOut && c < nIn; ++c)
      for (int i = 0; i < n; ++i)
        out[c][i] = in[c][i];
  };
  for (auto _ : state)
  {
    os.Process(ins, outs, kBlock, 2, 2, wire);
    benchmark::DoNotOptimize(out0.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_OversamplerRoundTrip)->Arg(2)->Arg(4)->Arg(8);
