// K3Probe: a small VST 3 effect that shows a host's behaviour in its output, used to test
// k3host. Audio passes through; each point of the "Probe" parameter's queue is written into
// the last output channel at its sample offset as 10 + value; the run loop's timer ticks and
// the parameter values travel in the state; a "Latency" change is reported from the timer.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/vst3/vst3.h"
#include "platform/vst3/vst3_refcount.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Each id is also the index into mValues and the index given to getParameterInfo.
constexpr ParamID kGain = 0, kProbe = 1, kTicks = 2, kLatency = 3;
constexpr int kNumProbeParams = 4;
// A normalised Latency of 1 means 4096 samples, so 0.25 gives 1024.
constexpr double kMaxLatency = 4096;
// getState writes this before the values, and setState refuses any stream that does not start with
// it.
constexpr uint32 kStateMagic = 0x4B335052; // "K3PR"

// K3PROBE_CRASH=entry or =process makes the probe crash there (to test a host's crash handling).
bool crashWanted(const char* where)
{
    // Only an exact match of the variable's whole value triggers a crash.
    const char* v = std::getenv("K3PROBE_CRASH");
    return v && std::strcmp(v, where) == 0;
}

void crash()
{
    // The volatile keeps the store through the null pointer from being optimised away, so the
    // process faults right here.
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

// createInstance compares the requested class id against this one.
const FUID kProbeCid(0x6B337072, 0x6F626521, 0x4B336830, 0x73747E01);

// One object plays the component, the controller and the timer handler. Reference counting comes
// from RefCounted through addRef and release.
class Probe final : public IComponent,
                    public IAudioProcessor,
                    public IEditController,
                    public Linux::ITimerHandler,
                    public k3::vst3::RefCounted {
public:
    // FUnknown
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        // FUnknown and IPluginBase resolve through IComponent, so each query returns the same base
        // pointer. Only a successful query adds a reference.
        if (!obj) return kInvalidArgument;
        void* p = nullptr;
        if (iidEqual(iid, FUnknown::iid) || iidEqual(iid, IPluginBase::iid) || iidEqual(iid, IComponent::iid))
            p = static_cast<IComponent*>(this);
        else if (iidEqual(iid, IAudioProcessor::iid))
            p = static_cast<IAudioProcessor*>(this);
        else if (iidEqual(iid, IEditController::iid))
            p = static_cast<IEditController*>(this);
        else if (iidEqual(iid, Linux::ITimerHandler::iid))
            p = static_cast<Linux::ITimerHandler*>(this);
        *obj = p;
        if (!p) return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return retain(); }
    uint32 PLUGIN_API release() override { return drop(); }

    // IPluginBase (one object, both roles: initialise once)
    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        // A host that initialises the component and then the controller reaches this object twice.
        // The second call returns kResultFalse and changes nothing.
        if (mInitialized) return kResultFalse;
        mInitialized = true;
        if (context) {
            void* rl = nullptr;
            // The timer exists only when the context offers a run loop, and it fires every 20 ms.
            // The reference from the query is kept until terminate releases it.
            if (context->queryInterface(Linux::IRunLoop::iid, &rl) == kResultOk && rl) {
                mRunLoop = static_cast<Linux::IRunLoop*>(rl);
                mRunLoop->registerTimer(static_cast<Linux::ITimerHandler*>(this), 20);
            }
        }
        return kResultOk;
    }
    tresult PLUGIN_API terminate() override
    {
        // The timer is unregistered before the run loop is released. The flag is then reset so
        // that initialize can run again.
        if (mRunLoop) {
            mRunLoop->unregisterTimer(static_cast<Linux::ITimerHandler*>(this));
            mRunLoop->release();
            mRunLoop = nullptr;
        }
        mInitialized = false;
        return kResultOk;
    }

    // IComponent
    tresult PLUGIN_API getControllerClassId(TUID) override { return kNotImplemented; }
    tresult PLUGIN_API setIoMode(IoMode) override { return kResultOk; }
    // There is one audio bus in each direction and no event buses.
    int32 PLUGIN_API getBusCount(MediaType type, BusDirection) override { return type == kAudio ? 1 : 0; }
    tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override
    {
        if (type != kAudio || index != 0) return kInvalidArgument;
        bus.mediaType = kAudio;
        bus.direction = dir;
        // The count is the one from the last accepted arrangement, which starts at 2.
        bus.channelCount = mChannels;
        k3::vst3::copyUtf8ToUtf16(bus.name, dir == kInput ? "In" : "Out");
        bus.busType = kMain;
        bus.flags = BusInfo::kDefaultActive;
        return kResultOk;
    }
    tresult PLUGIN_API getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult PLUGIN_API activateBus(MediaType, BusDirection, int32, TBool) override { return kResultOk; }
    tresult PLUGIN_API setActive(TBool) override { return kResultOk; }
    tresult PLUGIN_API setState(IBStream* state) override
    {
        // The stream is the magic followed by four native doubles. Short reads, a wrong magic and
        // values outside 0..1 are rejected. The negated test also rejects NaN. Nothing is stored
        // until every value has passed, so a bad stream leaves the state as it was.
        if (!state) return kInvalidArgument;
        uint32 magic = 0;
        double values[kNumProbeParams];
        int32 got = 0;
        if (state->read(&magic, sizeof(magic), &got) != kResultOk || got != sizeof(magic) || magic != kStateMagic)
            return kResultFalse;
        if (state->read(values, sizeof(values), &got) != kResultOk || got != sizeof(values)) return kResultFalse;
        for (int i = 0; i < kNumProbeParams; ++i)
            if (!(values[i] >= 0 && values[i] <= 1)) return kResultFalse;
        for (int i = 0; i < kNumProbeParams; ++i) mValues[i] = values[i];
        return kResultOk;
    }
    tresult PLUGIN_API getState(IBStream* state) override
    {
        if (!state) return kInvalidArgument;
        uint32 magic = kStateMagic;
        double values[kNumProbeParams];
        for (int i = 0; i < kNumProbeParams; ++i) values[i] = mValues[i];
        // Ticks are saved as count / 1e6, capped at 1. For example, 1500 ticks are saved as
        // 0.0015, and normalizedParamToPlain turns that back into 1500.
        values[kTicks] = std::min(1.0, mTicks.load() / 1e6);
        if (state->write(&magic, sizeof(magic), nullptr) != kResultOk) return kResultFalse;
        // The values are written as raw memory, in the same layout that setState reads.
        return state->write(values, sizeof(values), nullptr);
    }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* ins, int32 numIns, SpeakerArrangement* outs,
                                          int32 numOuts) override
    {
        // Only one input bus and one output bus with the same arrangement, mono or stereo, are
        // accepted.
        if (numIns != 1 || numOuts != 1 || ins[0] != outs[0]) return kResultFalse;
        const int32 n = SpeakerArr::getChannelCount(ins[0]);
        if (n < 1 || n > 2) return kResultFalse;
        mChannels = n;
        return kResultOk;
    }
    tresult PLUGIN_API getBusArrangement(BusDirection, int32 index, SpeakerArrangement& arr) override
    {
        if (index != 0) return kInvalidArgument;
        arr = mChannels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
        return kResultOk;
    }
    tresult PLUGIN_API canProcessSampleSize(int32 size) override { return size == kSample32 ? kResultOk : kResultFalse; }
    // This returns the latency onTimer last applied, so a Latency change shows here only after a
    // timer tick.
    uint32 PLUGIN_API getLatencySamples() override { return mReportedLatency; }
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override
    {
        // Only 32-bit processing with a positive maximum block size is accepted.
        return setup.symbolicSampleSize == kSample32 && setup.maxSamplesPerBlock > 0 ? kResultOk : kResultFalse;
    }
    tresult PLUGIN_API setProcessing(TBool) override { return kResultOk; }
    tresult PLUGIN_API process(ProcessData& data) override
    {
        if (crashWanted("process")) crash();
        // Points of the probe parameter are remembered and written after the audio copy.
        int32 marks = 0;
        // At most 64 Probe points per block are marked. Points past that still set the value but
        // leave no mark.
        int32 markOffset[64];
        double markValue[64];
        if (IParameterChanges* changes = data.inputParameterChanges) {
            for (int32 i = 0; i < changes->getParameterCount(); ++i) {
                IParamValueQueue* q = changes->getParameterData(i);
                if (!q) continue;
                const ParamID id = q->getParameterId();
                for (int32 k = 0; k < q->getPointCount(); ++k) {
                    int32 offset = 0;
                    double value = 0;
                    if (q->getPoint(k, offset, value) != kResultOk) continue;
                    // Every point except those for Ticks sets its parameter, in queue and point
                    // order, so a queue's last point decides the value after the block.
                    if (id < ParamID(kNumProbeParams) && id != kTicks) mValues[id] = value;
                    if (id == kProbe && marks < 64) {
                        markOffset[marks] = offset;
                        markValue[marks++] = value;
                    }
                }
            }
        }
        // A block with no samples still takes its parameter points. This is how points at frame 0
        // reach the probe before any audio.
        if (data.numSamples <= 0 || data.numInputs < 1 || data.numOutputs < 1 || !data.inputs || !data.outputs)
            return kResultOk;
        // Normalised Gain 0.5 gives unity, and 1 gives 2.
        const float gain = static_cast<float>(2.0 * mValues[kGain]);
        AudioBusBuffers& in = data.inputs[0];
        AudioBusBuffers& out = data.outputs[0];
        // Output channels that have no input channel get silence.
        for (int32 c = 0; c < out.numChannels; ++c) {
            float* dst = out.channelBuffers32[c];
            const float* src = c < in.numChannels ? in.channelBuffers32[c] : nullptr;
            for (int32 i = 0; i < data.numSamples; ++i) dst[i] = src ? src[i] * gain : 0.0f;
        }
        // Marks are written after the audio copy and overwrite it. A point of 0.25 at offset 7
        // sets sample 7 of the last channel to 10.25. Offsets outside the block are ignored.
        float* last = out.channelBuffers32[out.numChannels - 1];
        for (int32 m = 0; m < marks; ++m)
            if (markOffset[m] >= 0 && markOffset[m] < data.numSamples) last[markOffset[m]] = static_cast<float>(10.0 + markValue[m]);
        return kResultOk;
    }
    uint32 PLUGIN_API getTailSamples() override { return 0; }

    // IEditController
    tresult PLUGIN_API setComponentState(IBStream*) override { return kResultOk; }
    int32 PLUGIN_API getParameterCount() override { return kNumProbeParams; }
    tresult PLUGIN_API getParameterInfo(int32 index, ParameterInfo& info) override
    {
        if (index < 0 || index >= kNumProbeParams) return kInvalidArgument;
        static const char* const titles[] = {"Gain", "Probe", "Ticks", "Latency"};
        static const char* const units[] = {"x", "", "", "samples"};
        std::memset(&info, 0, sizeof(info));
        info.id = static_cast<ParamID>(index);
        k3::vst3::copyUtf8ToUtf16(info.title, titles[index]);
        k3::vst3::copyUtf8ToUtf16(info.shortTitle, titles[index]);
        k3::vst3::copyUtf8ToUtf16(info.units, units[index]);
        info.defaultNormalizedValue = index == kGain ? 0.5 : 0.0;
        info.flags = index == kTicks ? ParameterInfo::kIsReadOnly : ParameterInfo::kCanAutomate;
        return kResultOk;
    }
    tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue v, String128 string) override
    {
        if (id >= ParamID(kNumProbeParams)) return kInvalidArgument;
        char text[64];
        // The display text is the plain value with three decimals: Gain 0.5 shows as "1.000" and
        // Latency 0.25 as "1024.000".
        std::snprintf(text, sizeof(text), "%.3f", normalizedParamToPlain(id, v));
        k3::vst3::copyUtf8ToUtf16(string, 128, text);
        return kResultOk;
    }
    // Text is never converted here, so Session's normalizedFromPlain refuses every non-numeric
    // value for this plug-in.
    tresult PLUGIN_API getParamValueByString(ParamID, TChar*, ParamValue&) override { return kNotImplemented; }
    ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue v) override
    {
        return id == kGain ? 2.0 * v : id == kLatency ? std::round(v * kMaxLatency) : id == kTicks ? v * 1e6 : v;
    }
    ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plain) override
    {
        // Whatever the parameter, the result is clamped to 0..1.
        const double n = id == kGain ? plain / 2.0 : id == kLatency ? plain / kMaxLatency : plain;
        return std::min(1.0, std::max(0.0, n));
    }
    ParamValue PLUGIN_API getParamNormalized(ParamID id) override { return id < ParamID(kNumProbeParams) ? mValues[id].load() : 0.0; }
    tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue v) override
    {
        if (id >= ParamID(kNumProbeParams)) return kInvalidArgument;
        mValues[id] = v;
        return kResultOk;
    }
    tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override
    {
        // The new handler gets its reference before the old one is released, so setting the same
        // handler again keeps it alive.
        if (handler) handler->addRef();
        if (mHandler) mHandler->release();
        mHandler = handler;
        return kResultOk;
    }
    IPlugView* PLUGIN_API createView(FIDString) override { return nullptr; }

    // Linux::ITimerHandler: the idle work, where a latency change is handed to the host.
    void PLUGIN_API onTimer() override
    {
        // A restart is requested only when the rounded wanted latency differs from the reported
        // one. The host then reads the new value through getLatencySamples.
        ++mTicks;
        const uint32 wanted = static_cast<uint32>(std::round(mValues[kLatency] * kMaxLatency));
        if (wanted != mReportedLatency) {
            mReportedLatency = wanted;
            if (mHandler) mHandler->restartComponent(kLatencyChanged);
        }
    }

