/*
 * Host-side VST 3 objects that a test builds on the stack or as members and hands to a plug-in,
 * each scripting or recording what the plug-in sees. TestUnknown gives them a reference count that
 * never deletes, so a test can check through Refs() that the code under test balanced its
 * references. FakeParamChanges owns FakeParamQueue objects whose points can be marked undelivered,
 * and MemoryStream serves getState and setState. ProcessBlock and MakeSetup fill the ProcessData
 * and ProcessSetup that process and setupProcessing take. FakeComponentHandler logs edits and
 * restarts under a mutex, so calls made from other threads can be read back.
 */
#pragma once
// A recording fake VST 3 host for tests: host application, component handler, parameter queues,
// a memory stream and process-data helpers.
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/vst3/vst3.h"

namespace k3test
{

using namespace Steinberg;
using namespace Steinberg::Vst;

// Reference counting for stack or member objects the test owns.
template <class Base>
class TestUnknown : public Base
{
public:
  // The count starts at 1 for the test's own ownership. release never deletes, so an object whose
  // count reaches 0 stays usable and Refs() reports the imbalance.
  uint32 PLUGIN_API addRef() override { return ++mRefs; }
  uint32 PLUGIN_API release() override { return --mRefs; }
  uint32 Refs() const { return mRefs.load(); }

protected:
  std::atomic<uint32> mRefs{1};
};

class FakeHostApplication : public TestUnknown<IHostApplication>
{
public:
  explicit FakeHostApplication(std::string name = "K3 Test Host") : mName(std::move(name)) {}

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (iidEqual(iid, IHostApplication::iid) || iidEqual(iid, FUnknown::iid))
    {
      addRef();
      *obj = static_cast<IHostApplication*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  tresult PLUGIN_API getName(String128 name) override
  {
    // The name is converted into the 128-unit UTF-16 buffer that String128 provides.
    k3::vst3::copyUtf8ToUtf16(name, 128, mName.c_str());
    return kResultOk;
  }
  tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
  {
    *obj = nullptr;
    // No host object is ever created: the out pointer is nulled and kResultFalse returned.
    return kResultFalse;
  }

  std::string mName;
};

// A host context that offers a run loop; the test fires the registered timer itself.
class FakeRunLoopHost : public FakeHostApplication
{
public:
  using FakeHostApplication::FakeHostApplication;
  // Loop refuses every query itself and is reached only through the host's queryInterface.
  // registerTimer keeps just the last handler so the test can call mTimer->onTimer() itself, and
  // unregisterTimer clears it whichever handler is passed.
  class Loop : public TestUnknown<Linux::IRunLoop>
  {
  public:
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
      *obj = nullptr;
      return kNoInterface;
    }
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor) override { return kResultOk; }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler*) override { return kResultOk; }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* h, Linux::TimerInterval) override
    {
      mTimer = h;
      return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler*) override
    {
      mTimer = nullptr;
      return kResultOk;
    }
    Linux::ITimerHandler* mTimer = nullptr;
  };

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (iidEqual(iid, Linux::IRunLoop::iid))
    {
      // The reference is added to the member loop, whose count is separate from the host's own.
      mLoop.addRef();
      *obj = static_cast<Linux::IRunLoop*>(&mLoop);
      return kResultOk;
    }
    // Every other interface falls through to the base, which answers IHostApplication and
    // FUnknown.
    return FakeHostApplication::queryInterface(iid, obj);
  }
  Loop mLoop;
};

