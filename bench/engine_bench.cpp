// Cost of the compressor engine per stereo frame at 48 kHz.
#include "dsp/DynamicsCore.h"
#include "dsp/Units.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double kFs = 48000.0;
// One iteration is 4800 frames, 100 ms of audio at 48 kHz.
constexpr int kFrames = 4800;

enum ESetting { kDefault, kHeavy, kDetectorEQ };

std::unique_ptr<CDynamicsCore> MakeEngine(ESetting setting)
{
  auto core = std::make_unique<CDynamicsCore>();
  core->Reset(kFs);
  SGainCurveSettings c; // the parameter defaults
  double link = 100.0;
  if (setting == kHeavy)
  {
    link = 50.0; // dual gain computers
    c.satMode = 3;
    c.satStages = 5;
    c.satEvenPct = 50.0;
    c.satOddPct = 50.0;
  }
  core->SetGainCurve(c);
  core->SetDetector(0, 0, 0.0, k3units::kMinLevelDb, 600.0, link);
  // Look-ahead is set only for the heavy case; the other two cases leave it unchanged after Reset.
  if (setting == kHeavy)
    core->SetLookAhead(4, 10.0, 4.0);
  if (setting == kDetectorEQ)
  {
    const int types[4] = {1, 4, 4, 7}; // LC12, two bells, HC12
    const double freqs[4] = {100.0, 1000.0, 5000.0, 10000.0};
    for (int band = 0; band < 4; ++band)
      core->SetDetectorEQBand(band, 1, types[band], freqs[band], 0.7, 3.0);
    // Added to the four detector bands, so this case runs both EQ paths.
    core->SetDynamicEQ(1, true, false, 1000.0, 0.7, 3.0, -9.0);
  }
  return core;
}

void EngineBench(benchmark::State& state, ESetting setting)
{
  auto core = MakeEngine(setting);
  std::vector<double> l(kFrames), r(kFrames);
  for (int i = 0; i < kFrames; ++i)
  {
    // The left channel drops to a tenth of its level halfway through, so each iteration has a loud
    // half and a quiet half on that side.
    l[i] = 0.5 * std::sin(2.0 * M_PI * 440.0 * i / kFs) * (i < kFrames / 2 ? 1.0 : 0.1);
    r[i] = 0.5 * std::sin(2.0 * M_PI * 660.0 * i / kFs);
  }
  for (auto _ : state)
  {
    // The core is not reset between iterations, so its state carries over from one pass to the
    // next.
    for (int i = 0; i < kFrames; ++i)
      core->ProcessSample(0, 0, 0, true, l[i], r[i], l[i], r[i], 100.0, 1.0, 1.0, 0.0, 0.0);
    benchmark::DoNotOptimize(core->mOut[0]);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  // Rate plus invert gives seconds per frame. For example, 4800 frames in 96 µs reports 20 ns per
  // frame.
  state.counters["per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
} // namespace

BENCHMARK_CAPTURE(EngineBench, default_settings, kDefault)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(EngineBench, heavy_dual_lookahead_sat5, kHeavy)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(EngineBench, detector_eq4_dynamic_eq, kDetectorEQ)->Unit(benchmark::kMicrosecond);
