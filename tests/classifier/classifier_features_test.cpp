// The seven feature modules: silence gives 0 everywhere, a gated multi-tone signal matches an
// independent numpy computation, and the edge cases of each measure.
#include "classifier/ClassifierFeatures.h"

#include "support/ClassifierReference.h"
#include "support/FeatureModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Sampled at i + offset: a quarter-sample offset keeps every sample off zero.
std::vector<float> Sine(size_t n, double cyclesPerSample, double amplitude, double offset = 0.25)
{
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i)
    x[i] = float(amplitude * std::sin(2 * kPi * cyclesPerSample * (double(i) + offset)));
  return x;
}
} // namespace

TEST(ClassifierFeatures, StateSizes)
{
  // Reset refuses a size smaller than these, as the last test shows, so these are the byte counts
  // a caller must provide for each state.
  EXPECT_EQ(CSpectralFluxFeature::GetStateSize(), 10372u);
  EXPECT_EQ(CSpectralSlopeFeature::GetStateSize(), 4424u);
  EXPECT_EQ(CEnergyDipFeature::GetStateSize(), 516u);
  EXPECT_EQ(CZeroCrossSkewFeature::GetStateSize(), 520u);
  EXPECT_EQ(CZeroCrossMedianFeature::GetStateSize(), 1032u);
  EXPECT_EQ(CVariancePeriodicityFeature::GetStateSize(), 3588u);
  EXPECT_EQ(CEnergyPeriodicityFeature::GetStateSize(), 5124u);
}

TEST(ClassifierFeatures, SilenceGivesZeroEverywhere)
{
  k3test::FeatureModules m;
  const std::vector<float> silence(40 * 1024, 0.0f);
  m.AddBlocks(silence, 0, 32);
  // The second pass checks Compute again after more silent blocks, so a result computed earlier
  // does not bring back a nonzero value.
  for (int call = 0; call < 2; ++call)
  {
    const ContentFeatureVector v = m.Compute();
    for (unsigned slot = 0; slot < kContentFeatureCount; ++slot)
      EXPECT_EQ(v.value[slot], 0.0f) << "slot " << slot << ", call " << call;
    m.AddBlocks(silence, 32, 40);
  }
}

TEST(ClassifierFeatures, MatchNumpyOnAGatedMultiToneSignal)
{
  const k3test::ClassifierReference ref = k3test::loadClassifierReference();
  const std::vector<float> x = k3test::classifierSignal(40);
  const struct
  {
    EContentFeature slot;
    const char* name;
    // The energy-dip feature is a count, so its tolerance of 0 demands an exact match.
    double tolerance; // absolute
  } table[] = {
    {kFeatureSpectralFlux, "flux", 1e-5},
    {kFeatureSpectralSlope, "slope", 5e-4},
    {kFeatureEnergyDips, "energy_dips", 0.0},
    {kFeatureZeroCrossSkewness, "zc_skewness", 1e-5},
    {kFeatureZeroCrossMedianRatio, "zc_median_ratio", 1e-6},
    {kFeatureVariancePeriodicity, "variance_periodicity", 1e-5},
    {kFeatureEnergyPeriodicity, "energy_periodicity", 1e-5},
  };
  k3test::FeatureModules m;
  m.AddBlocks(x, 0, 32);
  const ContentFeatureVector at32 = m.Compute();
  m.AddBlocks(x, 32, 40);
  const ContentFeatureVector at40 = m.Compute();
  for (const auto& row : table)
  {
    const double want32 = ref.features.at(std::string("32 ") + row.name);
    const double want40 = ref.features.at(std::string("40 ") + row.name);
    // A reference of 0 would let silence or an untouched state pass, so every feature must be
    // nonzero here.
    EXPECT_NE(want32, 0.0) << row.name; // the case must not be trivial
    EXPECT_NEAR(at32.value[row.slot], want32, row.tolerance) << row.name << " after 32 blocks";
    EXPECT_NEAR(at40.value[row.slot], want40, row.tolerance) << row.name << " after 40 blocks";
  }
}

TEST(ClassifierFeatures, SteadyKilohertzSineCrosses32TimesPerFrame)
{
  // 1 kHz at 16 kHz: 16 samples per period, starting negative so the first frame has all 32.
  const std::vector<float> x = Sine(128 * 256, 1.0 / 16, 10000, 8.25);
  CZeroCrossSkewFeature skew;
  CZeroCrossMedianFeature median;
  CZeroCrossSkewFeature::Reset(&skew, sizeof skew);
  CZeroCrossMedianFeature::Reset(&median, sizeof median);
  for (size_t f = 0; f < 128; ++f)
  {
    CZeroCrossSkewFeature::AddFrame(&skew, x.data() + f * 256, 256);
    CZeroCrossMedianFeature::AddFrame(&median, x.data() + f * 256, 256);
  }
  // Every frame counts 32, so the counts have no spread: skew is 0 and the median ratio is 1.
  for (float c : skew.ring)
    ASSERT_EQ(c, 32.0f);
  EXPECT_EQ(CZeroCrossSkewFeature::Compute(&skew), 0.0f);
  EXPECT_EQ(CZeroCrossMedianFeature::Compute(&median), 1.0f);
}