// Records every call as a line: "begin 86", "perform 86 0.5", "end 86", "restart 8", with the
// thread that made it.
class FakeComponentHandler : public TestUnknown<IComponentHandler>
{
public:
  struct Call
  {
    std::string what;
    ParamID id;
    double value;
    std::thread::id thread;
  };

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (iidEqual(iid, IComponentHandler::iid) || iidEqual(iid, FUnknown::iid))
    {
      addRef();
      *obj = static_cast<IComponentHandler*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  // begin and end carry no value, so 0.0 is recorded; restartComponent stores its flags in the id
  // field, which is why tests compare id against kLatencyChanged.
  tresult PLUGIN_API beginEdit(ParamID id) override { return Add("begin", id, 0.0); }
  tresult PLUGIN_API performEdit(ParamID id, ParamValue v) override { return Add("perform", id, v); }
  tresult PLUGIN_API endEdit(ParamID id) override { return Add("end", id, 0.0); }
  tresult PLUGIN_API restartComponent(int32 flags) override { return Add("restart", static_cast<ParamID>(flags), 0.0); }

  // A copy is returned under the lock, so the caller can iterate while other threads keep adding
  // calls.
  std::vector<Call> Calls()
  {
    std::lock_guard<std::mutex> l(mMutex);
    return mCalls;
  }
  void Clear()
  {
    std::lock_guard<std::mutex> l(mMutex);
    mCalls.clear();
  }
  int Count(const std::string& what)
  {
    int n = 0;
    // Count works on a snapshot taken through Calls(), so it holds the lock only while copying.
    for (const auto& c : Calls())
      n += c.what == what;
    return n;
  }

private:
  tresult Add(const char* what, ParamID id, double v)
  {
    std::lock_guard<std::mutex> l(mMutex);
    mCalls.push_back({what, id, v, std::this_thread::get_id()});
    return kResultOk;
  }
  std::mutex mMutex;
  std::vector<Call> mCalls;
};

class FakeParamQueue : public TestUnknown<IParamValueQueue>
{
public:
  struct Point
  {
    int32 offset;
    double value;
    // A point with deliver false is still counted by getPointCount, but getPoint refuses its
    // index, which lets tests check that the wrapper skips a point it cannot read.
    bool deliver = true;
  };

  explicit FakeParamQueue(ParamID id) : mId(id) {}

  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  ParamID PLUGIN_API getParameterId() override { return mId; }
  int32 PLUGIN_API getPointCount() override { return static_cast<int32>(mPoints.size()); }
  tresult PLUGIN_API getPoint(int32 index, int32& offset, ParamValue& value) override
  {
    // On refusal offset and value are left as they were.
    if (index < 0 || index >= getPointCount() || !mPoints[static_cast<size_t>(index)].deliver)
      return kResultFalse;
    offset = mPoints[static_cast<size_t>(index)].offset;
    value = mPoints[static_cast<size_t>(index)].value;
    return kResultOk;
  }
  tresult PLUGIN_API addPoint(int32 offset, ParamValue value, int32& index) override
  {
    // Points are appended without sorting by offset; the index returned is the new last position.
    mPoints.push_back({offset, value});
    index = getPointCount() - 1;
    return kResultOk;
  }

  ParamID mId;
  std::vector<Point> mPoints;
};

class FakeParamChanges : public TestUnknown<IParameterChanges>
{
public:
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(mQueues.size()); }
  IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
  {
    // An index out of range yields null rather than a queue.
    return index >= 0 && index < getParameterCount() ? &mQueues[static_cast<size_t>(index)] : nullptr;
  }
  IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override
  {
    mQueues.emplace_back(id);
    index = getParameterCount() - 1;
    return &mQueues.back();
  }

  FakeParamQueue& Add(ParamID id, std::vector<FakeParamQueue::Point> points)
  {
    mQueues.emplace_back(id);
    mQueues.back().mPoints = std::move(points);
    return mQueues.back();
  }
  void Clear() { mQueues.clear(); }

  // A deque keeps the addresses returned by addParameterData and the references returned by Add
  // valid when later queues are appended.
  std::deque<FakeParamQueue> mQueues;
};