private:
    // The destructor is private, so the object can only be deleted through release. It drops the
    // handler reference it still holds.
    ~Probe()
    {
        if (mHandler) mHandler->release();
    }

    bool mInitialized = false;
    int32 mChannels = 2;
    // Gain starts at unity and the rest at 0. The values are atomic because process, the timer and
    // the controller calls all read and write them.
    std::atomic<double> mValues[kNumProbeParams] = {{0.5}, {0.0}, {0.0}, {0.0}};
    std::atomic<uint32> mTicks{0};
    uint32 mReportedLatency = 0;
    Linux::IRunLoop* mRunLoop = nullptr;
    IComponentHandler* mHandler = nullptr;
};

class ProbeFactory final : public IPluginFactory2 {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (!obj) return kInvalidArgument;
        if (iidEqual(iid, FUnknown::iid) || iidEqual(iid, IPluginFactory::iid) || iidEqual(iid, IPluginFactory2::iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The factory is a static object that is never freed, so reference counting is a no-op that
    // always reports 1.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override
    {
        std::memset(info, 0, sizeof(*info));
        k3::vst3::copyString8(info->vendor, "k3 tests");
        info->flags = PFactoryInfo::kNoFlags;
        return kResultOk;
    }
    int32 PLUGIN_API countClasses() override { return 1; }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
    {
        if (index != 0) return kInvalidArgument;
        fillClassInfo(info);
        return kResultOk;
    }
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
    {
        if (index != 0) return kInvalidArgument;
        fillClassInfo(info);
        k3::vst3::copyString8(info->subCategories, PlugType::kFx);
        k3::vst3::copyString8(info->version, "1.0.0");
        k3::vst3::copyString8(info->sdkVersion, "VST 3.7.11");
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override
    {
        if (!obj) return kInvalidArgument;
        *obj = nullptr;
        // A different class id gives kResultFalse and creates no object.
        if (!iidEqual(cid, kProbeCid.data)) return kResultFalse;
        Probe* p = new Probe;
        const tresult r = p->queryInterface(iid, obj);
        p->release();
        return r;
    }

private:
    // The fields the plain and the extended class record share.
    template <class Info>
    static void fillClassInfo(Info* info)
    {
        // The record is zeroed first, so any field left unset here is empty.
        std::memset(info, 0, sizeof(*info));
        kProbeCid.toTUID(info->cid);
        info->cardinality = PClassInfo::kManyInstances;
        k3::vst3::copyString8(info->category, kVstAudioEffectClass);
        k3::vst3::copyString8(info->name, "K3Probe");
    }
};

ProbeFactory gFactory;

} // namespace

extern "C" {
__attribute__((visibility("default"))) IPluginFactory* GetPluginFactory() { return &gFactory; }
// Setting K3PROBE_CRASH=entry makes loading the module crash here, before any factory call.
__attribute__((visibility("default"))) bool ModuleEntry(void*)
{
    if (crashWanted("entry")) crash();
    return true;
}
__attribute__((visibility("default"))) bool ModuleExit() { return true; }
}
