#pragma once
// VST 3 wrapper: one object that is the component, the audio processor and the edit controller.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/iplug/IPlugAPIBase.h"
#include "platform/iplug/IPlugProcessor.h"
#include "platform/vst3/vst3.h"
#include "platform/vst3/vst3_refcount.h"

namespace iplug
{

// IComponent and IEditController both have setState/getState in different slots: each side gets
// its own forwarding pair.
class IPlugVST3ComponentSide : public Steinberg::Vst::IComponent
{
public:
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) final { return ComponentSetState(state); }
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) final { return ComponentGetState(state); }

protected:
  virtual Steinberg::tresult ComponentSetState(Steinberg::IBStream* state) = 0;
  virtual Steinberg::tresult ComponentGetState(Steinberg::IBStream* state) = 0;
};

class IPlugVST3ControllerSide : public Steinberg::Vst::IEditController
{
public:
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) final { return ControllerSetState(state); }
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) final { return ControllerGetState(state); }

protected:
  virtual Steinberg::tresult ControllerSetState(Steinberg::IBStream* state) = 0;
  virtual Steinberg::tresult ControllerGetState(Steinberg::IBStream* state) = 0;
};

// Single-producer single-consumer queue of MIDI messages from the processor to the editor; one slot stays free.
class IMidiQueue
{
public:
  explicit IMidiQueue(int size = 1024) : mBuf(static_cast<size_t>(size)) {}
  bool Push(const IMidiMsg& msg)
  {
    const size_t w = mWrite.load(std::memory_order_relaxed);
    const size_t next = (w + 1) % mBuf.size();
    if (next == mRead.load(std::memory_order_acquire))
      return false;
    mBuf[w] = msg;
    mWrite.store(next, std::memory_order_release);
    return true;
  }
  bool Pop(IMidiMsg& msg)
  {
    const size_t r = mRead.load(std::memory_order_relaxed);
    if (r == mWrite.load(std::memory_order_acquire))
      return false;
    msg = mBuf[r];
    mRead.store((r + 1) % mBuf.size(), std::memory_order_release);
    return true;
  }

private:
  std::vector<IMidiMsg> mBuf;
  std::atomic<size_t> mRead{0};
  std::atomic<size_t> mWrite{0};
};

class IPlugVST3;

// The processor half of the wrapper: parameter queues, bus arrangements, buffers.
class IPlugVST3ProcessorBase : public IPlugProcessor
{
public:
  struct AudioBus
  {
    Steinberg::Vst::SpeakerArrangement arrangement = 0;
    std::u16string name;
    Steinberg::Vst::BusType type = Steinberg::Vst::kMain;
    bool active = true;
  };

  IPlugVST3ProcessorBase(const Config& config, IPlugAPIBase& plug);

  // Applies every point of every host parameter queue, in order, with its sample offset.
  void ProcessParameterChanges(Steinberg::Vst::ProcessData& data, IMidiQueue& fromProcessor);
  bool SetBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, int numIns,
                          Steinberg::Vst::SpeakerArrangement* outputs, int numOuts);
  static Steinberg::Vst::SpeakerArrangement GetAPIBusTypeForChannelIOConfig(int nChannels);
  // Removes all buses and adds those of the configuration.
  void MakeBusesForConfig(int configIdx);

  const std::vector<AudioBus>& GetBuses(ERoute dir) const { return dir == kInput ? mInBuses : mOutBuses; }
  IMidiQueue& GetMidiQueueToEditor() { return mMidiToEditor; }

protected:
  void ProcessAudio(Steinberg::Vst::ProcessData& data);
  void UpdateTimeInfo(const Steinberg::Vst::ProcessContext* context);
  int BusChannelOffset(ERoute dir, int busIdx) const;

  IPlugAPIBase& mAPI;
  std::vector<AudioBus> mInBuses;
  std::vector<AudioBus> mOutBuses;
  IMidiQueue mMidiToEditor;

private:
  // Where each bus's channels go in the channel pointers of a block (made with the buses).
  struct SBusChannels
  {
    int offset; // the bus's first channel
    int count;  // its arrangement's channels
  };
  std::vector<SBusChannels> mBusChannels[2]; // inputs, outputs
  // The same per channel of a block: its bus (-1: none) and its channel in the bus.
  struct SChannelSource
  {
    int bus = -1;
    int channel = 0;
  };
  SChannelSource mChannelSources[2][16];
  int mSourceBuses[2] = {0, 0}; // the buses the channels take from: 0 to one past the last (at most 16)
  void MakeBusChannels();
  template <class T>
  void ProcessAudioT(Steinberg::Vst::ProcessData& data);
};

// Marks the calling thread as inside a call from the host for the scope's length: what the
// plug-in would tell the host meanwhile waits for a tick.
class HostCallScope
{
public:
  HostCallScope();
  ~HostCallScope();
  HostCallScope(const HostCallScope&) = delete;
  HostCallScope& operator=(const HostCallScope&) = delete;
};

