// The plug-in's processing call allocates nothing once it is set up, with the heavy features on;
// with the editor closed its display queues drop records.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "core/Kelvane3.h"
#include "core/PluginFactory.h"
#include "platform/iplug/IParam.h"
#include "core/support/HeavyInstance.h"
#include "core/support/Kelvane3Instance.h"
#include "platform/support/FakeVST3Host.h"

using namespace k3test;

#include "common/AllocCounter.h"

using k3test::gAllocations;
using k3test::gFailNothrow;

TEST(EnginePluginAllocations, ProcessAllocatesNothing)
{
  HeavyInstance h;
  ASSERT_NE(h.component, nullptr);
  h.Process(8);
  for (int os : {0, 2})
  {
    h.Set(kOSMode, os);
    h.Process(8);
    const long before = gAllocations.load();
    h.Process(400);
    EXPECT_EQ(gAllocations.load() - before, 0) << "os mode " << os;
    EXPECT_TRUE(std::isfinite(h.block.mOut[0][10]));
  }
}

// With the editor closed nothing drains the queues: each fills once and every further record is
// dropped at the push, never analysed.
TEST(EnginePluginAllocations, ClosedEditorDropsRecords)
{
  HeavyInstance h;
  ASSERT_NE(h.component, nullptr);
  h.Process(400);
  EXPECT_EQ(h.plug->mLevelDisplaySender.ElementsAvailable(), h.plug->mLevelDisplaySender.Capacity());
  EXPECT_EQ(h.plug->mDetectorSpectrumSender.ElementsAvailable(), h.plug->mDetectorSpectrumSender.Capacity());
  EXPECT_EQ(h.plug->mIOSpectrumSender.ElementsAvailable(), h.plug->mIOSpectrumSender.Capacity());
}
