// The reported latency is the whole sample nearest to the delay an impulse takes through the
// plug-in, for every rate, oversampling factor, look-ahead and limiter mode.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/ImpulseDelay.h"
#include "core/Kelvane3.h"
#include "core/support/Kelvane3Instance.h"
#include "platform/iplug/IParam.h"
#include "platform/support/FakeVST3Host.h"

using namespace k3test;

namespace
{

constexpr int kBlock = 4096;

class Latency : public ::testing::TestWithParam<double>
{
protected:
  void SetUp() override
  {
    component = NewKelvane3Component();
    ASSERT_NE(component, nullptr);
    plug = static_cast<Kelvane3*>(component);
    ASSERT_EQ(component->initialize(&host), kResultOk);
    ProcessSetup s = MakeSetup(GetParam(), kBlock);
    ASSERT_EQ(plug->setupProcessing(s), kResultOk);
    component->setActive(true);
  }
  void TearDown() override
  {
    component->setActive(false);
    component->terminate();
    component->release();
  }

  void Set(int idx, double plain)
  {
    plug->GetParam(idx)->Set(plain);
    plug->OnParamChange(idx, iplug::kUI);
  }

  // Left output for an input that is silent but for one sample.
  std::vector<double> Run(size_t frames, size_t impulseAt, float amplitude)
  {
    std::vector<double> y;
    y.reserve(frames);
    for (size_t pos = 0; pos < frames; pos += kBlock)
    {
      const int n = static_cast<int>(std::min<size_t>(kBlock, frames - pos));
      ProcessBlock block(n, 2, 0, 2);
      if (impulseAt >= pos && impulseAt < pos + static_cast<size_t>(n))
        block.mIn[0][impulseAt - pos] = block.mIn[1][impulseAt - pos] = amplitude;
      EXPECT_EQ(plug->process(block.mData), kResultOk);
      y.insert(y.end(), block.mOut[0].begin(), block.mOut[0].end());
    }
    return y;
  }

  // The delay of an impulse in samples, fractions included, after settleSeconds of silence.
  double ImpulseDelay(int reported, double settleSeconds)
  {
    const size_t settle = static_cast<size_t>(settleSeconds * GetParam());
    const std::vector<double> y = Run(settle + static_cast<size_t>(reported) + 600, settle, 0.25f);
    return k3test::ImpulseDelay(y.data(), y.size(), settle, reported);
  }

  FakeHostApplication host{"k3test"};
  IComponent* component = nullptr;
  Kelvane3* plug = nullptr;
};

} // namespace

TEST_P(Latency, ReportedLatencyIsTheNearestWholeSampleToTheImpulseDelay)
{
  Set(kThreshold_dBFS, 0); // nothing is compressed
  Set(kKnee_dB, 0);
  struct LookAhead
  {
    const char* what;
    int budget;
    int timeParam;
    double timeMs;
  };
  const LookAhead lookAheads[] = {
    {"off", 0, -1, 0.0}, {"free 0.7 ms", 8, kLookAheadTimeFree5000_ms, 0.7}, {"1ms, 0.3 ms", 1, kLookAheadTime1_ms, 0.3}};
  for (int os : {0, 1, 2, 3})
  {
    Set(kOSMode, os);
    for (const LookAhead& la : lookAheads)
      for (int limiter : {1, 2, 0})
      {
        // A new factor or window restarts the glides of the delays, which take some 0.25 s to
        // arrive; the limiter keeps its delays while off or switched between its modes.
        const double settle = limiter == 1 ? 0.3 : 0.05;
        SCOPED_TRACE("rate " + std::to_string(GetParam()) + " os " + std::to_string(os) + " look-ahead " + la.what +
                     " limiter " + std::to_string(limiter));
        if (la.timeParam >= 0)
          Set(la.timeParam, la.timeMs);
        Set(kLookAheadBudget, la.budget);
        Set(kLimitMode, limiter);
        const int reported = plug->mLatency;
        EXPECT_EQ(reported, plug->CalcLatency());
        const double delay = ImpulseDelay(reported, settle);
        EXPECT_LE(std::fabs(delay - reported), 0.5 + 1e-3) << "impulse delay " << delay;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, Latency, ::testing::Values(22050.0, 44100.0, 48000.0, 88200.0, 192000.0, 384000.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                           return std::to_string(static_cast<int>(info.param));
                         });
