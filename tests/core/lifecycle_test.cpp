// The plug-in object's lifecycle as a host drives it: what the host is told, and when.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/HostIdentification.h"
#include "core/Kelvane3.h"
#include "core/PluginFactory.h"
#include "platform/iplug/IParam.h"
#include "core/support/Kelvane3Instance.h"
#include "platform/support/FakeVST3Host.h"
#include "platform/support/StubGraphics.h"

using namespace k3test;

namespace
{

// Records the values the editor receives and whether the editor counted as open at that moment.
class FakeGraphics : public k3test::StubGraphics
{
public:
  // Keeps a reference to the plug-in so that each record can note whether the editor counted as
  // open at that moment; the plug-in must outlive this object.
  explicit FakeGraphics(Kelvane3& plug) : mPlug(plug) {}
  void SetParameterValueFromDelegate(int idx, double value, bool normalized) override
  {
    // openAtTheTime is read from mUIOpen at the moment of the call, which lets the editor-opening
    // test prove that every value arrived before the editor was marked open.
    mSent.push_back({idx, value, normalized, mPlug.mUIOpen != 0});
  }
  void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize, const void*) override
  {
    // The data pointer is ignored, so tests can check only the tags and the size of each message,
    // not its contents.
    mMessages.push_back({ctrlTag, msgTag, dataSize});
  }
  int Messages(int ctrlTag) const
  {
    // Counts the records for one control tag with a linear scan; the result is 0 when nothing with
    // that tag arrived.
    int n = 0;
    for (const auto& m : mMessages)
      n += m.ctrlTag == ctrlTag ? 1 : 0;
    return n;
  }

  struct Sent
  {
    int idx;
    double value;
    bool normalized;
    bool openAtTheTime;
  };
  std::vector<Sent> mSent;
  struct Message
  {
    int ctrlTag, msgTag, size;
  };
  std::vector<Message> mMessages;
  Kelvane3& mPlug;
};

class Kelvane3Lifecycle : public ::testing::Test
{
protected:
  // With a null hostName, initialize is never called, so the plug-in has no host context (GetHost
  // stays -1). The handler is attached either way, and the timer interface is queried so that
  // tests can fire the idle tick by hand; TearDown releases it.
  void Create(const char* hostName)
  {
    component = NewKelvane3Component();
    ASSERT_NE(component, nullptr);
    plug = static_cast<Kelvane3*>(component);
    if (hostName)
    {
      host.mName = hostName;
      ASSERT_EQ(component->initialize(&host), kResultOk);
    }
    plug->setComponentHandler(&handler);
    timer = queryAs<Linux::ITimerHandler>(component);
  }
  void TearDown() override
  {
    // The timer is released before the component, so the component's final release should drop its
    // count to 0. A reference that a test queries and does not release shows up as a failure here.
    if (timer)
      timer->release();
    if (component)
    {
      component->terminate();
      EXPECT_EQ(component->release(), 0u);
    }
  }
  void ProcessEmpty()
  {
    // 32 silent frames with 2 channels in and out; an ASSERT inside this helper leaves only the
    // helper, not the calling test.
    ProcessBlock block(32, 2, 2, 2);
    ASSERT_EQ(plug->process(block.mData), kResultOk);
  }

  FakeRunLoopHost host; // its run loop's timer is the one the tests fire
  FakeComponentHandler handler;
  IComponent* component = nullptr;
  Kelvane3* plug = nullptr;
  Linux::ITimerHandler* timer = nullptr;
};

} // namespace

