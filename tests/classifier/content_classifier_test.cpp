// The content classifier's block: its size and layout, set-up failures that leave the block
// unprocessed, the verdict timing and the silence sequence, independence from how the stream is
// cut into calls, the 44.1 kHz carried sample, sanitised input, and no allocation.
#include "classifier/ContentClassifier.h"

// GCC pairs the counting operator new with the free() in the counting delete across inlined
// vector code and warns about a mismatch that is not there.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "common/AllocCounter.h"
#include "support/FeatureModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// An 8-byte aligned block of `size` bytes (plus slack that must stay untouched).
struct Block
{
  // Gets the size from GetStateSize and runs Init over the vector. The vector holds size / 8 + 8
  // words of kFill, so at least 64 bytes lie past the block.
  Block(uint32_t rate, uint32_t maxBlock)
      : size(CContentClassifier::GetStateSize(rate, maxBlock)), memory(size / 8 + 8, kFill)
  {
    EXPECT_EQ(CContentClassifier::Init(memory.data(), size, rate, maxBlock), 0) << rate << " " << maxBlock;
  }
  // The block begins with the CContentClassifier header. Its pointer fields lead to the sub-states
  // laid out after it in the same memory.
  CContentClassifier* c() { return reinterpret_cast<CContentClassifier*>(memory.data()); }
  int32_t Process(const float* x, uint32_t n) { return CContentClassifier::Process(memory.data(), x, n); }
  // Every word starts with this pattern, so comparing a vector against a copy shows whether any
  // byte was written.
  static constexpr uint64_t kFill = 0x7ff4a5a5a5a5a5a5ull;
  uint64_t size;
  std::vector<uint64_t> memory;
};

// Deterministic uniform values in [-1, 1).
struct Lcg
{
  uint32_t state = 12345;
  double Next()
  {
    // The 32-bit state wraps modulo 2^32. Its top 24 bits, state >> 8, lie in [0, 2^24); dividing
    // by 2^23 gives [0, 2), and subtracting 1 gives [-1, 1).
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 23) - 1.0;
  }
};

// Syllable-like bursts (harmonic pulse trains with a pitch glide, some noise bursts, short gaps):
// classified 1. A steady chord: classified 0.
void AddBabble(std::vector<float>& x, double rate, double seconds, Lcg& rng)
{
  // The loop appends whole syllables and gaps, so it can run past `end`. The resize at the end
  // trims the overshoot to exactly seconds * rate samples.
  const size_t end = x.size() + size_t(seconds * rate);
  while (x.size() < end)
  {
    const size_t syllable = size_t(rate * (0.21 + 0.09 * rng.Next()));
    const size_t gap = size_t(rate * (0.09 + 0.06 * rng.Next()));
    const double f0 = 160 + 60 * rng.Next();
    const bool noisy = rng.Next() > 0.4;
    double phase = 0;
    for (size_t i = 0; i < syllable; ++i)
    {
      const double u = double(i) / double(syllable);
      // The pitch swings by ±20 % around f0 over each syllable. Accumulating the phase keeps the
      // glide continuous.
      phase += 2 * kPi * f0 * (1 + 0.2 * std::sin(2 * kPi * u)) / rate;
      double s = 0;
      if (noisy)
        s = 0.5 * rng.Next();
      else
        for (int k = 1; k < 30; ++k)
          s += std::sin(k * phase) / k;
      // A half-sine envelope makes each syllable start and end at zero.
      x.push_back(float(0.3 * s * std::sin(kPi * u)));
    }
    x.insert(x.end(), gap, 0.0f);
  }
  x.resize(end);
}

void AddChord(std::vector<float>& x, double rate, double seconds)
{
  const size_t n = size_t(seconds * rate);
  for (size_t i = 0; i < n; ++i)
  {
    const double t = double(i) / rate;
    x.push_back(
      float(0.2 * (std::sin(2 * kPi * 261.6 * t) + std::sin(2 * kPi * 329.6 * t) + std::sin(2 * kPi * 392.0 * t))));
  }
}

// 8 s of bursts, 8 s of chord, 8 s of bursts (made once per rate).
const std::vector<float>& Programme(int rate)
{
  // Each rate's programme is built on the first call and reused afterwards. The map keeps the
  // returned reference valid for later calls with other rates.
  static std::map<int, std::vector<float>> made;
  std::vector<float>& x = made[rate];
  if (x.empty())
  {
    Lcg rng;
    AddBabble(x, rate, 8, rng);
    AddChord(x, rate, 8);
    AddBabble(x, rate, 8, rng);
  }
  return x;
}

