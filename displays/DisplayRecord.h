#pragma once
// Intake of the records the idle work hands to a display: only message tag 0, only a whole record
// of the display's kind (its size, channel count and value count); anything else is ignored.

#include <cmath>
#include <cstring>

#include "dsp/SenderData.h"

// Copies a well-formed record into out and returns true; leaves out untouched otherwise.
template <class Record>
bool TakeRecord(int msgTag, int dataSize, const void* data, Record& out)
{
  if (msgTag != 0 || !data || dataSize < static_cast<int>(sizeof(Record)))
    return false;
  int32_t header[3];
  std::memcpy(header, data, sizeof(header));
  int32_t valueCount;
  std::memcpy(&valueCount, static_cast<const unsigned char*>(data) + offsetof(Record, nValues), sizeof(valueCount));
  if (header[1] != Record::kChannels || header[2] != 0 || valueCount != Record::kValues)
    return false;
  std::memcpy(&out, data, sizeof(Record));
  return true;
}

// True when every value of the record is finite.
template <class Record>
bool RecordValuesFinite(const Record& r)
{
  for (int c = 0; c < Record::kChannels; ++c)
    for (int i = 0; i < Record::kValues; ++i)
      if (!std::isfinite(r.vals[c][i]))
        return false;
  return true;
}
