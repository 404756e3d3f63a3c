// Oversampler: measured latency equals the real round-trip delay, silence while priming,
// rebuild rules, long blocks and extra channels handled without overrunning its buffers.
#include "dsp/Oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double kFs = 48000.0;

struct Buffers
{
  std::vector<std::vector<double>> in, out;
  std::vector<double*> inPtr, outPtr;
  Buffers(int nIn, int nOut, int frames)
    : in(static_cast<size_t>(nIn), std::vector<double>(static_cast<size_t>(frames), 0.0)),
      out(static_cast<size_t>(std::max(nOut, 2)), std::vector<double>(static_cast<size_t>(frames), 0.0))
  {
    for (auto& v : in)
      inPtr.push_back(v.data());
    for (auto& v : out)
      outPtr.push_back(v.data());
  }
};

// Copies input c to output c at the processing rate (the core as a wire).
struct WireCore
{
  int calls = 0, lastFrames = 0, lastIn = 0, lastOut = 0, maxFrames = 0;
  void operator()(double** in, double** out, int frames, int nIn, int nOut)
  {
    ++calls;
    lastFrames = frames;
    lastIn = nIn;
    lastOut = nOut;
    maxFrames = std::max(maxFrames, frames);
    for (int c = 0; c < nOut; ++c)
      for (int i = 0; i < frames; ++i)
        out[c][i] = c < nIn ? in[c][i] : 0.0;
  }
};

// Streams a signal through the oversampler in blocks; returns output channel 0.
std::vector<double> Stream(COversampler& os, const std::vector<double>& x, int block, int nIn = 2, int nOut = 2)
{
  std::vector<double> y;
  Buffers b(nIn, nOut, block);
  WireCore core;
  for (size_t pos = 0; pos < x.size(); pos += static_cast<size_t>(block))
  {
    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), x.size() - pos));
    for (int c = 0; c < nIn; ++c)
      std::copy(x.begin() + static_cast<long>(pos), x.begin() + static_cast<long>(pos) + n, b.in[c].begin());
    os.Process(b.inPtr.data(), b.outPtr.data(), n, nIn, nOut, core);
    y.insert(y.end(), b.out[0].begin(), b.out[0].begin() + n);
  }
  return y;
}
} // namespace

// An impulse comes back exactly the measured latency later, at every factor.
TEST(Oversampler, ImpulseRoundTripArrivesAtTheMeasuredLatency)
{
  COversampler os;
  ASSERT_TRUE(os.Setup(256, 64, 2, 2, 2, kFs));
  for (int f = 2; f <= 256; f *= 2)
  {
    os.SetFactor(f);
    ASSERT_EQ(os.GetFactor(), f);
    const int latency = os.GetLatency();
    EXPECT_GT(latency, 0) << f;
    std::vector<double> x(4096, 0.0);
    const int at = 1000;
    x[at] = 1.0;
    const std::vector<double> y = Stream(os, x, 64);
    size_t peak = 0;
    for (size_t i = 0; i < y.size(); ++i)
      if (std::fabs(y[i]) > std::fabs(y[peak]))
        peak = i;
    EXPECT_EQ(static_cast<int>(peak), at + latency) << "factor " << f;
    EXPECT_GT(y[peak], 0.9) << f;
  }
}

TEST(Oversampler, LatencyPerFactorAndFactorOne)
{
  COversampler os;
  ASSERT_TRUE(os.Setup(256, 128, 2, 2, 2, 44100.0));
  EXPECT_EQ(os.GetLatency(1), 0);
  for (int f = 2; f <= 256; f *= 2)
    EXPECT_GT(os.GetLatency(f), 0) << f;
  EXPECT_EQ(os.GetLatency(3), 0);

  // Factor 1: the core gets the host arrays themselves.
  os.SetFactor(1);
  Buffers b(2, 2, 32);
  double* seenIn = nullptr;
  int seenFrames = 0;
  os.Process(b.inPtr.data(), b.outPtr.data(), 32, 2, 2, [&](double** in, double**, int frames, int, int) {
    seenIn = in[0];
    seenFrames = frames;
  });
  EXPECT_EQ(seenIn, b.in[0].data());
  EXPECT_EQ(seenFrames, 32);
}

// The first blocks after a selection are silent until a down-sampler delivers a whole block;
// afterwards a sine comes through at full level.
TEST(Oversampler, SilentWhilePrimingThenFollows)
{
  COversampler os;
  ASSERT_TRUE(os.Setup(256, 32, 2, 2, 2, kFs));
  os.SetFactor(4);
  const int latency = os.GetLatency();
  std::vector<double> x(4000);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = 0.5 * std::sin(2.0 * 3.14159265358979 * 1000.0 * i / kFs);
  const std::vector<double> y = Stream(os, x, 32);
  const int firstFull = ((latency + 31) / 32) * 32;
  for (int i = 0; i < firstFull - 32; ++i)
    ASSERT_EQ(y[static_cast<size_t>(i)], 0.0) << i;
  for (size_t i = 1000; i < y.size(); ++i)
    ASSERT_NEAR(y[i], x[i - static_cast<size_t>(latency)], 1e-5) << i;
}