// The verdict after every sample, fed one sample per call.
std::vector<int32_t> VerdictPerSample(Block& b, const std::vector<float>& x)
{
  // Each element is Process's return after that one sample, so v[i] is the verdict as it stands
  // once sample i has gone in.
  std::vector<int32_t> v(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    v[i] = b.Process(&x[i], 1);
  return v;
}

// Input samples given to the resampler for each 16 kHz block, from a resampler of its own.
std::vector<uint64_t> BlockEnds(int rate, int blocks)
{
  uint32_t need = 0;
  // The memory has one more word than the byte size needs, and Init is given all of it. `need` is
  // the largest per-block input count and sizes the zero input buffer.
  std::vector<uint64_t> memory(CResampler16k::GetStateSize(rate, 16000, 1024, &need) / 8 + 1);
  CResampler16k::Init(memory.data(), memory.size() * 8, 1024, rate, 16000);
  std::vector<float> in(need, 0.0f), out(1024);
  std::vector<uint64_t> ends;
  uint64_t total = 0;
  for (int b = 0; b < blocks; ++b)
  {
    // The input values do not matter here, only the counts. Each entry of `ends` is the running
    // total of input samples consumed after that block.
    const uint32_t n = CResampler16k::GetInputFramesNeeded(memory.data());
    CResampler16k::Process(memory.data(), int32_t(n), in.data(), out.data());
    ends.push_back(total += n);
  }
  return ends;
}
} // namespace

TEST(ContentClassifier, StateSizeIsTheSumOfTheAlignedParts)
{
  // The packed sum (eight constant states, resampler, FIFO, the buffers, header and frame buffer),
  // plus 4 bytes of padding after each of the five states whose size is not a multiple of 8 and
  // after each buffer of an odd float count.
  const struct
  {
    uint32_t rate, maxBlock, need;
  } table[] = {{32000, 512, 2048},  {44100, 512, 2823}, {48000, 512, 3072},
               {48000, 8191, 3072}, {44100, 1, 2823},   {32000, 4097, 2048}};
  for (const auto& row : table)
  {
    // The FIFO is sized for two of the larger of the per-block need and maxBlock. At 48 kHz and
    // 512 that is 2 × 3072 = 6144 words.
    const uint64_t fifoWords = 2 * std::max(row.need, row.maxBlock);
    // For 48000 Hz and a maximum of 512: 25596 + 1088 + (6144 × 4 + 24) + 3584 × 4 + 4248 = 69868.
    // Even counts add only the fixed 20 bytes of padding, which gives 69888.
    const uint64_t packed = 25596 + 1088 + (fifoWords * 4 + 24) + (uint64_t(row.maxBlock) + row.need) * 4 + 4248;
    const uint64_t padding = 20 + (row.maxBlock % 2 ? 4 : 0) + (row.need % 2 ? 4 : 0);
    EXPECT_EQ(CContentClassifier::GetStateSize(row.rate, row.maxBlock), packed + padding)
      << row.rate << " Hz, " << row.maxBlock;
  }
}

TEST(ContentClassifier, SubStatesAreAlignedAndInsideTheBlock)
{
  for (uint32_t rate : {32000u, 44100u, 48000u})
  {
    Block b(rate, 1001);
    const auto* base = reinterpret_cast<const unsigned char*>(b.memory.data());
    const CContentClassifier* c = b.c();
    // Every sub-state and buffer pointer must be 8-byte aligned and lie after the header, inside
    // the `size` bytes.
    const void* parts[] = {c->slope,      c->energyPeriodicity, c->energyDips,     c->variancePeriodicity,
                           c->flux,       c->zeroCrossMedian,   c->zeroCrossSkew,  c->fifo,
                           c->stumps,     c->resampler,         c->resamplerInput, c->frame,
                           c->scaledInput};
    for (const void* p : parts)
    {
      const auto* at = static_cast<const unsigned char*>(p);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % 8, 0u);
      EXPECT_GE(at, base + sizeof(CContentClassifier));
      EXPECT_LT(at, base + b.size);
    }
    // The FIFO is laid out last and ends exactly at the block's end, so nothing spills into the
    // slack words.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(c->fifo) + CWordRing::GetStateSize(c->fifo->capacity),
              base + b.size);
    // A fresh block starts with the counter at -24 and no verdict (-1).
    EXPECT_EQ(c->blockCounter, -24);
    EXPECT_EQ(c->verdict, -1);
  }
}

