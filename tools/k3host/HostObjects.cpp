/*
 * Implements the host-side objects a VST 3 plug-in talks to: attribute lists and messages, the
 * host application with its Linux run loop, the component handler, a memory stream, and the
 * parameter-change and event lists given to process. The host application keeps the event handlers
 * and timers the plug-in registers, each holding one reference until it is unregistered or
 * clearRunLoop runs; pollOnce waits on their descriptors and then fires timers that wall time or
 * processed audio made due. PluginCall marks, per thread, which plug-in call is running, so
 * restartComponent can warn once for each call name. Each queryInterface here answers through the
 * same helpers, adding one reference.
 */
#include "HostObjects.h"

#include <mutex>
#include <set>

#include "HostError.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace k3host {

namespace {

// Hands out `iface` for its own id or FUnknown's, with one added reference.
template <class I, class Obj>
bool answer(const TUID iid, void** obj, Obj* self)
{
    if (iidEqual(iid, I::iid)) {
        // The conversion compiles only when Obj really derives from I.
        I* p = self;
        p->addRef();
        *obj = p;
        return true;
    }
    return false;
}

template <class I, class Obj>
tresult answerSingle(const TUID iid, void** obj, Obj* self)
{
    if (!obj) return kInvalidArgument;
    // FUnknown is handed out through I, so the pointer is I's FUnknown base; an unknown id clears
    // obj.
    if (answer<I>(iid, obj, self) || answer<FUnknown>(iid, obj, static_cast<I*>(self))) return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

} // namespace

// AttributeList

tresult AttributeList::queryInterface(const TUID iid, void** obj) { return answerSingle<Vst::IAttributeList>(iid, obj, this); }

const AttributeList::Value* AttributeList::find(AttrID id, Value::Kind kind) const
{
    // A null id and a value of another kind both count as absent: getInt on an attribute set by
    // setFloat returns kResultFalse.
    if (!id) return nullptr;
    auto it = mValues.find(id);
    return it != mValues.end() && it->second.kind == kind ? &it->second : nullptr;
}

AttributeList::Value* AttributeList::put(AttrID id, Value::Kind kind)
{
    if (!id) return nullptr;
    Value& v = mValues[id];
    // Overwrites any earlier value of any kind under the id, so setFloat after setInt turns it
    // into a float.
    v = Value();
    v.kind = kind;
    return &v;
}

tresult AttributeList::setInt(AttrID id, int64 value)
{
    Value* v = put(id, Value::kInt);
    if (!v) return kInvalidArgument;
    v->i = value;
    return kResultOk;
}

tresult AttributeList::getInt(AttrID id, int64& value)
{
    const Value* v = find(id, Value::kInt);
    if (!v) return kResultFalse;
    value = v->i;
    return kResultOk;
}

tresult AttributeList::setFloat(AttrID id, double value)
{
    Value* v = put(id, Value::kFloat);
    if (!v) return kInvalidArgument;
    v->f = value;
    return kResultOk;
}

tresult AttributeList::getFloat(AttrID id, double& value)
{
    const Value* v = find(id, Value::kFloat);
    if (!v) return kResultFalse;
    value = v->f;
    return kResultOk;
}

tresult AttributeList::setString(AttrID id, const Vst::TChar* string)
{
    if (!string) return kInvalidArgument;
    Value* v = put(id, Value::kString);
    if (!v) return kInvalidArgument;
    v->s.assign(string, k3::vst3::strlen16(string));
    return kResultOk;
}

tresult AttributeList::getString(AttrID id, Vst::TChar* string, uint32 sizeInBytes)
{
    const Value* v = find(id, Value::kString);
    if (!v || !string) return kResultFalse;
    // Copies at most units-1 characters and always ends with 0: a 10-byte buffer holds 4
    // characters and the terminator, and one of under 2 bytes returns kResultFalse.
    const size_t units = sizeInBytes / sizeof(Vst::TChar);
    if (units == 0) return kResultFalse;
    const size_t n = std::min(v->s.size(), units - 1);
    std::memcpy(string, v->s.data(), n * sizeof(Vst::TChar));
    string[n] = 0;
    return kResultOk;
}

tresult AttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    // Null data is accepted only with size 0, storing an empty value.
    if (!data && sizeInBytes) return kInvalidArgument;
    Value* v = put(id, Value::kBinary);
    if (!v) return kInvalidArgument;
    const uint8* p = static_cast<const uint8*>(data);
    v->bytes.assign(p, p + sizeInBytes);
    return kResultOk;
}