TEST(Oversampler, SetupRebuildsOnlyWhenSomethingChanged)
{
  COversampler os;
  ASSERT_TRUE(os.Setup(256, 64, 2, 2, 2, kFs));
  os.SetFactor(8);
  const int lat8 = os.GetLatency();
  ASSERT_TRUE(os.Setup(256, 64, 2, 2, 2, kFs));
  EXPECT_EQ(os.GetLatency(), lat8);
  EXPECT_EQ(os.GetFactor(), 8);
  ASSERT_TRUE(os.Setup(256, 64, 2, 2, 2, 96000.0));
  EXPECT_EQ(os.GetLatency(8), lat8); // same filters, same delay in host samples
  EXPECT_TRUE(os.IsBuilt());

  // A factor above the maximum is not taken.
  ASSERT_TRUE(os.Setup(8, 64, 2, 2, 2, kFs));
  os.SetFactor(16);
  EXPECT_EQ(os.GetFactor(), 8);

  // Bad arguments leave it released, and processing then stays silent.
  EXPECT_FALSE(os.Setup(256, 0, 2, 2, 2, kFs));
  EXPECT_FALSE(os.Setup(256, 64, 2, 2, 2, 0.0));
  EXPECT_FALSE(os.Setup(3, 64, 2, 2, 2, kFs));
  EXPECT_FALSE(os.IsBuilt());
  Buffers b(2, 2, 16);
  b.out[0].assign(16, 7.0);
  b.out[1].assign(16, 7.0);
  WireCore core;
  os.Process(b.inPtr.data(), b.outPtr.data(), 16, 2, 2, core);
  EXPECT_EQ(core.calls, 0);
  EXPECT_EQ(b.out[0][3], 0.0);
  EXPECT_EQ(b.out[1][3], 0.0);
}

// A host block longer than the set-up block size is processed in pieces: the core never sees
// more than factor x block size frames and the output equals that of set-up-sized blocks.
TEST(Oversampler, LongBlocksAreSplit)
{
  COversampler a, b;
  ASSERT_TRUE(a.Setup(8, 64, 2, 2, 2, kFs));
  ASSERT_TRUE(b.Setup(8, 64, 2, 2, 2, kFs));
  a.SetFactor(8);
  b.SetFactor(8);
  std::vector<double> x(5000);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = std::sin(0.01 * i) * ((i % 300) < 150 ? 1.0 : 0.25);
  const std::vector<double> ya = Stream(a, x, 64);

  Buffers buf(2, 2, 1000);
  WireCore core;
  std::vector<double> yb;
  for (size_t pos = 0; pos < x.size(); pos += 1000)
  {
    for (int c = 0; c < 2; ++c)
      std::copy(x.begin() + static_cast<long>(pos), x.begin() + static_cast<long>(pos) + 1000, buf.in[c].begin());
    b.Process(buf.inPtr.data(), buf.outPtr.data(), 1000, 2, 2, core);
    yb.insert(yb.end(), buf.out[0].begin(), buf.out[0].end());
  }
  EXPECT_LE(core.maxFrames, 8 * 64);
  ASSERT_EQ(ya.size(), yb.size());
  for (size_t i = 0; i < ya.size(); ++i)
    ASSERT_EQ(ya[i], yb[i]) << i;

  // A host block size above the piece size: the resamplers take pieces of kMaxPiece.
  COversampler big;
  ASSERT_TRUE(big.Setup(256, 4096, 2, 2, 2, kFs));
  EXPECT_EQ(big.GetBlockSize(), 4096);
  EXPECT_EQ(big.GetPieceSize(), COversampler::kMaxPiece);
  big.SetFactor(4);
  std::vector<double> x2(3 * 4096, 0.0);
  x2[5000] = 1.0;
  const std::vector<double> y2 = Stream(big, x2, 4096);
  size_t peak = 0;
  for (size_t i = 0; i < y2.size(); ++i)
    if (std::fabs(y2[i]) > std::fabs(y2[peak]))
      peak = i;
  EXPECT_EQ(static_cast<int>(peak), 5000 + big.GetLatency());
}

// A sidechain makes four input channels: with two built they are not passed on (the core
// then sees two); with four built all four are oversampled.
TEST(Oversampler, ExtraInputChannelsNeverOverrun)
{
  for (int built : {2, 4})
  {
    COversampler os;
    ASSERT_TRUE(os.Setup(256, 64, built, 2, 2, kFs));
    os.SetFactor(2);
    Buffers b(4, 2, 64);
    for (int c = 0; c < 4; ++c)
      b.in[c].assign(64, 0.1 * (c + 1));
    WireCore core;
    os.Process(b.inPtr.data(), b.outPtr.data(), 64, 4, 2, core);
    EXPECT_EQ(core.lastIn, built);
    EXPECT_EQ(core.lastOut, 2);
  }

  // More outputs than built: the extra ones are silenced.
  COversampler os;
  ASSERT_TRUE(os.Setup(256, 64, 2, 2, 2, kFs));
  os.SetFactor(2);
  Buffers b(2, 3, 64);
  b.out[2].assign(64, 5.0);
  WireCore core;
  for (int i = 0; i < 10; ++i)
    os.Process(b.inPtr.data(), b.outPtr.data(), 64, 2, 3, core);
  EXPECT_EQ(core.lastOut, 2);
  EXPECT_EQ(b.out[2][10], 0.0);
}