TEST(ContentClassifier, UnsupportedSetUpsHaveNoSize)
{
  const struct
  {
    uint32_t rate, maxBlock;
  } table[] = {{22050, 512},       {96000, 512}, {16000, 512},           {0, 512},
               {0xffffffffu, 512}, {48000, 0},   {48000, (1u << 24) + 1}};
  for (const auto& row : table)
  {
    EXPECT_EQ(CContentClassifier::GetStateSize(row.rate, row.maxBlock), 0u) << row.rate << " " << row.maxBlock;
    // The memory is large enough to hold a block, so any refusal here comes from the rate or
    // maxBlock check, not from size.
    std::vector<uint64_t> memory(8000, Block::kFill);
    EXPECT_EQ(CContentClassifier::Init(memory.data(), memory.size() * 8, row.rate, row.maxBlock), -1);
    const std::vector<uint64_t> after = memory;
    const std::vector<float> x(4096, 0.25f);
    EXPECT_EQ(CContentClassifier::Process(memory.data(), x.data(), 4096), -1);
    EXPECT_EQ(memory, after);
  }
  // 2^24 is accepted; only 2^24 + 1 is outside the accepted range.
  EXPECT_EQ(CContentClassifier::GetStateSize(48000, 1u << 24) > 0, true);
}

TEST(ContentClassifier, FailedInitLeavesABlockThatIsNeverProcessed)
{
  const uint64_t size = CContentClassifier::GetStateSize(48000, 512);
  const std::vector<float> x(512, 0.25f);
  // Too small by one byte, and misaligned: nothing is processed, nothing written.
  {
    std::vector<uint64_t> memory(size / 8 + 2, Block::kFill);
    // The vector is large enough, but Init is told one byte less than GetStateSize asks for.
    EXPECT_EQ(CContentClassifier::Init(memory.data(), size - 1, 48000, 512), -1);
    const std::vector<uint64_t> after = memory;
    EXPECT_EQ(CContentClassifier::Process(memory.data(), x.data(), 512), -1);
    EXPECT_EQ(memory, after);
    // An address 4 bytes into the vector is not 8-byte aligned, so Init refuses it even with
    // enough bytes.
    EXPECT_EQ(CContentClassifier::Init(reinterpret_cast<unsigned char*>(memory.data()) + 4, size + 4, 48000, 512), -1);
    EXPECT_EQ(memory, after);
  }
  // A working block set up again for an unsupported rate stops.
  Block b(48000, 512);
  EXPECT_EQ(b.Process(x.data(), 512), -1);
  // The failed re-initialisation leaves the block in a state that Process refuses without writing.
  EXPECT_EQ(CContentClassifier::Init(b.memory.data(), b.size, 22050, 512), -1);
  const std::vector<uint64_t> after = b.memory;
  EXPECT_EQ(b.Process(x.data(), 512), -1);
  EXPECT_EQ(b.memory, after);
  // A copy of a working block points into the original: it is not processed either.
  Block original(48000, 512);
  std::vector<uint64_t> copy = original.memory;
  // The copy's pointers still lead into the original's memory. Process returns -1 and leaves the
  // copy unchanged.
  EXPECT_EQ(CContentClassifier::Process(copy.data(), x.data(), 512), -1);
  EXPECT_EQ(copy, original.memory);
}

TEST(ContentClassifier, SilenceGivesNothingFor31BlocksThenZero)
{
  for (int rate : {32000, 44100, 48000})
  {
    // Block 32 is ends[31], so the verdict must stay -1 until the last sample of the 32nd
    // resampled block and be 0 from there on.
    const std::vector<uint64_t> ends = BlockEnds(rate, 56);
    Block b(uint32_t(rate), 64);
    const std::vector<float> silence(ends.back(), 0.0f);
    const std::vector<int32_t> v = VerdictPerSample(b, silence);
    for (size_t i = 0; i < v.size(); ++i)
      ASSERT_EQ(v[i], i + 1 < ends[31] ? -1 : 0) << rate << " Hz, sample " << i;
    // With every feature at zero, the first vote matches the stump classifier's zero-vector vote.
    EXPECT_NEAR(b.c()->stumps->votes[0], -0.87853f, 1e-5f);
    for (float f : b.c()->features.value)
      EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(b.c()->blockCounter, 0); // 56 blocks: verdicts at 32, 40, 48 and 56
  }
}