TEST_F(Kelvane3Lifecycle, ConstructedStateBeforeTheHostSeesIt)
{
  Create(nullptr);
  // No initialize was called, so no host has been identified yet.
  EXPECT_EQ(plug->GetHost(), -1);
  EXPECT_EQ(plug->NParams(), kNumParams);
  EXPECT_EQ(plug->mRestoreWidth, -1);
  EXPECT_EQ(plug->mRestoreHeight, -1);
  EXPECT_EQ(plug->mUIOpen, 0);
  EXPECT_EQ(plug->mGUIRefreshRequest, 0);
  EXPECT_EQ(plug->mGRAutomationRequest, 0);
  EXPECT_EQ(plug->mCachedSampleRate, plug->GetSampleRate());
  EXPECT_EQ(plug->mCachedBlockSize, plug->GetBlockSize());
  EXPECT_EQ(plug->GetUI(), nullptr) << "no editor after construction";
  EXPECT_EQ(plug->ThemeColors.size(), 13u);
  // One colour per item of the theme parameter: a maximum index of 12 plus one gives the 13
  // colours checked above.
  EXPECT_EQ(plug->GetParam(kColorTheme)->GetMax() + 1.0, static_cast<double>(plug->ThemeColors.size()))
    << "one theme colour per item of \"Color theme\"";
  EXPECT_EQ(plug->ThemeColors[0], plug->mBaseColors[6]) << "theme 0 is the accent at construction";
  EXPECT_EQ(plug->mBaseColors[6], iplug::igraphics::IColor(255, 166, 117, 216));
  EXPECT_STREQ(plug->mVStyles[11].labelText.mFont, "Roboto-Regular");
  EXPECT_EQ(plug->mVStyles[9].labelText.mAlign, iplug::igraphics::EAlign::Far);
  // The folder is built from XDG_DATA_HOME, so the test environment must set that variable or the
  // test stops here.
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  ASSERT_NE(dataHome, nullptr);
  EXPECT_EQ(std::string(plug->mVST3Folder.Get()), std::string(dataHome) + "/Kelvane3/VST3");
  EXPECT_EQ(plug->mPlug, plug);
}

TEST_F(Kelvane3Lifecycle, IdleHandsAChangedLatencyToTheHostOnce)
{
  Create("Ableton Live 12");
  // Writes the pending latency directly, as the DSP would. The first tick hands it to the host,
  // and the second tick must not repeat it.
  plug->mPDCLatency = 64;
  timer->onTimer();
  timer->onTimer();
  ASSERT_EQ(handler.Count("restart"), 1);
  EXPECT_EQ(handler.Calls()[0].id, static_cast<ParamID>(kLatencyChanged));
  EXPECT_EQ(plug->GetLatency(), 64);
  // A process call after the report must not trigger another restart.
  ProcessEmpty();
  EXPECT_EQ(handler.Count("restart"), 1);
}

TEST_F(Kelvane3Lifecycle, LatencyChangesReachTheHostFromTheIdleWorkForEveryHost)
{
  // Host automation of "LA budget" changes the latency on the audio thread; the host hears of it
  // on the main thread only, also the hosts that otherwise take it from the dispatch at once.
  for (const char* name : {"ProTools", "FL Studio", "Reaper"})
  {
    SCOPED_TRACE(name);
    // Closes the previous iteration's instance before a new one is made for the next host name.
    TearDown();
    handler.Clear();
    Create(name);
    auto setup = MakeSetup(48000.0, 64);
    ASSERT_EQ(plug->setupProcessing(setup), kResultOk);
    component->setActive(true);
    // This tick flushes whatever the activation itself reported, and the handler is then cleared
    // so that only the automation's restart is counted.
    timer->onTimer();
    handler.Clear();
    const unsigned before = plug->getLatencySamples();

    FakeParamChanges changes;
    // Host automation at sample offset 0 sets the look-ahead budget to 4; the block below applies
    // it on a separate thread.
    changes.Add(kLookAheadBudget, {{0, plug->GetParam(kLookAheadBudget)->ToNormalized(4.0)}});
    std::thread audio([&] {
      ProcessBlock block(64, 2, 2, 2);
      block.mData.inputParameterChanges = &changes;
      plug->process(block.mData);
      ProcessEmpty();
    });
    // Taken before join, because a joined std::thread reports a default id.
    const std::thread::id audioId = audio.get_id();
    audio.join();
    EXPECT_EQ(handler.Count("restart"), 0);
    // Until the idle tick runs, the host keeps reading the latency it last heard of.
    EXPECT_EQ(plug->getLatencySamples(), before);

    timer->onTimer();
    timer->onTimer();
    ASSERT_EQ(handler.Count("restart"), 1);
    EXPECT_EQ(plug->getLatencySamples(), static_cast<unsigned>(plug->mLatency.Get()));
    // 480 samples is 10 ms at 48 kHz, the look-ahead window that budget 4 gives according to the
    // later reset test.
    EXPECT_EQ(plug->getLatencySamples(), before + 480u);
    for (const auto& call : handler.Calls())
      EXPECT_NE(call.thread, audioId) << call.what;
    component->setActive(false);
  }
}

