// Host-side VST 3 objects: application context with run loop, component handler, memory
// stream, parameter change queues, event list, messages and attribute lists.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "platform/vst3/vst3.h"
#include "platform/vst3/vst3_refcount.h"

namespace k3host {

using namespace Steinberg;

using k3::vst3::RefCounted;

#define K3HOST_REFCOUNT_METHODS                                      \
    uint32 PLUGIN_API addRef() override { return retain(); }         \
    uint32 PLUGIN_API release() override { return drop(); }

// Key-value store behind IAttributeList.
class AttributeList final : public Vst::IAttributeList, public RefCounted {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    K3HOST_REFCOUNT_METHODS
    tresult PLUGIN_API setInt(AttrID id, int64 value) override;
    tresult PLUGIN_API getInt(AttrID id, int64& value) override;
    tresult PLUGIN_API setFloat(AttrID id, double value) override;
    tresult PLUGIN_API getFloat(AttrID id, double& value) override;
    tresult PLUGIN_API setString(AttrID id, const Vst::TChar* string) override;
    tresult PLUGIN_API getString(AttrID id, Vst::TChar* string, uint32 sizeInBytes) override;
    tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 sizeInBytes) override;
    tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& sizeInBytes) override;

private:
    struct Value {
        enum Kind { kInt, kFloat, kString, kBinary } kind = kInt;
        int64 i = 0;
        double f = 0;
        std::u16string s;
        std::vector<uint8> bytes;
    };
    const Value* find(AttrID id, Value::Kind kind) const;
    // A fresh value of `kind` under `id` (replacing any other), or nullptr without an id.
    Value* put(AttrID id, Value::Kind kind);
    std::map<std::string, Value> mValues;
};

class Message final : public Vst::IMessage, public RefCounted {
public:
    Message();
    ~Message() override;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    K3HOST_REFCOUNT_METHODS
    FIDString PLUGIN_API getMessageID() override { return mId.c_str(); }
    void PLUGIN_API setMessageID(FIDString id) override { mId = id ? id : ""; }
    Vst::IAttributeList* PLUGIN_API getAttributes() override { return mAttributes; }

private:
    std::string mId;
    AttributeList* mAttributes;
};

// The initialize context: host name, message factory, interface support and a run loop whose
// timers fire from the processing loop (every timer's interval of processed audio or wall time)
// or, while an editor is open, from the editor's poll loop together with the registered descriptors.
class HostApplication final : public Vst::IHostApplication,
                              public Vst::IPlugInterfaceSupport,
                              public Linux::IRunLoop,
                              public RefCounted {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    K3HOST_REFCOUNT_METHODS
    tresult PLUGIN_API getName(Vst::String128 name) override;
    tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) override;
    tresult PLUGIN_API isPlugInterfaceSupported(const TUID iid) override;
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override;
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override;
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override;
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override;

    // Fires every timer whose interval has passed in audio time or in wall time; audio time
    // counts all audio processed since start, wall time any steady clock in milliseconds.
    void runTimers(double audioMs, double wallMs);
    // Fires every timer whose interval has passed in audio time only: what the plug-in does at a
    // timer then lands at the same audio position in every run, however fast the machine is.
    void runAudioTimers(double audioMs);
    // Fires every timer once now: the idle time a host leaves between settings and playback.
    void idleOnce();
    // Waits up to maxWaitMs (less when a timer falls due first) for a registered descriptor to
    // become readable, calls the handlers of the readable ones, then fires the due timers.
    void pollOnce(int maxWaitMs);
    // The steady clock in milliseconds, the wall time of pollOnce.
    static double steadyMs();
    // Releases all registered handlers (before the plug-in is torn down).
    void clearRunLoop();
    size_t timerCount() const { return mTimers.size(); }
    // Off: the initialize context answers no run loop, and only the editor's frame offers it, as
    // some hosts do; the processing loop then fires no timer until an editor registers one.
    void setContextRunLoop(bool offered) { mContextRunLoop = offered; }
    // The run loop itself, for the editor's frame.
    tresult queryRunLoop(void** obj);
    size_t eventHandlerCount() const { return mEventHandlers.size(); }