tresult AttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    const Value* v = find(id, Value::kBinary);
    if (!v) return kResultFalse;
    // Points into the list's own storage, which changes when the id is set again.
    data = v->bytes.data();
    sizeInBytes = static_cast<uint32>(v->bytes.size());
    return kResultOk;
}

// Message

Message::Message() : mAttributes(new AttributeList) {}
Message::~Message() { mAttributes->release(); }
tresult Message::queryInterface(const TUID iid, void** obj) { return answerSingle<Vst::IMessage>(iid, obj, this); }

// HostApplication

tresult HostApplication::queryInterface(const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    // IRunLoop is offered through the host application only when mContextRunLoop is set;
    // queryRunLoop, used by the editor frame, hands it out regardless.
    if (answer<Vst::IHostApplication>(iid, obj, this) || answer<Vst::IPlugInterfaceSupport>(iid, obj, this) ||
        (mContextRunLoop && answer<Linux::IRunLoop>(iid, obj, this)) ||
        answer<FUnknown>(iid, obj, static_cast<Vst::IHostApplication*>(this)))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

tresult HostApplication::queryRunLoop(void** obj)
{
    if (!obj) return kInvalidArgument;
    addRef();
    *obj = static_cast<Linux::IRunLoop*>(this);
    return kResultOk;
}

tresult HostApplication::getName(Vst::String128 name)
{
    k3::vst3::copyUtf8ToUtf16(name, 128, "k3host");
    return kResultOk;
}

tresult HostApplication::createInstance(TUID cid, TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    // Only IMessage and IAttributeList are made, and only when the class and interface ids name
    // the same one; anything else leaves obj null with kResultFalse.
    if (iidEqual(cid, Vst::IMessage::iid) && iidEqual(iid, Vst::IMessage::iid)) {
        *obj = static_cast<Vst::IMessage*>(new Message);
        return kResultOk;
    }
    if (iidEqual(cid, Vst::IAttributeList::iid) && iidEqual(iid, Vst::IAttributeList::iid)) {
        *obj = static_cast<Vst::IAttributeList*>(new AttributeList);
        return kResultOk;
    }
    return kResultFalse;
}

tresult HostApplication::isPlugInterfaceSupported(const TUID iid)
{
    static const char* const supported[] = {Vst::IComponent::iid, Vst::IAudioProcessor::iid,
                                            Vst::IEditController::iid, Vst::IConnectionPoint::iid,
                                            Vst::IUnitInfo::iid, Vst::IProcessContextRequirements::iid};
    for (const char* s : supported)
        if (iidEqual(iid, s)) return kResultTrue;
    return kResultFalse;
}

tresult HostApplication::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    // Called from the editor's poll loop (`k3host editor`); the other commands have no window system.
    if (!handler || fd < 0) return kInvalidArgument;
    handler->addRef();
    // One entry per registration: a handler given two descriptors appears twice and holds two
    // references.
    mEventHandlers.emplace_back(handler, fd);
    return kResultOk;
}

tresult HostApplication::unregisterEventHandler(Linux::IEventHandler* handler)
{
    // One call removes every descriptor the handler was registered for.
    bool found = false;
    for (auto it = mEventHandlers.begin(); it != mEventHandlers.end();) {
        if (it->first == handler) {
            it = mEventHandlers.erase(it);
            // One release per removed entry balances each addRef in registerEventHandler.
            handler->release();
            found = true;
        } else {
            ++it;
        }
    }
    return found ? kResultOk : kInvalidArgument;
}

tresult HostApplication::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    // An interval of 0 is refused; the tick arithmetic divides by it.
    if (!handler || milliseconds == 0) return kInvalidArgument;
    handler->addRef();
    // A new timer counts audio from the current audio time; a lastWallMs of -1 means its wall time
    // starts at the first run.
    mTimers.push_back({handler, static_cast<double>(milliseconds), mAudioMs, -1.0});
    return kResultOk;
}