// A growable in-memory stream. readError makes every read report failure (bytes are still delivered).
class MemoryStream : public TestUnknown<IBStream>
{
public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (iidEqual(iid, IBStream::iid) || iidEqual(iid, FUnknown::iid))
    {
      addRef();
      *obj = static_cast<IBStream*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
  {
    int32 n = 0;
    // A read at or past the end delivers 0 bytes and still returns kResultOk.
    if (numBytes > 0 && mPos < static_cast<int64>(mData.size()))
    {
      n = static_cast<int32>(std::min<int64>(numBytes, static_cast<int64>(mData.size()) - mPos));
      std::memcpy(buffer, mData.data() + mPos, static_cast<size_t>(n));
      mPos += n;
    }
    if (numBytesRead)
      *numBytesRead = n;
    // readError reports failure only when bytes were delivered, so a read that finds the stream
    // already exhausted still succeeds.
    return mReadError && n > 0 ? kResultFalse : kResultOk;
  }
  tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override
  {
    if (numBytes < 0)
      return kInvalidArgument;
    // A write past the end grows the buffer; after a seek beyond the end the gap is zero-filled by
    // resize.
    if (mPos + numBytes > static_cast<int64>(mData.size()))
      mData.resize(static_cast<size_t>(mPos + numBytes));
    if (numBytes > 0)
      std::memcpy(mData.data() + mPos, buffer, static_cast<size_t>(numBytes));
    mPos += numBytes;
    // Every successful write is counted, a zero-byte one included.
    ++mWrites;
    if (numBytesWritten)
      *numBytesWritten = numBytes;
    return kResultOk;
  }
  tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
  {
    // Any mode other than set or current is taken as relative to the end: with 10 bytes, seek(-4,
    // end) gives 6. A negative target is refused and leaves the position unchanged, while a target
    // beyond the end is allowed.
    int64 p = mode == kIBSeekSet ? pos : mode == kIBSeekCur ? mPos + pos : static_cast<int64>(mData.size()) + pos;
    if (p < 0)
      return kInvalidArgument;
    mPos = p;
    if (result)
      *result = mPos;
    return kResultOk;
  }
  tresult PLUGIN_API tell(int64* pos) override
  {
    if (pos)
      *pos = mPos;
    return kResultOk;
  }

  void Rewind() { mPos = 0; }

  std::vector<uint8_t> mData;
  int64 mPos = 0;
  bool mReadError = false;
  int mWrites = 0;
};

// Stereo (or mono) float buses for one process call.
struct ProcessBlock
{
  // Each channel holds nFrames zeroed samples. Main and side inputs share one vector, so bus 1
  // starts at mInPtrs + inMain: (64, 2, 2, 2) gives four input channels with bus 1 on channels 2
  // and 3. Buses 0 and 1 are inputs and bus 2 the output. The buses and mData point into this
  // object's own members, so a copy would still point into the original. numInputs is always 2
  // even without a sidechain; tests lower it themselves.
  ProcessBlock(int nFrames, int inMain, int inSide, int outMain)
    : mIn(static_cast<size_t>(inMain + inSide), std::vector<float>(static_cast<size_t>(nFrames), 0.f)),
      mOut(static_cast<size_t>(outMain), std::vector<float>(static_cast<size_t>(nFrames), 0.f))
  {
    for (auto& c : mIn)
      mInPtrs.push_back(c.data());
    for (auto& c : mOut)
      mOutPtrs.push_back(c.data());
    std::memset(&mBuses, 0, sizeof(mBuses));
    mBuses[0].numChannels = inMain;
    mBuses[0].channelBuffers32 = mInPtrs.data();
    mBuses[1].numChannels = inSide;
    // Without side channels bus 1 gets no channel array at all.
    mBuses[1].channelBuffers32 = inSide ? mInPtrs.data() + inMain : nullptr;
    mBuses[2].numChannels = outMain;
    mBuses[2].channelBuffers32 = mOutPtrs.data();
    std::memset(&mData, 0, sizeof(mData));
    mData.processMode = kRealtime;
    mData.symbolicSampleSize = kSample32;
    mData.numSamples = nFrames;
    mData.numInputs = 2;
    mData.numOutputs = 1;
    mData.inputs = &mBuses[0];
    mData.outputs = &mBuses[2];
  }

  std::vector<std::vector<float>> mIn, mOut;
  std::vector<float*> mInPtrs, mOutPtrs;
  AudioBusBuffers mBuses[3];
  ProcessData mData;
};

// The structure is zeroed and then given exactly the rate and block size passed in, so tests can
// build set-ups that are out of range on purpose.
inline ProcessSetup MakeSetup(double sampleRate, int maxBlock)
{
  ProcessSetup s;
  std::memset(&s, 0, sizeof(s));
  s.processMode = kRealtime;
  s.symbolicSampleSize = kSample32;
  s.maxSamplesPerBlock = maxBlock;
  s.sampleRate = sampleRate;
  return s;
}

} // namespace k3test