// Held by a thread for as long as it holds a lock that the audio thread or a set-up takes: a host
// may wait for its audio thread, or set the plug-in up again, inside a call from the plug-in. What
// the plug-in tells the host meanwhile (edits, restart requests) waits, and is told in order, on
// this thread, as the thread's last hold ends.
class HostCallHold
{
public:
  explicit HostCallHold(IPlugVST3& plug);
  ~HostCallHold();
  HostCallHold(const HostCallHold&) = delete;
  HostCallHold& operator=(const HostCallHold&) = delete;

private:
  IPlugVST3& mPlug;
};

// A lock that the audio thread or a set-up takes, with a HostCallHold around it: the lock is
// released first, then the held calls are made.
template <class Mutex>
class HostHeldLock
{
public:
  HostHeldLock(IPlugVST3& plug, Mutex& mutex) : mHold(plug), mLock(mutex) {}

private:
  HostCallHold mHold;
  std::lock_guard<Mutex> mLock;
};

class IPlugVST3 : public IPlugAPIBase,
                  public IPlugVST3ProcessorBase,
                  public IPlugVST3ComponentSide,
                  public Steinberg::Vst::IAudioProcessor,
                  public IPlugVST3ControllerSide,
                  public Steinberg::Vst::IMidiMapping,
                  public Steinberg::Vst::ChannelContext::IInfoListener,
                  public Presonus::IGainReductionInfo,
                  public Steinberg::Vst::IProcessContextRequirements,
                  public Steinberg::Linux::ITimerHandler,
                  public k3::vst3::RefCounted
{
public:
  IPlugVST3(const InstanceInfo& info, const Config& config);
  ~IPlugVST3() override;

  // FUnknown: one reference count for every interface.
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return retain(); }
  Steinberg::uint32 PLUGIN_API release() override { return drop(); }

  // IPluginBase (both sides share one initialisation)
  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  Steinberg::tresult PLUGIN_API terminate() override;

  // IComponent
  Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
  Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
  Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
  Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                           Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
  Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                               Steinberg::Vst::RoutingInfo& outInfo) override;
  Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                            Steinberg::int32 index, Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;

  // IAudioProcessor
  Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                   Steinberg::Vst::SpeakerArrangement* outputs,
                                                   Steinberg::int32 numOuts) override;
  Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                  Steinberg::Vst::SpeakerArrangement& arr) override;
  Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
  Steinberg::uint32 PLUGIN_API getLatencySamples() override;
  Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
  Steinberg::uint32 PLUGIN_API getTailSamples() override;

  // IEditController
  Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
  Steinberg::int32 PLUGIN_API getParameterCount() override;
  Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                 Steinberg::Vst::ParameterInfo& info) override;
  Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id,
                                                      Steinberg::Vst::ParamValue valueNormalized,
                                                      Steinberg::Vst::String128 string) override;
  Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                      Steinberg::Vst::ParamValue& valueNormalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID id,
                                                               Steinberg::Vst::ParamValue valueNormalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID id,
                                                               Steinberg::Vst::ParamValue plainValue) override;
  Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                   Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

  // IMidiMapping
  Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                            Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                            Steinberg::Vst::ParamID& id) override;
  // IInfoListener
  Steinberg::tresult PLUGIN_API setChannelContextInfos(Steinberg::Vst::IAttributeList* list) override;
  // IGainReductionInfo
  double PLUGIN_API getGainReductionValueInDb() override { return GetGainReductionInDb(); }
  // IProcessContextRequirements
  Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;
  // ITimerHandler: the 20 ms idle tick, from the host's run loop or a host's own loop.
  void PLUGIN_API onTimer() override;

  // The host's gain-reduction reading: 0 dB while the host bypass is set.
  double GetGainReductionInDb();

  // Framework operations towards the host. The latency the host reads changes at once; the host
  // hears of it, as of the parameter texts and values, from the next idle or service tick, never
  // from inside a call the host is making to the plug-in.
  void SetLatency(int samples) override;
  // Asks the host to read the parameters' texts and units again (not their values).
  void InformHostOfParameterDetailsChange();
  // The plug-in set values of its own that the host did not send (its preset bar, A/B): the host
  // reads every value again.
  void InformHostOfPresetChange() override;
  // Hands the restart requests made so far to the host, unless this thread is inside a call from
  // the host; on the host's thread (the idle tick, the editor's events).
  void DeliverHostNotices();
  // Whether this thread is inside a call from the host to any of the plug-in's objects.
  static bool InsideHostCall();
  // Whether this thread holds a HostCallHold: the host is told nothing until it ends.
  static bool HostCallsHeld();
  void BeginInformHostOfParamChange(int paramIdx) override;
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  void UpdateControllerParams(bool bypassed);

  bool IsInitialized() const { return mInitialized; }
  bool HasHostRunLoop() const { return mRunLoop != nullptr; }
  // The run loop from the host context (null without one); the editor view falls back to it.
  Steinberg::Linux::IRunLoop* GetHostRunLoop() const { return mRunLoop; }
  // Whether the host may resize the editor by its own frame (else only the editor resizes itself).
  bool EditorHostResizable() const { return mHostResize; }
  // The editor window's size in pixels before it opens: the last view's, else the configured size.
  void GetEditorSizeHint(int& width, int& height) const;
  void SetEditorSizeHint(int width, int height);
  // One view at a time shows the editor: true when `view` may (it now does), false while another one does.
  bool ClaimEditor(const void* view);
  void ReleaseEditor(const void* view);
  bool IsActive() const { return mActive; }
  // Set by the editor view while its frame's run loop drives the idle timer.
  void SetViewDrivesIdle(bool drives) { mViewDrivesIdle.store(drives); }
  // Ends the service thread (see OnServiceTick) and waits until it has left the plug-in, unless it
  // is the calling thread; for the plug-in's destructors, which call it first.
  void StopServiceThread();