tresult HostApplication::unregisterTimer(Linux::ITimerHandler* handler)
{
    for (auto it = mTimers.begin(); it != mTimers.end(); ++it) {
        if (it->handler == handler) {
            // Only the first entry for the handler is removed and released.
            mTimers.erase(it);
            handler->release();
            return kResultOk;
        }
    }
    return kInvalidArgument;
}

void HostApplication::runTimers(double audioMs, double wallMs)
{
    mAudioMs = audioMs;
    // A timer fires once for every interval of processed audio (up to a few at a time after a
    // long block) or of wall time, whichever has passed. Handlers may unregister timers while
    // they run: walk a snapshot and skip the ones that went away.
    std::vector<std::pair<Linux::ITimerHandler*, int>> due;
    for (Timer& t : mTimers) {
        if (t.lastWallMs < 0) t.lastWallMs = wallMs;
        // E.g. interval 10 ms, lastAudioMs 0, audioMs 35: 3 ticks, and lastAudioMs moves to 30,
        // keeping the 5 ms left over. With no audio progress, 10 ms of wall time since the last
        // firing gives one tick and resets the audio reference to now.
        int ticks = static_cast<int>((audioMs - t.lastAudioMs) / t.intervalMs);
        if (ticks > 0) {
            t.lastAudioMs += ticks * t.intervalMs;
        } else if (wallMs - t.lastWallMs >= t.intervalMs) {
            ticks = 1;
            t.lastAudioMs = audioMs;
        }
        if (ticks > 0) {
            t.lastWallMs = wallMs;
            // A long block fires at most kMaxTicksPerCall ticks, the rest are dropped.
            due.emplace_back(t.handler, std::min(ticks, kMaxTicksPerCall));
        }
    }
    fire(due);
}

void HostApplication::runAudioTimers(double audioMs)
{
    mAudioMs = audioMs;
    std::vector<std::pair<Linux::ITimerHandler*, int>> due;
    for (Timer& t : mTimers) {
        // Only processed audio makes timers due here; their wall time is left as it was.
        const int ticks = static_cast<int>((audioMs - t.lastAudioMs) / t.intervalMs);
        if (ticks <= 0) continue;
        t.lastAudioMs += ticks * t.intervalMs;
        due.emplace_back(t.handler, std::min(ticks, kMaxTicksPerCall));
    }
    fire(due);
}

void HostApplication::idleOnce()
{
    std::vector<std::pair<Linux::ITimerHandler*, int>> due;
    // Every timer fires once, whatever time has passed.
    for (const Timer& t : mTimers) due.emplace_back(t.handler, 1);
    fire(due);
}

void HostApplication::fire(const std::vector<std::pair<Linux::ITimerHandler*, int>>& due)
{
    for (const auto& d : due) {
        for (int k = 0; k < d.second; ++k) {
            bool stillRegistered = false;
            // Checked before each tick, so a handler unregistered by an earlier onTimer, even its
            // own, gets no further calls.
            for (const Timer& t : mTimers) stillRegistered |= t.handler == d.first;
            if (!stillRegistered) break;
            d.first->onTimer();
        }
    }
}

void HostApplication::pollOnce(int maxWaitMs)
{
    double waitMs = std::max(0, maxWaitMs);
    const double before = steadyMs();
    // The wait shrinks to the time until the nearest timer is due by wall time, and to 0 for a
    // timer not yet run; e.g. maxWait 10, interval 16, last fired 12 ms ago gives a 4 ms wait.
    for (const Timer& t : mTimers)
        waitMs = std::min(waitMs, t.lastWallMs < 0 ? 0.0 : std::max(0.0, t.intervalMs - (before - t.lastWallMs)));
    std::vector<pollfd> fds;
    for (const auto& h : mEventHandlers) fds.push_back({h.second, POLLIN, 0});
    // Rounded up, so a wait of 0.4 ms still sleeps rather than returning at once.
    const int ready = poll(fds.data(), fds.size(), static_cast<int>(std::ceil(waitMs)));
    if (ready > 0) {
        // Handlers may unregister themselves or others while they run: call only those still registered.
        const std::vector<std::pair<Linux::IEventHandler*, int>> snapshot = mEventHandlers;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // The snapshot lines up index by index with fds, since both were built from the same
            // list before any handler ran.
            if (std::find(mEventHandlers.begin(), mEventHandlers.end(), snapshot[i]) == mEventHandlers.end()) continue;
            snapshot[i].first->onFDIsSet(snapshot[i].second);
        }
    }
    // Timers run after every poll; the audio time is passed unchanged.
    runTimers(mAudioMs, steadyMs());
}

