// The classifier's word ring: wrapping writes and reads, fill and space, and its set-up checks.
#include "classifier/WordRing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Keeps the ring's memory in 64-bit words so the CWordRing header cast onto it is 8-byte aligned,
// and initialises it for n words at construction.
struct Ring
{
  // GetStateSize / 8 + 1 rounds the byte size up to whole 64-bit words with one to spare: for n =
  // 4, 40 bytes give 6 words, 48 bytes.
  explicit Ring(uint32_t n) : memory(CWordRing::GetStateSize(n) / 8 + 1)
  {
    EXPECT_EQ(CWordRing::Init(ring(), CWordRing::GetStateSize(n), n), 0);
  }
  CWordRing* ring() { return reinterpret_cast<CWordRing*>(memory.data()); }
  std::vector<uint64_t> memory;
};
} // namespace

TEST(WordRing, SizeIsTheWordsPlusTheHeader)
{
  // 40 is four 4-byte words plus a 24-byte header, the same 24 that the second check adds to 6144
  // words.
  EXPECT_EQ(CWordRing::GetStateSize(4), 40u);
  EXPECT_EQ(CWordRing::GetStateSize(6144), 6144u * 4 + 24);
}

TEST(WordRing, WriteWrapsAtTheCapacity)
{
  Ring r(4);
  const uint32_t first[3] = {1, 2, 3};
  CWordRing::Write(r.ring(), first, 3);
  uint32_t out[3] = {};
  CWordRing::Read(r.ring(), out, 3);
  // After three writes and three reads both indices sit at 3, one short of the capacity, so the
  // next write has to wrap.
  EXPECT_EQ(r.ring()->writeIndex, 3u);
  EXPECT_EQ(r.ring()->readIndex, 3u);
  EXPECT_EQ(CWordRing::GetFill(r.ring()), 0u);

  const uint32_t second[3] = {7, 8, 9};
  CWordRing::Write(r.ring(), second, 3); // lands at 3, 0, 1
  EXPECT_EQ(r.ring()->words[3], 7u);
  EXPECT_EQ(r.ring()->words[0], 8u);
  EXPECT_EQ(r.ring()->words[1], 9u);
  EXPECT_EQ(r.ring()->writeIndex, 2u);
  // The values fit fill = (write - read) mod capacity: (2 - 3) mod 4 = 3, leaving 1 word of space
  // out of 4.
  EXPECT_EQ(CWordRing::GetFill(r.ring()), 3u);
  EXPECT_EQ(CWordRing::GetSpace(r.ring()), 1u);
  CWordRing::Read(r.ring(), out, 3);
  EXPECT_EQ(std::vector<uint32_t>(out, out + 3), (std::vector<uint32_t>{7, 8, 9}));
}

TEST(WordRing, FloatsPassUnchangedThroughManyWraps)
{
  Ring r(10);
  float next = 0.0f, expect = 0.0f;
  for (int round = 0; round < 50; ++round)
  {
    // Counts cycle through 1 to 7, always below the capacity of 10, so each round fits; about 200
    // words over 50 rounds wrap the ring many times, and multiples of 0.5 are exact in float, so
    // exact comparison checks that the bits pass through unchanged.
    const uint32_t count = 1 + round % 7;
    std::vector<float> in(count), out(count);
    for (float& v : in)
      v = next += 0.5f;
    CWordRing::Write(r.ring(), in.data(), count);
    ASSERT_EQ(CWordRing::GetFill(r.ring()), count);
    CWordRing::Read(r.ring(), out.data(), count);
    for (float v : out)
      ASSERT_EQ(v, expect += 0.5f);
  }
}

TEST(WordRing, AFullRingReadsAsEmpty)
{
  Ring r(4);
  const uint32_t words[4] = {1, 2, 3, 4};
  CWordRing::Write(r.ring(), words, 4);
  // Writing exactly the capacity brings the write index back onto the read index, so fill reads 0
  // and space 4: a writer must leave at least one word free for pending data to stay visible.
  EXPECT_EQ(CWordRing::GetFill(r.ring()), 0u);
  EXPECT_EQ(CWordRing::GetSpace(r.ring()), 4u);
}

TEST(WordRing, InitRefusesASmallAreaOrNoWords)
{
  // The area starts with a known pattern; the final comparison shows each refused Init returns -1
  // without writing into it.
  std::vector<uint64_t> memory(8, 0x5555555555555555ull);
  EXPECT_EQ(CWordRing::Init(memory.data(), CWordRing::GetStateSize(8) - 1, 8), -1);
  EXPECT_EQ(CWordRing::Init(memory.data(), 64, 0), -1);
  EXPECT_EQ(CWordRing::Init(nullptr, 64, 4), -1);
  EXPECT_EQ(memory, std::vector<uint64_t>(8, 0x5555555555555555ull));
}
