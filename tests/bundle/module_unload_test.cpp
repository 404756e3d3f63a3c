// A host unloads the built bundle while the plug-in's own thread (a host without a run loop) is
// inside a restartComponent that takes a while: the host has let go of the plug-in and of its
// handler, with or without terminate, released the factory, called ModuleExit and dlclose. The
// unloading waits for the call to return, and nothing of the module runs once it is gone. Each
// case runs in a child process, so that a crash is a failure of the case.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/ChildProcess.h"
#include "common/HeapHandler.h"
#include "tools/k3host/HostObjects.h"
#include "tools/k3host/Module.h"

using namespace k3host;

namespace
{

constexpr Vst::ParamID kLookAheadBudget = 43;
constexpr int kBudget10ms = 4; // its list index: a latency the default does not have
constexpr int32 kBlock = 256;

// Exit codes of the child besides 0.
enum EChildFailure
{
  kNoPlugin = 2,
  kNoRestart = 3,
  kUnloadDidNotWait = 4,
  kStillLoaded = 5
};

// The call under way and whether it may return; lives in the test, beyond the handler.
struct SCallGate
{
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool mayReturn = false;

  void Open()
  {
    std::lock_guard<std::mutex> l(mutex);
    mayReturn = true;
    changed.notify_all();
  }
  bool WaitEntered()
  {
    std::unique_lock<std::mutex> l(mutex);
    return changed.wait_for(l, std::chrono::seconds(10), [this] { return entered; });
  }
};

// A host's handler on the heap, whose restartComponent waits for the host's main thread.
class SlowHandler final : public k3test::HeapHandler
{
public:
  explicit SlowHandler(std::shared_ptr<SCallGate> gate) : mGate(std::move(gate)) {}
  tresult PLUGIN_API restartComponent(int32) override
  {
    std::unique_lock<std::mutex> l(mGate->mutex);
    mGate->entered = true;
    mGate->changed.notify_all();
    mGate->changed.wait_for(l, std::chrono::seconds(20), [this] { return mGate->mayReturn; });
    return kResultOk;
  }

private:
  std::shared_ptr<SCallGate> mGate;
};

enum class EReturn
{
  kDuringTheUnload, // the call returns well after dlclose began
  kAsTheUnloadBegins // the call returns right before: the thread is between it and its end
};

struct SCase
{
  const char* name;
  bool terminate;
  EReturn returns;
  int rounds;
};

// One block that moves the look-ahead budget: the latency changes, and the plug-in's thread tells
// the handler.
void ProcessABudgetChange(Vst::IAudioProcessor* processor, Vst::IEditController* controller)
{
  std::vector<float> left(kBlock), right(kBlock);
  float* ins[2] = {left.data(), right.data()};
  std::vector<float> outLeft(kBlock), outRight(kBlock);
  float* outs[2] = {outLeft.data(), outRight.data()};
  Vst::AudioBusBuffers in{}, out{};
  in.numChannels = out.numChannels = 2;
  in.channelBuffers32 = ins;
  out.channelBuffers32 = outs;
  IPtr<ParameterChanges> changes = IPtr<ParameterChanges>::adopt(new ParameterChanges(4, 4));
  int32 index = 0;
  if (Vst::IParamValueQueue* q = changes->addParameterData(kLookAheadBudget, index))
    q->addPoint(0, controller->plainParamToNormalized(kLookAheadBudget, kBudget10ms), index);
  Vst::ProcessData data{};
  data.processMode = Vst::kRealtime;
  data.symbolicSampleSize = Vst::kSample32;
  data.numSamples = kBlock;
  data.numInputs = data.numOutputs = 1;
  data.inputs = &in;
  data.outputs = &out;
  data.inputParameterChanges = changes.get();
  processor->process(data);
}

// One load, restart held, release and unload; the exit code of the first failure, else 0.
int LoadAndUnload(const SCase& c)
{
  auto gate = std::make_shared<SCallGate>();
  IPtr<HostApplication> host = IPtr<HostApplication>::adopt(new HostApplication);
  host->setContextRunLoop(false); // the plug-in's own thread tells the host
  std::unique_ptr<Module> module = Module::load(K3_BUNDLE_PATH);
  const std::string library = module->libraryPath();
  const ClassRecord cls = module->firstClass(Vst::kVstAudioEffectClass);
  void* obj = nullptr;
  if (module->factory()->createInstance(cls.cid.data, Vst::IComponent::iid, &obj) != kResultOk || !obj)
    return kNoPlugin;
  auto* component = static_cast<Vst::IComponent*>(obj);
  IPtr<Vst::IAudioProcessor> processor = IPtr<Vst::IAudioProcessor>::query(component);
  IPtr<Vst::IEditController> controller = IPtr<Vst::IEditController>::query(component);
  if (!processor || !controller || component->initialize(static_cast<Vst::IHostApplication*>(host.get())) != kResultOk)
    return kNoPlugin;
  auto* handler = new SlowHandler(gate);
  controller->setComponentHandler(handler);
  Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, kBlock, 48000.0};
  processor->setupProcessing(setup);
  component->setActive(true);
  processor->setProcessing(true);
  ProcessABudgetChange(processor.get(), controller.get());
  if (!gate->WaitEntered())
    return kNoRestart;

  // The host lets go of everything while the call waits for it.
  if (c.terminate)
  {
    processor->setProcessing(false);
    component->setActive(false);
    controller->setComponentHandler(nullptr);
    component->terminate();
  }
  processor.reset();
  controller.reset();
  component->release();
  handler->release();
  if (c.returns == EReturn::kAsTheUnloadBegins)
    gate->Open();

  std::atomic<bool> unloaded{false};
  std::thread unloader([&] {
    module.reset(); // the factory, ModuleExit, dlclose
    unloaded = true;
  });
  bool unloadWaited = true;
  if (c.returns == EReturn::kDuringTheUnload)
  {
    // An unloading that does not wait for the call returns in this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    unloadWaited = !unloaded.load();
    gate->Open();
  }
  unloader.join();
  if (void* still = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD))
  {
    dlclose(still);
    return kStillLoaded;
  }
  host.reset();
  return unloadWaited ? 0 : kUnloadDidNotWait;
}

[[noreturn]] void RunCase(const SCase& c)
{
  alarm(120); // a hung unload ends the child
  for (int i = 0; i < c.rounds; ++i)
    if (const int failure = LoadAndUnload(c))
      _exit(failure);
  // A thread the unloading left behind would now run into code that is gone.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  _exit(0);
}

} // namespace

TEST(ModuleUnload, UnloadingWaitsForTheOwnThreadsCallToTheHost)
{
  const SCase cases[] = {
    {"terminate, then released; the call returns during the unload", true, EReturn::kDuringTheUnload, 1},
    {"released without terminate; the call returns during the unload", false, EReturn::kDuringTheUnload, 1},
    {"terminate, then released; the call returns as the unload begins", true, EReturn::kAsTheUnloadBegins, 20},
    {"released without terminate; the call returns as the unload begins", false, EReturn::kAsTheUnloadBegins, 20},
  };
  for (const SCase& c : cases)
  {
    k3test::ExpectChildSucceeds(c.name,
                                "2 no plug-in, 3 no restart, 4 the unloading returned during the call, "
                                "5 the module stayed loaded",
                                [&c] { RunCase(c); });
  }
}
