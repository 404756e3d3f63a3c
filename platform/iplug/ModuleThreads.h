#pragma once
// The threads that run the module's code: the service threads and the update check's workers.
// Each is in the module's one list from before its first instruction until it has been joined:
// ended ones are joined as new ones start, and when the module is unloaded every one is joined,
// however long a call to the host under way takes to return, before the module's code goes.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace iplug
{

class CModuleThreads
{
public:
  // Raised by the thread once it is out of every call to the host and has let go of every object
  // it shares: what is left of it is the module's own code, and joining it waits for nothing else.
  using Ended = std::shared_ptr<const std::atomic<bool>>;

  CModuleThreads() = default;
  ~CModuleThreads() { JoinAll(); }
  CModuleThreads(const CModuleThreads&) = delete;
  CModuleThreads& operator=(const CModuleThreads&) = delete;

  // Runs `body` on a new thread, put in the list under the list's lock: no unloading can miss it.
  // Throws std::system_error when no thread can be had.
  template <class F>
  std::thread::id Start(Ended ended, F&& body)
  {
    std::lock_guard<std::mutex> lock(mMutex);
    JoinEnded();
    mThreads.reserve(mThreads.size() + 1); // nothing may throw once the thread runs
    mThreads.push_back({std::thread(std::forward<F>(body)), std::move(ended)});
    return mThreads.back().thread.get_id();
  }

  // Joins every thread. The module's unloading: nothing of its code may run afterwards.
  void JoinAll();
  // At process exit: each thread is waited for up to `limit`, and one still inside a call to the
  // host then is left to end with the process (the code stays mapped until then).
  void JoinAllWithin(std::chrono::milliseconds limit);

private:
  struct SThread
  {
    std::thread thread;
    Ended ended;
  };
  // Under mMutex.
  void JoinEnded();
  std::vector<SThread> TakeAll();

  std::mutex mMutex;
  std::vector<SThread> mThreads;
};

// The module's list.
CModuleThreads& ModuleThreads();
// True once the module is being unloaded (or the process ends): threads that only wait for work
// end at once instead of keeping the unloading waiting.
bool ModuleUnloading();

} // namespace iplug
