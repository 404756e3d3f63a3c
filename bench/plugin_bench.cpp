// Cost of the whole plug-in per stereo frame at 48 kHz, through the host's processing call.
#include "core/Kelvane3.h"
#include "core/PluginFactory.h"
#include "platform/iplug/IParam.h"
#include "core/support/ActiveKelvane3.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

using namespace k3test;

namespace
{
constexpr double kFs = 48000.0;
constexpr int kBlock = 512;

using Setting = std::vector<std::pair<int, double>>; // parameter index, normalised value

const Setting kDefaults = {};
const Setting kEverythingOnOS8 = {
    {kOSMode, 1.0},          // 8x
    {kLookAheadBudget, 0.5}, {kLookAheadTime10_ms, 0.5},
    {kDetectorLink_pct, 0.5}, // dual gain computers
    {kSatmode, 1.0},         {kSatstages, 1.0},
    {kDetectorEQ1Mode, 1.0}, {kDetectorEQ2Mode, 1.0}, {kDetectorEQ3Mode, 1.0}, {kDetectorEQ4Mode, 1.0},
    {kDEQ_active, 1.0},      {kDEQ_pf_active, 0.0},
    {kLimitMode, 1.0},       // true peak
    {kClipMode, 0.25},
    {kVEMOMode, 1.0},
};

void PluginBench(benchmark::State& state, const Setting& setting)
{
  ActiveKelvane3 instance(kFs, kBlock);
  if (!instance.component)
  {
    state.SkipWithError("no instance");
    return;
  }
  Kelvane3* plug = instance.plug;
  for (const auto& [idx, value] : setting)
  {
    plug->GetParam(idx)->SetNormalized(value);
    plug->OnParamChange(idx, iplug::kUI);
  }

  ProcessBlock block(kBlock, 2, 0, 2);
  for (int i = 0; i < kBlock; ++i)
  {
    block.mIn[0][i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * i / kFs));
    block.mIn[1][i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 660.0 * i / kFs));
  }
  for (auto _ : state)
  {
    plug->process(block.mData);
    benchmark::DoNotOptimize(block.mOut[0][0]);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.counters["per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);

}
// How long a setting's switch holds the processing lock, as an edit makes it: the buffers are
// made first, off the lock, then the set-up runs under it. At 192 kHz and 8x, with the "LA budget"
// (index) and the level match ("VEMO mode") given; one iteration switches param from one plain
// value to the other, or back.
void SwitchLock(benchmark::State& state, int budget, int levelMatch, int param, double from, double to)
{
  ActiveKelvane3 instance(192000.0, kBlock);
  if (!instance.component)
  {
    state.SkipWithError("no instance");
    return;
  }
  Kelvane3* plug = instance.plug;
  instance.Set(kOSMode, 3); // 8x
  instance.Set(kLookAheadBudget, budget);
  instance.Set(kVEMOMode, levelMatch);
  instance.Set(param, from);
  bool there = false;
  for (auto _ : state)
  {
    there = !there;
    plug->GetParam(param)->Set(there ? to : from);
    plug->UpdateParamMirror(param);
    Kelvane3::SSetupBuffers buffers;
    plug->PrepareSetupBuffers(buffers);
    const auto start = std::chrono::steady_clock::now();
    {
      WDL_MutexLock lock(&plug->mProcessMutex);
      plug->UpdateDSP(&buffers);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
void LimiterSwitchLock(benchmark::State& state, int budget, int levelMatch)
{
  SwitchLock(state, budget, levelMatch, kLimitMode, 0, 1);
}
} // namespace

BENCHMARK_CAPTURE(LimiterSwitchLock, la_off_match_off, 0, 0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LimiterSwitchLock, la_5000ms_match_off, 7, 0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LimiterSwitchLock, la_off_match_on, 0, 1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LimiterSwitchLock, la_5000ms_match_on, 7, 1)->UseManualTime()->Unit(benchmark::kMillisecond);
// A new look-ahead window (1000 ms to 5000 ms and back), its sixteen rings made off the lock.
BENCHMARK_CAPTURE(SwitchLock, la_budget_1000_5000ms, 6, 1, kLookAheadBudget, 6, 7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
// The detector's measurement from Peak to SL (a 3 s loudness window) and back.
BENCHMARK_CAPTURE(SwitchLock, detector_peak_sl, 0, 0, kDetectorMeterMode, 0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
BENCHMARK_CAPTURE(PluginBench, default_settings, kDefaults)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PluginBench, everything_on_os8, kEverythingOnOS8)->Unit(benchmark::kMicrosecond);