double HostApplication::steadyMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void HostApplication::clearRunLoop()
{
    // Drops the reference each registration holds.
    for (Timer& t : mTimers) t.handler->release();
    mTimers.clear();
    for (const auto& h : mEventHandlers) h.first->release();
    mEventHandlers.clear();
}

// PluginCall

namespace {
// Per thread, so a call running on another thread never shows up in this thread's warnings.
thread_local const char* tPluginCall = nullptr;
} // namespace

// Nested calls restore the outer name when they end.
PluginCall::PluginCall(const char* name) : mPrevious(tPluginCall) { tPluginCall = name; }
PluginCall::~PluginCall() { tPluginCall = mPrevious; }
const char* PluginCall::current() { return tPluginCall; }

// ComponentHandler

tresult ComponentHandler::queryInterface(const TUID iid, void** obj) { return answerSingle<Vst::IComponentHandler>(iid, obj, this); }

tresult ComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue value)
{
    // Edits pile up until takeEdits collects them.
    mEdits.emplace_back(id, value);
    return kResultOk;
}

tresult ComponentHandler::restartComponent(int32 flags)
{
    // Warns once per call name for the whole process, under a lock since the plug-in may call from
    // any thread; restarts outside a PluginCall pass silently. The flags build up by OR.
    if (const char* call = PluginCall::current()) {
        static std::mutex reported;
        std::lock_guard<std::mutex> lock(reported);
        static std::set<std::string> calls;
        if (calls.insert(call).second)
            warn(std::string("the plug-in asked for a restart inside its ") + call +
                 " call: a host that holds a lock there waits on itself");
    }
    mRestartFlags |= flags;
    return kResultOk;
}

std::vector<std::pair<Vst::ParamID, double>> ComponentHandler::takeEdits()
{
    std::vector<std::pair<Vst::ParamID, double>> out;
    // Swapping leaves the handler's list empty for the next edits.
    out.swap(mEdits);
    return out;
}

// MemoryStream

tresult MemoryStream::queryInterface(const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    if (answer<IBStream>(iid, obj, this) || answer<ISizeableStream>(iid, obj, this) ||
        answer<FUnknown>(iid, obj, static_cast<IBStream*>(this)))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytesRead) *numBytesRead = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
    // Reading at or past the end is no error but gives fewer bytes: asking for 5 at position 8 of
    // 10 bytes gives 2, and at 12 gives 0.
    const int64 available = std::max<int64>(0, static_cast<int64>(mData.size()) - mPos);
    const int32 n = static_cast<int32>(std::min<int64>(numBytes, available));
    if (n > 0) std::memcpy(buffer, mData.data() + mPos, n);
    mPos += n;
    if (numBytesRead) *numBytesRead = n;
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytesWritten) *numBytesWritten = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
    // Writing past the end grows the data; e.g. 3 bytes at position 12 of a 10-byte stream gives
    // 15 bytes, with 10..11 filled by resize.
    const size_t end = static_cast<size_t>(mPos) + static_cast<size_t>(numBytes);
    if (end > mData.size()) mData.resize(end);
    if (numBytes > 0) std::memcpy(mData.data() + mPos, buffer, numBytes);
    mPos += numBytes;
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    int64 base = 0;
    switch (mode) {
    case kIBSeekSet: base = 0; break;
    case kIBSeekCur: base = mPos; break;
    case kIBSeekEnd: base = static_cast<int64>(mData.size()); break;
    default: return kInvalidArgument;
    }
    const int64 target = base + pos;
    // Seeking past the end is allowed, and only a negative target is refused.
    if (target < 0) return kInvalidArgument;
    mPos = target;
    if (result) *result = mPos;
    return kResultOk;
}

