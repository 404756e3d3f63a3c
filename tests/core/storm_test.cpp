// A validator-style storm for a bounded time: random host automation at random offsets, random
// block sizes at every rate from 22.05 to 384 kHz with every oversampling factor, state loads and
// idle ticks between blocks. Every block must give finite output, hold the limiter's ceiling while
// the limiter is on and allocate nothing; after each burst of changes an impulse must take the
// reported latency. Once in a host whose context offers a run loop (idle ticks every 20 ms of
// audio), once in a host that offers it only to an editor's frame, with no editor open (no tick
// at all). K3_STORM_SECONDS sets the time of each (default 12 s).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/ImpulseDelay.h"
#include "core/Kelvane3.h"
#include "core/support/Kelvane3Instance.h"
#include "platform/iplug/IParam.h"
#include "platform/support/FakeVST3Host.h"

#include "common/AllocCounter.h"

using namespace k3test;

namespace
{

constexpr int kMaxBlock = 8192;
// The look-ahead rings may take at most this many samples at the processing rate (16 of them).
constexpr double kMaxWindowSamples = 400000.0;

double Db(double x) { return 20.0 * std::log10(x); }

class Storm
{
public:
  explicit Storm(bool contextRunLoop) : mRng(20240611), mTicks(contextRunLoop)
  {
    mComponent = NewKelvane3Component();
    mPlug = static_cast<Kelvane3*>(mComponent);
    if (contextRunLoop)
      mComponent->initialize(&mLoopHost);
    else
      mComponent->initialize(&mHost);
    mTimer = queryAs<Linux::ITimerHandler>(mComponent);
  }
  ~Storm()
  {
    mComponent->setActive(false);
    mTimer->release();
    mComponent->terminate();
    mComponent->release();
  }

  Kelvane3& Plug() { return *mPlug; }

  // A new rate, block size and factor: a set-up, where allocating is allowed.
  void StartRound(double rate, int maxBlock, int os)
  {
    mRate = rate;
    mMaxBlock = maxBlock;
    mComponent->setActive(false);
    ProcessSetup s = MakeSetup(rate, maxBlock);
    ASSERT_EQ(mPlug->setupProcessing(s), kResultOk);
    mComponent->setActive(true);
    SetFromUI(kOSMode, os);
    mStates.clear();
    mSinceIdle = 0;
  }

  // One block of random input with random host automation at random offsets.
  void AutomatedBlock()
  {
    std::uniform_int_distribution<int> frames(1, mMaxBlock);
    const int n = frames(mRng);
    FakeParamChanges changes;
    std::uniform_int_distribution<int> count(0, 4), offset(0, n - 1);
    const int nChanges = count(mRng);
    for (int c = 0; c < nChanges; ++c)
    {
      const int idx = AutomatableParam();
      std::vector<FakeParamQueue::Point> points;
      const int nPoints = 1 + offset(mRng) % 3;
      for (int p = 0; p < nPoints; ++p)
        points.push_back({offset(mRng), RandomNormalized(idx)});
      std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
      changes.Add(static_cast<ParamID>(idx), points);
    }
    if (mUnit(mRng) < 0.02)
      changes.Add(iplug::kBypassParamID, {{offset(mRng), mUnit(mRng) < 0.5 ? 1.0 : 0.0}});
    const double level = mUnit(mRng) < 0.3 ? 4.0 : 0.3 + mUnit(mRng);
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < n; ++i)
        mBlock.mIn[static_cast<size_t>(c)][static_cast<size_t>(i)] =
          static_cast<float>(level * (2.0 * mUnit(mRng) - 1.0));
    Process(n, &changes, true);
  }

  // What a host does between blocks: idle ticks every 20 ms of audio, sometimes a state saved
  // or loaded.
  void BetweenBlocks()
  {
    if (mTicks && mSinceIdle >= 0.02 * mRate)
    {
      mTimer->onTimer();
      mSinceIdle = 0;
    }
    const double u = mUnit(mRng);
    if (u < 0.01)
    {
      MemoryStream s;
      ASSERT_EQ(mComponent->getState(&s), kResultOk);
      mStates.push_back(s.mData);
    }
    else if (u < 0.02 && !mStates.empty())
    {
      MemoryStream s;
      s.mData = mStates[static_cast<size_t>(mUnit(mRng) * mStates.size()) % mStates.size()];
      EXPECT_EQ(mComponent->setState(&s), kResultOk);
    }
  }