TEST(ClassifierFeatures, ZeroCrossingStateCarriesAcrossFrames)
{
  CZeroCrossSkewFeature s;
  CZeroCrossSkewFeature::Reset(&s, sizeof s);
  std::vector<float> frame(256, 0.0f);
  frame[10] = -1.0f; // the stream's first negative sample counts
  CZeroCrossSkewFeature::AddFrame(&s, frame.data(), 256);
  EXPECT_EQ(s.ring[0], 1.0f);
  std::fill(frame.begin(), frame.end(), -3.0f); // still negative: nothing to count
  CZeroCrossSkewFeature::AddFrame(&s, frame.data(), 256);
  EXPECT_EQ(s.ring[1], 0.0f);
  frame[0] = 2.0f; // the change between two frames counts in the second
  CZeroCrossSkewFeature::AddFrame(&s, frame.data(), 256);
  // The frame before ended at -3, so 2 at frame[0] is one crossing and -3 at frame[1] is a second.
  EXPECT_EQ(s.ring[2], 2.0f);
  std::fill(frame.begin(), frame.end(), 0.0f); // zeros keep the sign state
  frame[255] = 1.0f;
  CZeroCrossSkewFeature::AddFrame(&s, frame.data(), 256);
  // Samples 0 to 254 are zero and keep the negative sign from the last -3, so the 1 at frame[255]
  // is one crossing.
  EXPECT_EQ(s.ring[3], 1.0f);
}

TEST(ClassifierFeatures, QuietSlopeFrameLeavesThePeaksAlone)
{
  CSpectralSlopeFeature s;
  CSpectralSlopeFeature::Reset(&s, sizeof s);
  std::vector<float> frame(512);
  for (size_t i = 0; i < 512; ++i)
    frame[i] = (i % 2 ? 1.0f : -1.0f) * 9.99f; // absolute sum 5114.9, just below 5120
  s.slopes[0] = 5.0f;
  ASSERT_EQ(CSpectralSlopeFeature::AddFrame(&s, frame.data(), 512), 0);
  // The quiet frame writes slope 0 and advances slopeIndex, but peakIndex stays put.
  EXPECT_EQ(s.slopes[0], 0.0f);
  EXPECT_EQ(s.slopeIndex, 1u);
  EXPECT_EQ(s.peakIndex, 0u);
  for (float p : s.peaks)
    EXPECT_EQ(p, 32768.0f);

  for (float& v : frame)
    v *= 1.002f; // 5125: no longer quiet
  ASSERT_EQ(CSpectralSlopeFeature::AddFrame(&s, frame.data(), 512), 0);
  EXPECT_EQ(s.peakIndex, 1u);
  EXPECT_FLOAT_EQ(s.peaks[0], 9.99f * 1.002f);
  EXPECT_NE(s.slopes[1], 0.0f);
}

TEST(ClassifierFeatures, FluxIgnoresBinsBelow7AndFrom500)
{
  // Tones alternating between two bins from frame to frame: below bin 7 and from bin 500 up
  // (Hamming leakage reaches two bins) the change does not count.
  const struct
  {
    double binA, binB;
    bool counts;
  } table[] = {{1, 3, false}, {503, 510, false}, {100, 200, true}, {8, 498, true}};
  for (const auto& row : table)
  {
    CSpectralFluxFeature s;
    CSpectralFluxFeature::Reset(&s, sizeof s);
    for (int f = 0; f < 4; ++f)
    {
      const std::vector<float> x = Sine(1024, (f % 2 ? row.binB : row.binA) / 1024, 8000);
      CSpectralFluxFeature::AddFrame(&s, x.data(), 1024);
    }
    // Frame 0 has no frame before it to differ from, so only frames 1 to 3 are checked.
    for (int f = 1; f < 4; ++f)
    {
      if (row.counts)
        EXPECT_GT(s.ring[f], 0.5f) << row.binA << " frame " << f;
      else
        EXPECT_LT(s.ring[f], 1e-3f) << row.binA << " frame " << f;
    }
  }
}

TEST(ClassifierFeatures, EnergyDipsCountInArrayOrder)
{
  CEnergyDipFeature s;
  CEnergyDipFeature::Reset(&s, sizeof s);
  for (float& e : s.ring)
    e = 1.0f;
  s.index = 40;       // entry 39 is the newest, 40 the oldest
  s.ring[40] = 0.01f; // (39, 40) are neighbours in the array, not in time: counts
  s.ring[64] = 0.01f; // (63, 64): counts
  s.ring[65] = 0.01f; // (64, 65) starts below a quarter of the mean: no dip
  // The mean stays close to 1, so a quarter of it is about 0.25; only pairs that start above that
  // and drop below it count, giving 2.
  EXPECT_EQ(CEnergyDipFeature::Compute(&s), 2.0f);
}

