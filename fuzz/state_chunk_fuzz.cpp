// libFuzzer target: the state-chunk reader of the plug-in, on raw bytes and on mutated valid chunks,
// and the host's state restore (VST 2 program and bank import, bypass flag) on raw streams.
// The first byte of an input picks the mode; the seed corpus in fuzz/corpus holds one of each.
#include <algorithm>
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

// The host's state stream over the fuzzer's bytes.
class ByteStream : public Steinberg::IBStream
{
public:
  ByteStream(const uint8_t* data, size_t size) : mData(data), mSize(static_cast<int64_t>(size)) {}
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
  {
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }
  Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
  {
    const int64_t n = std::max<int64_t>(0, std::min<int64_t>(numBytes, mSize - mPos));
    if (n > 0)
      std::memcpy(buffer, mData + mPos, static_cast<size_t>(n));
    mPos += n;
    if (numBytesRead)
      *numBytesRead = static_cast<Steinberg::int32>(n);
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API write(void*, Steinberg::int32, Steinberg::int32*) override
  {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
  {
    const int64_t p = mode == kIBSeekSet ? pos : (mode == kIBSeekCur ? mPos + pos : mSize + pos);
    if (p < 0)
      return Steinberg::kInvalidArgument;
    mPos = p;
    if (result)
      *result = mPos;
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override
  {
    if (pos)
      *pos = mPos;
    return Steinberg::kResultOk;
  }

private:
  const uint8_t* mData;
  int64_t mSize;
  int64_t mPos = 0;
};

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
  const uint8_t mode = data[0] % 4;
  ++data;
  --size;
  if (mode == 3)
  {
    // A whole state stream as a host hands it over.
    ByteStream stream(data, size);
    static_cast<Steinberg::Vst::IComponent*>(f.plug)->setState(&stream);
    return 0;
  }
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
