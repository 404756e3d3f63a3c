// Wall-clock cost of each step of the core per stereo frame at 48 kHz, default settings, on
// white noise in blocks of 512 and of 32, with the core clock measured in the same run by a
// chain of dependent integer adds (one add per cycle).
#include "core/Kelvane3.h"
#include "core/PluginFactory.h"
#include "core/support/ActiveKelvane3.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace k3test;

namespace
{
constexpr double kFs = 48000.0;
constexpr int kNoiseFrames = 48000 * 6;
constexpr int kChainAdds = 8192;

// kChainAdds dependent adds; the loop's own counter runs beside the chain.
#if defined(__x86_64__)
inline uint64_t AddChain(uint64_t x)
{
  for (int i = 0; i < kChainAdds / 16; ++i)
    asm volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                 "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                 "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                 "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
                 : "+r"(x));
  return x;
}
#else
inline uint64_t AddChain(uint64_t x)
{
  for (int i = 0; i < kChainAdds; ++i)
  {
    x += 1;
    benchmark::DoNotOptimize(x);
  }
  return x;
}
#endif

// Core clock in GHz: the add chain's cycles over its wall time.
void DependentAddChain(benchmark::State& state)
{
  uint64_t x = 0;
  for (auto _ : state)
    x = AddChain(x);
  benchmark::DoNotOptimize(x);
  state.counters["GHz"] = benchmark::Counter(static_cast<double>(state.iterations()) * kChainAdds * 1e-9,
                                             benchmark::Counter::kIsRate);
}

// White noise at about -12 dBFS, as the host's bench plays it.
std::vector<double> Noise(uint32_t seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> uni(-0.25f, 0.25f);
  std::vector<float> f(kNoiseFrames);
  for (float& v : f)
    v = uni(rng);
  std::vector<double> d(f.begin(), f.end());
  return d;
}

void CoreStepsBench(benchmark::State& state)
{
  const int blockSize = static_cast<int>(state.range(0));
  ActiveKelvane3 instance(kFs, blockSize);
  if (!instance.component)
  {
    state.SkipWithError("no instance");
    return;
  }
  Kelvane3* plug = instance.plug;
  {
    ProcessBlock block(blockSize, 2, 0, 2); // settles the set-up through the host's call
    plug->process(block.mData);
  }

  std::vector<double> noise[2] = {Noise(7), Noise(8)};
  std::vector<double> out[2] = {std::vector<double>(blockSize), std::vector<double>(blockSize)};
  // Ticks per block: the four steps, the whole core and the add chain; medians are reported, so
  // that a block the system interrupts does not count.
  std::vector<std::array<uint64_t, 6>> ticks;
  ticks.reserve(1 << 20);
  uint64_t chainValue = 0;
  int pos = 0;
  const auto wallStart = std::chrono::steady_clock::now();
  const uint64_t tickStart = Kelvane3::CoreTicks();
  for (auto _ : state)
  {
    sample* in[2] = {noise[0].data() + pos, noise[1].data() + pos};
    sample* o[2] = {out[0].data(), out[1].data()};
    uint64_t steps[4] = {0, 0, 0, 0};
    const uint64_t t0 = Kelvane3::CoreTicks();
    plug->ProcessCore(in, o, blockSize, 2, 2, steps);
    const uint64_t t1 = Kelvane3::CoreTicks();
    chainValue = AddChain(chainValue);
    const uint64_t t2 = Kelvane3::CoreTicks();
    if (ticks.size() < ticks.capacity())
      ticks.push_back({steps[0], steps[1], steps[2], steps[3], t1 - t0, t2 - t1});
    benchmark::DoNotOptimize(out[0][0]);
    pos += blockSize;
    if (pos + blockSize > kNoiseFrames)
      pos = 0;
  }
  const uint64_t tickEnd = Kelvane3::CoreTicks();
  const double wallNs =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - wallStart).count();
  benchmark::DoNotOptimize(chainValue);

  // Medians per block of ticks (cycles: false) or of cycles, each block's ticks taken at the
  // clock its add chain ran at.
  auto median = [&ticks](int k, bool cycles) {
    std::vector<double> v(ticks.size());
    for (size_t i = 0; i < ticks.size(); ++i)
      v[i] = static_cast<double>(ticks[i][k]) * (cycles ? kChainAdds / static_cast<double>(ticks[i][5]) : 1.0);
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  if (!ticks.empty() && tickEnd > tickStart)
  {
    const double nsPerTick = wallNs / static_cast<double>(tickEnd - tickStart);
    const double cyclesPerTick = kChainAdds / median(5, false);
    const char* names[4] = {"audio_path", "meters", "display_records", "indicators"};
    for (int s = 0; s < 4; ++s)
    {
      state.counters[std::string(names[s]) + "_ns"] = median(s, false) * nsPerTick / blockSize;
      state.counters[std::string(names[s]) + "_cyc"] = median(s, true) / blockSize;
    }
    state.counters["core_ns"] = median(4, false) * nsPerTick / blockSize;
    state.counters["core_cyc"] = median(4, true) / blockSize;
    state.counters["GHz"] = cyclesPerTick / nsPerTick;
  }
}
} // namespace

BENCHMARK(DependentAddChain);
BENCHMARK(CoreStepsBench)->Name("CoreSteps/default_settings")->Arg(512)->Arg(32)->Unit(benchmark::kMicrosecond);