TEST(ContentClassifier, VerdictsComeEveryEighthBlockAndFollowTheContent)
{
  const int rate = 48000;
  const std::vector<float>& x = Programme(rate);
  // A maximum block of 1 forces one sample per call, so the verdict can be pinned to the exact
  // sample at which it appears.
  Block b(rate, 1);
  // At 48 kHz each block takes 3072 samples, so 24 s gives 1152000 / 3072 = 375 blocks.
  const std::vector<uint64_t> ends = BlockEnds(rate, int(x.size() / 3072));
  std::vector<int32_t> verdicts;
  for (size_t i = 0; i < x.size(); ++i)
  {
    const int32_t before = b.c()->blockCounter;
    const int32_t v = b.Process(&x[i], 1);
    // A verdict is recorded when the counter returns to 0 on this sample. The first comes after
    // block 32, then one every eight blocks.
    if (b.c()->blockCounter == 0 && before != 0 && v >= 0)
    {
      ASSERT_EQ(i + 1, ends[31 + 8 * verdicts.size()]) << "verdict " << verdicts.size();
      verdicts.push_back(v);
    }
  }
  // With 375 blocks, (375 - 32) / 8 + 1 = 43 verdicts.
  ASSERT_EQ(verdicts.size(), (ends.size() - 32) / 8 + 1);
  // Bursts 0-8 s, chord 8-16 s, bursts 16-24 s; verdict k comes at 2.048 + 0.512 k s.
  const auto at = [&](double seconds) { return verdicts[size_t((seconds - 2.048) / 0.512)]; };
  EXPECT_EQ(at(4), 1);
  EXPECT_EQ(at(7.9), 1);
  EXPECT_EQ(at(12), 0);
  EXPECT_EQ(at(15.9), 0);
  EXPECT_EQ(at(20), 1);
  EXPECT_EQ(at(23.5), 1);
}

TEST(ContentClassifier, VerdictsDoNotDependOnHowTheStreamIsCut)
{
  for (int rate : {44100, 48000})
  {
    const std::vector<float>& x = Programme(rate);
    const uint32_t maxBlock = 700;
    Block reference(uint32_t(rate), maxBlock);
    const std::vector<int32_t> perSample = VerdictPerSample(reference, x);
    // The reference run must yield both verdicts, or the comparisons below could agree trivially.
    ASSERT_NE(std::find(perSample.begin(), perSample.end(), 0), perSample.end());
    ASSERT_NE(std::find(perSample.begin(), perSample.end(), 1), perSample.end());

    Lcg rng;
    const struct
    {
      const char* name;
      std::function<uint32_t()> next;
    } cuts[] = {
      {"maximum", [] { return maxBlock; }},
      {"random up to the maximum", [&rng] { return uint32_t(1 + (rng.Next() + 1) * 0.5 * (maxBlock - 1)); }},
      {"random up to 20 x the maximum", [&rng] { return uint32_t(1 + (rng.Next() + 1) * 10 * maxBlock); }},
      {"whole stream", [&x] { return uint32_t(x.size()); }},
    };
    for (const auto& cut : cuts)
    {
      Block b(uint32_t(rate), maxBlock);
      for (size_t at = 0; at < x.size();)
      {
        const uint32_t n = uint32_t(std::min<size_t>(cut.next(), x.size() - at));
        // Each call must return the verdict that the one-sample-per-call reference held after that
        // call's last sample. This includes calls far longer than maxBlock.
        ASSERT_EQ(b.Process(&x[at], n), perSample[at + n - 1]) << rate << " Hz, " << cut.name << ", at " << at;
        at += n;
      }
      // The vote history and the feature vector must match the reference bit for bit, not just
      // within a tolerance.
      EXPECT_EQ(std::memcmp(b.c()->stumps->votes, reference.c()->stumps->votes, sizeof(float) * 4), 0) << cut.name;
      EXPECT_EQ(std::memcmp(b.c()->features.value, reference.c()->features.value, sizeof(ContentFeatureVector)), 0)
        << cut.name;
    }
  }
}

