// Cost of the content classifier per second of audio at each supported rate: one iteration is one
// second in 512-sample calls, a noise-and-tone signal loud enough that no block is gated to silence.
#include "classifier/ContentClassifier.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

static void BM_ContentClassifierSecond(benchmark::State& state)
{
  const uint32_t rate = uint32_t(state.range(0)), block = 512;
  const uint64_t size = CContentClassifier::GetStateSize(rate, block);
  std::vector<uint64_t> memory(size / 8 + 1);
  CContentClassifier::Init(memory.data(), size, rate, block);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> uni(-0.2f, 0.2f);
  std::vector<float> second(rate);
  for (size_t i = 0; i < second.size(); ++i)
    second[i] = uni(rng) + 0.3f * float(std::sin(0.07 * double(i)));
  for (auto _ : state)
  {
    for (size_t at = 0; at < second.size(); at += block)
    {
      const uint32_t n = uint32_t(std::min<size_t>(block, second.size() - at));
      benchmark::DoNotOptimize(CContentClassifier::Process(memory.data(), &second[at], n));
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(rate));
}
BENCHMARK(BM_ContentClassifierSecond)->Arg(48000)->Arg(44100)->Arg(32000)->Unit(benchmark::kMicrosecond);
