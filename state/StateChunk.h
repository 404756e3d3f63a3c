#pragma once
// The RIFF-like state chunk: "RIFF" size 1 "QVCM", then "QVCS" (parameter text) and an optional
// "QVEA" (A/B-store text), each sub-chunk padded to an even size.
#include <cstdint>
#include <string>

#include "platform/iplug/IByteChunk.h"

namespace k3state
{

uint32_t ReadU32LE(const iplug::IByteChunk& chunk, int64_t pos); // caller checks the bounds
void PutU32LE(iplug::IByteChunk& chunk, uint32_t v);
void SetU32LE(iplug::IByteChunk& chunk, int64_t pos, uint32_t v);
void PutTag(iplug::IByteChunk& chunk, const char* tag);
bool TagAt(const iplug::IByteChunk& chunk, int64_t pos, const char* tag);

// Appends tag, a size placeholder and version 1; returns the placeholder's position.
int BeginSubChunk(iplug::IByteChunk& chunk, const char* tag);
// Fills in the size (bytes behind the size field) at sizePos and pads to an even size.
void EndSubChunk(iplug::IByteChunk& chunk, int sizePos);

// Appends a whole chunk: the parameter text and, when abText is given and not empty, the A/B
// part. False (buffer as it was) when the parameter text is empty.
bool AppendStateChunk(iplug::IByteChunk& chunk, const std::string& paramText, const std::string* abText);

// Where the parts of a chunk lie; positions are absolute.
struct StateChunkLayout
{
  int64_t start = 0;
  int64_t qvcsText = 0; // position of the parameter text's length field
  int64_t qvcsEnd = 0;  // end of the QVCS data
  bool hasQVEA = false;
  int64_t qveaText = 0;
  int64_t qveaEnd = 0;
  int64_t end = 0; // behind the chunk and its final pad byte
};

enum class EChunkCheck
{
  kNotChunk, // no "RIFF" at the start position
  kBroken,   // a header field, tag, version or size is wrong or lies outside the buffer
  kValid
};

// Checks every header field of the chunk at start: every size stays inside the buffer, each text
// fills its sub-chunk, and the sub-chunks (QVCS, an optional QVEA, any others) fill the RIFF data.
EChunkCheck CheckStateChunk(const iplug::IByteChunk& chunk, int64_t start, StateChunkLayout& layout);

} // namespace k3state
