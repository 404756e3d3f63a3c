// With the editor open the audio thread and the editor's side of the displays (draining the queued
// records into the display models, analysing the spectra, taking the published curves) allocate
// nothing.
#include <memory>

#include <gtest/gtest.h>

#include "core/Kelvane3.h"
#include "core/support/HeavyInstance.h"
#include "displays/LevelDisplayModel.h"
#include "displays/LoudnessDistModel.h"
#include "displays/SpectrumAnalyser.h"

using namespace k3test;

#include "common/AllocCounter.h"

// With the editor open the idle work drains every queue into the displays, which analyse the
// spectra, and the curve displays take the published settings: none of it allocates.
TEST(DisplayFeedAllocations, EditorOpenAllocatesNothing)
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