TEST(ClassifierFeatures, EnergyPeriodicityComputeMovesTheOlderHalfOn)
{
  CEnergyPeriodicityFeature s;
  CEnergyPeriodicityFeature::Reset(&s, sizeof s);
  std::vector<float> frame(256);
  for (int f = 0; f < 128; ++f)
  {
    std::fill(frame.begin(), frame.end(), float(f + 1)); // mean square (f + 1)^2
    CEnergyPeriodicityFeature::AddFrame(&s, frame.data(), 256);
  }
  CEnergyPeriodicityFeature::Compute(&s);
  // One Compute after 128 frames leaves 96 zeros, followed by the energies of frames 1 to 32:
  // older[96] = 1 and older[127] = 32² = 1024.
  for (int j = 0; j < 96; ++j)
    ASSERT_EQ(s.older[j], 0.0f);
  for (int j = 0; j < 32; ++j)
    ASSERT_EQ(s.older[96 + j], float((j + 1) * (j + 1)));
}

TEST(ClassifierFeatures, VariancePeriodicitySmoothsOverThePreviousCalls)
{
  // s[j] = raw[j] + 0.5 h1[j] + 0.25 h2[j]: a spike planted in either history shows its weight.
  CVariancePeriodicityFeature s;
  CVariancePeriodicityFeature::Reset(&s, sizeof s);
  const std::vector<float> x = k3test::classifierSignal(32);
  for (size_t f = 0; f < 128; ++f)
    CVariancePeriodicityFeature::AddFrame(&s, x.data() + f * 256, 256);
  const float first = CVariancePeriodicityFeature::Compute(&s);
  const std::vector<float> raw(s.history1, s.history1 + 128);
  // On the first Compute, history1 receives the raw values and history2 still holds the zeros from
  // Reset.
  EXPECT_EQ(std::vector<float>(s.history2, s.history2 + 128), std::vector<float>(128, 0.0f));
  ASSERT_GT(raw[0], 0.0f);

  const float spike = 10.0f * raw[0];
  std::fill(s.history1, s.history1 + 128, 0.0f);
  std::fill(s.history2, s.history2 + 128, 0.0f);
  s.history1[20] = spike;
  // The spike is ten times raw[0], so entry 20 dominates. The expected value divides it by entry
  // 0, which with both histories cleared is raw[0].
  EXPECT_NEAR(CVariancePeriodicityFeature::Compute(&s), (raw[20] + 0.5f * spike) / raw[0], 1e-4f);
  std::fill(s.history1, s.history1 + 128, 0.0f);
  std::fill(s.history2, s.history2 + 128, 0.0f);
  s.history2[30] = spike;
  EXPECT_NEAR(CVariancePeriodicityFeature::Compute(&s), (raw[30] + 0.25f * spike) / raw[0], 1e-4f);
  // Compute puts the newest unsmoothed values into history1 each time; the frames have not
  // changed, so they equal raw.
  EXPECT_EQ(std::vector<float>(s.history1, s.history1 + 128), raw); // the newest unsmoothed values
  std::fill(s.history1, s.history1 + 128, 0.0f);
  std::fill(s.history2, s.history2 + 128, 0.0f);
  // With both histories cleared again, the result matches the first call, whose histories were
  // also empty.
  EXPECT_FLOAT_EQ(CVariancePeriodicityFeature::Compute(&s), first);
}

TEST(ClassifierFeatures, RefuseAShortStateOrAFrameOfAnotherLength)
{
  std::vector<float> frame(1024, 100.0f);
  CSpectralFluxFeature flux;
  CEnergyDipFeature dips;
  CSpectralSlopeFeature slope;
  ASSERT_EQ(CSpectralFluxFeature::Reset(&flux, sizeof flux), 0);
  ASSERT_EQ(CEnergyDipFeature::Reset(&dips, sizeof dips), 0);
  ASSERT_EQ(CSpectralSlopeFeature::Reset(&slope, sizeof slope), 0);
  // A size one byte short is refused.
  EXPECT_EQ(CSpectralFluxFeature::Reset(&flux, sizeof flux - 1), -1);
  EXPECT_EQ(CEnergyDipFeature::Reset(nullptr, 516), -1);
  // The frame lengths each feature accepts here are 1024 for flux, 512 for slope and 256 for dips,
  // as the earlier tests use them.
  EXPECT_EQ(CSpectralFluxFeature::AddFrame(&flux, frame.data(), 512), -1);
  EXPECT_EQ(CSpectralSlopeFeature::AddFrame(&slope, frame.data(), 1024), -1);
  EXPECT_EQ(CEnergyDipFeature::AddFrame(&dips, frame.data(), 255), -1);
  EXPECT_EQ(CEnergyDipFeature::AddFrame(&dips, nullptr, 256), -1);
  // The refused frames leave every index where Reset put it.
  EXPECT_EQ(flux.index, 0u);
  EXPECT_EQ(slope.slopeIndex, 0u);
  EXPECT_EQ(dips.index, 0u);
}
