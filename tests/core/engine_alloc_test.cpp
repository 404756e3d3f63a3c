// The plug-in's processing call allocates nothing once it is set up, with the heavy features on;
// neither does the editor's side of the displays (draining the queued records into the display
// models, taking the published curves) while it is open.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "core/Kelvane3.h"
#include "core/PluginFactory.h"
#include "displays/LevelDisplayModel.h"
#include "displays/LoudnessDistModel.h"
#include "displays/SpectrumAnalyser.h"
#include "platform/iplug/IParam.h"
#include "core/support/Kelvane3Instance.h"
#include "platform/support/FakeVST3Host.h"

using namespace k3test;

#include "common/AllocCounter.h"

using k3test::gAllocations;
using k3test::gFailNothrow;

namespace
{
// An initialised, active instance at 48 kHz and 256 samples with the costly features on.
class HeavyInstance
{
public:
  HeavyInstance() : component(NewKelvane3Component()), plug(static_cast<Kelvane3*>(component)), block(256, 2, 2, 2)
  {
    host.mName = "k3test";
    component->initialize(&host);
    ProcessSetup s = MakeSetup(48000.0, 256);
    plug->setupProcessing(s);
    component->setActive(true);
    struct
    {
      int idx;
      double value;
    } settings[] = {{kLookAheadBudget, 4}, {kLookAheadTime10_ms, 3}, {kDetectorLink_pct, 50}, {kSatmode, 3},
                    {kSatstages, 5}, {kSatdriveeven, 60}, {kDetectorMeterMode, 2}, {kDetectorEQ1Mode, 1},
                    {kDetectorEQ2Mode, 1}, {kDEQ_active, 1}, {kLimitMode, 2}, {kClipMode, 3}, {kVEMOMode, 1},
                    {kThreshold_dBFS, -30}};
    for (const auto& st : settings)
      Set(st.idx, st.value);
  }
  ~HeavyInstance()
  {
    component->setActive(false);
    component->terminate();
    component->release();
  }

  void Set(int idx, double value)
  {
    plug->GetParam(idx)->Set(value);
    plug->OnParamChange(idx, iplug::kUI);
  }

  void Process(int blocks)
  {
    for (int n = 0; n < blocks; ++n)
    {
      for (int i = 0; i < 256; ++i, phase += 0.05)
        for (auto& c : block.mIn)
          c[static_cast<size_t>(i)] = static_cast<float>(0.7 * std::sin(phase));
      plug->process(block.mData);
    }
  }

  FakeHostApplication host;
  Steinberg::Vst::IComponent* component;
  Kelvane3* plug;
  ProcessBlock block;
  double phase = 0.0;
};
} // namespace

TEST(EnginePluginAllocations, ProcessAllocatesNothing)
{
  HeavyInstance h;
  ASSERT_NE(h.component, nullptr);
  h.Process(8);
  for (int os : {0, 2})
  {
    h.Set(kOSMode, os);
    h.Process(8);
    const long before = gAllocations.load();
    h.Process(400);
    EXPECT_EQ(gAllocations.load() - before, 0) << "os mode " << os;
    EXPECT_TRUE(std::isfinite(h.block.mOut[0][10]));
  }
}

// With the editor open the idle work drains every queue into the displays, which analyse the
// spectra, and the curve displays take the published settings: none of it allocates.
TEST(EnginePluginAllocations, EditorOpenAllocatesNothing)
{
  HeavyInstance h;
  ASSERT_NE(h.component, nullptr);
  Kelvane3& p = *h.plug;
  auto detector = std::make_unique<CSpectrumAnalyser<2, 4096>>();
  auto io = std::make_unique<CSpectrumAnalyser<2, 4096>>();
  for (auto* a : {detector.get(), io.get()})
    a->mShowChannel[0] = a->mShowChannel[1] = 1;
  auto spectrum = std::make_unique<SpectrumRecord>();
  CLevelDisplayModel level;
  level.SetBounds({0.f, 0.f, 600.f, 200.f}, 12.f);
  CLoudnessDistModel histo;
  histo.SetBounds({0.f, 0.f, 300.f, 200.f});
  histo.SetRequestedLength(level.GetHistoryLength());
  LevelDisplayRecord levelRecord;
  LoudnessDistRecord histoRecord;

  p.mUIOpen = 1;
  h.Process(8);
  long analysed = 0, points = 0;
  auto idle = [&] {
    while (p.mLevelDisplaySender.PopData(levelRecord))
      points += level.OnRecord(0, sizeof(levelRecord), &levelRecord) ? 1 : 0;
    while (p.mLoudnessDistSender.PopData(histoRecord))
      histo.OnRecord(0, sizeof(histoRecord), &histoRecord);
    while (p.mDetectorSpectrumSender.PopData(*spectrum))
      analysed += detector->OnRecord(0, sizeof(*spectrum), spectrum.get()) ? 1 : 0;
    while (p.mIOSpectrumSender.PopData(*spectrum))
      analysed += io->OnRecord(0, sizeof(*spectrum), spectrum.get()) ? 1 : 0;
    p.mDisplayCurves.RefreshTransferCurve(p.mDisplayPublisher);
    p.mDisplayCurves.DetectorEQResponseDb(p.mDisplayPublisher, -1.0, 48000.0, 0);
    p.mDisplayCurves.DEQResponseDb(p.mDisplayPublisher, -1.0, 48000.0, 1);
    for (double f : {100.0, 1000.0, 10000.0})
      (void)(p.mDisplayCurves.DetectorEQResponseDb(p.mDisplayPublisher, f, 48000.0, 0) +
             p.mDisplayCurves.DEQResponseDb(p.mDisplayPublisher, f, 48000.0, 0) +
             p.mDisplayCurves.TransferCurveDb(static_cast<float>(-f / 1000.0), false));
  };
  idle();
  const long before = gAllocations.load();
  for (int tick = 0; tick < 100; ++tick)
  {
    h.Process(4); // about 20 ms of audio per idle tick
    idle();
  }
  EXPECT_EQ(gAllocations.load() - before, 0);
  EXPECT_GT(analysed, 20);
  EXPECT_GT(points, 150); // one per 10 ms period
}

// With the editor closed nothing drains the queues: each fills once and every further record is
// dropped at the push, never analysed.
TEST(EnginePluginAllocations, ClosedEditorDropsRecords)
{
  HeavyInstance h;
  ASSERT_NE(h.component, nullptr);
  h.Process(400);
  EXPECT_EQ(h.plug->mLevelDisplaySender.ElementsAvailable(), h.plug->mLevelDisplaySender.Capacity());
  EXPECT_EQ(h.plug->mDetectorSpectrumSender.ElementsAvailable(), h.plug->mDetectorSpectrumSender.Capacity());
  EXPECT_EQ(h.plug->mIOSpectrumSender.ElementsAvailable(), h.plug->mIOSpectrumSender.Capacity());
}