  // Everything but the settings the latency depends on back to a plain, linear path; then an
  // impulse must take the latency the host was told.
  void CheckLatency()
  {
    FakeParamChanges hostBypassOff;
    hostBypassOff.Add(iplug::kBypassParamID, {{0, 0.0}});
    Process(1, &hostBypassOff, false);
    for (int i = 0; i < kNumParams; ++i)
      if (!KeepsForLatency(i))
        SetFromUI(i, mPlug->GetParam(i)->GetDefault());
    SetFromUI(kThreshold_dBFS, 0.0);
    SetFromUI(kRatio, 1.0);
    for (int t = 0; t < 3 && mTicks; ++t)
      mTimer->onTimer();
    const int reported = static_cast<int>(mPlug->getLatencySamples());
    ASSERT_EQ(reported, mPlug->mLatency.Get());
    // Silence while the ramps and the delays' glides arrive, then the impulse.
    const size_t settle = static_cast<size_t>(0.35 * mRate);
    std::vector<double> y;
    y.reserve(settle + static_cast<size_t>(reported) + 600);
    const size_t total = settle + static_cast<size_t>(reported) + 600;
    while (y.size() < total)
    {
      const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(mMaxBlock), total - y.size()));
      for (auto& ch : mBlock.mIn)
        std::fill(ch.begin(), ch.begin() + n, 0.f);
      if (y.size() <= settle && settle < y.size() + static_cast<size_t>(n))
        mBlock.mIn[0][settle - y.size()] = mBlock.mIn[1][settle - y.size()] = 0.25f;
      Process(n, nullptr, false);
      y.insert(y.end(), mBlock.mOut[0].begin(), mBlock.mOut[0].begin() + n);
    }
    const double delay = ImpulseDelay(y.data(), y.size(), settle, reported);
    EXPECT_LE(std::fabs(delay - reported), 0.5 + 1e-3)
      << "rate " << mRate << " os " << mPlug->mOSMode << " budget " << mPlug->mLookAheadBudget << " limiter "
      << mPlug->mLimitMode << ": impulse delay " << delay << ", reported " << reported;
  }

  long Blocks() const { return mBlocks; }

