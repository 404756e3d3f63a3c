// Per-sample cost of one detector filter band for each EQ type, of a Butterworth design,
// and of the dynamic-EQ band with a moving gain.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/DynamicEQBand.h"
#include "dsp/FilterBand.h"

namespace
{
std::vector<double> Noise(int n)
{
  std::vector<double> v(n);
  unsigned s = 1;
  for (double& x : v)
  {
    s = s * 1664525u + 1013904223u;
    x = (s >> 8) * (2.0 / 16777216.0) - 1.0;
  }
  return v;
}

// Times the band's per-sample path over a block of noise.
void TimeFilterBand(benchmark::State& state, CFilterBand& band)
{
  const std::vector<double> in = Noise(4096);
  double acc = 0;
  for (auto _ : state)
  {
    for (double x : in) acc += band.ProcessSample(x);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

// Argument: EQ type 0 ("LC6") .. 11 ("TILT").
void BM_FilterBandPerSample(benchmark::State& state)
{
  CFilterBand band;
  int design, slope;
  EQTypeToDesign(static_cast<int>(state.range(0)), design, slope);
  band.Setup(design, slope, 1000.0, 6.0, 0.7, 96000.0);
  TimeFilterBand(state, band);
}
BENCHMARK(BM_FilterBandPerSample)->DenseRange(0, 11);

// Argument: Butterworth order (band design 13, high shelf).
void BM_FilterBandButterworthPerSample(benchmark::State& state)
{
  CFilterBand band;
  band.Setup(CFilterBand::kBWHighShelf, static_cast<int>(state.range(0)) - 1, 1000.0, 6.0, 0.7, 96000.0);
  TimeFilterBand(state, band);
}
BENCHMARK(BM_FilterBandButterworthPerSample)->Arg(2)->Arg(8)->Arg(16);

// Argument: dynamic-EQ type 0 ("LS"), 1 ("BELL"), 2 ("HS").
void BM_DynamicEQBandPerSample(benchmark::State& state)
{
  CDynamicEQBand band;
  band.Reset(96000.0);
  band.Setup(static_cast<int>(state.range(0)), 1000.0, 0.7);
  const std::vector<double> in = Noise(4096);
  std::vector<double> gain(in.size());
  for (size_t i = 0; i < gain.size(); ++i) gain[i] = 0.5 + 0.25 * std::sin(i * 0.001);
  double acc = 0;
  for (auto _ : state)
  {
    for (size_t i = 0; i < in.size(); ++i) acc += band.ProcessSample(in[i], gain[i]);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_DynamicEQBandPerSample)->DenseRange(0, 2);
} // namespace