TEST_F(Kelvane3Lifecycle, AnUnidentifiedHostHearsNothing)
{
  Create(nullptr);
  // Even with a latency pending, a host that was never identified is neither told of it nor shown
  // it.
  plug->mPDCLatency = 16;
  timer->onTimer();
  ProcessEmpty();
  EXPECT_EQ(handler.Count("restart"), 0);
  EXPECT_EQ(plug->getLatencySamples(), 0u);
}

TEST_F(Kelvane3Lifecycle, ResetOnlyOnANewRateOrBlockSizeAndNeverOnAnUnusableOne)
{
  Create("Reaper");
  // An odd block size such as 333 is accepted and cached as given.
  auto s = MakeSetup(96000.0, 333);
  ASSERT_EQ(plug->setupProcessing(s), kResultOk);
  EXPECT_EQ(plug->mCachedSampleRate, 96000.0);
  EXPECT_EQ(plug->mCachedBlockSize, 333);
  // A zero rate, a NaN rate and a zero block size are each rejected and leave the cached 96 kHz /
  // 333 set-up in place.
  for (ProcessSetup bad : {MakeSetup(0.0, 512), MakeSetup(NAN, 512), MakeSetup(48000.0, 0)})
  {
    EXPECT_NE(plug->setupProcessing(bad), kResultOk);
    EXPECT_EQ(plug->mCachedSampleRate, 96000.0);
    EXPECT_EQ(plug->mCachedBlockSize, 333);
  }
  component->setActive(true);
  component->setActive(false);
  EXPECT_EQ(plug->mCachedSampleRate, 96000.0);
  EXPECT_EQ(handler.Count("restart"), 0) << "an unchanged latency is not reported again";
}

TEST_F(Kelvane3Lifecycle, HostBypassChangeAsksTheMainThreadForAnEditorRefresh)
{
  Create("Reaper");
  FakeParamChanges changes;
  // Host bypass at offset 0 is switched fully on within a single process call.
  changes.Add(iplug::kBypassParamID, {{0, 1.0}});
  ProcessBlock block(16, 2, 2, 2);
  block.mData.inputParameterChanges = &changes;
  plug->process(block.mData);
  EXPECT_TRUE(plug->GetBypassed());
  EXPECT_EQ(plug->mGUIRefreshRequest, 1);
  timer->onTimer();
  // The refresh request stays set because the tick serves it only for an open editor.
  EXPECT_EQ(plug->mGUIRefreshRequest, 1) << "kept while no editor is open";
  auto* gr = queryAs<Presonus::IGainReductionInfo>(component);
  EXPECT_EQ(gr->getGainReductionValueInDb(), 0.0);
  // queryAs added a reference, which is released here so that the final release in TearDown still
  // reaches 0.
  gr->release();
}