private:
  void SetFromUI(int idx, double plain)
  {
    mPlug->GetParam(idx)->Set(plain);
    mPlug->OnParamChange(idx, iplug::kUI);
  }

  static bool KeepsForLatency(int idx)
  {
    switch (idx)
    {
    case kOSMode: case kLookAheadBudget: case kLookAheadTime1_ms: case kLookAheadTime3_ms: case kLookAheadTime5_ms:
    case kLookAheadTime10_ms: case kLookAheadTime100_ms: case kLookAheadTime1000_ms: case kLookAheadTime5000_ms:
    case kLookAheadTimeFree5000_ms: case kLimitMode: case kParameterAB: case kGUIScale: case kGUIWidth:
    case kGUIHeight:
      return true;
    default:
      return false;
    }
  }

  int AutomatableParam()
  {
    for (;;)
    {
      const int idx = static_cast<int>(mUnit(mRng) * kNumParams) % kNumParams;
      if (mPlug->GetParam(idx)->GetCanAutomate())
        return idx;
    }
  }

  // A random normalised value; the look-ahead and RMS windows are kept to what the memory of a
  // test allows.
  double RandomNormalized(int idx)
  {
    const iplug::IParam* p = mPlug->GetParam(idx);
    const double processingRate = mRate * (1 << std::clamp(mPlug->mOSMode.Get(), 0, 3));
    const double maxWindowMs = kMaxWindowSamples / processingRate * 1000.0;
    if (idx == kLookAheadBudget)
    {
      static const double windowMs[] = {0, 1, 3, 5, 10, 100, 1000, 5000};
      int budget = static_cast<int>(mUnit(mRng) * 9) % 9;
      if (budget < 8 && windowMs[budget] > maxWindowMs)
        budget = 4;
      return p->ToNormalized(budget);
    }
    if (idx == kLookAheadTimeFree5000_ms)
      return p->ToNormalized(mUnit(mRng) * std::min(maxWindowMs, 5000.0));
    if (idx == kDetectorMeterRMSTime_ms)
      return p->ToNormalized(1.0 + mUnit(mRng) * std::min(maxWindowMs, 9998.0));
    return mUnit(mRng);
  }

  // One process call of n frames; the block must allocate nothing and write finite samples, and
  // while the limiter is on no sample may exceed its ceiling.
  void Process(int n, FakeParamChanges* changes, bool count)
  {
    mBlock.mData.numSamples = n;
    mBlock.mData.inputParameterChanges = changes;
    const long before = ThreadAllocations();
    ASSERT_EQ(mPlug->process(mBlock.mData), kResultOk);
    EXPECT_EQ(ThreadAllocations() - before, 0) << "a block of " << n << " frames allocated";
    double peak = 0.0;
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i)
      {
        const double x = mBlock.mOut[static_cast<size_t>(c)][static_cast<size_t>(i)];
        ASSERT_TRUE(std::isfinite(x));
        peak = std::max(peak, std::fabs(x));
      }
    if (mPlug->mLimitMode >= 1)
    {
      EXPECT_LE(Db(peak), mPlug->mLimitCeiling_dBFS + 0.01 + 1e-5) << "limiter mode " << mPlug->mLimitMode;
    }
    mSinceIdle += n;
    if (count)
      ++mBlocks;
  }

  std::mt19937 mRng;
  std::uniform_real_distribution<double> mUnit{0.0, 1.0};
  FakeHostApplication mHost{"k3storm"};
  FakeRunLoopHost mLoopHost{"k3storm"};
  bool mTicks;
  IComponent* mComponent = nullptr;
  Kelvane3* mPlug = nullptr;
  Linux::ITimerHandler* mTimer = nullptr;
  ProcessBlock mBlock{kMaxBlock, 2, 2, 2};
  std::vector<std::vector<uint8_t>> mStates;
  double mRate = 48000.0;
  int mMaxBlock = 512;
  long mSinceIdle = 0;
  long mBlocks = 0;
};

} // namespace

class StormHost : public ::testing::TestWithParam<bool>
{
};

TEST_P(StormHost, RandomAutomationBlockSizesRatesAndStateLoads)
{
  const char* env = std::getenv("K3_STORM_SECONDS");
  const double seconds = env ? std::max(1.0, std::atof(env)) : 12.0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  const double rates[] = {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0};
  const int maxBlocks[] = {1, 17, 64, 512, 1000, 4096, 8192};
  std::mt19937 rng(7);
  Storm storm(GetParam());
  int rounds = 0;
  while (std::chrono::steady_clock::now() < deadline && !::testing::Test::HasFailure())
  {
    const double rate = rates[rng() % 8];
    const int maxBlock = maxBlocks[rng() % 7];
    const int os = static_cast<int>(rng() % 4);
    SCOPED_TRACE("round " + std::to_string(rounds) + ": rate " + std::to_string(rate) + ", blocks up to " +
                 std::to_string(maxBlock) + ", OS mode " + std::to_string(os));
    storm.StartRound(rate, maxBlock, os);
    // A burst of about a quarter second of audio, at most 150 blocks, then the latency check.
    long frames = 0;
    for (int b = 0; b < 150 && frames < 0.25 * rate && !::testing::Test::HasFailure(); ++b)
    {
      storm.AutomatedBlock();
      storm.BetweenBlocks();
      frames += maxBlock / 2 + 1;
    }
    storm.CheckLatency();
    ++rounds;
  }
  EXPECT_GT(rounds, 0);
  RecordProperty("rounds", rounds);
  RecordProperty("blocks", static_cast<int>(storm.Blocks()));
}

INSTANTIATE_TEST_SUITE_P(Storm, StormHost, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "ContextRunLoop" : "EditorOnlyRunLoop"; });