protected:
  Steinberg::tresult ComponentSetState(Steinberg::IBStream* state) override;
  Steinberg::tresult ComponentGetState(Steinberg::IBStream* state) override;
  Steinberg::tresult ControllerSetState(Steinberg::IBStream* state) override { return Steinberg::kResultOk; }
  Steinberg::tresult ControllerGetState(Steinberg::IBStream* state) override { return Steinberg::kResultOk; }

private:
  friend class HostCallHold;
  // What waits for the end of a HostCallHold, with the thread that held it.
  struct SHeldCall
  {
    enum EKind : uint8_t
    {
      kBegin,
      kPerform,
      kEnd,
      kNotices // DeliverHostNotices
    };
    std::thread::id thread;
    EKind kind;
    Steinberg::Vst::ParamID id;
    double value;
  };
  // False, with the call kept, while this thread holds a HostCallHold.
  bool TellOrHold(SHeldCall::EKind kind, int paramIdx = 0, double value = 0.0);
  // Makes the calls this thread kept, in order.
  void TellHeldCalls();
  std::vector<SHeldCall> mHeldCalls; // under mHeldMutex, never held across a call to the host
  std::mutex mHeldMutex;

  // VST 2 program or bank data; true and the chunk when the stream holds it.
  static bool ReadVST2StateChunk(Steinberg::IBStream* stream, IByteChunk& chunk);
  // Leaves the host's run loop and drops the component handler and the host context.
  void ReleaseHostObjects();
  // The service thread runs in the module's list of threads (ModuleThreads.h), which joins it.
  void StartServiceThread();
  // Asks the service thread to stop and does not wait for it.
  void SignalServiceStop();
  // One service thread's own flags; stop and thread under mServiceMutex.
  struct SServiceThread
  {
    bool stop = false;
    std::thread::id thread;
    // Set as it leaves its loop, after its last call to the host and its last use of the plug-in.
    std::atomic<bool> ended{false};
  };
  // The service thread's loop; returns at its stop, or when the plug-in went with its last reference.
  void ServiceLoop(const std::shared_ptr<SServiceThread>& me);
  // The service thread's delivery of the restart requests: false when the plug-in was destroyed
  // by the reference that thread held for the call.
  bool DeliverHostNoticesFromServiceThread(SServiceThread& me);
  void RequestRestart(Steinberg::int32 flags);
  // The host's handler with a reference of the caller's, or null; on the host's thread.
  Steinberg::Vst::IComponentHandler* AcquireHandler();
  void SetHandler(Steinberg::Vst::IComponentHandler* handler);
  // Under mServiceMutex: a handler given during the service thread's call takes over; returns
  // the one it replaces, to be released outside the lock.
  Steinberg::Vst::IComponentHandler* TakeWaitingHandler();

  // The host's component handler, one reference held. A handler the host gives while the service
  // thread is calling the current one waits in mWaitingHandler until that call has ended, so that
  // the host's thread never waits for a thread that is inside host code. Under mServiceMutex,
  // which is never held across a call to the host.
  Steinberg::Vst::IComponentHandler* mComponentHandler = nullptr;
  Steinberg::Vst::IComponentHandler* mWaitingHandler = nullptr;
  bool mHandlerWaiting = false;
  int mServiceCalls = 0; // service threads calling the host
  std::atomic<Steinberg::int32> mRestartFlags{0};
  Steinberg::FUnknown* mHostContext = nullptr;
  Steinberg::Linux::IRunLoop* mRunLoop = nullptr;
  std::atomic<double> mBypassParamValue{0.0}; // controller side of the host "Bypass" parameter
  const void* mEditorView = nullptr;
  int mLastViewWidth = 0;
  int mLastViewHeight = 0;
  bool mInitialized = false;
  bool mActive = false;
  std::atomic<bool> mViewDrivesIdle{false};
  std::shared_ptr<SServiceThread> mService; // the flags of the latest service thread
  // mServiceMutex guards the handler above, the service threads' flags and mServiceCalls.
  std::mutex mServiceMutex;
  std::condition_variable mServiceWake;
  bool mProcessing = false;
  // The mode the last set-up gave; a process call marked offline is processed offline whatever it
  // says (a host that freewheels may say so only in its process calls).
  std::atomic<bool> mSetupRealtime{true};
};

} // namespace iplug