TEST_F(Kelvane3Lifecycle, GainReductionAutomationIsWrittenByTheIdleTick)
{
  struct Case
  {
    const char* host;
    std::vector<std::string> calls;
  };
  // Reaper gets a bare perform; Bitwig Studio and Logic Pro get the perform wrapped in a begin/end
  // gesture.
  const Case cases[] = {
    {"Reaper", {"perform"}},
    {"Bitwig Studio", {"begin", "perform", "end"}},
    {"Logic Pro", {"begin", "perform", "end"}},
  };
  for (const Case& c : cases)
  {
    TearDown();
    handler.Clear();
    Create(c.host);
    iplug::IParam* gr = plug->GetParam(kOutGR_dB);
    iplug::IParam* write = plug->GetParam(kWriteGainAutomation);
    // Puts the parameter at a value away from 0 dB, so a match with the expected value shows that
    // the tick wrote the engine's reading rather than the parameter's old value.
    gr->SetNormalized(0.5);
    const double expected = gr->ToNormalized(0.0); // the stand-in engine reports unity gain

    // Sets a pending request as the audio thread would; the tick must hold it while writing is
    // switched off.
    plug->mGRAutomationRequest = 1;
    timer->onTimer();
    EXPECT_EQ(handler.Calls().size(), 0u) << c.host << ": switch off, nothing written";
    EXPECT_EQ(plug->mGRAutomationRequest, 1) << "the request waits for the switch";

    write->Set(1.0);
    // The switch goes through the UI path, so the mirror mWriteGainAutomation follows the
    // parameter.
    plug->OnParamChange(kWriteGainAutomation, iplug::kUI, -1);
    ASSERT_EQ(plug->mWriteGainAutomation, 1);
    handler.Clear();
    timer->onTimer();
    auto calls = handler.Calls();
    ASSERT_EQ(calls.size(), c.calls.size()) << c.host;
    for (size_t i = 0; i < calls.size(); ++i)
    {
      EXPECT_EQ(calls[i].what, c.calls[i]) << c.host;
      EXPECT_EQ(calls[i].id, static_cast<ParamID>(kOutGR_dB));
    }
    // The perform call is the only call for Reaper and the middle one of the three otherwise.
    const auto perform = c.calls.size() == 1 ? calls[0] : calls[1];
    EXPECT_NEAR(perform.value, expected, 1e-12);
    EXPECT_EQ(plug->mGRAutomationRequest, 0);
    component->terminate();
    component->release();
    // Nulling these makes the next iteration's TearDown, and the fixture's last one, skip an
    // instance that is already released.
    component = nullptr;
    timer->release();
    timer = nullptr;
  }
}

TEST_F(Kelvane3Lifecycle, OpeningTheEditorSendsEveryValueBeforeMarkingItOpen)
{
  Create("Reaper");
  FakeGraphics* graphics = nullptr;
  // Without a layout function the editor builds no controls, leaving only the delegate calls to
  // observe.
  plug->mLayoutFunc = nullptr;
  // The factory stores the graphics it makes so that the test can inspect it; CloseWindow later
  // clears GetUI.
  plug->mMakeGraphicsFunc = [&]() { return graphics = new FakeGraphics(*plug); };
  // One parameter is moved off its default so the sent values are not all defaults.
  plug->GetParam(kRatio)->Set(2.5);
  plug->OpenWindow(nullptr);
  ASSERT_NE(graphics, nullptr);
  // One record per parameter, in index order, all normalized and all sent while mUIOpen was still
  // 0.
  ASSERT_EQ(graphics->mSent.size(), static_cast<size_t>(kNumParams));
  for (int i = 0; i < kNumParams; ++i)
  {
    const auto& s = graphics->mSent[static_cast<size_t>(i)];
    EXPECT_EQ(s.idx, i);
    EXPECT_TRUE(s.normalized);
    EXPECT_FALSE(s.openAtTheTime);
    const iplug::IParam* p = plug->GetParam(i);
    EXPECT_DOUBLE_EQ(s.value, p->ToNormalized(p->Value()));
  }
  EXPECT_EQ(plug->mUIOpen, 1);
  plug->CloseWindow();
  EXPECT_EQ(plug->mUIOpen, 0);
  EXPECT_EQ(plug->GetUI(), nullptr);
}

