// Curve settings the engine publishes for the displays: whole snapshots between threads, and the
// detector-EQ, dynamic-EQ and transfer curves the main thread evaluates from them.
#include "dsp/DisplayCurves.h"
#include "dsp/DynamicsCore.h"
#include "dsp/SnapshotSlot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace
{
constexpr double kFs = 48000.0;

struct STestSet
{
  uint64_t id = 0;
  double values[61] = {};
  int32_t tail = 0;
};

std::unique_ptr<CDynamicsCore> Engine()
{
  auto e = std::make_unique<CDynamicsCore>();
  e->Reset(kFs);
  return e;
}
} // namespace

// One thread publishes sets whose every field carries the set's number, another reads them: no
// read ever mixes two sets, and the writer never waits for the reader.
TEST(SnapshotSlot, ReadsAreNeverTornBetweenThreads)
{
  CSnapshotSlot<STestSet> slot;
  std::atomic<bool> stop{false};
  std::atomic<long> published{0};
  std::thread writer([&] {
    STestSet s;
    for (uint64_t n = 1; !stop.load(std::memory_order_relaxed); ++n)
    {
      s.id = n;
      for (double& v : s.values)
        v = static_cast<double>(n);
      s.tail = static_cast<int32_t>(n);
      slot.Publish(s);
      published.store(static_cast<long>(n), std::memory_order_relaxed);
      // The engine publishes once per block or set-up, never back to back.
      for (int spin = 0; spin < 16 && !stop.load(std::memory_order_relaxed); ++spin)
        std::this_thread::yield();
    }
  });
  long reads = 0, torn = 0;
  uint64_t last = 0;
  bool monotonic = true;
  STestSet got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((reads < 1000 || published.load() < 1000) && std::chrono::steady_clock::now() < deadline)
  {
    if (!slot.Read(got) || got.id == 0)
      continue;
    ++reads;
    bool whole = got.tail == static_cast<int32_t>(got.id);
    for (double v : got.values)
      whole = whole && v == static_cast<double>(got.id);
    torn += whole ? 0 : 1;
    monotonic = monotonic && got.id >= last;
    last = got.id;
  }
  stop = true;
  writer.join();
  EXPECT_EQ(torn, 0);
  EXPECT_TRUE(monotonic);
  EXPECT_GT(reads, 0);
  EXPECT_GT(last, 0u);
}

TEST(SnapshotSlot, StartsWithADefaultSetAndCountsVersions)
{
  CSnapshotSlot<STestSet> slot;
  STestSet s;
  s.id = 99;
  ASSERT_TRUE(slot.Read(s));
  EXPECT_EQ(s.id, 0u);
  const uint32_t v = slot.Version();
  EXPECT_EQ(v % 2, 0u);
  slot.Publish(s);
  EXPECT_EQ(slot.Version(), v + 2);
}

// The display rebuilds each band from the published settings: its curve is the engine's own
// display lane's response, enabled bands only, and stays so after the engine moves on.
TEST(DisplayCurves, DetectorEQCurveMatchesTheEngineLane)
{
  auto e = Engine();
  e->SetDetectorEQBand(0, 1, 1, 120.0, 0.7, 0.0);   // LC12
  e->SetDetectorEQBand(1, 1, 4, 1000.0, 2.0, 9.0);  // bell
  e->SetDetectorEQBand(2, 0, 5, 6000.0, 0.7, -6.0); // high shelf, off
  e->SetDetectorEQBand(3, 1, 11, 800.0, 0.7, 4.0);  // tilt
  CDisplayPublisher pub;
  pub.PublishSettings(*e, 0, 0.0, 0, 0.0);
  CDisplayCurves curves;
  EXPECT_EQ(curves.DetectorEQResponseDb(pub, -1.0, kFs, 0), 0.0);
  for (int k : {4, 5, 7})
    e->mEQBands[k].RefreshDisplay();
  for (double f : {30.0, 120.0, 700.0, 1000.0, 5000.0, 15000.0})
  {
    const double expected = e->mEQBands[4].GetMagnitudeDB(f) + e->mEQBands[5].GetMagnitudeDB(f) +
                            e->mEQBands[7].GetMagnitudeDB(f);
    EXPECT_NEAR(curves.DetectorEQResponseDb(pub, f, kFs, 0), expected, 1e-9) << f;
  }
  EXPECT_EQ(curves.DetectorEQResponseDb(pub, 1000.0, kFs, 1), 0.0); // begin and end calls
  EXPECT_EQ(curves.DetectorEQResponseDb(pub, NAN, kFs, 0), 0.0);
  // Until the next snapshot the curve keeps the set it took.
  e->SetDetectorEQBand(1, 1, 4, 1000.0, 2.0, -9.0);
  pub.PublishSettings(*e, 0, 0.0, 0, 0.0);
  EXPECT_NEAR(curves.DetectorEQResponseDb(pub, 1000.0, kFs, 0), e->mEQBands[4].GetMagnitudeDB(1000.0) + 9.0 +
                                                                   e->mEQBands[7].GetMagnitudeDB(1000.0), 0.2);
  curves.DetectorEQResponseDb(pub, -1.0, kFs, 0);
  EXPECT_LT(curves.DetectorEQResponseDb(pub, 1000.0, kFs, 0), -5.0);
  // Above the usable range the frequency is held just below half the sample rate.
  EXPECT_EQ(curves.DetectorEQResponseDb(pub, 40000.0, kFs, 0), curves.DetectorEQResponseDb(pub, 23999.0, kFs, 0));
}

