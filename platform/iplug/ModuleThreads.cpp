#include "platform/iplug/ModuleThreads.h"

namespace iplug
{

void CModuleThreads::JoinEnded()
{
  for (size_t i = 0; i < mThreads.size();)
  {
    if (!mThreads[i].ended->load(std::memory_order_acquire))
    {
      ++i;
      continue;
    }
    mThreads[i].thread.join();
    mThreads.erase(mThreads.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

std::vector<CModuleThreads::SThread> CModuleThreads::TakeAll()
{
  std::lock_guard<std::mutex> lock(mMutex);
  std::vector<SThread> all;
  all.swap(mThreads);
  return all;
}

// Joined outside the lock, in rounds, should a thread start another on its way out.
void CModuleThreads::JoinAll()
{
  for (std::vector<SThread> all = TakeAll(); !all.empty(); all = TakeAll())
    for (SThread& t : all)
      t.thread.join();
}

void CModuleThreads::JoinAllWithin(std::chrono::milliseconds limit)
{
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (std::vector<SThread> all = TakeAll(); !all.empty(); all = TakeAll())
    for (SThread& t : all)
    {
      while (!t.ended->load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (t.ended->load(std::memory_order_acquire))
        t.thread.join();
      else
        t.thread.detach();
    }
}

namespace
{

std::atomic<bool> gUnloading{false};
std::atomic<CModuleThreads*> gThreads{nullptr};

// The list, and its wait at process exit, which destroys the module's objects before it runs the
// destructor function below: those the threads use were made before the list and go after it.
struct SModuleThreadsAtExit
{
  CModuleThreads threads;
  SModuleThreadsAtExit() { gThreads.store(&threads); }
  ~SModuleThreadsAtExit()
  {
    gUnloading.store(true);
    threads.JoinAllWithin(std::chrono::seconds(10));
    gThreads.store(nullptr);
  }
};

// Unloading runs a module's destructor functions before the destructors of its objects: here every
// thread is joined while all it may use is still there, and before the code goes with the module.
__attribute__((destructor)) void JoinModuleThreadsBeforeUnload()
{
  gUnloading.store(true);
  if (CModuleThreads* threads = gThreads.load())
    threads->JoinAll();
}

} // namespace

CModuleThreads& ModuleThreads()
{
  static SModuleThreadsAtExit list;
  return list.threads;
}

bool ModuleUnloading() { return gUnloading.load(std::memory_order_relaxed); }

} // namespace iplug
