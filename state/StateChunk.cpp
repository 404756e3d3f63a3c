/*
 * Writes and checks a RIFF-style container that holds the parameter XML text and an optional A/B
 * text, with every integer stored little-endian. A writer opens each part with BeginSubChunk,
 * which writes a zero size and returns that size field's position. It then appends the body and
 * calls EndSubChunk, which fills in the size and pads to an even length. AppendStateChunk uses the
 * same pair for the outer RIFF size. CheckStateChunk walks that layout without writing, checks
 * each size before reading the fields behind it, and fills the caller's layout only when every
 * check passes.
 */
#include "state/StateChunk.h"

#include <cstring>

#include "state/PresetXMLTree.h"

namespace k3state
{

uint32_t ReadU32LE(const iplug::IByteChunk& chunk, int64_t pos)
{
  // The value is put together byte by byte, so the result does not depend on the machine's byte
  // order.
  const uint8_t* p = chunk.GetData() + pos;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void PutU32LE(iplug::IByteChunk& chunk, uint32_t v)
{
  const uint8_t le[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                         static_cast<uint8_t>(v >> 24)};
  chunk.PutBytes(le, 4);
}

void SetU32LE(iplug::IByteChunk& chunk, int64_t pos, uint32_t v)
{
  // A position whose four bytes would not all lie inside the chunk writes nothing.
  if (pos < 0 || pos + 4 > chunk.Size())
    return;
  uint8_t* p = chunk.GetData() + pos;
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

void PutTag(iplug::IByteChunk& chunk, const char* tag) { chunk.PutBytes(tag, 4); }

bool TagAt(const iplug::IByteChunk& chunk, int64_t pos, const char* tag)
{
  return pos >= 0 && pos + 4 <= chunk.Size() && std::memcmp(chunk.GetData() + pos, tag, 4) == 0;
}

int BeginSubChunk(iplug::IByteChunk& chunk, const char* tag)
{
  PutTag(chunk, tag);
  const int sizePos = chunk.Size();
  PutU32LE(chunk, 0);
  // The version word lies behind the size field, so it counts toward the size.
  PutU32LE(chunk, 1);
  return sizePos;
}

void EndSubChunk(iplug::IByteChunk& chunk, int sizePos)
{
  // Example: size field at 4 and chunk size 19 give 19 - 8 = 11; the size is odd, so one pad byte
  // brings the chunk to 20, and that byte is not counted in the size.
  const uint32_t size = static_cast<uint32_t>(chunk.Size() - (sizePos + 4));
  SetU32LE(chunk, sizePos, size);
  if (size & 1)
  {
    const uint8_t pad = 0;
    chunk.PutBytes(&pad, 1);
  }
}

bool AppendStateChunk(iplug::IByteChunk& chunk, const std::string& paramText, const std::string* abText)
{
  // Nothing is written before this check, so a refused text leaves the buffer unchanged.
  if (paramText.empty() || paramText.size() > kMaxXMLBytes)
    return false;
  PutTag(chunk, "RIFF");
  const int riffSizePos = chunk.Size();
  PutU32LE(chunk, 0);
  PutU32LE(chunk, 1);
  PutTag(chunk, "QVCM");
  const int qvcs = BeginSubChunk(chunk, "QVCS");
  AppendXMLText(chunk, paramText);
  EndSubChunk(chunk, qvcs);
  // An A/B text that is empty or too long is left out; the chunk is still written and true is
  // returned.
  if (abText && !abText->empty() && abText->size() <= kMaxXMLBytes)
  {
    const int qvea = BeginSubChunk(chunk, "QVEA");
    AppendXMLText(chunk, *abText);
    EndSubChunk(chunk, qvea);
  }
  EndSubChunk(chunk, riffSizePos);
  return true;
}

EChunkCheck CheckStateChunk(const iplug::IByteChunk& chunk, int64_t s, StateChunkLayout& layout)
{
  const int64_t n = chunk.Size();
  if (n <= 0 || s < 0 || s + 4 > n || !TagAt(chunk, s, "RIFF"))
    return EChunkCheck::kNotChunk;
  // 28 bytes reach through the QVCS version field; reading the text length needs more, and the
  // QVCS size check below covers it.
  if (s + 28 > n)
    return EChunkCheck::kBroken;
  if (ReadU32LE(chunk, s + 8) != 1 || !TagAt(chunk, s + 12, "QVCM") || !TagAt(chunk, s + 16, "QVCS"))
    return EChunkCheck::kBroken;

  const int64_t riffSize = ReadU32LE(chunk, s + 4);
  const int64_t riffEnd = s + 8 + riffSize;
  // Example: riffSize 41 gives riffEnd s + 49 and, counting the final pad, end s + 50.
  const int64_t end = riffEnd + (riffSize & 1);
  if (riffEnd < s + 28 || end > n)
    return EChunkCheck::kBroken;

  // A sub-chunk's data lies inside the RIFF data; the pad byte of the last one may be the
  // chunk's final pad, which an odd RIFF size leaves outside the RIFF data.
  auto fits = [riffEnd, end](int64_t dataEnd, int64_t size) {
    return dataEnd <= riffEnd && dataEnd + (size & 1) <= end;
  };

  // QVCS: version and text length, and the text exactly fills it. Its size is checked before the
  // text length is read, so that no field is read beyond the RIFF data.
  const int64_t qvcsSize = ReadU32LE(chunk, s + 20);
  const int64_t qvcsEnd = s + 24 + qvcsSize;
  if (qvcsSize < 8 || !fits(qvcsEnd, qvcsSize) || ReadU32LE(chunk, s + 24) != 1 ||
      ReadU32LE(chunk, s + 28) != qvcsSize - 8)
    return EChunkCheck::kBroken;
  // p moves past the QVCS pad byte to the next sub-chunk header.
  int64_t p = qvcsEnd + (qvcsSize & 1);

  // The result is built here and copied out only at the end, so a broken chunk leaves the caller's
  // layout untouched.
  StateChunkLayout l;
  l.start = s;
  l.qvcsText = s + 28;
  l.qvcsEnd = qvcsEnd;
  l.end = end;

  // QVEA is optional; further sub-chunks are passed over, but they must fill the RIFF data exactly.
  bool first = true;
  while (p < riffEnd)
  {
    if (p + 8 > riffEnd)
      return EChunkCheck::kBroken;
    const int64_t size = ReadU32LE(chunk, p + 4);
    const int64_t subEnd = p + 8 + size;
    if (!fits(subEnd, size))
      return EChunkCheck::kBroken;
    // Only the sub-chunk right after QVCS counts as QVEA; a QVEA tag anywhere later is passed over
    // like any unknown part.
    if (first && TagAt(chunk, p, "QVEA"))
    {
      if (size < 8 || ReadU32LE(chunk, p + 8) != 1 || ReadU32LE(chunk, p + 12) != size - 8)
        return EChunkCheck::kBroken;
      l.hasQVEA = true;
      l.qveaText = p + 12;
      l.qveaEnd = subEnd;
    }
    first = false;
    // When this pad byte is the chunk's final pad, p lands on end, past riffEnd, and the loop
    // stops.
    p = subEnd + (size & 1);
  }
  layout = l;
  return EChunkCheck::kValid;
}

} // namespace k3state
