#pragma once
// Growable byte buffer for state chunks and presets; values are stored in host (little-endian) order.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/iplug/WDL_String.h"

namespace iplug
{

class IByteChunk
{
public:
  // Takes no memory until bytes are put in: most preset slots stay empty.
  IByteChunk() = default;

  // Appends size bytes; returns the new size.
  int PutBytes(const void* data, int size)
  {
    if (size <= 0)
      return Size();
    const size_t n = mBytes.size();
    mBytes.resize(n + static_cast<size_t>(size));
    if (data)
      std::memcpy(mBytes.data() + n, data, static_cast<size_t>(size));
    else
      std::memset(mBytes.data() + n, 0, static_cast<size_t>(size));
    return Size();
  }

  // Copies size bytes from startPos; returns the position behind them, or -1 when they are not there.
  int GetBytes(void* out, int size, int startPos) const
  {
    if (startPos < 0 || size < 0 || static_cast<int64_t>(startPos) + size > Size())
      return -1;
    if (size > 0)
      std::memcpy(out, mBytes.data() + startPos, static_cast<size_t>(size));
    return startPos + size;
  }

  template <class T> int Put(const T* value) { return PutBytes(value, static_cast<int>(sizeof(T))); }
  template <class T> int Get(T* value, int startPos) const { return GetBytes(value, static_cast<int>(sizeof(T)), startPos); }

  // A 32-bit length followed by the characters, without a terminating zero.
  int PutStr(const char* text)
  {
    const int len = text ? static_cast<int>(std::strlen(text)) : 0;
    Put(&len);
    return PutBytes(text, len);
  }

  int GetStr(WDL_String& out, int startPos) const
  {
    int len = 0;
    int pos = Get(&len, startPos);
    if (pos < 0 || len < 0 || static_cast<int64_t>(pos) + len > Size())
      return -1;
    out.Set("");
    std::string s(reinterpret_cast<const char*>(mBytes.data()) + pos, static_cast<size_t>(len));
    out.Set(s.c_str());
    return pos + len;
  }

  int PutChunk(const IByteChunk* other) { return PutBytes(other->GetData(), other->Size()); }

  void Clear() { mBytes.clear(); }
  // Gives back the room beyond what the chunk holds (a chunk that is kept, not grown further).
  void Compact() { mBytes.shrink_to_fit(); }
  int Size() const { return static_cast<int>(mBytes.size()); }

  // Grows with zero bytes or shrinks; returns the new size.
  int Resize(int newSize)
  {
    mBytes.resize(newSize > 0 ? static_cast<size_t>(newSize) : 0u, 0);
    return Size();
  }

  uint8_t* GetData() { return mBytes.empty() ? nullptr : mBytes.data(); }
  const uint8_t* GetData() const { return mBytes.empty() ? nullptr : mBytes.data(); }

  bool IsEqual(const IByteChunk& other) const { return mBytes == other.mBytes; }

private:
  std::vector<uint8_t> mBytes;
};

} // namespace iplug
