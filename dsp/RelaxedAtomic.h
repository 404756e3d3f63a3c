#pragma once
// A value shared by the audio and main threads without a lock: every access is a relaxed atomic
// (a plain load or store of the whole value on x86-64). Loops that update one many times keep it
// in a local and store it once.

#include <atomic>

template <class T>
class RelaxedAtomic
{
public:
  constexpr RelaxedAtomic(T v = T()) noexcept : mValue(v) {}
  RelaxedAtomic(const RelaxedAtomic& other) noexcept : mValue(other.Get()) {}
  RelaxedAtomic& operator=(const RelaxedAtomic& other) noexcept
  {
    Set(other.Get());
    return *this;
  }
  RelaxedAtomic& operator=(T v) noexcept
  {
    Set(v);
    return *this;
  }
  operator T() const noexcept { return Get(); }
  T Get() const noexcept { return mValue.load(std::memory_order_relaxed); }
  void Set(T v) noexcept { mValue.store(v, std::memory_order_relaxed); }

private:
  std::atomic<T> mValue;
};
