// libFuzzer target: the state-chunk reader of the plug-in, on raw bytes and on mutated valid chunks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Kelvane3.h"
#include "fuzz/FuzzFixture.h"
#include "state/StateChunk.h"

namespace
{

struct Fixture
{
  Fixture()
  {
    UseFuzzDataFolder();
    plug = new Kelvane3(iplug::InstanceInfo{});
    plug->SerializeState(valid);
  }
  Kelvane3* plug = nullptr;
  iplug::IByteChunk valid;
};

Fixture& Get()
{
  static Fixture f;
  return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  Fixture& f = Get();
  if (size == 0)
    return 0;
  iplug::IByteChunk chunk;
  const uint8_t mode = data[0] % 3;
  ++data;
  --size;
  if (mode == 0)
  {
    // Raw bytes.
    chunk.PutBytes(data, static_cast<int>(size));
  }
  else
  {
    // A valid chunk with patches: (32-bit position, byte) pairs, or a cut at the end (mode 2).
    chunk.PutChunk(&f.valid);
    const int n = chunk.Size();
    size_t i = 0;
    for (; i + 5 <= size; i += 5)
    {
      uint32_t pos = 0;
      std::memcpy(&pos, data + i, 4);
      chunk.GetData()[pos % static_cast<uint32_t>(n)] = data[i + 4];
    }
    if (mode == 2 && i < size)
      chunk.Resize(static_cast<int>((static_cast<uint32_t>(data[i]) * 131u) % static_cast<uint32_t>(n)));
  }
  const int result = f.plug->UnserializeState(chunk, 0);
  if (result > chunk.Size())
    std::abort(); // a reader result never points past the buffer
  return 0;
}