TEST_F(Kelvane3Lifecycle, StateSurvivesAGetSetRoundTrip)
{
  Create("Reaper");
  MemoryStream stream;
  ASSERT_EQ(component->getState(&stream), kResultOk);
  ASSERT_GE(stream.mData.size(), 4u);
  // getState leaves the stream at its end, so it is rewound before setState reads it back.
  stream.Rewind();
  EXPECT_EQ(component->setState(&stream), kResultOk);
}

// The host reads the new latency as soon as the reset has made it, and hears of it once, from the
// next tick: never from inside its own set-up call.
TEST_F(Kelvane3Lifecycle, ALatencyChangedByTheResetIsReportedOnceFromTheNextTick)
{
  Create("Reaper");
  auto s = MakeSetup(48000.0, 256);
  ASSERT_EQ(plug->setupProcessing(s), kResultOk);
  iplug::IParam* budget = plug->GetParam(kLookAheadBudget);
  // Set as the host would, outside processing; the new latency is computed at once but not yet
  // reported.
  plug->SetParameterValue(kLookAheadBudget, budget->ToNormalized(4.0)); // a 10 ms look-ahead window
  const int latency48k = plug->mPDCLatency;
  ASSERT_GT(latency48k, 0);
  // For Reaper the report waits for the idle tick.
  EXPECT_EQ(handler.Count("restart"), 0) << "Reaper hears of it from the idle tick";
  timer->onTimer();
  EXPECT_EQ(handler.Count("restart"), 1);
  EXPECT_EQ(plug->getLatencySamples(), static_cast<uint32>(latency48k));

  auto s96 = MakeSetup(96000.0, 256);
  ASSERT_EQ(plug->setupProcessing(s96), kResultOk);
  EXPECT_EQ(handler.Count("restart"), 1) << "nothing from inside the set-up call";
  // The same window in milliseconds spans more samples at 96 kHz, so the reported latency grows as
  // soon as the set-up returns.
  EXPECT_GT(plug->getLatencySamples(), static_cast<uint32>(latency48k));
  timer->onTimer();
  EXPECT_EQ(handler.Count("restart"), 2);

  component->setActive(true);
  plug->setProcessing(true);
  plug->setProcessing(false);
  component->setActive(false);
  timer->onTimer();
  // Activation and processing changed nothing, so the following tick has nothing to report.
  EXPECT_EQ(handler.Count("restart"), 2) << "an unchanged latency is not reported again";
}

TEST(Kelvane3Construction, ADefaultPresetFileDecidesTheFirstEditorSizeOnly)
{
  iplug::InstanceInfo info;
  Kelvane3* first = MakePlug(info);
  // The constructor reads this default preset, so the file is removed at the end of the test;
  // otherwise it would shape every later construction.
  const std::string file = std::string(first->mVST3Folder.Get()) + "/default.qvx";
  first->GetParam(kGUIWidth)->Set(1166.0);
  first->GetParam(kThreshold_dBFS)->Set(-30.0);
  ASSERT_TRUE(first->SaveDefaultPreset(first->mVST3Folder.Get()));
  first->release();

  Kelvane3* second = MakePlug(info);
  EXPECT_EQ(second->mGUIWidth, 1166) << "GUI mirrors follow the default preset at construction";
  EXPECT_EQ(second->mGUIHeight, 576);
  EXPECT_DOUBLE_EQ(second->GetParam(kThreshold_dBFS)->Value(), -30.0);
  // Before initialize, only the GUI-size mirrors follow the default preset; the threshold mirror
  // keeps its construction value of -18 until the whole set is recalled.
  EXPECT_DOUBLE_EQ(second->mThreshold_dBFS, -18.0) << "other mirrors wait for the whole-set recall";
  FakeHostApplication host("Reaper");
  second->initialize(&host);
  EXPECT_DOUBLE_EQ(second->mThreshold_dBFS, -30.0);
  second->terminate();
  second->release();
  std::remove(file.c_str());
}

