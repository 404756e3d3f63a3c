#pragma once
// Ring buffer of 32-bit words in caller-provided memory: a 24-byte header, then the words.

#include <cstdint>

struct CWordRing
{
  uint32_t* words; // right after the header
  uint32_t capacity;
  uint32_t writeIndex;
  uint32_t readIndex;

  static uint64_t GetStateSize(uint32_t n);
  // 0, or -1 (nothing touched) when size is below GetStateSize(n) or n is 0.
  static int32_t Init(void* ring, uint64_t size, uint32_t n);
  // Writes do not check the free space and reads do not check the fill; the caller keeps
  // writes within GetSpace and reads within GetFill. A write that fills the ring reads as empty.
  static void Write(void* ring, const void* words, uint32_t count);
  static void Read(void* ring, void* words, uint32_t count);
  static uint32_t GetFill(const void* ring);
  static uint32_t GetSpace(const void* ring);
};
static_assert(sizeof(CWordRing) == 24, "the word ring's header takes 24 bytes");
