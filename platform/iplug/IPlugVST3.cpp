#include "platform/iplug/IPlugVST3.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <system_error>

#include "platform/igraphics/IGraphicsBackend.h"
#include "platform/iplug/IParam.h"
#include "platform/iplug/IPlugVST3View.h"
#include "platform/iplug/ModuleThreads.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace iplug
{

namespace
{

constexpr int kVST2ChunkMagic = 0x43636E4B; // 'CcnK'
constexpr int kVST2ProgramChunk = 0x46504368; // 'FPCh'
constexpr int kVST2BankChunk = 0x46424368; // 'FBCh'

int32 ReadBigEndian32(const uint8_t* p)
{
  return static_cast<int32>((static_cast<uint32>(p[0]) << 24) | (static_cast<uint32>(p[1]) << 16) |
                            (static_cast<uint32>(p[2]) << 8) | static_cast<uint32>(p[3]));
}

// A host's typed text as a plain value: a display text in any letter case, else a number (for
// parameters that are not lists), read by the parameter itself. False for anything else.
bool PlainFromHostText(const IParam& p, const char* text, double& plain)
{
  if (p.MapDisplayText(text, &plain))
    return true;
  for (int i = 0; i < p.NDisplayTexts(); ++i)
  {
    if (strcasecmp(p.GetDisplayTextAtIdx(i), text) == 0)
    {
      p.GetDisplayTextAtIdx(i, &plain);
      return true;
    }
  }
  if (p.Type() == IParam::kParamTypeEnum || p.Type() == IParam::kParamTypeBool)
    return false;
  char* end = nullptr;
  const double x = std::strtod(text, &end);
  if (end == text || !std::isfinite(x))
    return false;
  plain = p.StringToValue(text);
  return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Processor half

IPlugVST3ProcessorBase::IPlugVST3ProcessorBase(const Config& config, IPlugAPIBase& plug)
  : IPlugProcessor(config), mAPI(plug)
{
  // Start with the widest configuration.
  int widest = 0, widestChans = -1;
  for (int i = 0; i < NIOConfigs(); ++i)
  {
    const IOConfig* c = GetIOConfig(i);
    const int n = c->GetTotalNChannels(kInput) + c->GetTotalNChannels(kOutput);
    if (n > widestChans)
    {
      widestChans = n;
      widest = i;
    }
  }
  MakeBusesForConfig(widest);
}

SpeakerArrangement IPlugVST3ProcessorBase::GetAPIBusTypeForChannelIOConfig(int nChannels)
{
  switch (nChannels)
  {
    case 0: return SpeakerArr::kEmpty;
    case 1: return SpeakerArr::kMono;
    case 2: return SpeakerArr::kStereo;
    default: return (SpeakerArrangement(1) << nChannels) - 1;
  }
}

void IPlugVST3ProcessorBase::MakeBusesForConfig(int configIdx)
{
  const IOConfig* cfg = GetIOConfig(configIdx);
  mInBuses.clear();
  mOutBuses.clear();
  for (int dirIdx = 0; cfg && dirIdx < 2; ++dirIdx)
  {
    const ERoute dir = dirIdx == 0 ? kInput : kOutput;
    auto& buses = dir == kInput ? mInBuses : mOutBuses;
    const int n = cfg->NBuses(dir);
    for (int b = 0; b < n; ++b)
    {
      WDL_String name;
      GetBusName(dir, b, n, name);
      AudioBus bus;
      bus.arrangement = GetAPIBusTypeForChannelIOConfig(cfg->NChansOnBusSAFE(dir, b));
      bus.name = k3::vst3::utf8ToUtf16(std::string(name.Get(), std::min(name.GetLength(), kMaxBusNameLength)));
      bus.type = b == 0 ? kMain : kAux;
      buses.push_back(bus);
    }
  }
  MakeBusChannels();
}

void IPlugVST3ProcessorBase::MakeBusChannels()
{
  for (ERoute dir : {kInput, kOutput})
  {
    std::vector<SBusChannels>& map = mBusChannels[dir == kInput ? 0 : 1];
    map.clear();
    for (size_t b = 0; b < GetBuses(dir).size(); ++b)
      map.push_back({BusChannelOffset(dir, static_cast<int>(b)), SpeakerArr::getChannelCount(GetBuses(dir)[b].arrangement)});
    SChannelSource* sources = mChannelSources[dir == kInput ? 0 : 1];
    std::fill(sources, sources + 16, SChannelSource{});
    int& sourceBuses = mSourceBuses[dir == kInput ? 0 : 1];
    sourceBuses = 0;
    for (size_t b = 0; b < map.size(); ++b)
      for (int k = 0; k < map[b].count; ++k)
        if (const int c = map[b].offset + k; c >= 0 && c < 16 && b < 16)
        {
          sources[c] = {static_cast<int>(b), k};
          sourceBuses = static_cast<int>(b) + 1;
        }
  }
}

void IPlugVST3ProcessorBase::ProcessParameterChanges(ProcessData& data, IMidiQueue& fromProcessor)
{
  IParameterChanges* changes = data.inputParameterChanges;
  if (!changes)
    return;
  const int32 nQueues = changes->getParameterCount();
  for (int32 q = 0; q < nQueues; ++q)
  {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (!queue)
      continue;
    const ParamID id = queue->getParameterId();
    const int32 nPoints = queue->getPointCount();
    for (int32 i = 0; i < nPoints; ++i)
    {
      int32 offset = 0;
      ParamValue value = 0.0;
      if (queue->getPoint(i, offset, value) != kResultOk)
        continue;
      if (id == kBypassParamID)
      {
        const bool bypassed = value > 0.5;
        if (bypassed != GetBypassed())
        {
          SetBypassed(bypassed);
          OnHostBypassChanged(bypassed);
        }
      }
      else if (id < static_cast<ParamID>(mAPI.NParams()))
      {
        const int idx = static_cast<int>(id);
        mAPI.GetParam(idx)->SetNormalized(value);
        mAPI.OnParamChange(idx, kHost, offset);
      }
      else if (id >= kMIDICCParamStartIdx)
      {
        const int index = static_cast<int>(id - kMIDICCParamStartIdx);
        const int channel = index / kCCsPerChannel;
        const int ctrl = index % kCCsPerChannel;
        IMidiMsg msg;
        msg.mOffset = offset;
        if (ctrl == 129)
        {
          int bend = static_cast<int>((2.0 * value - 1.0) * 8192.0);
          bend = std::clamp(bend, -8192, 8191) + 8192;
          msg.mStatus = static_cast<uint8_t>(0xE0 | (channel & 0x0F));
          msg.mData1 = static_cast<uint8_t>(bend & 0x7F);
          msg.mData2 = static_cast<uint8_t>((bend >> 7) & 0x7F);
        }
        else if (ctrl == 128)
        {
          msg.mStatus = static_cast<uint8_t>(0xD0 | (channel & 0x0F));
          msg.mData1 = static_cast<uint8_t>(static_cast<int>(value * 127.0));
          msg.mData2 = 0;
        }
        else
        {
          msg.mStatus = static_cast<uint8_t>(0xB0 | (channel & 0x0F));
          msg.mData1 = static_cast<uint8_t>(ctrl);
          msg.mData2 = static_cast<uint8_t>(static_cast<int>(value * 127.0));
        }
        fromProcessor.Push(msg);
        ProcessMidiMsg(msg);
      }
      // 114 to 65535 and 65537: not ours.
    }
  }
}

bool IPlugVST3ProcessorBase::SetBusArrangements(SpeakerArrangement* inputs, int numIns, SpeakerArrangement* outputs,
                                                int numOuts)
{
  // Ardour (28) and Mixbus32C (51) set arrangements the plug-in cannot follow; keep everything.
  const int host = mAPI.GetHost();
  if (host == 28 || host == 51)
    return true;

  SetChannelConnections(kInput, 0, MaxNChannels(kInput), false);
  SetChannelConnections(kOutput, 0, MaxNChannels(kOutput), false);

  if (numIns < 0 || numOuts < 0 || numIns > MaxNBuses(kInput) || numOuts > MaxNBuses(kOutput))
    return false;
  if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
    return false;

  std::vector<int> inChans, outChans;
  for (int i = 0; i < numIns; ++i)
    inChans.push_back(SpeakerArr::getChannelCount(inputs[i]));
  for (int i = 0; i < numOuts; ++i)
    outChans.push_back(SpeakerArr::getChannelCount(outputs[i]));

  const int cfg = GetIOConfigWithChanCounts(inChans, outChans);
  if (cfg < 0)
    return false;
  MakeBusesForConfig(cfg);
  return true;
}

int IPlugVST3ProcessorBase::BusChannelOffset(ERoute dir, int busIdx) const
{
  const auto& buses = GetBuses(dir);
  int offset = 0;
  for (int b = 0; b < busIdx && b < static_cast<int>(buses.size()); ++b)
    offset += SpeakerArr::getChannelCount(buses[static_cast<size_t>(b)].arrangement);
  return offset;
}

void IPlugVST3ProcessorBase::UpdateTimeInfo(const ProcessContext* ctx)
{
  ITimeInfo info;
  if (ctx)
  {
    if (ctx->state & ProcessContext::kTempoValid)
      info.mTempo = ctx->tempo;
    info.mSamplePos = static_cast<double>(ctx->projectTimeSamples);
    if (ctx->state & ProcessContext::kProjectTimeMusicValid)
      info.mPPQPos = ctx->projectTimeMusic;
    if (ctx->state & ProcessContext::kBarPositionValid)
      info.mLastBar = ctx->barPositionMusic;
    if (ctx->state & ProcessContext::kCycleValid)
    {
      info.mCycleStart = ctx->cycleStartMusic;
      info.mCycleEnd = ctx->cycleEndMusic;
    }
    if (ctx->state & ProcessContext::kTimeSigValid)
    {
      info.mNumerator = ctx->timeSigNumerator;
      info.mDenominator = ctx->timeSigDenominator;
    }
    info.mTransportIsRunning = (ctx->state & ProcessContext::kPlaying) != 0;
    info.mTransportLoopEnabled = (ctx->state & ProcessContext::kCycleActive) != 0;
  }
  else
  {
    info.mTempo = GetTempo();
  }
  SetTimeInfo(info);
}

void IPlugVST3ProcessorBase::ProcessAudio(ProcessData& data)
{
  if (data.numSamples <= 0)
    return;
  if (data.symbolicSampleSize == kSample64)
    ProcessAudioT<Sample64>(data);
  else
    ProcessAudioT<Sample32>(data);
}

template <class T>
static T** BusChannels(AudioBusBuffers& bus)
{
  if constexpr (sizeof(T) == sizeof(double))
    return reinterpret_cast<T**>(bus.channelBuffers64);
  else
    return reinterpret_cast<T**>(bus.channelBuffers32);
}

template <class T>
void IPlugVST3ProcessorBase::ProcessAudioT(ProcessData& data)
{
  const int maxIn = std::min(MaxNChannels(kInput), 16), maxOut = std::min(MaxNChannels(kOutput), 16);

  // Channel pointers of the whole block: main channels first, then the sidechain; each channel
  // of the configurations is set from its bus (null without one), one store each: a copy or a
  // clearing of the arrays would become a string instruction or a library call, each with a
  // start-up cost larger than the few pointers.
  T* inPtrs[16];
  T* outPtrs[16];
  // Per bus of the block (entry 0: no bus) its channel array and how many of its channels a
  // channel may take; a channel then takes its pointer with one compare. Returns the mask of the
  // channels handed a pointer.
  auto gather = [](const std::vector<SBusChannels>& map, const SChannelSource* sources, int sourceBuses,
                   AudioBusBuffers* buses, int32 numBuses, int maxChans, T** ptrs) {
    const int n = buses ? std::min(static_cast<int>(numBuses), static_cast<int>(map.size())) : 0;
    T** chans[17];
    int counts[17];
    chans[0] = nullptr;
    counts[0] = 0;
    for (int b = 0; b < sourceBuses; ++b)
    {
      T** const c = b < n ? BusChannels<T>(buses[b]) : nullptr;
      chans[b + 1] = c;
      counts[b + 1] = c ? static_cast<int>(buses[b].numChannels) : 0;
    }
    unsigned mask = 0;
    for (int c = 0; c < maxChans; ++c)
    {
      const SChannelSource from = sources[c];
      const int k = from.bus + 1; // 0 without a bus
      T* const p = from.channel < counts[k] ? chans[k][from.channel] : nullptr;
      ptrs[c] = p;
      mask |= static_cast<unsigned>(p != nullptr) << c;
    }
    return mask;
  };
  const unsigned inMask =
    gather(mBusChannels[0], mChannelSources[0], mSourceBuses[0], data.inputs, data.numInputs, maxIn, inPtrs);
  const unsigned outMask =
    gather(mBusChannels[1], mChannelSources[1], mSourceBuses[1], data.outputs, data.numOutputs, maxOut, outPtrs);
  if (data.outputs)
    for (int b = 0, n = std::min(static_cast<int>(data.numOutputs), static_cast<int>(mBusChannels[1].size())); b < n;
         ++b)
      if (data.outputs[b].numChannels > 0)
        data.outputs[b].silenceFlags = 0;
  SetChannelConnectionMask(kInput, inMask);
  SetChannelConnectionMask(kOutput, outMask);

  // A block longer than the set-up allowed is processed in pieces of the set-up size.
  const int chunk = std::max(GetBlockSize(), 1);
  for (int start = 0; start < data.numSamples; start += chunk)
  {
    const int n = std::min(chunk, data.numSamples - start);
    if (start > 0)
    {
      for (int c = 0; c < maxIn; ++c)
        inPtrs[c] = inPtrs[c] ? inPtrs[c] + chunk : nullptr;
      for (int c = 0; c < maxOut; ++c)
        outPtrs[c] = outPtrs[c] ? outPtrs[c] + chunk : nullptr;
    }
    AttachInputBuffers(0, maxIn, inPtrs, n);
    AttachOutputBuffers(0, maxOut, outPtrs);
    ProcessBuffers(T(0), n);
  }
}

// ---------------------------------------------------------------------------------------------
// The plug-in object

IPlugVST3::IPlugVST3(const InstanceInfo&, const Config& config)
  : IPlugAPIBase(config), IPlugVST3ProcessorBase(config, *this)
{
  // An own write of every parameter, with room for gestures and notices, without growing.
  mHeldCalls.reserve(static_cast<size_t>(NParams()) * 2 + 8);
}

IPlugVST3::~IPlugVST3()
{
  StopIdleTimer();
  StopServiceThread();
  ReleaseHostObjects();
}

namespace
{

thread_local int tHostCallDepth = 0;
thread_local int tHostCallHolds = 0;
thread_local bool tHostCallsKept = false; // by the holds of this thread (the audio thread keeps none)

} // namespace

HostCallScope::HostCallScope() { ++tHostCallDepth; }
HostCallScope::~HostCallScope() { --tHostCallDepth; }

bool IPlugVST3::InsideHostCall() { return tHostCallDepth > 0; }

HostCallHold::HostCallHold(IPlugVST3& plug) : mPlug(plug) { ++tHostCallHolds; }

HostCallHold::~HostCallHold()
{
  if (--tHostCallHolds == 0 && tHostCallsKept)
  {
    tHostCallsKept = false;
    mPlug.TellHeldCalls();
  }
}

bool IPlugVST3::HostCallsHeld() { return tHostCallHolds > 0; }

bool IPlugVST3::TellOrHold(SHeldCall::EKind kind, int paramIdx, double value)
{
  if (!HostCallsHeld())
    return true;
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> lock(mHeldMutex);
  mHeldCalls.push_back({self, kind, static_cast<ParamID>(paramIdx), value});
  tHostCallsKept = true;
  return false;
}

void IPlugVST3::TellHeldCalls()
{
  const std::thread::id self = std::this_thread::get_id();
  std::vector<SHeldCall> calls;
  {
    std::lock_guard<std::mutex> lock(mHeldMutex);
    if (mHeldCalls.empty())
      return;
    auto mine = std::stable_partition(mHeldCalls.begin(), mHeldCalls.end(),
                                      [self](const SHeldCall& c) { return c.thread == self; });
    calls.assign(mHeldCalls.begin(), mine);
    mHeldCalls.erase(mHeldCalls.begin(), mine);
  }
  // The edits in order, then the restart requests, which cover every change made meanwhile.
  bool notices = false;
  IComponentHandler* h = nullptr;
  for (const SHeldCall& c : calls)
  {
    if (c.kind == SHeldCall::kNotices)
      notices = true;
    else if (h || (h = AcquireHandler()))
    {
      if (c.kind == SHeldCall::kBegin)
        h->beginEdit(c.id);
      else if (c.kind == SHeldCall::kPerform)
        h->performEdit(c.id, c.value);
      else
        h->endEdit(c.id);
    }
  }
  if (h)
    h->release();
  if (notices)
    DeliverHostNotices();
}

void IPlugVST3::StartServiceThread()
{
  std::lock_guard<std::mutex> lock(mServiceMutex);
  // A thread stopped while it was inside a call to the host has not ended yet: it goes on.
  if (mService && !mService->ended.load())
  {
    mService->stop = false;
    return;
  }
  mService = std::make_shared<SServiceThread>();
  std::shared_ptr<SServiceThread> me = mService;
  try
  {
    me->thread = ModuleThreads().Start(CModuleThreads::Ended(me, &me->ended), [this, me] { ServiceLoop(me); });
  }
  catch (const std::system_error&)
  {
    mService.reset(); // no thread to be had: the host hears of nothing until an editor's run loop ticks
  }
}

void IPlugVST3::ServiceLoop(const std::shared_ptr<SServiceThread>& me)
{
  for (;;)
  {
    {
      std::unique_lock<std::mutex> lock(mServiceMutex);
      if (mServiceWake.wait_for(lock, std::chrono::milliseconds(kIdleTimerMs),
                                [&me] { return me->stop || ModuleUnloading(); }))
      {
        // The destructor may go on once this is seen; unlocking is the last use of the plug-in.
        me->ended.store(true);
        mServiceWake.notify_all();
        return;
      }
    }
    if (mViewDrivesIdle.load() || !IdleTimerRunning())
      continue;
    OnServiceTick();
    if (!DeliverHostNoticesFromServiceThread(*me))
    {
      me->ended.store(true); // the plug-in went with the reference this thread held: nothing of it is left
      return;
    }
  }
}

void IPlugVST3::SignalServiceStop()
{
  {
    std::lock_guard<std::mutex> lock(mServiceMutex);
    if (!mService)
      return;
    mService->stop = true;
  }
  mServiceWake.notify_all();
}

void IPlugVST3::StopServiceThread()
{
  std::unique_lock<std::mutex> lock(mServiceMutex);
  if (!mService)
    return;
  mService->stop = true;
  mServiceWake.notify_all();
  // The last reference went on the thread itself: it ends when this destructor has returned.
  if (mService->thread == std::this_thread::get_id())
    return;
  // Elsewhere the thread holds no reference to the plug-in, so it is in no call to the host and
  // holds no host object: at most the rest of a tick is left before it sees the stop.
  const std::shared_ptr<SServiceThread> me = mService;
  mServiceWake.wait(lock, [&me] { return me->ended.load(); });
}

void IPlugVST3::ReleaseHostObjects()
{
  if (mRunLoop)
  {
    mRunLoop->unregisterTimer(static_cast<Linux::ITimerHandler*>(this));
    mRunLoop->release();
    mRunLoop = nullptr;
  }
  SetHandler(nullptr);
  if (mHostContext)
  {
    mHostContext->release();
    mHostContext = nullptr;
  }
}

IComponentHandler* IPlugVST3::TakeWaitingHandler()
{
  if (!mHandlerWaiting)
    return nullptr;
  IComponentHandler* old = mComponentHandler;
  mComponentHandler = mWaitingHandler;
  mWaitingHandler = nullptr;
  mHandlerWaiting = false;
  return old;
}

void IPlugVST3::SetHandler(IComponentHandler* handler)
{
  if (handler)
    handler->addRef();
  IComponentHandler* old[2] = {nullptr, nullptr};
  {
    std::lock_guard<std::mutex> lock(mServiceMutex);
    if (mServiceCalls > 0)
    {
      // The service thread is calling the current handler: this one takes over when that call
      // has ended, and no call to the current one starts after this.
      old[0] = mHandlerWaiting ? mWaitingHandler : nullptr;
      mWaitingHandler = handler;
      mHandlerWaiting = true;
    }
    else
    {
      old[0] = TakeWaitingHandler();
      old[1] = mComponentHandler;
      mComponentHandler = handler;
    }
  }
  for (IComponentHandler* h : old)
    if (h)
      h->release();
}

IComponentHandler* IPlugVST3::AcquireHandler()
{
  std::lock_guard<std::mutex> lock(mServiceMutex);
  IComponentHandler* h = mHandlerWaiting ? mWaitingHandler : mComponentHandler;
  if (h)
    h->addRef();
  return h;
}

void IPlugVST3::RequestRestart(int32 flags) { mRestartFlags.fetch_or(flags); }

void IPlugVST3::DeliverHostNotices()
{
  if (InsideHostCall() || mRestartFlags.load() == 0 || !TellOrHold(SHeldCall::kNotices))
    return;
  IComponentHandler* h = AcquireHandler();
  if (!h)
    return;
  if (const int32 flags = mRestartFlags.exchange(0))
    h->restartComponent(flags);
  h->release();
}

bool IPlugVST3::DeliverHostNoticesFromServiceThread(SServiceThread& me)
{
  if (mRestartFlags.load() == 0)
    return true;
  IComponentHandler* h = nullptr;
  IComponentHandler* replaced[2] = {nullptr, nullptr};
  int32 flags = 0;
  {
    // Decided under the lock that stops the thread and swaps the handler: after a stop or a new
    // handler no call to the old one begins, and a call that begins holds its own references to
    // the handler and to the plug-in, which the host may let go of meanwhile (a host that lets go
    // of the plug-in without terminate has its destructor stop this thread instead).
    std::lock_guard<std::mutex> lock(mServiceMutex);
    if (me.stop || !retainIfAlive())
      return true;
    if (mServiceCalls == 0)
      replaced[0] = TakeWaitingHandler();
    h = mHandlerWaiting ? nullptr : mComponentHandler;
    if (h)
      flags = mRestartFlags.exchange(0);
    if (flags)
    {
      h->addRef();
      ++mServiceCalls;
    }
  }
  if (flags)
  {
    h->restartComponent(flags);
    std::lock_guard<std::mutex> lock(mServiceMutex);
    if (--mServiceCalls == 0)
      replaced[1] = TakeWaitingHandler();
  }
  for (IComponentHandler* r : replaced)
    if (r)
      r->release();
  if (flags)
    h->release();
  return release() != 0;
}

void PLUGIN_API IPlugVST3::onTimer()
{
  OnTimer();
  DeliverHostNotices();
}

tresult PLUGIN_API IPlugVST3::queryInterface(const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;

  void* found = nullptr;
  if (iidEqual(iid, IMidiMapping::iid))
    found = static_cast<IMidiMapping*>(this);
  else if (iidEqual(iid, ChannelContext::IInfoListener::iid))
    found = static_cast<ChannelContext::IInfoListener*>(this);
  else if (iidEqual(iid, Presonus::IGainReductionInfo::iid))
    found = static_cast<Presonus::IGainReductionInfo*>(this);
  else if (iidEqual(iid, FUnknown::iid) || iidEqual(iid, Steinberg::IPluginBase::iid) || iidEqual(iid, IComponent::iid))
    found = static_cast<IComponent*>(static_cast<IPlugVST3ComponentSide*>(this));
  else if (iidEqual(iid, IAudioProcessor::iid))
    found = static_cast<IAudioProcessor*>(this);
  else if (iidEqual(iid, IEditController::iid))
    found = static_cast<IEditController*>(static_cast<IPlugVST3ControllerSide*>(this));
  else if (iidEqual(iid, IProcessContextRequirements::iid))
    found = static_cast<IProcessContextRequirements*>(this);
  else if (iidEqual(iid, Linux::ITimerHandler::iid))
    found = static_cast<Linux::ITimerHandler*>(this);

  if (found)
  {
    addRef();
    *obj = found;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API IPlugVST3::initialize(FUnknown* context)
{
  HostCallScope scope;
  if (mInitialized)
    return kResultOk; // one object, two interfaces: a second call changes nothing
  if (context)
  {
    context->addRef();
    if (mHostContext)
      mHostContext->release();
    mHostContext = context;

    if (GetHost() == kHostNotIdentified)
    {
      if (auto* app = queryAs<IHostApplication>(context))
      {
        String128 name = {};
        if (app->getName(name) == kResultOk)
          SetHost(k3::vst3::utf16ToUtf8(name, 128).c_str(), 0);
        app->release();
      }
    }

    if (!mRunLoop)
    {
      mRunLoop = queryAs<Linux::IRunLoop>(context);
      if (mRunLoop)
        mRunLoop->registerTimer(static_cast<Linux::ITimerHandler*>(this), kIdleTimerMs);
    }
  }
  // A host that offers its run loop only to an editor's frame (or none): until an editor opens,
  // the plug-in's own thread does the work that must not wait for one.
  if (!mRunLoop)
    StartServiceThread();

  mInitialized = true;
  OnParamReset(kReset);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::terminate()
{
  HostCallScope scope;
  // The service thread may be inside a call to the host, or letting go of a host object, which
  // may wait for what the host holds around this call: it ends by itself, unwaited for.
  SignalServiceStop();
  ReleaseHostObjects();
  mInitialized = false;
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getControllerClassId(TUID)
{
  return kNotImplemented; // single component: the controller is this object
}

tresult PLUGIN_API IPlugVST3::setIoMode(IoMode) { return kResultOk; }

int32 PLUGIN_API IPlugVST3::getBusCount(MediaType type, BusDirection dir)
{
  if (type != kAudio)
    return 0;
  return static_cast<int32>(GetBuses(dir == Vst::kInput ? kInput : kOutput).size());
}

tresult PLUGIN_API IPlugVST3::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
  if (type != kAudio)
    return kInvalidArgument;
  const auto& buses = GetBuses(dir == Vst::kInput ? kInput : kOutput);
  if (index < 0 || index >= static_cast<int32>(buses.size()))
    return kInvalidArgument;
  const AudioBus& b = buses[static_cast<size_t>(index)];
  std::memset(&bus, 0, sizeof(bus));
  bus.mediaType = kAudio;
  bus.direction = dir;
  bus.channelCount = SpeakerArr::getChannelCount(b.arrangement);
  const size_t n = std::min<size_t>(b.name.size(), 127);
  std::copy(b.name.begin(), b.name.begin() + static_cast<std::ptrdiff_t>(n), bus.name);
  bus.busType = b.type;
  bus.flags = b.type == kMain ? BusInfo::kDefaultActive : 0;
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult PLUGIN_API IPlugVST3::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
  HostCallScope scope;
  if (type != kAudio)
    return kInvalidArgument;
  auto& buses = dir == Vst::kInput ? mInBuses : mOutBuses;
  if (index < 0 || index >= static_cast<int32>(buses.size()))
    return kInvalidArgument;
  buses[static_cast<size_t>(index)].active = state != 0;
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setActive(TBool state)
{
  HostCallScope scope;
  mActive = state != 0;
  OnActivate(mActive);
  OnSetupCall(true);
  // A host reads the latency after each activation: a change not yet told is no longer news, and
  // a restart for it would only make the host activate again, which clears the audio held.
  if (mActive)
    mRestartFlags.fetch_and(~kLatencyChanged);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                 SpeakerArrangement* outputs, int32 numOuts)
{
  HostCallScope scope;
  return SetBusArrangements(inputs, numIns, outputs, numOuts) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API IPlugVST3::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
  const auto& buses = GetBuses(dir == Vst::kInput ? kInput : kOutput);
  if (index < 0 || index >= static_cast<int32>(buses.size()))
    return kInvalidArgument;
  arr = buses[static_cast<size_t>(index)].arrangement;
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::canProcessSampleSize(int32 symbolicSampleSize)
{
  return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API IPlugVST3::getLatencySamples() { return static_cast<uint32>(std::max(LatencyInUse(), 0)); }

tresult PLUGIN_API IPlugVST3::setupProcessing(ProcessSetup& setup)
{
  HostCallScope scope;
  // A rate or block size the DSP cannot run at is refused; nothing changes.
  if (!std::isfinite(setup.sampleRate) || setup.sampleRate <= 0.0 || setup.maxSamplesPerBlock <= 0)
    return kInvalidArgument;
  if (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64)
    return kInvalidArgument;
  SetSampleRate(setup.sampleRate);
  if (setup.maxSamplesPerBlock != GetBlockSize())
    SetBlockSize(setup.maxSamplesPerBlock);
  mSetupRealtime.store(setup.processMode != kOffline, std::memory_order_relaxed);
  SetRealtime(setup.processMode != kOffline);
  OnReset();
  OnSetupCall(true);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setProcessing(TBool state)
{
  HostCallScope scope;
  mProcessing = state != 0;
  if (!mProcessing)
    OnReset();
  else
    OnProcessingStart();
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::process(ProcessData& data)
{
  HostCallScope scope;
  SetRealtime(data.processMode != kOffline && mSetupRealtime.load(std::memory_order_relaxed));
  ProcessParameterChanges(data, mMidiToEditor);
  UpdateTimeInfo(data.processContext);
  ProcessAudio(data);
  return kResultOk;
}

uint32 PLUGIN_API IPlugVST3::getTailSamples() { return static_cast<uint32>(std::max(GetTailSize(), 0)); }

tresult PLUGIN_API IPlugVST3::setComponentState(IBStream*)
{
  return kResultOk; // the parameters are shared with the component: nothing to mirror
}

int32 PLUGIN_API IPlugVST3::getParameterCount() { return NParams() + 1; }

tresult PLUGIN_API IPlugVST3::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
  if (paramIndex < 0 || paramIndex > NParams())
    return kInvalidArgument;
  std::memset(&info, 0, sizeof(info));
  info.unitId = kRootUnitId;
  if (paramIndex == NParams())
  {
    info.id = kBypassParamID;
    k3::vst3::copyUtf8ToUtf16(info.title, "Bypass");
    k3::vst3::copyUtf8ToUtf16(info.shortTitle, "Bypass");
    info.stepCount = 1;
    info.defaultNormalizedValue = 0.0;
    info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass;
    return kResultOk;
  }
  const IParam* p = GetParam(paramIndex);
  info.id = static_cast<ParamID>(paramIndex);
  k3::vst3::copyUtf8ToUtf16(info.title, p->GetName());
  k3::vst3::copyUtf8ToUtf16(info.shortTitle, p->GetName());
  k3::vst3::copyUtf8ToUtf16(info.units, p->GetCustomUnit());
  if (p->GetStepped() && p->GetStep() > 0.0)
    info.stepCount = static_cast<int32>(std::lround((p->GetMax() - p->GetMin()) / p->GetStep()));
  info.defaultNormalizedValue = p->GetDefault(true);
  info.flags = p->GetCanAutomate() ? ParameterInfo::kCanAutomate : ParameterInfo::kNoFlags;
  if (p->Type() == IParam::kParamTypeEnum || p->Type() == IParam::kParamTypeBool)
    info.flags |= ParameterInfo::kIsList;
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
  if (!string)
    return kInvalidArgument;
  if (id == kBypassParamID)
  {
    k3::vst3::copyUtf8ToUtf16(string, 128, valueNormalized > 0.5 ? "on" : "off");
    return kResultOk;
  }
  const IParam* p = GetParam(static_cast<int>(id));
  if (!p || id >= static_cast<ParamID>(NParams()))
    return kResultFalse;
  WDL_String text;
  p->GetDisplay(valueNormalized, true, text);
  k3::vst3::copyUtf8ToUtf16(string, 128, text.Get());
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized)
{
  if (!string)
    return kInvalidArgument;
  const std::string text = k3::vst3::utf16ToUtf8(string, 128);
  if (id == kBypassParamID)
  {
    const bool on = strcasecmp(text.c_str(), "on") == 0 || text == "1";
    if (!on && strcasecmp(text.c_str(), "off") != 0 && text != "0")
      return kResultFalse;
    valueNormalized = on ? 1.0 : 0.0;
    return kResultOk;
  }
  if (id >= static_cast<ParamID>(NParams()))
    return kResultFalse;
  const IParam* p = GetParam(static_cast<int>(id));
  double plain = 0.0;
  if (!PlainFromHostText(*p, text.c_str(), plain))
    return kResultFalse;
  valueNormalized = p->ToNormalized(plain);
  return kResultOk;
}

ParamValue PLUGIN_API IPlugVST3::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
  if (id < static_cast<ParamID>(NParams()))
    return GetParam(static_cast<int>(id))->FromNormalized(valueNormalized);
  return valueNormalized;
}

ParamValue PLUGIN_API IPlugVST3::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
  if (id < static_cast<ParamID>(NParams()))
    return GetParam(static_cast<int>(id))->ToNormalized(plainValue);
  return plainValue;
}

ParamValue PLUGIN_API IPlugVST3::getParamNormalized(ParamID id)
{
  if (id == kBypassParamID)
    return mBypassParamValue.load();
  if (id < static_cast<ParamID>(NParams()))
    return GetParam(static_cast<int>(id))->GetNormalized();
  return 0.0;
}

// The controller side only updates the parameter and the editor; the DSP follows through process().
tresult PLUGIN_API IPlugVST3::setParamNormalized(ParamID id, ParamValue value)
{
  HostCallScope scope;
  if (id == kBypassParamID)
  {
    mBypassParamValue.store(std::clamp(value, 0.0, 1.0));
    return kResultOk;
  }
  if (id >= static_cast<ParamID>(NParams()))
    return kResultFalse;
  GetParam(static_cast<int>(id))->SetNormalized(value);
  SendParameterValueFromDelegate(static_cast<int>(id), value, true);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setComponentHandler(IComponentHandler* handler)
{
  HostCallScope scope;
  SetHandler(handler);
  return kResultOk;
}

void IPlugVST3::GetEditorSizeHint(int& width, int& height) const
{
  width = mLastViewWidth > 0 ? mLastViewWidth : mEditorWidth;
  height = mLastViewHeight > 0 ? mLastViewHeight : mEditorHeight;
}

void IPlugVST3::SetEditorSizeHint(int width, int height)
{
  mLastViewWidth = width;
  mLastViewHeight = height;
}

bool IPlugVST3::ClaimEditor(const void* view)
{
  if (mEditorView && mEditorView != view)
    return false;
  mEditorView = view;
  return true;
}

void IPlugVST3::ReleaseEditor(const void* view)
{
  if (mEditorView == view)
    mEditorView = nullptr;
}

IPlugView* PLUGIN_API IPlugVST3::createView(FIDString name)
{
  HostCallScope scope;
  if (!name || std::strcmp(name, "editor") != 0 || !mHasUI || !HasEditorFunctions())
    return nullptr;
  // Without its graphics backend the plug-in has no editor but keeps processing.
  if (!igraphics::GraphicsBackendAvailable())
    return nullptr;
  return new IPlugVST3View(*this);
}

tresult PLUGIN_API IPlugVST3::getMidiControllerAssignment(int32, int16, CtrlNumber, ParamID&)
{
  return kResultFalse; // no MIDI input
}

tresult PLUGIN_API IPlugVST3::setChannelContextInfos(IAttributeList*) { return kResultOk; }

uint32 PLUGIN_API IPlugVST3::getProcessContextRequirements()
{
  return IProcessContextRequirements::kNeedTempo | IProcessContextRequirements::kNeedTransportState |
         IProcessContextRequirements::kNeedProjectTimeMusic | IProcessContextRequirements::kNeedTimeSignature |
         IProcessContextRequirements::kNeedBarPositionMusic | IProcessContextRequirements::kNeedCycleMusic;
}

double IPlugVST3::GetGainReductionInDb()
{
  if (GetBypassed())
    return 0.0;
  const double g = std::fabs(GetGainReduction());
  // A gain of 0 would be minus infinity; the system's floor is -144 dB.
  if (!(g > 6.309e-08))
    return -144.0;
  return 8.685889638065037 * std::log(g);
}

void IPlugVST3::SetLatency(int samples)
{
  IPlugProcessor::SetLatency(samples);
  RequestRestart(kLatencyChanged);
}

void IPlugVST3::InformHostOfParameterDetailsChange() { RequestRestart(kParamTitlesChanged); }

void IPlugVST3::InformHostOfPresetChange() { RequestRestart(kParamValuesChanged); }

// Edits come from the editor on the host's thread.
void IPlugVST3::BeginInformHostOfParamChange(int paramIdx)
{
  if (!TellOrHold(SHeldCall::kBegin, paramIdx))
    return;
  if (IComponentHandler* h = AcquireHandler())
  {
    h->beginEdit(static_cast<ParamID>(paramIdx));
    h->release();
  }
}

void IPlugVST3::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  if (!TellOrHold(SHeldCall::kPerform, paramIdx, normalizedValue))
    return;
  if (IComponentHandler* h = AcquireHandler())
  {
    h->performEdit(static_cast<ParamID>(paramIdx), normalizedValue);
    h->release();
  }
}

void IPlugVST3::EndInformHostOfParamChange(int paramIdx)
{
  if (!TellOrHold(SHeldCall::kEnd, paramIdx))
    return;
  if (IComponentHandler* h = AcquireHandler())
  {
    h->endEdit(static_cast<ParamID>(paramIdx));
    h->release();
  }
}

void IPlugVST3::UpdateControllerParams(bool bypassed) { mBypassParamValue.store(bypassed ? 1.0 : 0.0); }

tresult IPlugVST3::ComponentGetState(IBStream* state)
{
  HostCallScope scope;
  if (!state)
    return kInvalidArgument;
  IByteChunk chunk;
  if (!SerializeState(chunk))
    return kResultFalse;
  if (chunk.Size() > 0 && state->write(chunk.GetData(), chunk.Size(), nullptr) != kResultOk)
    return kResultFalse;
  int32 bypass = GetBypassed() ? 1 : 0;
  if (state->write(&bypass, sizeof(bypass), nullptr) != kResultOk)
    return kResultFalse;
  return kResultOk;
}

bool IPlugVST3::ReadVST2StateChunk(IBStream* stream, IByteChunk& chunk)
{
  // fxProgram / fxBank header of an opaque chunk: the magic, a size, the kind ('FPCh' or 'FBCh'),
  // then (big-endian) the chunk size at 56 (program) or 156 (bank) and the chunk behind it.
  uint8_t head[160] = {};
  int32 got = 0;
  if (stream->seek(0, IBStream::kIBSeekSet, nullptr) != kResultOk)
    return false;
  if (stream->read(head, sizeof(head), &got) != kResultOk || got < 60)
    return false;
  if (ReadBigEndian32(head) != kVST2ChunkMagic)
    return false;
  const int32 kind = ReadBigEndian32(head + 8);
  int sizePos = 0;
  if (kind == kVST2ProgramChunk)
    sizePos = 56;
  else if (kind == kVST2BankChunk && got >= 160)
    sizePos = 156;
  else
    return false;
  const int32 size = ReadBigEndian32(head + sizePos);
  if (size < 0 || size > (1 << 28))
    return false;
  if (stream->seek(sizePos + 4, IBStream::kIBSeekSet, nullptr) != kResultOk)
    return false;
  // The size is the file's claim: the buffer grows only with bytes the stream delivers.
  chunk.Clear();
  uint8_t block[4096];
  for (int32 left = size; left > 0;)
  {
    const int32 want = std::min<int32>(left, static_cast<int32>(sizeof(block)));
    int32 got = 0;
    if (stream->read(block, want, &got) != kResultOk || got <= 0 || got > want)
      return false;
    chunk.PutBytes(block, got);
    left -= got;
  }
  return true;
}

tresult IPlugVST3::ComponentSetState(IBStream* state)
{
  HostCallScope scope;
  if (!state)
    return kInvalidArgument;

  IByteChunk vst2;
  if (ReadVST2StateChunk(state, vst2))
  {
    const int len = vst2.Size();
    const uint8_t* d = vst2.GetData();
    int header = 0;
    if (len > 3 && std::memcmp(d, "tffp", 4) == 0)
      header = len > 7 ? 8 : -1;
    int start = -1;
    if (header >= 0 && header + 4 <= len)
    {
      int32 textLen = 0;
      vst2.Get(&textLen, header);
      const int64_t end = static_cast<int64_t>(header) + 4 + textLen;
      start = (textLen >= 0 && end < len) ? static_cast<int>(end + 1) : -1;
    }
    if (start < 0)
      return kResultFalse;
    if (UnserializeState(vst2, start) <= start)
      return kResultFalse; // broken, nothing applied
    OnSetupCall(!mActive);
    return kResultOk;
  }

  IByteChunk chunk;
  if (state->seek(0, IBStream::kIBSeekSet, nullptr) != kResultOk)
    return kResultFalse;
  const bool wavelab = GetHost() == 31 || GetHost() == 32;
  uint8_t block[128];
  for (;;)
  {
    int32 got = 0;
    const tresult r = state->read(block, sizeof(block), &got);
    if (r != kResultOk && !wavelab)
      break;
    if (got <= 0)
      break;
    chunk.PutBytes(block, got);
  }

  const int pos = UnserializeState(chunk, 0);
  if (pos <= 0) // 0: no chunk; -1: a broken chunk, of which nothing was applied
    return kResultFalse;

  int32 bypass = 0;
  if (state->seek(pos, IBStream::kIBSeekSet, nullptr) != kResultOk)
    return kResultFalse;
  int32 got = 0;
  if (state->read(&bypass, sizeof(bypass), &got) != kResultOk)
    return kResultFalse;
  const bool bypassed = got == static_cast<int32>(sizeof(bypass)) && bypass != 0;
  UpdateControllerParams(bypassed);
  // The processor takes the restored flag too, so that the next save writes it back.
  if (bypassed != GetBypassed())
  {
    SetBypassed(bypassed);
    OnHostBypassChanged(bypassed);
  }
  OnRestoreState();
  OnSetupCall(!mActive);
  return kResultOk;
}

} // namespace iplug
