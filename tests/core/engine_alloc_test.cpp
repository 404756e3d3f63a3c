// The plug-in's processing call allocates nothing once it is set up, with the heavy features on.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "core/Kelvane3.h"
#include "core/PluginFactory.h"
#include "platform/iplug/IParam.h"
#include "core/support/Kelvane3Instance.h"
#include "platform/support/FakeVST3Host.h"

using namespace k3test;

#include "common/AllocCounter.h"

using k3test::gAllocations;
using k3test::gFailNothrow;

TEST(EnginePluginAllocations, ProcessAllocatesNothing)
{
  auto* component = NewKelvane3Component();
  ASSERT_NE(component, nullptr);
  auto* plug = static_cast<Kelvane3*>(component);
  FakeHostApplication host;
  host.mName = "k3test";
  ASSERT_EQ(component->initialize(&host), kResultOk);
  ProcessSetup s = MakeSetup(48000.0, 256);
  ASSERT_EQ(plug->setupProcessing(s), kResultOk);
  component->setActive(true);

  struct
  {
    int idx;
    double value;
  } settings[] = {{kLookAheadBudget, 4}, {kLookAheadTime10_ms, 3}, {kDetectorLink_pct, 50}, {kSatmode, 3},
                  {kSatstages, 5}, {kSatdriveeven, 60}, {kDetectorMeterMode, 2}, {kDetectorEQ1Mode, 1},
                  {kDetectorEQ2Mode, 1}, {kDEQ_active, 1}, {kLimitMode, 2}, {kClipMode, 3}, {kVEMOMode, 1},
                  {kThreshold_dBFS, -30}};
  for (const auto& st : settings)
  {
    plug->GetParam(st.idx)->Set(st.value);
    plug->OnParamChange(st.idx, iplug::kUI);
  }

  ProcessBlock block(256, 2, 2, 2);
  double phase = 0.0;
  auto fill = [&]() {
    for (int i = 0; i < 256; ++i, phase += 0.05)
      for (auto& c : block.mIn)
        c[static_cast<size_t>(i)] = static_cast<float>(0.7 * std::sin(phase));
  };
  for (int warm = 0; warm < 8; ++warm)
  {
    fill();
    plug->process(block.mData);
  }
  for (int os : {0, 2})
  {
    plug->GetParam(kOSMode)->Set(os);
    plug->OnParamChange(kOSMode, iplug::kUI);
    for (int warm = 0; warm < 8; ++warm)
    {
      fill();
      plug->process(block.mData);
    }
    const long before = gAllocations.load();
    for (int n = 0; n < 400; ++n)
    {
      fill();
      plug->process(block.mData);
    }
    EXPECT_EQ(gAllocations.load() - before, 0) << "os mode " << os;
    EXPECT_TRUE(std::isfinite(block.mOut[0][10]));
  }

  component->setActive(false);
  component->terminate();
  component->release();
}