TEST(Kelvane3Construction, ADefaultSavedBypassedOrOnBStartsNeitherBypassedNorOnB)
{
  iplug::InstanceInfo info;
  Kelvane3* first = MakePlug(info);
  const std::string file = std::string(first->mVST3Folder.Get()) + "/default.qvx";
  first->GetParam(kBypass)->Set(1.0);
  first->GetParam(kParameterAB)->Set(1.0);
  first->GetParam(kThreshold_dBFS)->Set(-30.0);
  ASSERT_TRUE(first->SaveDefaultPreset(first->mVST3Folder.Get()));
  first->release();

  Kelvane3* second = MakePlug(info);
  EXPECT_EQ(second->GetParam(kBypass)->Value(), 0.0);
  // Bypass and the A/B choice saved as 1 are reset at construction, while the other saved values,
  // such as the threshold, still load.
  EXPECT_EQ(second->GetParam(kParameterAB)->Value(), 0.0);
  EXPECT_EQ(second->GetParam(kThreshold_dBFS)->Value(), -30.0);
  FakeHostApplication host("Reaper");
  second->initialize(&host);
  EXPECT_EQ(second->mBypass, 0);
  EXPECT_EQ(second->mParameterAB, 0);
  second->terminate();
  second->release();

  // The file keeps both values.
  std::FILE* f = std::fopen(file.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Reads at most 64 KiB of the preset file; the file's own text must still hold both saved values
  // as 1.000000.
  std::string text(1 << 16, '\0');
  text.resize(std::fread(&text[0], 1, text.size(), f));
  std::fclose(f);
  EXPECT_NE(text.find("<Param name=\"Bypass\" val=\"1.000000\" />"), std::string::npos);
  EXPECT_NE(text.find("<Param name=\"Parameter AB\" val=\"1.000000\" />"), std::string::npos);
  std::remove(file.c_str());
}

// Stopping and a repeated set-up leave the DSP as it is; the activation that follows clears what
// holds past audio, in place: the meters show the signal from then on, while what they measured
// over the programme, the settings and the latency stay.
TEST_F(Kelvane3Lifecycle, ReactivationClearsPastAudioAndKeepsTheSetUp)
{
  Create("Reaper");
  auto s = MakeSetup(48000.0, 256);
  ASSERT_EQ(plug->setupProcessing(s), kResultOk);
  component->setActive(true);
  plug->setProcessing(true);
  // A -40 dBFS threshold against a 0.9-amplitude sine makes the engine compress well below unity
  // gain.
  plug->SetParameterValue(kThreshold_dBFS, plug->GetParam(kThreshold_dBFS)->ToNormalized(-40.0));
  ProcessBlock block(256, 2, 2, 2);
  // 60 blocks of 256 samples, 15360 samples or 0.32 s at 48 kHz, long enough for the engine to
  // compress and the meters to measure the programme.
  for (int b = 0; b < 60; ++b)
  {
    for (auto& ch : block.mIn)
      for (size_t i = 0; i < ch.size(); ++i)
        ch[i] = 0.9f * static_cast<float>(std::sin(0.05 * static_cast<double>(i + 256 * b)));
    plug->process(block.mData);
  }
  // A linear gain: 1.0 means no reduction, so a value under 0.5 means more than 6 dB of reduction.
  const double compressing = plug->GetGainReduction();
  ASSERT_LT(compressing, 0.5) << "the engine is reducing gain";
  const double integrated = plug->mOutputMeter.mIntegrated;
  const double peakMax = plug->mOutputMeter.mPeakMax[0];
  ASSERT_GT(integrated, -70.0) << "the programme was measured";
  const int latency = plug->mLatency;

  plug->setProcessing(false);
  component->setActive(false);
  EXPECT_EQ(plug->GetGainReduction(), compressing) << "stopping clears nothing";
  auto same = MakeSetup(48000.0, 256);
  ASSERT_EQ(plug->setupProcessing(same), kResultOk);
  EXPECT_EQ(plug->GetGainReduction(), compressing) << "a repeated set-up is no reset";

  component->setActive(true);
  // Reactivation restarts the gain envelopes from unity, with no reduction.
  EXPECT_EQ(plug->GetGainReduction(), 1.0) << "the envelopes start from nothing";
  EXPECT_EQ(plug->mDynamicsCore.mGainComputers[0].mEnvGain, 1.0);
  EXPECT_EQ(plug->mOutputMeter.mPeakValue[0], 0.0) << "the meters show the signal from now on";
  EXPECT_EQ(plug->mOutputMeter.GetMomentaryLufs(), -144.0);
  EXPECT_EQ(plug->mOutLevelBallistics[0].mValue, 0.0);
  EXPECT_EQ(plug->mGRHold[0].mValue, 0.0);
  EXPECT_EQ(plug->mOutputMeter.mIntegrated, integrated) << "the programme's measurement stays";
  EXPECT_EQ(plug->mOutputMeter.mPeakMax[0], peakMax);
  EXPECT_EQ(plug->mCachedSampleRate, 48000.0);
  EXPECT_EQ(plug->mCachedBlockSize, 256);
  EXPECT_EQ(plug->GetParam(kThreshold_dBFS)->Value(), -40.0);
  EXPECT_EQ(plug->mLatency, latency);
  plug->setProcessing(false);
  component->setActive(false);
}

// The idle tick hands queued display records to the editor only while it is open; the
// input/output spectrum only while its page shows it with the dynamic EQ on.
TEST_F(Kelvane3Lifecycle, IdleDrainsTheDisplayQueuesWhileTheEditorIsOpen)
{
  Create("Reaper");
  ProcessSetup setup = MakeSetup(48000.0, 512);
  plug->setupProcessing(setup);
  component->setActive(true);
  FakeGraphics* graphics = nullptr;
  plug->mLayoutFunc = nullptr;
  plug->mMakeGraphicsFunc = [&]() { return graphics = new FakeGraphics(*plug); };
  auto process = [&](int blocks) {
    ProcessBlock block(512, 2, 2, 2);
    for (int n = 0; n < blocks; ++n)
      plug->process(block.mData);
  };
  // 40 blocks of 512 samples are 20480 samples, about 0.43 s at 48 kHz.
  process(40); // about 0.4 s with the editor closed: every queue fills, then drops
  timer->onTimer();
  plug->OpenWindow(nullptr);
  ASSERT_NE(graphics, nullptr);
  timer->onTimer();
  EXPECT_TRUE(graphics->mMessages.empty()) << "what queued while closed is discarded at the opening";
  process(40);
  timer->onTimer();
  // Counts after 40 more blocks with the editor open. The level display and histogram each reach
  // 32 messages, the detector spectrum only 4, and the dynamic EQ spectrum none while its page is
  // hidden.
  EXPECT_EQ(graphics->Messages(kCtrlTagLevelDisplay), 32);
  EXPECT_EQ(graphics->Messages(kCtrlTagHisto), 32);
  EXPECT_EQ(graphics->Messages(kCtrlTagDetectorSpectrum), 4);
  EXPECT_EQ(graphics->Messages(kCtrlTagDEQSpectrum), 0);
  for (const auto& m : graphics->mMessages)
  {
    EXPECT_EQ(m.msgTag, 0);
    // Sizes in bytes: 52 per level-display record, 44 per histogram record and 32800 per spectrum
    // record.
    EXPECT_EQ(m.size, m.ctrlTag == kCtrlTagLevelDisplay ? 52 : (m.ctrlTag == kCtrlTagHisto ? 44 : 32800));
  }
  for (int idx : {kTabNr, kDEQ_active})
  {
    // Page 2 and the dynamic EQ are switched on through the UI path, so the plug-in's mirrors
    // follow.
    plug->GetParam(idx)->Set(idx == kTabNr ? 2 : 1);
    plug->OnParamChange(idx, iplug::kUI);
  }
  timer->onTimer();
  // No blocks were processed after the settings changed, so the four spectrum messages come from
  // records already queued, released by this tick once the page shows.
  EXPECT_EQ(graphics->Messages(kCtrlTagDEQSpectrum), 4);
  plug->CloseWindow();
  component->setActive(false);
}
