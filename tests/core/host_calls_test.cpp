// What the plug-in calls on the host, and from where. A host may hold a lock of its own while it
// calls the plug-in and take the same lock in its handler (Ardour does, when it loads a preset),
// so no restart may come from inside one of its calls. Without a run loop the plug-in's own
// thread tells the host: with references of its own, and never waited for by a call of the host's.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/HeapHandler.h"
#include "core/Kelvane3.h"
#include "core/support/Kelvane3Instance.h"
#include "core/support/SavedState.h"
#include "platform/iplug/IParam.h"
#include "platform/support/FakeVST3Host.h"

using namespace k3test;

namespace
{

using Clock = std::chrono::steady_clock;
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kBudget3ms = 2;  // "LA budget" = "3ms"
constexpr int kBudget10ms = 4; // "LA budget" = "10ms"

// What a handler saw; shared with the test, so that it outlives the handler.
struct HandlerLog
{
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int32> restarts;
  int insideHostCall = 0; // restarts made while the host's thread was inside its own call
  int afterLetGo = 0;     // calls that began after the plug-in was told to let go of the handler
  bool letGo = false;
  bool entered = false;   // a restart is running
  bool release = true;    // a running restart may return
  bool destroying = false; // the handler's destructor has begun, and takes the host's lock
  bool destroyed = false;
  int stuckDestroying = 0; // destructors that waited for the host's lock past the watchdog

  // The next restart waits inside the handler until Release().
  void Hold()
  {
    std::lock_guard<std::mutex> l(mutex);
    release = false;
  }
  // The plug-in was told to let go of the handler; the restart under way may return.
  void Release()
  {
    std::lock_guard<std::mutex> l(mutex);
    letGo = true;
    release = true;
    changed.notify_all();
  }
  template <class Pred>
  bool WaitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5))
  {
    std::unique_lock<std::mutex> l(mutex);
    return changed.wait_for(l, limit, pred);
  }
  int Count()
  {
    std::lock_guard<std::mutex> l(mutex);
    return static_cast<int>(restarts.size());
  }
};

// The host, as Ardour is: it holds a lock that is not recursive while it calls the plug-in, and
// its handler takes that lock too. A restart from inside one of its calls is counted instead of
// waiting on itself for good.
class LockingHost
{
public:
  template <class F>
  auto Call(F f)
  {
    std::lock_guard<std::mutex> l(mLock);
    mOwner = std::this_thread::get_id();
    struct Clear
    {
      std::atomic<std::thread::id>& owner;
      ~Clear() { owner = std::thread::id(); }
    } clear{mOwner};
    return f();
  }
  std::mutex mLock;
  std::atomic<std::thread::id> mOwner{};
};