TEST(ContentClassifier, FifoAbsorbsTheCarriedSampleAt44k)
{
  // The FIFO hands the resampler need or need - 1 samples per block; the counts and where the
  // verdicts fall follow a resampler driven on its own.
  const std::vector<uint64_t> ends = BlockEnds(44100, 64);
  int shortBlocks = 0;
  for (size_t b = 0; b < ends.size(); ++b)
  {
    const uint64_t n = ends[b] - (b ? ends[b - 1] : 0);
    // At 44.1 kHz each block takes 2823 or 2822 samples, because of the carried sample. At least
    // one short block must occur for the test to mean anything.
    ASSERT_TRUE(n == 2823 || n == 2822);
    shortBlocks += n == 2822;
  }
  ASSERT_GT(shortBlocks, 0);
  Block b(44100, 1);
  std::vector<float> x(ends.back());
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = float(0.3 * std::sin(0.05 * double(i)) * (i % 9000 < 6000));
  int verdicts = 0;
  for (size_t i = 0; i < x.size(); ++i)
  {
    const int32_t before = b.c()->blockCounter;
    b.Process(&x[i], 1);
    // The FIFO never holds a full 2823-sample block after a call, so a block is resampled as soon
    // as enough input has arrived.
    ASSERT_LT(CWordRing::GetFill(b.c()->fifo), 2823u);
    if (b.c()->blockCounter != before && b.c()->blockCounter == 0 && b.c()->verdict >= 0)
    {
      EXPECT_EQ(i + 1, ends[31 + 8 * verdicts++]);
    }
  }
  // 64 blocks give verdicts at blocks 32, 40, 48, 56 and 64.
  EXPECT_EQ(verdicts, 5);
}

TEST(ContentClassifier, FeatureVectorComesFromTheResampledBlocks)
{
  // A resampler of its own and the seven modules fed with its blocks give the classifier's
  // feature vector bit for bit at every verdict.
  const int rate = 44100;
  const std::vector<float>& x = Programme(rate);
  Block b(rate, 4096);
  uint32_t need = 0;
  std::vector<uint64_t> resampler(CResampler16k::GetStateSize(rate, 16000, 1024, &need) / 8 + 1);
  ASSERT_EQ(CResampler16k::Init(resampler.data(), resampler.size() * 8, 1024, rate, 16000), 0);
  k3test::FeatureModules modules;
  std::vector<float> in, frame(1024);
  int blocks = 0, verdicts = 0;
  // This loop rebuilds the classifier's pipeline outside it. It scales each block to 16-bit steps,
  // zeroes a block whose peak is below one step, resamples it, and feeds the modules. The feature
  // vectors must come out identical.
  for (size_t at = 0;;)
  {
    const uint32_t n = CResampler16k::GetInputFramesNeeded(resampler.data());
    if (at + n > x.size())
      break;
    in.assign(x.begin() + long(at), x.begin() + long(at + n));
    float peak = 0;
    for (float& v : in)
      peak = std::max(peak, std::fabs(v *= 32768.0f));
    if (peak < 1.0f)
      std::fill(in.begin(), in.end(), 0.0f);
    CResampler16k::Process(resampler.data(), int32_t(n), in.data(), frame.data());
    modules.AddBlock(frame.data());
    b.Process(&x[at], n);
    at += n;
    // Feature vectors are compared where verdicts fall: from block 32 onwards, every eighth block.
    if (++blocks >= 32 && blocks % 8 == 0)
    {
      const ContentFeatureVector v = modules.Compute();
      ASSERT_EQ(std::memcmp(v.value, b.c()->features.value, sizeof v), 0) << "block " << blocks;
      ++verdicts;
    }
  }
  EXPECT_GT(verdicts, 30);
}

TEST(ContentClassifier, InputBelowOneStepIsExactSilence)
{
  // Peaks below 1/32768 (about -90 dBFS) are gated to zero block by block.
  Block quiet(48000, 512), silent(48000, 512);
  std::vector<float> x(40 * 3072), zeros(x.size(), 0.0f);
  Lcg rng;
  for (float& v : x)
    v = float(0.99 / 32768 * rng.Next());
  for (size_t at = 0; at < x.size(); at += 512)
  {
    // The quiet and silent blocks are fed in step, 512 samples at a time, and must return the same
    // result after every call.
    ASSERT_EQ(quiet.Process(&x[at], 512), silent.Process(&zeros[at], 512));
  }
  for (int i = 0; i < 1024; ++i)
    ASSERT_EQ(quiet.c()->frame[i], 0.0f);
  EXPECT_EQ(std::memcmp(quiet.c()->features.value, silent.c()->features.value, sizeof(ContentFeatureVector)), 0);
  // 40 blocks of 3072 samples reach verdicts at blocks 32 and 40, and silence gives 0.
  EXPECT_EQ(quiet.c()->verdict, 0);

  // The gate looks at magnitudes: a loud negative block passes.
  const std::vector<float> negative(3072, -0.5f);
  quiet.Process(negative.data(), 3072);
  // The resampled frame keeps the scaled sign, near -0.5 × 32768, well past -0.4 × 32768.
  EXPECT_LT(quiet.c()->frame[1023], -0.4f * 32768);
}

