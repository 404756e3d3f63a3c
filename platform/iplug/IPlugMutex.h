/*
 * Wraps a recursive mutex, so the thread that holds it may enter it again without deadlock.
 * WDL_MutexLock holds one for a scope: it enters on construction and leaves on destruction.
 */
#pragma once
// Recursive mutex with the framework's Enter/Leave names; also usable with std::lock_guard.
#include <mutex>

class WDL_Mutex
{
public:
  WDL_Mutex() = default;
  WDL_Mutex(const WDL_Mutex&) = delete;
  WDL_Mutex& operator=(const WDL_Mutex&) = delete;

  void Enter() { mMutex.lock(); }
  void Leave() { mMutex.unlock(); }
  void lock() { mMutex.lock(); }
  void unlock() { mMutex.unlock(); }
  bool try_lock() { return mMutex.try_lock(); }

private:
  std::recursive_mutex mMutex;
};

class WDL_MutexLock
{
public:
  // A null mutex makes the lock do nothing.
  explicit WDL_MutexLock(WDL_Mutex* m) : mMutex(m) { if (mMutex) mMutex->Enter(); }
  ~WDL_MutexLock() { if (mMutex) mMutex->Leave(); }
  WDL_MutexLock(const WDL_MutexLock&) = delete;
  WDL_MutexLock& operator=(const WDL_MutexLock&) = delete;

private:
  WDL_Mutex* mMutex;
};
