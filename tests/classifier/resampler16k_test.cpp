// The 16 kHz resampler: input counts per block, the carried sample at 44.1 kHz, the response
// points measured with sines at each source rate, DC gain and the set-up checks.
#include "classifier/Resampler16k.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

struct Resampler
{
  explicit Resampler(int rate, uint32_t blockLength = 1024)
  {
    // GetStateSize also reports `need`, the largest input count one block can ask for. The memory
    // is rounded up to whole 8-byte words.
    const uint64_t size = CResampler16k::GetStateSize(rate, 16000, blockLength, &need);
    memory.resize(size / 8 + 1);
    EXPECT_EQ(CResampler16k::Init(state(), size, blockLength, rate, 16000), 0);
  }
  CResampler16k* state() { return reinterpret_cast<CResampler16k*>(memory.data()); }
  uint32_t needed() { return CResampler16k::GetInputFramesNeeded(state()); }
  std::vector<uint64_t> memory;
  uint32_t need = 0;
};

// Runs `blocks` output blocks, pulling input from source(i) for input index i.
template <typename Source> std::vector<float> RunBlocks(Resampler& r, int blocks, Source source)
{
  std::vector<float> out, in, block(r.state()->blockLength);
  size_t at = 0;
  for (int b = 0; b < blocks; ++b)
  {
    // The input count is asked for before every block, because at 44.1 kHz it changes from block
    // to block. The input index keeps running across blocks.
    in.resize(r.needed());
    for (float& v : in)
      v = float(source(at++));
    EXPECT_EQ(CResampler16k::Process(r.state(), int32_t(in.size()), in.data(), block.data()), 0);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

// Gain in dB at f: sine and cosine through two resamplers; their squared outputs add up to the
// squared magnitude on every output sample, whatever the output phase.
double GainDb(int rate, double f)
{
  Resampler s(rate), c(rate);
  // w is the input frequency in radians per source sample.
  const double w = 2 * kPi * f / rate;
  const std::vector<float> ys = RunBlocks(s, 6, [w](size_t i) { return std::sin(w * double(i)); });
  const std::vector<float> yc = RunBlocks(c, 6, [w](size_t i) { return std::cos(w * double(i)); });
  double power = 0;
  size_t count = 0;
  // The first 2048 outputs (two blocks) are skipped. The remaining 4 × 1024 output samples are
  // averaged, and the floor of 1e-30 keeps log10 finite on an all-zero output.
  for (size_t i = 2048; i < ys.size(); ++i, ++count) // past the start-up transient
    power += double(ys[i]) * ys[i] + double(yc[i]) * yc[i];
  return 10 * std::log10(std::fmax(power / double(count), 1e-30));
}
} // namespace

TEST(Resampler16k, StateSizeAndNeedPerRate)
{
  const struct
  {
    int rate;
    uint32_t need;
  } table[] = {{32000, 2048}, {44100, 2823}, {48000, 3072}};
  for (const auto& row : table)
  {
    uint32_t need = 0;
    // All three supported rates need the same 1088 bytes of state. `need` is the input count per
    // 1024 outputs: 1024 × 44100 / 16000 = 2822.4, which rounds up to 2823.
    EXPECT_EQ(CResampler16k::GetStateSize(row.rate, 16000, 1024, &need), 1088u) << row.rate;
    EXPECT_EQ(need, row.need) << row.rate;
  }
}

TEST(Resampler16k, UnsupportedPairsAreRefused)
{
  const struct
  {
    int source, destination;
    uint32_t blockLength;
  } table[] = {{22050, 16000, 1024}, {96000, 16000, 1024}, {0, 16000, 1024}, {-48000, 16000, 1024},
               {48000, 8000, 1024},  {48000, 48000, 1024}, {48000, 16000, 0}};
  for (const auto& row : table)
  {
    // On refusal, `need` keeps its 77 and the memory keeps its pattern. Refusals write nothing.
    uint32_t need = 77;
    EXPECT_EQ(CResampler16k::GetStateSize(row.source, row.destination, row.blockLength, &need), 0u) << row.source;
    EXPECT_EQ(need, 77u);
    std::vector<uint64_t> memory(200, 0x1234);
    EXPECT_EQ(CResampler16k::Init(memory.data(), 1600, row.blockLength, row.source, row.destination), -1);
    EXPECT_EQ(memory, std::vector<uint64_t>(200, 0x1234));
  }
  std::vector<uint64_t> memory(200, 0x1234);
  // 1087 bytes is one byte short of the 1088 that GetStateSize reports.
  EXPECT_EQ(CResampler16k::Init(memory.data(), 1087, 1024, 48000, 16000), -1); // one byte short
  EXPECT_EQ(memory, std::vector<uint64_t>(200, 0x1234));
}

TEST(Resampler16k, BlocksTakeAFixedCountAt32And48k)
{
  for (const auto& [rate, need] : {std::pair<int, uint32_t>{32000, 2048}, {48000, 3072}})
  {
    Resampler r(rate);
    for (int b = 0; b < 20; ++b)
    {
      ASSERT_EQ(r.needed(), need) << rate << " block " << b;
      RunBlocks(r, 1, [](size_t) { return 0.0; });
    }
  }
}

TEST(Resampler16k, At44kBlocksAlternateWithTheCarriedSample)
{
  // After k outputs the stream has taken 1 + floor((441 k - 1) / 160) input samples; what a block
  // was given beyond that is the one sample carried into the next block.
  Resampler r(44100);
  uint64_t given = 0;
  int shortBlocks = 0;
  for (uint64_t b = 1; b <= 2000; ++b)
  {
    const uint32_t n = r.needed();
    ASSERT_TRUE(n == 2823 || n == 2822) << n;
    shortBlocks += n == 2822;
    given += n;
    RunBlocks(r, 1, [](size_t) { return 0.0; });
    // For b = 1: 1 + (451584 - 1) / 160 = 1 + 2822 = 2823 samples taken. The difference between
    // the samples given and the samples taken must equal carryFlag, 0 or 1, after every block.
    const uint64_t taken = 1 + (441 * 1024 * b - 1) / 160;
    ASSERT_EQ(given - taken, uint64_t(r.state()->carryFlag)) << "block " << b;
  }
  // Both counts must show up often over 2000 blocks, so the block sizes really do alternate.
  EXPECT_GT(shortBlocks, 100);
  EXPECT_LT(shortBlocks, 1900);
}

TEST(Resampler16k, WrongInputCountIsRefused)
{
  Resampler r(48000);
  std::vector<float> in(4000, 0.5f), out(1024, 7.0f);
  EXPECT_EQ(CResampler16k::Process(r.state(), 3071, in.data(), out.data()), -1);
  EXPECT_EQ(CResampler16k::Process(r.state(), 3073, in.data(), out.data()), -1);
  EXPECT_EQ(out, std::vector<float>(1024, 7.0f));
  // A refused call leaves the output untouched and primed still 0.
  EXPECT_EQ(r.state()->primed, 0u);
}

TEST(Resampler16k, ConstantInputSettlesAt099)
{
  for (int rate : {32000, 44100, 48000})
  {
    Resampler r(rate);
    const std::vector<float> y = RunBlocks(r, 4, [](size_t) { return 0.5; });
    for (size_t i = 1024; i < y.size(); ++i)
      ASSERT_NEAR(y[i], 0.495, 0.495 * 1e-4) << rate << " output " << i;
  }
}

TEST(Resampler16k, MeetsTheResponsePoints)
{
  struct Point
  {
    double hz, db, tolerance;
  };
  const struct
  {
    int rate;
    std::vector<Point> points;
  } table[] = {
    {32000, {{7000, -2.4, 0.15}, {7500, -22, 1}, {8000, -88, 3}}},
    {48000, {{7000, -0.3, 0.15}, {7500, -8, 1}, {8000, -47, 3}}},
    {44100, {{7000, -0.4, 0.15}, {7500, -10, 1}, {8000, -56, 3}}},
  };
  for (const auto& row : table)
  {
    for (double hz : {50.0, 440.0, 1000.0, 2500.0, 4000.0, 5000.0, 6000.0})
    {
      const double db = GainDb(row.rate, hz);
      // 20 × log10(0.99) = -0.0873 dB. The passband holds that flat gain up to 6 kHz at every
      // rate.
      EXPECT_NEAR(db, -0.0873, 0.01) << row.rate << " Hz source, " << hz << " Hz"; // 0.99: -0.0873 dB
    }
    for (const Point& p : row.points)
      EXPECT_NEAR(GainDb(row.rate, p.hz), p.db, p.tolerance) << row.rate << " Hz source, " << p.hz << " Hz";
    // The test steps from 8500 Hz in 1100 Hz steps up to the source Nyquist frequency. At 48 kHz
    // that runs 8500, 9600, …, 23900. Every point must be below -88 dB.
    for (double hz = 8500; hz < row.rate / 2.0; hz += 1100)
      EXPECT_LT(GainDb(row.rate, hz), -88.0) << row.rate << " Hz source, " << hz << " Hz";
  }
}
