// How long a playing host's audio thread waits while a new "OS mode" rebuilds the processing.
// An audio thread calls process once per block period, as a host plays; the main thread changes
// the factor the way a user does: a state load, an A/B switch between sets of different factors,
// or the editor's menu. Each iteration is one change (and the next one changes back); its time is
// the longest process call around it. Counters: there_ms, the longest wait of a change from the
// first factor to the second; back_ms, of a change back. Not part of scripts/bench's default run: a
// change at 192 kHz with a long look-ahead takes seconds.
//   k3bench --benchmark_filter=OSModeWait
// Arguments: rate in Hz, "LA budget" (0 Off, 6 1000 ms, 7 5000 ms), "VEMO mode" (0 Off, 1 Fast),
// the two "OS mode" values (0 Off, 1 2x, 2 4x, 3 8x).
#include "core/Kelvane3.h"
#include "platform/iplug/IParam.h"
#include "core/support/ActiveKelvane3.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace k3test;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
constexpr int kBlock = 512;
using Clock = std::chrono::steady_clock;

enum class EChange
{
  kStateLoad,
  kABSwitch,
  kEditor,
};

// Calls process every block period until stopped; keeps the longest call since the last Take.
class PacedAudioThread
{
public:
  PacedAudioThread(Kelvane3& plug, double fs) : mPlug(plug), mBlock(kBlock, 2, 0, 2), mFs(fs)
  {
    for (int i = 0; i < kBlock; ++i)
      mBlock.mIn[0][i] = mBlock.mIn[1][i] = static_cast<float>(0.25 * std::sin(2.0 * M_PI * 441.0 * i / fs));
    mThread = std::thread([this] { Run(); });
  }
  ~PacedAudioThread()
  {
    mStop = true;
    mThread.join();
  }
  // Waits for the given number of calls to complete, then returns the longest one since the last Take.
  double TakeLongestAfter(int calls)
  {
    const long target = mCalls.load() + calls;
    while (mCalls.load() < target)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return mLongest.exchange(0.0);
  }

private:
  void Run()
  {
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kBlock / mFs));
    auto next = Clock::now();
    while (!mStop)
    {
      const auto start = Clock::now();
      mPlug.process(mBlock.mData);
      const double took = std::chrono::duration<double>(Clock::now() - start).count();
      double seen = mLongest.load();
      while (took > seen && !mLongest.compare_exchange_weak(seen, took))
      {
      }
      ++mCalls;
      next += period;
      if (next < Clock::now())
        next = Clock::now(); // behind after a wait: carry on from now, as a host's next cycle does
      std::this_thread::sleep_until(next);
    }
  }

  Kelvane3& mPlug;
  ProcessBlock mBlock;
  double mFs;
  std::atomic<bool> mStop{false};
  std::atomic<long> mCalls{0};
  std::atomic<double> mLongest{0.0};
  std::thread mThread;
};

void OSModeWait(benchmark::State& state, EChange change)
{
  const double fs = static_cast<double>(state.range(0));
  const int modes[2] = {static_cast<int>(state.range(3)), static_cast<int>(state.range(4))};
  ActiveKelvane3 instance(fs, kBlock);
  if (!instance.component)
  {
    state.SkipWithError("no instance");
    return;
  }
  Kelvane3& plug = *instance.plug;
  instance.Set(kLookAheadBudget, static_cast<double>(state.range(1)));
  instance.Set(kVEMOMode, static_cast<double>(state.range(2)));

  // The two sets: everything alike but the factor.
  MemoryStream states[2];
  for (int i = 0; i < 2; ++i)
  {
    instance.Set(kOSMode, modes[i]);
    instance.component->getState(&states[i]);
  }
  // For the A/B switch, the set with modes[1] goes into the store and the current one is given modes[0].
  int ab = plug.GetParam(kParameterAB)->Value() != 0.0 ? 1 : 0;
  auto switchAB = [&] {
    ab ^= 1;
    instance.Set(kParameterAB, ab);
  };
  if (change == EChange::kABSwitch)
  {
    switchAB();
    instance.Set(kLookAheadBudget, static_cast<double>(state.range(1)));
    instance.Set(kVEMOMode, static_cast<double>(state.range(2)));
  }
  instance.Set(kOSMode, modes[0]);

  PacedAudioThread audio(plug, fs);
  audio.TakeLongestAfter(static_cast<int>(0.2 * fs / kBlock));
  int at = 0;
  double longest[2] = {0.0, 0.0}; // the change to modes[1], the change back to modes[0]
  for (auto _ : state)
  {
    at ^= 1;
    switch (change)
    {
      case EChange::kStateLoad:
        states[at].Rewind();
        instance.component->setState(&states[at]);
        break;
      case EChange::kABSwitch:
        switchAB();
        break;
      case EChange::kEditor:
        instance.Set(kOSMode, modes[at]);
        break;
    }
    const double wait = audio.TakeLongestAfter(4);
    longest[at ^ 1] = std::max(longest[at ^ 1], wait);
    state.SetIterationTime(wait);
    if (static_cast<int>(plug.GetParam(kOSMode)->Value()) != modes[at])
    {
      state.SkipWithError("the factor did not change");
      break;
    }
  }
  state.counters["there_ms"] = longest[0] * 1e3;
  state.counters["back_ms"] = longest[1] * 1e3;
}

void Cases(benchmark::internal::Benchmark* b)
{
  b->ArgNames({"fs", "budget", "match", "from", "to"});
  for (long fs : {48000, 96000, 192000})
    for (long budget : {0, 6, 7})
      for (long match : {0, 1})
        b->Args({fs, budget, match, 3, 2});
  // The factor: from Off to each, at 192 kHz with 5000 ms and the level match Fast.
  for (long to : {1, 2, 3})
    b->Args({192000, 7, 1, 0, to});
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
}
} // namespace

BENCHMARK_CAPTURE(OSModeWait, state_load, EChange::kStateLoad)->Apply(Cases);
BENCHMARK_CAPTURE(OSModeWait, ab_switch, EChange::kABSwitch)->Apply(Cases);
BENCHMARK_CAPTURE(OSModeWait, editor, EChange::kEditor)->Apply(Cases);