tresult MemoryStream::tell(int64* pos)
{
    if (!pos) return kInvalidArgument;
    *pos = mPos;
    return kResultOk;
}

tresult MemoryStream::getStreamSize(int64& size)
{
    size = static_cast<int64>(mData.size());
    return kResultOk;
}

tresult MemoryStream::setStreamSize(int64 size)
{
    if (size < 0) return kInvalidArgument;
    // Shrinking leaves the position as it is; reads past the new end give 0 bytes.
    mData.resize(static_cast<size_t>(size));
    return kResultOk;
}

// ParamValueQueue / ParameterChanges

tresult ParamValueQueue::queryInterface(const TUID iid, void** obj) { return answerSingle<Vst::IParamValueQueue>(iid, obj, this); }

tresult ParamValueQueue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= static_cast<int32>(mPoints.size())) return kInvalidArgument;
    sampleOffset = mPoints[index].first;
    value = mPoints[index].second;
    return kResultOk;
}

tresult ParamValueQueue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // Points stay ordered by offset; a point at an existing offset replaces it.
    auto it = std::lower_bound(mPoints.begin(), mPoints.end(), sampleOffset,
                               [](const std::pair<int32, double>& p, int32 o) { return p.first < o; });
    if (it != mPoints.end() && it->first == sampleOffset) {
        it->second = value;
    } else {
        // The vector's capacity is the limit: a new offset beyond it is refused with kResultFalse,
        // while replacing a point at an existing offset always works.
        if (mPoints.size() == mPoints.capacity()) return kResultFalse;
        it = mPoints.insert(it, {sampleOffset, value});
    }
    // The index is taken after inserting, so it accounts for the point's sorted place.
    index = static_cast<int32>(it - mPoints.begin());
    return kResultOk;
}

ParameterChanges::ParameterChanges(int32 maxParams, int32 maxPoints)
{
    // All queues are made up front; addParameterData only hands them out.
    mQueues.reserve(maxParams);
    for (int32 i = 0; i < maxParams; ++i) mQueues.push_back(new ParamValueQueue(maxPoints));
}

ParameterChanges::~ParameterChanges()
{
    for (ParamValueQueue* q : mQueues) q->release();
}

tresult ParameterChanges::queryInterface(const TUID iid, void** obj) { return answerSingle<Vst::IParameterChanges>(iid, obj, this); }

Vst::IParamValueQueue* ParameterChanges::getParameterData(int32 index)
{
    // Only queues handed out so far are visible to the plug-in.
    return index >= 0 && index < mUsed ? mQueues[index] : nullptr;
}

Vst::IParamValueQueue* ParameterChanges::addParameterData(const Vst::ParamID& id, int32& index)
{
    for (int32 i = 0; i < mUsed; ++i) {
        // A parameter already in the list gets its existing queue back, so its points share one
        // queue.
        if (mQueues[i]->getParameterId() == id) {
            index = i;
            return mQueues[i];
        }
    }
    // Once all maxParams queues are in use a new parameter gets null.
    if (mUsed == static_cast<int32>(mQueues.size())) return nullptr;
    index = mUsed;
    mQueues[mUsed]->reset(id);
    return mQueues[mUsed++];
}

// EventList

tresult EventList::queryInterface(const TUID iid, void** obj) { return answerSingle<Vst::IEventList>(iid, obj, this); }

tresult EventList::getEvent(int32 index, Vst::Event& e)
{
    if (index < 0 || index >= static_cast<int32>(mEvents.size())) return kInvalidArgument;
    e = mEvents[index];
    return kResultOk;
}

tresult EventList::addEvent(Vst::Event& e)
{
    // As with the queues, the vector's capacity is the limit; an event beyond it is refused with
    // kResultFalse.
    if (mEvents.size() == mEvents.capacity()) return kResultFalse;
    mEvents.push_back(e);
    return kResultOk;
}

} // namespace k3host
