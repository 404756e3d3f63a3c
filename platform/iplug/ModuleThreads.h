#pragma once
// Threads that run the module's code until they end by themselves: each says so through its flag,
// ended ones are joined as new ones come, and those left when the module is unloaded are waited for
// (up to a limit) before its code goes. A thread that kept its own module loaded would have to
// release it as its last act and would then return into code that may be gone.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace iplug
{

class CModuleThreads
{
public:
  using Ended = std::shared_ptr<const std::atomic<bool>>;

  explicit CModuleThreads(std::chrono::milliseconds unloadWait) : mUnloadWait(unloadWait) {}
  CModuleThreads(const CModuleThreads&) = delete;
  CModuleThreads& operator=(const CModuleThreads&) = delete;

  // Past the limit a thread is stuck: it is left running rather than hang the host's unload.
  ~CModuleThreads()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    const auto deadline = std::chrono::steady_clock::now() + mUnloadWait;
    for (SThread& t : mThreads)
    {
      while (!t.ended->load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (t.ended->load(std::memory_order_acquire))
        t.thread.join();
      else
        t.thread.detach();
    }
  }

  void Add(std::thread thread, Ended ended)
  {
    std::lock_guard<std::mutex> lock(mMutex);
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
    mThreads.push_back({std::move(thread), std::move(ended)});
  }

private:
  struct SThread
  {
    std::thread thread;
    Ended ended;
  };
  std::mutex mMutex;
  std::vector<SThread> mThreads;
  std::chrono::milliseconds mUnloadWait;
};

} // namespace iplug
