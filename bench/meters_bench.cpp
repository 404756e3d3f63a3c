// Cost per frame of the meters, the limiter and an oversampled round trip.
#include "dsp/LevelMeter.h"
#include "dsp/Limiter.h"
#include "dsp/LoudnessWindow.h"
#include "dsp/MeterBallistics.h"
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

// The input and output meters of a stereo instance over the core's 64-sample runs (four measured
// channels, two of them silent), per frame.
static void BM_LoudnessPairRuns(benchmark::State& state)
{
  constexpr int kRun = 64;
  auto meters = std::make_unique<CLevelMeter[]>(2);
  CLevelMeter* pair[2] = {&meters[0], &meters[1]};
  for (CLevelMeter* m : pair)
    m->Setup(48000.0);
  std::vector<double> in[4];
  for (int c = 0; c < 4; ++c)
    in[c] = Noise(kLen, 0.2, 10 + c);
  std::vector<double> weighted[4];
  for (auto& w : weighted)
    w.assign(kRun, 0.0);
  size_t i = 0;
  for (auto _ : state)
  {
    const CLevelMeter::SLoudnessRun runs[2] = {
        {&in[0][i], &in[1][i], weighted[0].data(), weighted[1].data(), nullptr, nullptr},
        {&in[2][i], &in[3][i], weighted[2].data(), weighted[3].data(), nullptr, nullptr}};
    bool ran[2];
    CLevelMeter::ProcessLoudnessBlocks(2, pair, runs, ran, 2, kRun);
    benchmark::DoNotOptimize(weighted[3][kRun - 1]);
    i = (i + kRun) & (kLen - 1);
  }
  state.SetItemsProcessed(state.iterations() * kRun);
}
BENCHMARK(BM_LoudnessPairRuns);

// Twenty records of peak, hold and slow ballistics (half inverted) over 64-sample runs of noise,
// per frame.
static void BM_BallisticsLanesRuns(benchmark::State& state)
{
  constexpr int kRun = 64, kRecords = 20;
  CMeterBallistics records[kRecords];
  for (int j = 0; j < kRecords; ++j)
  {
    const int kind = j % 5;
    records[j].Setup(kind == 4 ? 0.4 : 0.0, kind == 4 ? 0.4 : 1.0, kind == 1 || kind == 3 ? 2.0 : 0.0, j % 2, 48000.0);
  }
  std::vector<double> in[4];
  for (int c = 0; c < 4; ++c)
    in[c] = Noise(kLen, 0.3, 20 + c);
  std::vector<double> shown(kRun);
  size_t i = 0;
  for (auto _ : state)
  {
    SBallisticsLanes lanes;
    for (int j = 0; j < kRecords; ++j)
      lanes.Add(records[j], &in[j % 4][i], j < 4 ? shown.data() : nullptr);
    lanes.Run(kRun);
    benchmark::DoNotOptimize(shown[kRun - 1]);
    i = (i + kRun) & (kLen - 1);
  }
  state.SetItemsProcessed(state.iterations() * kRun);
}
BENCHMARK(BM_BallisticsLanesRuns);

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