// Mono output: a piece the down-sampler delivers short puts what it has at its end and silences
// the second (scratch) output channel.
TEST(Oversampler, ShortDownsampledCountSilencesTheRestAndTheScratchOutput)
{
  COversampler os;
  ASSERT_TRUE(os.Setup(256, 256, 2, 2, 2, kFs));
  os.SetFactor(2);
  const int latency = os.GetLatency();
  ASSERT_LT(latency, 256);
  Buffers b(1, 1, 256);
  b.in[0].assign(256, 0.5);
  b.out[0].assign(256, 3.0);
  b.out[1].assign(256, 3.0);
  WireCore core;
  os.Process(b.inPtr.data(), b.outPtr.data(), 256, 1, 1, core);
  for (int i = 0; i < 256; ++i)
  {
    if (i < latency)
    {
      ASSERT_EQ(b.out[0][static_cast<size_t>(i)], 0.0) << i;
    }
    ASSERT_EQ(b.out[1][static_cast<size_t>(i)], 0.0) << i;
  }
  EXPECT_NEAR(b.out[0][255], 0.5, 0.01) << "the start of the audio ends the first piece";
}

// From the first sample on, the output is the input delayed by the measured latency, whatever the
// factor and the host block size (also blocks split into pieces, and blocks shorter than the latency).
TEST(Oversampler, OutputIsTheDelayedInputFromTheFirstSample)
{
  std::vector<double> x(12000);
  for (size_t i = 0; i < x.size(); ++i)
  {
    const double fadeIn = i < 400 ? 0.5 - 0.5 * std::cos(3.14159265358979 * i / 400.0) : 1.0;
    x[i] = 0.5 * fadeIn * std::sin(2.0 * 3.14159265358979 * 700.0 * i / kFs);
  }
  for (int block : {1, 37, 512, 1500, 4096})
    for (int f : {2, 4, 8})
    {
      SCOPED_TRACE("block " + std::to_string(block) + " factor " + std::to_string(f));
      COversampler os;
      ASSERT_TRUE(os.Setup(8, block, 2, 2, 2, kFs));
      os.SetFactor(f);
      const size_t latency = static_cast<size_t>(os.GetLatency());
      const std::vector<double> y = Stream(os, x, block);
      double worst = 0.0;
      for (size_t i = 0; i < y.size(); ++i)
        worst = std::max(worst, std::fabs(y[i] - (i >= latency ? x[i - latency] : 0.0)));
      EXPECT_LT(worst, 1e-5);
    }
}

// Up-samplers that rest while the core does not read their channels give, once read again, what
// up-samplers that ran all along give, bit for bit: rests from the start, shorter and longer than
// the samples kept, at several factors and block sizes; the core hears of the read channels only.
TEST(Oversampler, RestingUpSamplersResumeBitForBit)
{
  struct Case
  {
    int factor, block;
    std::vector<int> reads; // channels read, block by block
  };
  const std::vector<Case> cases = {
    {8, 512, {2, 2, 4, 4, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 4, 4}},
    {2, 64, {4, 2, 4, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 4, 4, 3, 4}},
    {4, 7, {4, 4, 4, 4, 4, 4, 4, 4, 4, 2, 2, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 4, 4}},
    {8, 7, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 4, 4}}, // resumed once primed, before all it missed is kept
  };
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const Case& cs : cases)
  {
    COversampler resting, running;
    for (COversampler* os : {&resting, &running})
    {
      ASSERT_TRUE(os->Setup(8, cs.block, 4, 2, 2, kFs));
      os->SetFactor(cs.factor);
    }
    Buffers b(4, 2, cs.block);
    std::vector<std::vector<double>> heard(4), want(4);
    for (size_t i = 0; i < cs.reads.size(); ++i)
    {
      for (auto& ch : b.in)
        for (double& v : ch)
          v = u(rng);
      int told = 0;
      auto record = [](std::vector<std::vector<double>>& to, int& nSeen) {
        return [&to, &nSeen](double** in, double**, int frames, int nIn, int) {
          nSeen = nIn;
          for (int c = 0; c < 4; ++c)
            to[c].assign(in[c], in[c] + (c < nIn ? frames : 0));
        };
      };
      int all = 0;
      resting.Process(b.inPtr.data(), b.outPtr.data(), cs.block, 4, 2, record(heard, told), cs.reads[i]);
      running.Process(b.inPtr.data(), b.outPtr.data(), cs.block, 4, 2, record(want, all));
      ASSERT_EQ(told, cs.reads[i]);
      for (int c = 0; c < told; ++c)
        ASSERT_EQ(heard[c], want[c]) << "factor " << cs.factor << " block " << i << " channel " << c;
    }
  }
}
