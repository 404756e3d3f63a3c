// A host that is told of a new latency at once (Studio One) and answers inside restartComponent
// by setting the plug-in up again. As a host must, it first waits for its audio thread's call to
// end and keeps its audio stopped meanwhile; or, against the rules, it activates the plug-in again
// while its audio runs. The A/B switch, a preset file loaded by the editor, the host's state load
// and an "OS mode" change move the latency while a second thread processes in real time and
// offline: nothing may hang, and the latency in use must be the one the host read.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/HeapHandler.h"
#include "core/HostIdentification.h"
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

// What the host knows of its audio and of what it read; shared with its handler.
struct HostSide
{
  bool stopsAudio = true;
  std::mutex audio; // held by the audio thread for each process call, and by a restart that stops the audio
  IComponent* component = nullptr;
  Kelvane3* plug = nullptr;
  std::atomic<int> latencyRead{-1};
};

// The host's handler: for a new latency, the host sets the plug-in up again and reads the latency.
class ReactivatingHandler final : public HeapHandler
{
public:
  explicit ReactivatingHandler(std::shared_ptr<HostSide> host) : mHost(std::move(host)) {}
  tresult PLUGIN_API restartComponent(int32 flags) override
  {
    if (flags & kLatencyChanged)
    {
      std::unique_lock<std::mutex> audio(mHost->audio, std::defer_lock);
      if (mHost->stopsAudio)
      {
        audio.lock(); // the audio thread's call ends first; no other starts until this is done
        mHost->plug->setProcessing(false);
      }
      mHost->component->setActive(false);
      mHost->component->setActive(true);
      if (mHost->stopsAudio)
        mHost->plug->setProcessing(true);
      mHost->latencyRead = static_cast<int>(mHost->plug->getLatencySamples());
    }
    return kResultOk;
  }

private:
  std::shared_ptr<HostSide> mHost;
};

// Ends the test program when the guarded code takes longer than it may: a hang fails instead of
// stopping the suite for good.
class Watchdog
{
public:
  Watchdog(std::string what, std::chrono::seconds limit) : mWhat(std::move(what))
  {
    mThread = std::thread([this, limit] {
      std::unique_lock<std::mutex> l(mMutex);
      if (!mDone.wait_for(l, limit, [this] { return mStop; }))
      {
        std::fprintf(stderr, "HANG: %s did not end within %lld s\n", mWhat.c_str(),
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        _exit(3);
      }
    });
  }
  ~Watchdog()
  {
    {
      std::lock_guard<std::mutex> l(mMutex);
      mStop = true;
    }
    mDone.notify_all();
    mThread.join();
  }

private:
  std::string mWhat;
  std::mutex mMutex;
  std::condition_variable mDone;
  bool mStop = false;
  std::thread mThread;
};

using Settings = std::vector<std::pair<int, double>>;
// Two sets with different latencies, a longer look-ahead window and a shorter one oversampled, both
// with the detector in RMS, whose window the audio thread automates.
const Settings kSetX = {{kDetectorMeterMode, 1}, {kLookAheadBudget, 4}, {kLookAheadTime10_ms, 5.0}, {kOSMode, 0}};
const Settings kSetY = {{kDetectorMeterMode, 1}, {kLookAheadBudget, 2}, {kLookAheadTime3_ms, 2.0}, {kOSMode, 1}};

class Session
{
public:
  Session(bool runLoop, bool stopsAudio)
  {
    mSide->stopsAudio = stopsAudio;
    mComponent = NewKelvane3Component();
    mPlug = static_cast<Kelvane3*>(mComponent);
    mSide->component = mComponent;
    mSide->plug = mPlug;
    mHandler = new ReactivatingHandler(mSide);
    mComponent->initialize(runLoop ? static_cast<FUnknown*>(&mLoopHost) : &mPlainHost);
    mPlug->setComponentHandler(mHandler);
    ProcessSetup s = MakeSetup(kRate, kBlock);
    mPlug->setupProcessing(s);
    mComponent->setActive(true);
    mPlug->setProcessing(true);
    mAudio = std::thread([this] { AudioThread(); });
  }
  ~Session()
  {
    mStop = true;
    mAudio.join();
    // The plug-in's own thread may still be inside a restart.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!Quiet() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    mPlug->setProcessing(false);
    mComponent->setActive(false);
    mPlug->setComponentHandler(nullptr);
    mComponent->terminate();
    mComponent->release();
    mHandler->release();
  }