// The host's handler. What it uses lives as long as it does. Its destructor takes the host's lock
// (unless the host's own call destroys it), as Ardour's does.
class Handler final : public HeapHandler
{
public:
  Handler(std::shared_ptr<LockingHost> host, std::shared_ptr<HandlerLog> log)
    : mHost(std::move(host)), mLog(std::move(log))
  {
  }
  ~Handler()
  {
    if (mHost->mOwner.load() != std::this_thread::get_id())
    {
      {
        std::lock_guard<std::mutex> l(mLog->mutex);
        mLog->destroying = true;
        mLog->changed.notify_all();
      }
      // The watchdog: a host call that waits for this thread would wait for good.
      const auto deadline = Clock::now() + std::chrono::seconds(5);
      bool locked = false;
      while (!(locked = mHost->mLock.try_lock()) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (locked)
        mHost->mLock.unlock();
      else
      {
        std::lock_guard<std::mutex> l(mLog->mutex);
        ++mLog->stuckDestroying;
      }
    }
    std::lock_guard<std::mutex> l(mLog->mutex);
    mLog->destroyed = true;
    mLog->changed.notify_all();
  }
  tresult PLUGIN_API restartComponent(int32 flags) override
  {
    if (mHost->mOwner.load() == std::this_thread::get_id())
    {
      std::lock_guard<std::mutex> l(mLog->mutex);
      ++mLog->insideHostCall;
      return kResultFalse;
    }
    {
      std::lock_guard<std::mutex> hostLock(mHost->mLock); // waits for the host's call to end
    }
    std::unique_lock<std::mutex> l(mLog->mutex);
    mLog->afterLetGo += mLog->letGo ? 1 : 0;
    mLog->entered = true;
    mLog->changed.notify_all();
    // A host that needs its main thread to answer: it waits until the test lets it go (at most
    // as long as a host would).
    mLog->changed.wait_for(l, std::chrono::seconds(8), [this] { return mLog->release; });
    mLog->restarts.push_back(flags + static_cast<int32>(mTouch)); // touches the handler after the wait
    mLog->entered = false;
    mLog->changed.notify_all();
    return kResultOk;
  }

private:
  std::shared_ptr<LockingHost> mHost;
  std::shared_ptr<HandlerLog> mLog;
  int mTouch = 0;
};

enum class EHost
{
  kRunLoop, // the context offers a run loop: the test fires its timer
  kNoLoop   // no run loop without an editor: the plug-in's own thread tells the host
};

class Instance
{
public:
  // With a first state, as a host opens a project: the state before the set-up and the
  // activation, and the restarts after them kept for the test.
  Instance(EHost kind, const char* hostName, const std::vector<uint8_t>* firstState = nullptr)
    : mKind(kind), mLoopHost(hostName), mPlainHost(hostName)
  {
    mLog = std::make_shared<HandlerLog>();
    mHandler = new Handler(mHostLock, mLog);
    mComponent = NewKelvane3Component();
    mPlug = static_cast<Kelvane3*>(mComponent);
    mHost.Call([&] { return mComponent->initialize(kind == EHost::kNoLoop ? &mPlainHost : &mLoopHost); });
    mHost.Call([&] { return mPlug->setComponentHandler(mHandler); });
    if (firstState)
    {
      EXPECT_EQ(SetState(*firstState), kResultOk);
    }
    ProcessSetup s = MakeSetup(kRate, kBlock);
    mHost.Call([&] { return mPlug->setupProcessing(s); });
    mHost.Call([&] { return mComponent->setActive(true); });
    if (!firstState)
      Settle();
  }
  ~Instance()
  {
    if (mComponent)
    {
      mHost.Call([&] { return mComponent->setActive(false); });
      mHost.Call([&] { return mComponent->terminate(); });
      mComponent->release();
    }
    if (mHandler)
      mHandler->release();
  }
  // The host's tick, or time for the plug-in's own thread; then the restarts so far are forgotten.
  void Settle()
  {
    Tick();
    std::lock_guard<std::mutex> l(mLog->mutex);
    mLog->restarts.clear();
  }
  void Tick()
  {
    if (mKind == EHost::kRunLoop)
    {
      if (mLoopHost.mLoop.mTimer)
        mLoopHost.mLoop.mTimer->onTimer(); // the run loop, outside any call
    }
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(80)); // four service ticks
  }
  // Waits for the restart the host should hear of, from a tick.
  bool HearsLatency()
  {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline)
    {
      if (mKind == EHost::kRunLoop && mLoopHost.mLoop.mTimer)
        mLoopHost.mLoop.mTimer->onTimer();
      {
        std::lock_guard<std::mutex> l(mLog->mutex);
        for (int32 f : mLog->restarts)
          if (f & kLatencyChanged)
            return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // One block; with budget >= 0 the host automates "LA budget" at its start.
  void Process(int budget = -1)
  {
    FakeParamChanges changes;
    if (budget >= 0)
      changes.Add(kLookAheadBudget, {{0, mPlug->GetParam(kLookAheadBudget)->ToNormalized(budget)}});
    mBlock.mData.inputParameterChanges = budget >= 0 ? &changes : nullptr;
    mHost.Call([&] { return mPlug->process(mBlock.mData); });
    mBlock.mData.inputParameterChanges = nullptr;
  }
  // A latency change that the plug-in's thread reports, in a restart held inside the handler.
  bool StartAHeldRestart()
  {
    mLog->Hold();
    Process(kBudget10ms);
    return mLog->WaitFor([&] { return mLog->entered; });
  }
  tresult SetState(const std::vector<uint8_t>& bytes)
  {
    MemoryStream s;
    s.mData = bytes;
    return mHost.Call([&] { return mComponent->setState(&s); });
  }
  EHost mKind;
  std::shared_ptr<LockingHost> mHostLock = std::make_shared<LockingHost>();
  LockingHost& mHost = *mHostLock;
  FakeRunLoopHost mLoopHost;
  FakeHostApplication mPlainHost;
  std::shared_ptr<HandlerLog> mLog;
  Handler* mHandler = nullptr; // the host's own reference
  IComponent* mComponent = nullptr;
  Kelvane3* mPlug = nullptr;
  ProcessBlock mBlock{kBlock, 2, 0, 2};
};

SavedState StateWith(int param, double plain) { return k3test::StateWith({{param, plain}}, kRate, kBlock); }

} // namespace

// Every host call that changes the latency: the host reads the new value when its call returns,
// hears of it from a tick (its run loop, or the plug-in's own thread) and never from inside the
// call. Studio One is told of latency changes at once where that is possible.
TEST(HostCalls, NoRestartFromInsideTheHostsOwnCalls)
{
  const SavedState lookAhead = StateWith(kLookAheadBudget, kBudget3ms);
  const SavedState oversampled = StateWith(kOSMode, 1); // 2x
  ASSERT_GT(lookAhead.latency, 0);
  ASSERT_GT(oversampled.latency, 0);

  struct Row
  {
    const char* what;
    const SavedState* state; // null: automation waiting, then a new activation
  };
  const Row rows[] = {{"state with look-ahead", &lookAhead}, {"state with 2x oversampling", &oversampled},
                      {"automation, then activation", nullptr}};
  for (EHost kind : {EHost::kRunLoop, EHost::kNoLoop})
    for (const char* hostName : {"Ardour", "PreSonus Studio One"})
      for (const Row& row : rows)
      {
        SCOPED_TRACE(std::string(row.what) + ", " + hostName + (kind == EHost::kNoLoop ? ", no run loop" : ""));
        Instance k(kind, hostName);
        int expected = 0;
        if (row.state)
        {
          ASSERT_EQ(k.SetState(row.state->bytes), kResultOk);
          expected = row.state->latency;
        }
        else
        {
          k.mHost.Call([&] { return k.mComponent->setActive(false); });
          k.Process(kBudget10ms);
          k.mHost.Call([&] { return k.mComponent->setActive(true); });
          expected = k.mPlug->mLatency.Get();
          ASSERT_GT(expected, 0);
        }
        EXPECT_EQ(static_cast<int>(k.mPlug->getLatencySamples()), expected) << "read right after the call";
        if (row.state)
        {
          EXPECT_TRUE(k.HearsLatency());
        }
        std::lock_guard<std::mutex> l(k.mLog->mutex);
        EXPECT_EQ(k.mLog->insideHostCall, 0);
      }
}

// A session reload: the state comes before the activation, and the host reads the latency after it.
// Nothing is left to tell it then: a restart for that latency would only make the host activate
// the plug-in again, which clears the audio it holds.
TEST(HostCalls, AStateBeforeActivationSetsTheLatencyTheHostReadsAfterIt)
{
  const SavedState lookAhead = StateWith(kLookAheadBudget, kBudget3ms);
  for (EHost kind : {EHost::kRunLoop, EHost::kNoLoop})
  {
    SCOPED_TRACE(kind == EHost::kNoLoop ? "no run loop" : "run loop");
    Instance k(kind, "Ardour");
    k.mHost.Call([&] { return k.mComponent->setActive(false); });
    ASSERT_EQ(k.SetState(lookAhead.bytes), kResultOk);
    k.mHost.Call([&] { return k.mComponent->setActive(true); });
    EXPECT_EQ(static_cast<int>(k.mPlug->getLatencySamples()), lookAhead.latency);
    std::lock_guard<std::mutex> l(k.mLog->mutex);
    EXPECT_EQ(k.mLog->insideHostCall, 0);
  }
  // A project opened in a host whose run loop ticks only when the test says: the state comes
  // before the set-up, and no restart for the latency follows the activation.
  Instance k(EHost::kRunLoop, "Ardour", &lookAhead.bytes);
  EXPECT_EQ(static_cast<int>(k.mPlug->getLatencySamples()), lookAhead.latency);
  k.Tick();
  k.Tick();
  std::lock_guard<std::mutex> l(k.mLog->mutex);
  for (int32 f : k.mLog->restarts)
    EXPECT_EQ(f & kLatencyChanged, 0) << "a restart for a latency the host read at activation";
}

// The host lets go of the handler (setComponentHandler(nullptr), as hosts do before terminate) and
// drops its own reference while the plug-in's thread is inside restartComponent: that call goes on
// with the plug-in's reference, and no call to the old handler starts afterwards.
TEST(HostCalls, TheOwnThreadsCallHoldsItsOwnReferenceToTheHandler)
{
  Instance k(EHost::kNoLoop, "Ardour");
  ASSERT_TRUE(k.StartAHeldRestart()) << "the plug-in's thread told the host nothing";

  k.mHost.Call([&] { return k.mPlug->setComponentHandler(nullptr); });
  EXPECT_GE(k.mHandler->release(), 1u) << "the running call keeps the handler";
  k.mHandler = nullptr;
  k.mLog->Release();
  ASSERT_TRUE(k.mLog->WaitFor([&] { return !k.mLog->entered; }));

  // More latency changes: nobody to tell.
  k.Process(kBudget3ms);
  k.Tick();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::lock_guard<std::mutex> l(k.mLog->mutex);
  EXPECT_EQ(k.mLog->restarts.size(), 1u);
  EXPECT_EQ(k.mLog->afterLetGo, 0);
}

// A handler given while the plug-in's thread is calling the previous one takes over: the next
// notice goes to it, none to the old one.
TEST(HostCalls, ANewHandlerTakesOverFromACallUnderWay)
{
  Instance k(EHost::kNoLoop, "Ardour");
  ASSERT_TRUE(k.StartAHeldRestart());

  auto newLog = std::make_shared<HandlerLog>();
  auto* second = new Handler(k.mHostLock, newLog);
  k.mHost.Call([&] { return k.mPlug->setComponentHandler(second); });
  k.mLog->Release();
  ASSERT_TRUE(k.mLog->WaitFor([&] { return !k.mLog->entered; }));

  k.Process(kBudget3ms);
  EXPECT_TRUE(newLog->WaitFor([&] { return !newLog->restarts.empty(); }));
  EXPECT_EQ(k.mLog->Count(), 1);
  {
    std::lock_guard<std::mutex> l(k.mLog->mutex);
    EXPECT_EQ(k.mLog->afterLetGo, 0);
  }
  k.mHandler->release();
  k.mHandler = second;
}

// terminate() while the plug-in's thread is inside a restartComponent that waits for the host's
// main thread (the one calling terminate): terminate returns at once instead of waiting for that
// thread. The host then lets go of the plug-in too; the thread's reference keeps it until the
// call has returned, and it goes on that thread.
TEST(HostCalls, TerminateNeverWaitsForTheOwnThreadInsideTheHost)
{
  for (bool releaseBeforeTheCallEnds : {false, true})
  {
    SCOPED_TRACE(releaseBeforeTheCallEnds ? "released during the call" : "released after it");
    auto k = std::make_unique<Instance>(EHost::kNoLoop, "Ardour");
    ASSERT_TRUE(k->StartAHeldRestart());

    std::shared_ptr<HandlerLog> log = k->mLog;
    const auto start = Clock::now();
    k->mHost.Call([&] { return k->mComponent->setActive(false); });
    k->mHost.Call([&] { return k->mPlug->setComponentHandler(nullptr); });
    k->mHost.Call([&] { return k->mComponent->terminate(); });
    const auto took = Clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(1)) << "the host's calls waited for the plug-in's thread";

    IComponent* component = k->mComponent;
    k->mComponent = nullptr;
    if (releaseBeforeTheCallEnds)
    {
      EXPECT_GE(component->release(), 1u) << "the thread inside the host holds the plug-in";
    }
    log->Release();
    ASSERT_TRUE(log->WaitFor([&] { return !log->entered; }));
    if (!releaseBeforeTheCallEnds)
    {
      // The thread lets go of its reference right after its call.
      const auto deadline = Clock::now() + std::chrono::seconds(2);
      while (static_cast<Kelvane3*>(component)->GetRefCount() > 1 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_EQ(component->release(), 0u);
    }
    k.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    std::lock_guard<std::mutex> l(log->mutex);
    EXPECT_EQ(log->restarts.size(), 1u);
    EXPECT_EQ(log->afterLetGo, 0);
  }
}

// The host lets go of its handler while the plug-in's thread is calling it: the thread's release
// after the call is the last one, and runs the handler's destructor, which takes the lock the host
// holds around its calls. terminate() (or the host's release of the plug-in) under that lock
// returns without waiting for the thread.
TEST(HostCalls, TheHostsCallsNeverWaitForTheOwnThreadReleasingTheHandler)
{
  for (bool terminate : {true, false})
  {
    SCOPED_TRACE(terminate ? "terminate" : "the host's release of the plug-in");
    auto k = std::make_unique<Instance>(EHost::kNoLoop, "Ardour");
    ASSERT_TRUE(k->StartAHeldRestart());
    std::shared_ptr<HandlerLog> log = k->mLog;
    k->mHost.Call([&] { return k->mComponent->setActive(false); });
    k->mHost.Call([&] { return k->mPlug->setComponentHandler(nullptr); });
    EXPECT_GE(k->mHandler->release(), 1u);
    k->mHandler = nullptr;

    IComponent* component = k->mComponent;
    if (!terminate)
      k->mComponent = nullptr;
    bool threadInDestructor = false, returnedFirst = false;
    k->mHost.Call([&] {
      log->Release();
      threadInDestructor = log->WaitFor([&] { return log->destroying; });
      if (terminate)
        component->terminate();
      else
        component->release();
      std::lock_guard<std::mutex> l(log->mutex);
      returnedFirst = !log->destroyed;
      return 0;
    });
    ASSERT_TRUE(threadInDestructor) << "the plug-in's thread did not let go of the handler";
    EXPECT_TRUE(returnedFirst) << "the host's call waited for the plug-in's thread";
    ASSERT_TRUE(log->WaitFor([&] { return log->destroyed; }, std::chrono::seconds(10)));
    {
      std::lock_guard<std::mutex> l(log->mutex);
      EXPECT_EQ(log->stuckDestroying, 0);
    }
    if (!terminate)
    {
      // The plug-in goes on its own thread, and lets go of the host's context last.
      const auto deadline = Clock::now() + std::chrono::seconds(5);
      while (k->mPlainHost.Refs() > 1 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_EQ(k->mPlainHost.Refs(), 1u);
    }
    k.reset();
  }
}