TEST(ContentClassifier, NonFiniteSamplesCountAsSilenceAndHugeOnesAreLimited)
{
  const std::vector<float>& x = Programme(48000);
  std::vector<float> bad = x, zeroed = x, limited = x;
  // NaN and both infinities, cycling through every third sample, must act exactly like zeros.
  for (size_t i = 100000; i < 130000; ++i)
  {
    const int kind = int(i % 3);
    bad[i] = kind == 0 ? NAN : kind == 1 ? INFINITY : -INFINITY;
    zeroed[i] = 0.0f;
  }
  for (size_t i = 200000; i < 210000; ++i)
  {
    // Both 1e30 and -3e38 must act like ±64. `zeroed` carries the same limits, so only the
    // non-finite samples differ between the two runs.
    bad[i] = i % 2 ? 1e30f : -3e38f;
    limited[i] = i % 2 ? 64.0f : -64.0f;
    zeroed[i] = limited[i];
  }
  Block withBad(48000, 1024), withZeros(48000, 1024);
  for (size_t at = 0; at < x.size(); at += 1024)
  {
    const uint32_t n = uint32_t(std::min<size_t>(1024, x.size() - at));
    ASSERT_EQ(withBad.Process(&bad[at], n), withZeros.Process(&zeroed[at], n)) << at;
    ASSERT_EQ(std::memcmp(withBad.c()->features.value, withZeros.c()->features.value, sizeof(ContentFeatureVector)), 0)
      << at;
    for (float f : withBad.c()->features.value)
      ASSERT_TRUE(std::isfinite(f)) << at;
  }
}

TEST(ContentClassifier, EmptyCallsReturnTheVerdictAndNullSamplesAreRefused)
{
  Block b(32000, 256);
  EXPECT_EQ(b.Process(nullptr, 0), -1);
  const std::vector<float> silence(70000, 0.0f);
  // At 32 kHz each block takes 2048 samples, so 70000 samples give 34 whole blocks. That is past
  // block 32, so a verdict is in place.
  EXPECT_EQ(b.Process(silence.data(), uint32_t(silence.size())), 0);
  const std::vector<uint64_t> after = b.memory;
  // A zero-length call returns the current verdict and writes nothing. A null pointer with a
  // nonzero count is refused, also without writes.
  EXPECT_EQ(b.Process(silence.data(), 0), 0);
  EXPECT_EQ(b.Process(nullptr, 10), -1);
  EXPECT_EQ(b.memory, after);
}

TEST(ContentClassifier, ProcessingNeverAllocates)
{
  const std::vector<float>& x = Programme(44100);
  Block b(44100, 512);
  // gAllocations counts calls through the counting operator new. The Block and its vector are
  // built before the count is taken.
  const long before = k3test::gAllocations;
  for (size_t at = 0; at + 512 <= x.size(); at += 512)
    b.Process(&x[at], 512);
  EXPECT_EQ(k3test::gAllocations, before);
}

TEST(ContentClassifier, BlocksOnSeveralThreadsRunIndependently)
{
  // The programme is built on this thread before the workers start, so the threads only read the
  // cached samples.
  const std::vector<float>& x = Programme(48000);
  std::vector<int32_t> alone, threaded[2];
  {
    Block b(48000, 480);
    for (size_t at = 0; at + 480 <= x.size(); at += 480)
      alone.push_back(b.Process(&x[at], 480));
  }
  std::vector<std::thread> threads;
  for (auto& out : threaded)
    threads.emplace_back(
      [&x, &out]
      {
        // Each thread has its own block, so no state is shared. Both threads must reproduce the
        // single-threaded sequence exactly.
        Block b(48000, 480);
        for (size_t at = 0; at + 480 <= x.size(); at += 480)
          out.push_back(b.Process(&x[at], 480));
      });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(threaded[0], alone);
  EXPECT_EQ(threaded[1], alone);
}