  // As the editor writes a value: gesture, value, end.
  void EditorSet(int idx, double plain)
  {
    mPlug->BeginInformHostOfParamChangeFromUI(idx);
    mPlug->SendParameterValueFromUI(idx, mPlug->GetParam(idx)->ToNormalized(plain));
    mPlug->EndInformHostOfParamChangeFromUI(idx);
  }
  void EditorSet(const Settings& settings)
  {
    for (const auto& [idx, plain] : settings)
      EditorSet(idx, plain);
  }
  void Command(int id) { mPlug->OnParamChange(id, iplug::kUI, -1); }

  // The host's tick (its run loop), or time for the plug-in's own thread.
  void Tick()
  {
    if (mLoopHost.mLoop.mTimer)
      mLoopHost.mLoop.mTimer->onTimer();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bool HostReads(int latency)
  {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (mSide->latencyRead.load() != latency && Clock::now() < deadline)
      Tick();
    return mSide->latencyRead.load() == latency;
  }
  bool Quiet()
  {
    // Nothing left to tell: a restart that was under way has read the latency in use.
    return mSide->latencyRead.load() == static_cast<int>(mPlug->getLatencySamples());
  }

  std::shared_ptr<HostSide> mSide = std::make_shared<HostSide>();
  FakeRunLoopHost mLoopHost{"PreSonus Studio One"};
  FakeHostApplication mPlainHost{"PreSonus Studio One"};
  ReactivatingHandler* mHandler = nullptr;
  IComponent* mComponent = nullptr;
  Kelvane3* mPlug = nullptr;

private:
  // Blocks in turn in real time and offline, as fast as they come. The real-time ones automate the
  // detector's window, which waits for buffers that the offline ones, or the idle work, make.
  void AudioThread()
  {
    ProcessBlock block(kBlock, 2, 0, 2);
    FakeParamChanges changes;
    const iplug::IParam* rmsTime = mPlug->GetParam(kDetectorMeterRMSTime_ms);
    for (int n = 0; !mStop; ++n)
    {
      for (int i = 0; i < kBlock; ++i)
        block.mIn[0][static_cast<size_t>(i)] = block.mIn[1][static_cast<size_t>(i)] =
          static_cast<float>(0.5 * ((n * kBlock + i) % 97 - 48) / 48.0);
      const bool offline = n % 2;
      block.mData.processMode = offline ? kOffline : kRealtime;
      changes.Clear();
      if (!offline)
        changes.Add(kDetectorMeterRMSTime_ms, {{0, rmsTime->ToNormalized(n % 4 ? 3000.0 : 700.0), true}});
      block.mData.inputParameterChanges = offline ? nullptr : &changes;
      {
        std::lock_guard<std::mutex> l(mSide->audio);
        mPlug->process(block.mData);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  std::atomic<bool> mStop{false};
  std::thread mAudio;
};

std::string TempPath(const char* name)
{
  return testing::TempDir() + "k3-latency-restart-" + std::to_string(getpid()) + "-" + name;
}

} // namespace

TEST(LatencyRestart, AHostThatSetsThePluginUpAgainForANewLatencyNeverHangs)
{
  const SavedState stateX = StateWith(kSetX, kRate, kBlock), stateY = StateWith(kSetY, kRate, kBlock);
  ASSERT_NE(stateX.latency, stateY.latency);
  const int latencyX = stateX.latency, latencyY = stateY.latency;
  Settings setXOversampled = kSetX;
  setXOversampled.back().second = 1;
  const int latencyX2 = StateWith(setXOversampled, kRate, kBlock).latency;
  ASSERT_NE(latencyX, latencyX2);

  // Preset files of both sets.
  const std::string presetX = TempPath("x.qvx"), presetY = TempPath("y.qvx");
  {
    Session s(true, true);
    s.EditorSet(kSetX);
    ASSERT_TRUE(s.mPlug->SavePresetXML(presetX.c_str(), "K3"));
    s.EditorSet(kSetY);
    ASSERT_TRUE(s.mPlug->SavePresetXML(presetY.c_str(), "K3"));
  }

  struct Action
  {
    const char* name;
    std::function<void(Session&)> prepare; // into set X
    std::function<int(Session&, int)> act; // the n-th change; returns the latency it makes
    bool atOnce;                           // the host hears of it before the action returns
    int changes;
  };
  auto loadState = [](Session& s, const SavedState& state) {
    MemoryStream m;
    m.mData = state.bytes;
    EXPECT_EQ(s.mComponent->setState(&m), kResultOk);
  };
  const Action actions[] = {
    {"the A/B switch",
     [&](Session& s) {
       s.EditorSet(kSetY);
       s.Command(kCmdABCopy); // the other set holds Y
       s.EditorSet(kSetX);
     },
     [&](Session& s, int n) {
       s.EditorSet(kParameterAB, n % 2 ? 0 : 1);
       return n % 2 ? latencyX : latencyY;
     },
     true, 30},
    {"a preset file loaded by the editor", [&](Session& s) { s.EditorSet(kSetX); },
     [&](Session& s, int n) {
       WDL_String name;
       EXPECT_TRUE(s.mPlug->LoadPresetXMLFile((n % 2 ? presetX : presetY).c_str(), name, false, false, false));
       return n % 2 ? latencyX : latencyY;
     },
     true, 8},
    {"the host's state load", [&](Session& s) { s.EditorSet(kSetX); },
     [&](Session& s, int n) {
       loadState(s, n % 2 ? stateX : stateY);
       return n % 2 ? latencyX : latencyY;
     },
     false, 8},
    {"\"OS mode\" in the editor", [&](Session& s) { s.EditorSet(kSetX); },
     [&](Session& s, int n) {
       s.EditorSet(kOSMode, n % 2 ? 0 : 1);
       return n % 2 ? latencyX : latencyX2;
     },
     true, 8},
  };

  for (bool stopsAudio : {true, false})
    for (bool runLoop : {true, false})
      for (const Action& a : actions)
      {
        const std::string what = std::string(a.name) + (stopsAudio ? "" : ", audio kept running") +
                                 (runLoop ? ", run loop" : ", no run loop");
        SCOPED_TRACE(what);
        Watchdog watchdog(what, std::chrono::seconds(120));
        Session s(runLoop, stopsAudio);
        ASSERT_EQ(s.mPlug->GetHost(), kHostStudioOne);
        a.prepare(s);
        ASSERT_TRUE(s.HostReads(latencyX)) << "read " << s.mSide->latencyRead.load();
        for (int n = 0; n < a.changes; ++n)
        {
          const int expected = a.act(s, n);
          // Without a run loop the plug-in's own thread may take the request first.
          if (a.atOnce && runLoop)
          {
            EXPECT_EQ(s.mSide->latencyRead.load(), expected) << "change " << n << ": not told at once";
          }
          ASSERT_TRUE(s.HostReads(expected)) << "change " << n << ": read " << s.mSide->latencyRead.load();
          EXPECT_EQ(static_cast<int>(s.mPlug->getLatencySamples()), expected) << "change " << n;
        }
      }
  std::remove(presetX.c_str());
  std::remove(presetY.c_str());
}