TEST(DisplayCurves, DynamicEQCurveFromTheCurrentCoefficients)
{
  auto e = Engine();
  e->SetDynamicEQ(1, true, false, 2000.0, 1.0, 6.0, -9.0);
  // The audio thread rebuilds the coefficients for the gain of the moment: -6 dB here.
  const double gain = std::exp(-6.0 * 0.11512925464970228);
  for (auto& b : e->mDEQBands)
    b.ProcessSample(0.0, gain);
  CDisplayPublisher pub;
  pub.PublishSettings(*e, 0, 0.0, 0, 0.0);
  CDisplayCurves curves;
  EXPECT_EQ(curves.DEQResponseDb(pub, -1.0, kFs, 1), 0.0);
  for (double f : {200.0, 2000.0, 9000.0})
    EXPECT_NEAR(curves.DEQResponseDb(pub, f, kFs, 0), e->mDEQBands[0].GetMagnitudeDB(f, gain), 1e-9) << f;
  EXPECT_NEAR(curves.DEQResponseDb(pub, 2000.0, kFs, 0), -6.0, 1e-6);
  EXPECT_EQ(curves.DEQResponseDb(pub, 2000.0, kFs, 2), 0.0);
  // Off: flat.
  e->SetDynamicEQ(1, false, false, 2000.0, 1.0, 6.0, -9.0);
  pub.PublishSettings(*e, 0, 0.0, 0, 0.0);
  curves.DEQResponseDb(pub, -1.0, kFs, 1);
  EXPECT_EQ(curves.DEQResponseDb(pub, 2000.0, kFs, 0), 0.0);
}

TEST(DisplayCurves, TransferCurveFromTheDisplayComputer)
{
  auto e = Engine();
  SGainCurveSettings s;
  s.thresholdDb = -20.0;
  s.ratio = 4.0;
  s.kneeDb = 0.0;
  s.wetGainDb = 3.0;
  e->SetGainCurve(s);
  CDisplayPublisher pub;
  CDisplayCurves curves;
  const struct
  {
    int clipMode;
    double clipCeiling;
    int limitMode;
    double limitCeiling;
    float in, expected;
  } cases[] = {
    {0, 0.0, 0, 0.0, -40.f, -37.f},   // below the threshold: wet gain only
    {0, 0.0, 0, 0.0, 0.f, -12.f},     // -20 + 20 / 4 + 3
    {0, 0.0, 0, 0.0, 60.f, 3.f},      // -20 + 80 / 4 + 3, no cap reached
    {1, -6.0, 0, 0.0, 60.f, -6.f},    // clip ceiling
    {1, -6.0, 2, -9.0, 60.f, -9.f},   // the lower of both ceilings
    {0, -6.0, 0, -9.0, 200.f, 24.f},  // 24 dB at most
  };
  for (const auto& c : cases)
  {
    pub.PublishSettings(*e, c.clipMode, c.clipCeiling, c.limitMode, c.limitCeiling);
    curves.RefreshTransferCurve(pub);
    EXPECT_NEAR(curves.TransferCurveDb(c.in, false), c.expected, 1e-3) << c.in << " " << c.clipMode << c.limitMode;
  }
  pub.PublishSettings(*e, 0, 0.0, 0, 0.0);
  curves.RefreshTransferCurve(pub);
  EXPECT_NEAR(curves.TransferCurveDb(0.f, true), 3.f, 1e-4); // make-up only
  EXPECT_FALSE(std::isnan(curves.TransferCurveDb(NAN, false)));
  EXPECT_EQ(curves.TransferCurveDb(-INFINITY, false), -144.f);
}