private:
    ~HostApplication() override { clearRunLoop(); }
    static constexpr int kMaxTicksPerCall = 16;
    void fire(const std::vector<std::pair<Linux::ITimerHandler*, int>>& due);
    struct Timer {
        Linux::ITimerHandler* handler;
        double intervalMs;
        double lastAudioMs;
        double lastWallMs;
    };
    std::vector<Timer> mTimers;
    double mAudioMs = 0;
    bool mContextRunLoop = true;
    std::vector<std::pair<Linux::IEventHandler*, int>> mEventHandlers;
};

// Marks one of the host's own calls to the plug-in on this thread. A restart the plug-in asks
// for inside one is reported: a host may hold a lock there that its handler takes again (Ardour
// freezes so).
class PluginCall {
public:
    explicit PluginCall(const char* name);
    ~PluginCall();
    PluginCall(const PluginCall&) = delete;
    PluginCall& operator=(const PluginCall&) = delete;
    // The innermost call under way on this thread, or null.
    static const char* current();

private:
    const char* mPrevious;
};

// Collects what the controller reports: edits to forward to the processor, restart requests.
class ComponentHandler final : public Vst::IComponentHandler, public RefCounted {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    K3HOST_REFCOUNT_METHODS
    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue value) override;
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32 flags) override;

    int32 takeRestartFlags() { return mRestartFlags.exchange(0); }
    // Edits made since the last call, in order.
    std::vector<std::pair<Vst::ParamID, double>> takeEdits();

private:
    std::atomic<int32> mRestartFlags{0};
    std::vector<std::pair<Vst::ParamID, double>> mEdits;
};

// A growable in-memory stream; optionally write-only (as the compatibility query expects).
class MemoryStream final : public IBStream, public ISizeableStream, public RefCounted {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8> data) : mData(std::move(data)) {}
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    K3HOST_REFCOUNT_METHODS
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override;
    tresult PLUGIN_API tell(int64* pos) override;
    tresult PLUGIN_API getStreamSize(int64& size) override;
    tresult PLUGIN_API setStreamSize(int64 size) override;

    const std::vector<uint8>& data() const { return mData; }
    void rewind() { mPos = 0; }

private:
    std::vector<uint8> mData;
    int64 mPos = 0;
};

// One parameter's points within a block; storage is reserved up front.
class ParamValueQueue final : public Vst::IParamValueQueue, public RefCounted {
public:
    explicit ParamValueQueue(int32 capacity) { mPoints.reserve(capacity); }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    K3HOST_REFCOUNT_METHODS
    Vst::ParamID PLUGIN_API getParameterId() override { return mId; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32>(mPoints.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) override;
    tresult PLUGIN_API addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index) override;

    void reset(Vst::ParamID id)
    {
        mId = id;
        mPoints.clear();
    }

private:
    Vst::ParamID mId = Vst::kNoParamId;
    std::vector<std::pair<int32, double>> mPoints;
};

class ParameterChanges final : public Vst::IParameterChanges, public RefCounted {
public:
    ParameterChanges(int32 maxParams, int32 maxPoints);
    ~ParameterChanges() override;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    K3HOST_REFCOUNT_METHODS
    int32 PLUGIN_API getParameterCount() override { return mUsed; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID& id, int32& index) override;

    void clear() { mUsed = 0; }

private:
    std::vector<ParamValueQueue*> mQueues;
    int32 mUsed = 0;
};

class EventList final : public Vst::IEventList, public RefCounted {
public:
    explicit EventList(int32 capacity) { mEvents.reserve(capacity); }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    K3HOST_REFCOUNT_METHODS
    int32 PLUGIN_API getEventCount() override { return static_cast<int32>(mEvents.size()); }
    tresult PLUGIN_API getEvent(int32 index, Vst::Event& e) override;
    tresult PLUGIN_API addEvent(Vst::Event& e) override;
    void clear() { mEvents.clear(); }

private:
    std::vector<Vst::Event> mEvents;
};

} // namespace k3host
