// Cost of one gain computer per sample for each transfer mode, on a detector level that moves
// through the curve's regions the way a compressor's detector does (smoothed noise bursts).
#include "dsp/GainComputer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double kFs = 48000.0;
constexpr int kFrames = 4800;

struct SCurveCase
{
  int mode; // 0 Classic, 1 VARI, 2 Advanced, 3 Feedback (Classic on the fed-back level)
  double thresholdDb, ratio, kneeDb, tensionKnee, tensionLow, tensionHigh;
  int autoRelease;
};

// The parameter defaults (threshold -18 dB, ratio 4, knee 18 dB, tensions 25 / 0 / 10) per mode.
const SCurveCase kClassic{0, -18.0, 4.0, 18.0, 25.0, 0.0, 10.0, 0};
const SCurveCase kClassicHard{0, -18.0, 4.0, 0.0, 25.0, 0.0, 10.0, 0};
const SCurveCase kVari{1, -12.0, 4.0, 18.0, 25.0, 0.0, 10.0, 0}; // "Compression" 12 dB
const SCurveCase kAdvanced{2, -18.0, 4.0, 18.0, 25.0, 0.0, 10.0, 0};
const SCurveCase kAdvancedNoKnee{2, -18.0, 4.0, 0.0, 25.0, 30.0, 10.0, 0};
const SCurveCase kFeedback{3, -18.0, 4.0, 18.0, 25.0, 0.0, 10.0, 0};
const SCurveCase kClassicAutoRelease{0, -18.0, 4.0, 18.0, 25.0, 0.0, 10.0, 1};

std::vector<double> DetectorLevels()
{
  // Rectified noise whose loudness steps between -60 and 0 dBFS every 1200 samples.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> x(kFrames);
  for (int i = 0; i < kFrames; ++i)
    x[i] = std::fabs(u(rng)) * std::pow(10.0, -0.05 * 15.0 * ((i / 1200) % 5));
  return x;
}

CGainComputer MakeComputer(const SCurveCase& c)
{
  CGainComputer gc;
  gc.Setup(kFs);
  gc.mFeedback = c.mode == 3;
  gc.mTransferMode = c.mode == 3 ? 0 : c.mode;
  gc.mThresholdDb = c.thresholdDb;
  gc.mRatio = c.ratio;
  gc.mKneeDb = c.kneeDb;
  gc.mTensionKnee = c.tensionKnee;
  gc.mTensionLow = c.tensionLow;
  gc.mTensionHigh = c.tensionHigh;
  gc.mAttackMs = 5.0;
  gc.mReleaseMs = 50.0;
  gc.mAutoRelease = c.autoRelease;
  gc.SetStaticCurve();
  return gc;
}

// A sample at a time, or in the engine's runs of 64 samples.
void GainCurveBench(benchmark::State& state, const SCurveCase& c, bool runs)
{
  CGainComputer gc = MakeComputer(c);
  const std::vector<double> x = DetectorLevels();
  std::vector<double> g(kFrames);
  for (auto _ : state)
  {
    double sum = 0.0;
    if (runs)
    {
      for (int i = 0; i < kFrames; i += 64)
        gc.ProcessRun(x.data() + i, g.data() + i, std::min(64, kFrames - i));
      sum = g[kFrames - 1];
    }
    else
      for (int i = 0; i < kFrames; ++i)
        sum += gc.ProcessSample(x[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.counters["per_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

// The settings path: one curve set-up with a threshold that moves (so every piece is rebuilt).
void CurveSetupBench(benchmark::State& state, const SCurveCase& c)
{
  CGainComputer gc = MakeComputer(c);
  int i = 0;
  for (auto _ : state)
  {
    gc.mThresholdDb = c.thresholdDb + 0.01 * (++i % 100);
    gc.SetStaticCurve();
    benchmark::DoNotOptimize(gc.mSegments[0].mCell[0][0]);
  }
}
} // namespace

BENCHMARK_CAPTURE(CurveSetupBench, classic_knee, kClassic);
BENCHMARK_CAPTURE(CurveSetupBench, vari, kVari);
BENCHMARK_CAPTURE(CurveSetupBench, advanced_knee, kAdvanced);
BENCHMARK_CAPTURE(GainCurveBench, classic_knee, kClassic, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GainCurveBench, classic_knee_runs, kClassic, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GainCurveBench, classic_hard, kClassicHard, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GainCurveBench, classic_hard_runs, kClassicHard, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GainCurveBench, vari, kVari, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GainCurveBench, vari_runs, kVari, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GainCurveBench, advanced_knee, kAdvanced, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GainCurveBench, advanced_knee_runs, kAdvanced, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GainCurveBench, advanced_no_knee, kAdvancedNoKnee, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GainCurveBench, advanced_no_knee_runs, kAdvancedNoKnee, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GainCurveBench, feedback, kFeedback, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GainCurveBench, feedback_runs, kFeedback, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GainCurveBench, classic_auto_release, kClassicAutoRelease, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GainCurveBench, classic_auto_release_runs, kClassicAutoRelease, true)->Unit(benchmark::kMicrosecond);
