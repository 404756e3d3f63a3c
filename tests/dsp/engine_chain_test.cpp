// Processing chain container: pass-through, order, inactive processors, indexed access, ownership.
#include "dsp/ProcessingChain.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Counts CGain destructions so the test can check that the chain deletes what it was given.
int gDeleted = 0;

class CGain : public IChainProcessor
{
public:
  CGain(double g, bool active = true) : mGain(g), mActive(active) {}
  ~CGain() override { ++gDeleted; }
  // Writes out = in * mGain + mOffset for as many channels as Prepare passed, so running the same
  // steps in a different order gives different numbers.
  void Process(double** in, double** out, int frames) override
  {
    for (int c = 0; c < mChannels; ++c)
      for (int i = 0; i < frames; ++i)
        out[c][i] = in[c][i] * mGain + mOffset;
  }
  void Prepare(int channels, int, double) override { mChannels = channels; }
  bool IsActive() override { return mActive; }
  double mGain, mOffset = 0.0;
  bool mActive;
  int mChannels = 0;
};

struct Buffers
{
  // Outputs start at 9 so that an untouched buffer can be seen.
  std::vector<double> inL{1, 2, 3, 4}, inR{-1, -2, -3, -4}, outL = std::vector<double>(4, 9), outR = std::vector<double>(4, 9);
  double* in[2] = {inL.data(), inR.data()};
  double* out[2] = {outL.data(), outR.data()};
};
} // namespace

TEST(ProcessingChain, EmptyChainCopiesInputs)
{
  CProcessorChain chain;
  chain.Prepare(2, 4, 48000);
  Buffers b;
  chain.ProcessBlock(b.in, b.out, 4);
  EXPECT_EQ(b.outL, b.inL);
  EXPECT_EQ(b.outR, b.inR);
}

TEST(ProcessingChain, ProcessorsRunInOrderAndInactiveOnesAreSkipped)
{
  CProcessorChain chain;
  auto* a = new CGain(2.0);
  auto* skip = new CGain(100.0, false);
  auto* c = new CGain(1.0);
  c->mOffset = 1.0;
  chain.Add(a);
  chain.Add(skip);
  chain.Add(c);
  chain.Prepare(2, 4, 48000);
  Buffers b;
  chain.ProcessBlock(b.in, b.out, 4);
  // a doubles and c adds 1, and the inactive 100x gain is skipped: 1 * 2 + 1 = 3.
  EXPECT_EQ(b.outL, (std::vector<double>{3, 5, 7, 9})); // (x * 2) + 1, not (x + 1) * 2
}

TEST(ProcessingChain, AllInactiveLeavesOutputsUntouched)
{
  CProcessorChain chain;
  chain.Add(new CGain(2.0, false));
  chain.Prepare(2, 4, 48000);
  Buffers b;
  chain.ProcessBlock(b.in, b.out, 4);
  // When every processor is inactive, the outputs keep their 9s instead of the copy that an empty
  // chain makes.
  EXPECT_EQ(b.outL, std::vector<double>(4, 9));
}

TEST(ProcessingChain, GetByIndexInAnyOrderAndOwnership)
{
  gDeleted = 0;
  {
    CProcessorChain chain;
    EXPECT_EQ(chain.Get(0), nullptr);
    IChainProcessor* p[3] = {new CGain(1), new CGain(2), new CGain(3)};
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(chain.Add(p[i]), i + 1);
    EXPECT_EQ(chain.Get(0), p[0]);
    EXPECT_EQ(chain.Get(2), p[2]);
    EXPECT_EQ(chain.Get(1), p[1]);
    EXPECT_EQ(chain.Get(0), p[0]);
    // An index past the end returns the last processor; on an empty chain Get(0) is nullptr.
    EXPECT_EQ(chain.Get(5), p[2]);
    EXPECT_EQ(chain.NumProcessors(), 3);
  }
  // When the chain leaves scope, all three processors have been deleted.
  EXPECT_EQ(gDeleted, 3);
}
