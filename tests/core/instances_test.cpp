// Several instances made at once on several threads are complete and independent.
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Kelvane3.h"
#include "core/PluginFactory.h"
#include "platform/iplug/IParam.h"
#include "core/support/Kelvane3Instance.h"
#include "platform/support/FakeVST3Host.h"

using namespace k3test;

TEST(Instances, ConcurrentCreationGivesIndependentInstances)
{
  constexpr int kThreads = 6;
  std::vector<IComponent*> made(kThreads, nullptr);
  // Each thread spins until this flag turns 1, so all six constructions start together and overlap
  // as much as possible.
  std::atomic<int> go{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
  {
    threads.emplace_back([&, t] {
      while (!go.load())
        std::this_thread::yield();
      // Each thread writes only its own slot; the joins below make these writes visible before the
      // slots are read.
      made[static_cast<size_t>(t)] = NewKelvane3Component();
    });
  }
  go = 1;
  for (auto& th : threads)
    th.join();

  FakeHostApplication host("Reaper");
  // Distinct addresses, counted below, show that no process mutex is shared between instances.
  std::set<void*> mutexes;
  for (int t = 0; t < kThreads; ++t)
  {
    IComponent* c = made[static_cast<size_t>(t)];
    ASSERT_NE(c, nullptr);
    auto* plug = static_cast<Kelvane3*>(c);
    ASSERT_EQ(c->initialize(&host), kResultOk);
    EXPECT_EQ(plug->NParams(), kNumParams);
    EXPECT_TRUE(plug->IdleTimerRunning());
    mutexes.insert(&plug->mProcessMutex);
    // Each instance gets its own threshold, t/6. All are set before any is read, so a shared
    // parameter store would show up in the next loop.
    plug->GetParam(kThreshold_dBFS)->SetNormalized(t / static_cast<double>(kThreads));
  }
  EXPECT_EQ(mutexes.size(), static_cast<size_t>(kThreads));
  for (int t = 0; t < kThreads; ++t)
  {
    auto* plug = static_cast<Kelvane3*>(made[static_cast<size_t>(t)]);
    // The expected value goes through FromNormalized and back, so whatever the parameter does to
    // the value on the way in is matched rather than compared with t/6 directly.
    EXPECT_NEAR(plug->GetParam(kThreshold_dBFS)->GetNormalized(),
                plug->GetParam(kThreshold_dBFS)->ToNormalized(
                  plug->GetParam(kThreshold_dBFS)->FromNormalized(t / static_cast<double>(kThreads))),
                1e-12)
      << "each instance keeps its own values";
    // A different rate per instance, 44100 to 44105, shows each one caches its own.
    auto s = MakeSetup(44100.0 + t, 64);
    EXPECT_EQ(plug->setupProcessing(s), kResultOk);
    EXPECT_EQ(plug->mCachedSampleRate, 44100.0 + t);
  }
  for (IComponent* c : made)
  {
    c->terminate();
    // A count of 0 means the test's reference was the last, so every instance is destroyed here.
    EXPECT_EQ(c->release(), 0u);
  }
}
