// Main-thread cost of the displays' record intake: one analysed spectrum record, one point on the
// level display's histories, the loudness distribution's binning.
#include "displays/LevelDisplayModel.h"
#include "displays/LoudnessDistModel.h"
#include "displays/SpectrumAnalyser.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

// One 4096-sample record of both channels through window, FFT and smoothing.
static void BM_SpectrumRecord(benchmark::State& state)
{
  auto a = std::make_unique<CSpectrumAnalyser<2, 4096>>(48000.f);
  a->mShowChannel[0] = a->mShowChannel[1] = 1;
  auto r = std::make_unique<SpectrumRecord>();
  r->nValues = 4096;
  r->sampleRate = 48000.f;
  for (int i = 0; i < 4096; ++i)
    r->vals[0][i] = r->vals[1][i] = static_cast<float>(0.5 * std::sin(0.03 * i));
  for (auto _ : state)
    benchmark::DoNotOptimize(a->OnRecord(0, sizeof(SpectrumRecord), r.get()));
}
BENCHMARK(BM_SpectrumRecord)->Unit(benchmark::kMicrosecond);

// One record appended to histories as wide as a large editor's level display.
static void BM_LevelDisplayRecord(benchmark::State& state)
{
  CLevelDisplayModel m;
  m.SetBounds({0.f, 0.f, static_cast<float>(state.range(0)) + 8.f, 200.f}, 12.f);
  LevelDisplayRecord r;
  r.nValues = 1;
  r.vals[0][0] = 0.5f;
  r.vals[2][0] = 0.8f;
  for (auto _ : state)
    benchmark::DoNotOptimize(m.OnRecord(0, sizeof(r), &r));
}
BENCHMARK(BM_LevelDisplayRecord)->Arg(800)->Arg(2500)->Unit(benchmark::kMicrosecond);

// Binning all three profiles of a full history, as each draw does.
static void BM_LoudnessDistBinning(benchmark::State& state)
{
  CLoudnessDistModel h;
  h.SetBounds({0.f, 0.f, 300.f, 200.f});
  h.SetScale(6);
  h.SetRequestedLength(static_cast<size_t>(state.range(0)));
  LoudnessDistRecord r;
  r.nValues = 1;
  for (int i = 0; i < state.range(0); ++i)
  {
    r.vals[0][0] = r.vals[1][0] = 0.001f * static_cast<float>(i % 1000);
    r.vals[2][0] = 0.9f;
    h.OnRecord(0, sizeof(r), &r);
  }
  for (auto _ : state)
    for (int k = 0; k < 3; ++k)
      benchmark::DoNotOptimize(h.CountBins(k));
}
BENCHMARK(BM_LoudnessDistBinning)->Arg(2500)->Unit(benchmark::kMicrosecond);
