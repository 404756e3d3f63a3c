#pragma once
// A value published whole by one writer and copied out by readers on other threads: a sequence
// counter around word-sized atomic stores. The writer never waits; a reader retries while a
// write overlaps its copy and gives up (keeping its old copy) after a bounded number of tries.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <class T>
class CSnapshotSlot
{
  static_assert(std::is_trivially_copyable<T>::value, "a snapshot is copied as bytes");
  static constexpr size_t kWords = (sizeof(T) + 7) / 8;

public:
  static constexpr int kMaxReadAttempts = 64;

  CSnapshotSlot()
  {
    for (auto& w : mWords)
      w.store(0, std::memory_order_relaxed);
    Publish(T());
  }
  CSnapshotSlot(const CSnapshotSlot&) = delete;
  CSnapshotSlot& operator=(const CSnapshotSlot&) = delete;

  // One writer at a time (the process mutex orders the writers).
  void Publish(const T& value)
  {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    const uint32_t s = mSequence.load(std::memory_order_relaxed);
    mSequence.store(s + 1, std::memory_order_relaxed);
    // Release stores: a reader that sees any new word also sees the odd sequence before it.
    for (size_t i = 0; i < kWords; ++i)
    {
      uint64_t w = 0;
      const size_t n = sizeof(T) - 8 * i < 8 ? sizeof(T) - 8 * i : 8;
      std::memcpy(&w, bytes + 8 * i, n);
      mWords[i].store(w, std::memory_order_release);
    }
    mSequence.store(s + 2, std::memory_order_release);
  }

  // A whole copy into out; false leaves out untouched (the writer kept overlapping every try).
  bool Read(T& out) const
  {
    uint64_t words[kWords];
    for (int attempt = 0; attempt < kMaxReadAttempts; ++attempt)
    {
      const uint32_t s1 = mSequence.load(std::memory_order_acquire);
      if (s1 & 1u)
        continue;
      // Acquire loads keep the second look at the sequence behind the copy.
      for (size_t i = 0; i < kWords; ++i)
        words[i] = mWords[i].load(std::memory_order_acquire);
      if (mSequence.load(std::memory_order_relaxed) == s1)
      {
        std::memcpy(&out, words, sizeof(T));
        return true;
      }
    }
    return false;
  }

  // Even between writes; changes with every publication.
  uint32_t Version() const { return mSequence.load(std::memory_order_acquire); }

private:
  std::atomic<uint32_t> mSequence{0};
  std::atomic<uint64_t> mWords[kWords];
};
