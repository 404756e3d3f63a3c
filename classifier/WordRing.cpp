/*
 * Keeps 32-bit words in a ring stored right after its 24-byte header, with read and write indices
 * that wrap at the capacity. Write and Read move whole runs through CopyWrapped, and GetFill and
 * GetSpace are derived from the two indices alone.
 */
#include "classifier/WordRing.h"

#include <cstring>

uint64_t CWordRing::GetStateSize(uint32_t n) { return uint64_t(n) * 4 + sizeof(CWordRing); }

int32_t CWordRing::Init(void* ring, uint64_t size, uint32_t n)
{
  if (!ring || n == 0 || size < GetStateSize(n))
    return -1;
  auto* r = static_cast<CWordRing*>(ring);
  r->words = reinterpret_cast<uint32_t*>(r + 1);
  r->capacity = n;
  r->writeIndex = 0;
  r->readIndex = 0;
  std::memset(r->words, 0, size_t(n) * 4);
  return 0;
}

namespace
{
// Copies count words between the ring (from index on, wrapping at the capacity) and a flat buffer.
void CopyWrapped(CWordRing* r, uint32_t& index, unsigned char* flat, uint32_t count, bool intoRing)
{
  while (count > 0)
  {
    // A run stops at the end of storage, so a wrapping copy takes two: with capacity 8, index 6
    // and count 5, it copies 2 words, then 3 from index 0.
    const uint32_t run = count < r->capacity - index ? count : r->capacity - index;
    if (intoRing)
      std::memcpy(r->words + index, flat, size_t(run) * 4);
    else
      std::memcpy(flat, r->words + index, size_t(run) * 4);
    flat += size_t(run) * 4;
    count -= run;
    index += run;
    if (index == r->capacity)
      index = 0;
  }
}
} // namespace

void CWordRing::Write(void* ring, const void* words, uint32_t count)
{
  auto* r = static_cast<CWordRing*>(ring);
  CopyWrapped(r, r->writeIndex, static_cast<unsigned char*>(const_cast<void*>(words)), count, true);
}

void CWordRing::Read(void* ring, void* words, uint32_t count)
{
  auto* r = static_cast<CWordRing*>(ring);
  CopyWrapped(r, r->readIndex, static_cast<unsigned char*>(words), count, false);
}

uint32_t CWordRing::GetFill(const void* ring)
{
  const auto* r = static_cast<const CWordRing*>(ring);
  // Once the write index has wrapped behind the read index, the capacity is added back: capacity
  // 8, write 2 and read 6 give 4.
  return r->writeIndex >= r->readIndex ? r->writeIndex - r->readIndex : r->writeIndex + r->capacity - r->readIndex;
}

uint32_t CWordRing::GetSpace(const void* ring) { return static_cast<const CWordRing*>(ring)->capacity - GetFill(ring); }
