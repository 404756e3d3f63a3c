// Replaces the global allocation functions with counting ones. Include from exactly one file of a
// test program: the counts show whether a path allocates, gLargestAllocation the largest single
// request since a test reset it, and gFailNothrow makes every non-throwing allocation fail, to
// exercise the fallback of set-up code.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace k3test
{
inline std::atomic<long> gAllocations{0};
// This thread's allocations: what a processing call made, whatever the plug-in's own threads do.
inline thread_local long tThreadAllocations = 0;
inline long ThreadAllocations() { return tThreadAllocations; }
inline std::atomic<bool> gFailNothrow{false};
inline std::atomic<std::size_t> gLargestAllocation{0};

inline void NoteAllocation(std::size_t n)
{
  ++gAllocations;
  ++tThreadAllocations;
  std::size_t seen = gLargestAllocation.load();
  while (n > seen && !gLargestAllocation.compare_exchange_weak(seen, n))
  {
  }
}
} // namespace k3test

// GCC pairs the replaced new with the free() inside the replaced delete and warns, wrongly.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Visible to the shared libraries too (the build hides symbols by default), so that memory one of
// them frees with operator delete comes from these operators; AddressSanitizer checks the pairing.
#pragma GCC visibility push(default)
void* operator new(std::size_t n)
{
  k3test::NoteAllocation(n);
  if (void* p = std::malloc(n ? n : 1))
    return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
  k3test::NoteAllocation(n);
  if (k3test::gFailNothrow)
    return nullptr;
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC visibility pop
#pragma GCC diagnostic pop
