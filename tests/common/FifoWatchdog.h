#pragma once
// Guards code that must never wait on a FIFO. When the guarded code has not finished within the
// time, the watchdog notes it and keeps opening the FIFOs for writing and closing them again, so that
// a reader stuck in open() or read() goes on: the test then fails instead of hanging.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace k3test
{

class FifoWatchdog
{
public:
  explicit FifoWatchdog(std::vector<std::string> fifos, double seconds = 5.0)
    : mFifos(std::move(fifos)), mThread([this, seconds] { Run(seconds); })
  {
  }
  ~FifoWatchdog()
  {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mStop = true;
    }
    mWake.notify_all();
    mThread.join();
  }
  FifoWatchdog(const FifoWatchdog&) = delete;
  FifoWatchdog& operator=(const FifoWatchdog&) = delete;

  // True when the guarded code overran the time.
  bool Fired() const
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFired;
  }

private:
  void Run(double seconds)
  {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mWake.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return mStop; }))
      return;
    mFired = true;
    while (!mStop)
    {
      // A writer that comes and goes: a blocked open returns, a blocked read sees the end.
      for (const std::string& f : mFifos)
      {
        const int fd = ::open(f.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
          ::close(fd);
      }
      mWake.wait_for(lock, std::chrono::milliseconds(20), [this] { return mStop; });
    }
  }

  std::vector<std::string> mFifos;
  mutable std::mutex mMutex;
  std::condition_variable mWake;
  bool mStop = false;
  bool mFired = false;
  std::thread mThread;
};

} // namespace k3test
