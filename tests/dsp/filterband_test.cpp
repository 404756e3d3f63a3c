// The detector filter band: measured response of every EQ type against what the display lane
// reports, frequency limits, section layout per type, bell compensation and state handling.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/FilterBand.h"
#include "filter_sine_measure.h"

namespace
{
const char* const kTypeNames[12] = {"LC6", "LC12", "LC24", "LS", "BELL", "HS", "HC6", "HC12", "HC24", "NOTCH", "BPASS", "TILT"};

std::unique_ptr<CFilterBand> BandForType(int type, double f, double gain, double q, double fs)
{
  auto band = std::make_unique<CFilterBand>();
  int design, slope;
  EQTypeToDesign(type, design, slope);
  EXPECT_TRUE(band->Setup(design, slope, f, gain, q, fs));
  return band;
}

struct BandSetting
{
  double f, gain, q;
};

TEST(FilterBandResponse, SteppedSinesMeasureWhatTheDisplayLaneShows)
{
  const BandSetting settings[] = {{1000.0, 9.0, 0.7}, {150.0, -12.0, 2.0}, {8000.0, 6.0, 1.4}};
  for (double fs : {44100.0, 48000.0, 96000.0})
    for (int type = 0; type < 12; ++type)
      for (const BandSetting& st : settings)
      {
        auto audio = BandForType(type, st.f, st.gain, st.q, fs);   // lane 0
        auto display = BandForType(type, st.f, st.gain, st.q, fs); // lane 1, never processed
        display->RefreshDisplay();
        for (double f = 25.0; f < 0.45 * fs; f *= 1.6)
        {
          audio->Reset();
          const double measured =
            k3test::MeasureSineGainDb([&](double x) { return audio->ProcessSample(x); }, f, fs, 0.2, 0.02);
          const double shown = display->GetMagnitudeDB(f);
          if (shown < -50.0)
            EXPECT_LT(measured, -45.0) << kTypeNames[type] << " fs " << fs << " f0 " << st.f << " at " << f;
          else
            EXPECT_NEAR(measured, shown, 0.1) << kTypeNames[type] << " fs " << fs << " f0 " << st.f << " at " << f;
        }
      }
}

TEST(FilterBandResponse, EachTypeHasItsShape)
{
  const double fs = 48000.0;
  struct
  {
    int type;
    double at, expected, tolerance;
  } cases[] = {
    {0, 1000, -3.0103, 0.01},   // LC6: first order, -3 dB at the cut-off
    {1, 1000, -3.098, 0.01},    // LC12: matched, Q 0.7 at the cut-off
    {2, 1000, -6.196, 0.02},    // LC24: two of them
    {1, 20, -68.0, 1.0},        // far below a 12 dB/octave cut
    {3, 20, 6.0, 0.05},         // LS: gain below
    {5, 20000, 6.0, 0.1},       // HS: gain above
    {4, 1000, 6.0, 0.01},       // BELL: gain at its centre
    {6, 1000, -3.0103, 0.01},   // HC6
    {7, 1000, -3.098, 0.01},    // HC12
    {8, 1000, -6.196, 0.02},    // HC24
    {10, 1000, 0.0, 0.01},      // BPASS: two 0 dB peaks
    {9, 50, 0.0, 0.05},         // NOTCH: flat away from the centre
    {11, 20, -6.0, 0.05},       // TILT: -gain low
    {11, 23000, 6.0, 0.2},      //       +gain high
  };
  for (const auto& c : cases)
  {
    auto band = BandForType(c.type, 1000.0, 6.0, 0.7, fs);
    band->RefreshDisplay();
    EXPECT_NEAR(band->GetMagnitudeDB(c.at), c.expected, c.tolerance) << kTypeNames[c.type] << " at " << c.at;
  }
  auto notch = BandForType(9, 1000.0, 0.0, 0.7, fs);
  notch->RefreshDisplay();
  EXPECT_LT(notch->GetMagnitudeDB(1000.0), -150.0);
}

TEST(FilterBandSetup, FrequencyIsClampedTo10HzAndJustBelowNyquist)
{
  CFilterBand band;
  band.Setup(CFilterBand::kBell, 0, 5.0, 3.0, 0.7, 44100.0);
  EXPECT_EQ(band.mFrequency, 10.0);
  band.Setup(CFilterBand::kBell, 0, 22000.0, 3.0, 0.7, 44100.0);
  EXPECT_DOUBLE_EQ(band.mFrequency, 0.99 * 22050.0);
  band.Setup(CFilterBand::kLowCut, 1, 22000.0, 3.0, 0.7, 22050.0);
  EXPECT_DOUBLE_EQ(band.mFrequency, 0.99 * 11025.0);
}

TEST(FilterBandSetup, SectionLayoutPerType)
{
  struct
  {
    int type;
    int count;   // main sections that run
    bool firstOrder;
  } cases[] = {{0, 0, true}, {1, 1, false}, {2, 2, false}, {6, 0, true}, {7, 1, false},
               {8, 2, false}, {9, 2, false}, {10, 2, false}};
  for (const auto& c : cases)
  {
    auto band = BandForType(c.type, 2000.0, 0.0, 0.9, 48000.0);
    EXPECT_EQ(band->mSectionCount, c.count) << kTypeNames[c.type];
    EXPECT_EQ(band->mSkipFirstOrder == 0, c.firstOrder) << kTypeNames[c.type];
    for (int i = 1; i < c.count; ++i)
      for (int k = 0; k < 3; ++k)
      {
        EXPECT_EQ(band->mSections[i].mA[k], band->mSections[0].mA[k]) << kTypeNames[c.type];
        EXPECT_EQ(band->mSections[i].mB[k], band->mSections[0].mB[k]) << kTypeNames[c.type];
      }
  }
  // TILT +6 dB: high shelf +6 and low shelf -6 at the same frequency and Q.
  auto tilt = BandForType(11, 2000.0, 6.0, 0.9, 48000.0);
  CBiquad hs, ls;
  hs.Design(kBiquadHighShelf, 2000.0, 6.0, 0.9, 48000.0);
  ls.Design(kBiquadLowShelf, 2000.0, -6.0, 0.9, 48000.0);
  for (int k = 0; k < 3; ++k)
  {
    EXPECT_DOUBLE_EQ(tilt->mSections[0].mB[k], hs.mB[k]);
    EXPECT_DOUBLE_EQ(tilt->mSections[1].mB[k], ls.mB[k]);
  }
}

TEST(FilterBandSetup, BellCompensationIsSmallFarBelowNyquistAndLargerNearIt)
{
  auto low = BandForType(4, 100.0, 12.0, 1.0, 48000.0);
  EXPECT_NEAR(low->mGain, 12.0, 0.01);
  EXPECT_TRUE(low->mCompensationOn);
  auto high = BandForType(4, 15000.0, 12.0, 1.0, 48000.0);
  EXPECT_GT(std::fabs(high->mGain - 12.0), 0.1);
  // The compensated bell still reaches its gain at its centre, near Nyquist too.
  high->RefreshDisplay();
  EXPECT_NEAR(high->GetMagnitudeDB(15000.0), 12.0, 0.5);
}

double RunImpulse(CFilterBand& band, int n)
{
  double y = 0;
  for (int i = 0; i < n; ++i) y = band.ProcessSample(i == 0 ? 1.0 : 0.0);
  return y;
}

TEST(FilterBandState, FrequencyChangeKeepsStateSlopeOrDesignChangeClearsIt)
{
  auto band = BandForType(1, 1000.0, 0.0, 0.7, 48000.0); // LC12
  RunImpulse(*band, 10);
  const double y1 = band->mSections[0].mY1;
  ASSERT_NE(y1, 0.0);
  int design, slope;
  EQTypeToDesign(1, design, slope);
  band->Setup(design, slope, 1500.0, 0.0, 0.7, 48000.0);
  EXPECT_EQ(band->mSections[0].mY1, y1);
  EQTypeToDesign(2, design, slope); // LC24: slope 1 -> 3
  band->Setup(design, slope, 1500.0, 0.0, 0.7, 48000.0);
  EXPECT_EQ(band->mSections[0].mY1, 0.0);
  RunImpulse(*band, 10);
  EQTypeToDesign(7, design, slope); // HC24 -> HC12: design changes
  band->Setup(design, slope, 1500.0, 0.0, 0.7, 48000.0);
  EXPECT_EQ(band->mSections[0].mY1, 0.0);
}

TEST(FilterBandSetup, UnknownTypesAndBadValues)
{
  int design = -1, slope = -1;
  EQTypeToDesign(12, design, slope);
  EXPECT_EQ(design, 0);
  EXPECT_EQ(slope, 0);
  EQTypeToDesign(-3, design, slope);
  EXPECT_EQ(design, 0);

  CFilterBand band;
  band.Setup(99, 0, 1000, 3, 0.7, 48000);
  EXPECT_EQ(band.mDesign, 0u);

  band.Setup(CFilterBand::kHighShelf, 0, 1000, 3, 0.7, 48000);
  band.RefreshDisplay();
  const double before = band.GetMagnitudeDB(10000);
  EXPECT_FALSE(band.Setup(CFilterBand::kHighShelf, 0, 1000, 3, 0.7, 0.0));
  EXPECT_FALSE(band.Setup(CFilterBand::kHighShelf, 0, std::nan(""), 3, 0.7, 48000));
  EXPECT_FALSE(band.Setup(CFilterBand::kHighShelf, 0, 1000, INFINITY, 0.7, 48000));
  band.RefreshDisplay();
  EXPECT_EQ(band.GetMagnitudeDB(10000), before);
  EXPECT_EQ(band.mSampleRate, 48000.0);
}

TEST(FilterBandDesigns, ButterworthDesignsAreReachableAndReportTheirResponse)
{
  // Designs 9 to 15 (no EQ type selects them) run the Butterworth objects; the display adds their
  // responses the same way.
  const double fs = 48000.0;
  for (int design = CFilterBand::kBWBandShelf; design <= CFilterBand::kBWBandPass; ++design)
    for (int slope : {0, 1, 3})
    {
      CFilterBand audio, display;
      ASSERT_TRUE(audio.Setup(design, slope, 2000.0, 6.0, 1.2, fs));
      ASSERT_TRUE(display.Setup(design, slope, 2000.0, 6.0, 1.2, fs));
      EXPECT_EQ(audio.mMode, 1);
      for (double f : {200.0, 1500.0, 2000.0, 2600.0, 9000.0})
      {
        audio.Reset();
        const double measured =
          k3test::MeasureSineGainDb([&](double x) { return audio.ProcessSample(x); }, f, fs, 0.2, 0.02);
        const double shown = display.GetMagnitudeDB(f);
        if (shown < -50.0)
          EXPECT_LT(measured, -45.0) << design << " " << slope << " at " << f;
        else
          EXPECT_NEAR(measured, shown, 0.01) << design << " " << slope << " at " << f;
      }
    }
  // Design 16: plain gain.
  CFilterBand gain;
  gain.Setup(CFilterBand::kGain, 0, 1000, -6.0, 0.7, fs);
  EXPECT_NEAR(gain.ProcessSample(1.0), std::pow(10.0, -6.0 / 20.0), 1e-9);
}

TEST(FilterBandState, ClearDesignAndResetZeroEveryState)
{
  CFilterBand band;
  band.Setup(CFilterBand::kBWLowShelf, 3, 500, 6, 0.7, 48000);
  RunImpulse(band, 5);
  band.Setup(CFilterBand::kLowCut, 0, 500, 6, 0.7, 48000);
  RunImpulse(band, 5);
  EXPECT_NE(band.mFirstOrder.mY1, 0.0);
  band.ClearDesign();
  EXPECT_EQ(band.mDesign, 0u);
  EXPECT_EQ(band.mSlope, 0);
  EXPECT_EQ(band.mCompensationOn, 0);
  EXPECT_EQ(band.mFirstOrder.mY1, 0.0);
  EXPECT_EQ(band.mFirstOrder.mX1, 0.0);
}

// The stereo band gives, lane by lane, what two bands run on their own give (but for rounding:
// it adds a section's terms in another order), through every own-section design and slope, a
// frequency change that keeps the state, design and slope changes that clear it, and the
// engine's ClearDesign.
TEST(StereoFilterBand, EachLaneMatchesABandOfItsOwn)
{
  struct Step
  {
    int design, slope;
    double f, gain, q;
    bool clear;
  };
  const Step steps[] = {
    {CFilterBand::kBell, 0, 1000.0, 9.0, 0.7, false},      {CFilterBand::kBell, 0, 18000.0, -6.0, 2.0, false},
    {CFilterBand::kLowCut, 0, 120.0, 0.0, 0.7, false},     {CFilterBand::kLowCut, 1, 120.0, 0.0, 0.7, false},
    {CFilterBand::kLowCut, 3, 300.0, 0.0, 0.7, false},     {CFilterBand::kHighCut, 0, 8000.0, 0.0, 0.7, false},
    {CFilterBand::kHighCut, 3, 5000.0, 0.0, 0.7, false},   {CFilterBand::kHighCut, 3, 6000.0, 0.0, 0.7, false},
    {CFilterBand::kLowShelf, 0, 200.0, 6.0, 0.7, false},   {CFilterBand::kHighShelf, 0, 4000.0, -9.0, 0.7, false},
    {CFilterBand::kTilt, 0, 900.0, 4.0, 0.7, false},       {CFilterBand::kBroadTilt, 0, 2000.0, 3.0, 0.7, false},
    {CFilterBand::kBandPass, 2, 1500.0, 0.0, 3.0, false},  {CFilterBand::kNotch, 1, 3000.0, 0.0, 5.0, false},
    {CFilterBand::kGain, 0, 1000.0, -12.0, 0.7, false},    {CFilterBand::kBell, 0, 700.0, 12.0, 1.0, true},
    {CFilterBand::kBWLowShelf, 2, 500.0, 6.0, 0.7, false}, {CFilterBand::kBell, 0, 700.0, 12.0, 1.0, false},
  };
  for (double fs : {48000.0, 384000.0})
  {
    CFilterBand left, right;
    CStereoFilterBand both;
    both.Mirror(left, true);
    uint32_t seed = 1;
    auto noise = [&seed]() {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<double>(seed) / 4294967296.0 - 0.5;
    };
    for (const Step& st : steps)
    {
      if (st.clear)
      {
        left.ClearDesign();
        right.ClearDesign();
        both.Mirror(left, true);
      }
      for (CFilterBand* b : {&left, &right})
        ASSERT_TRUE(b->Setup(st.design, st.slope, st.f, st.gain, st.q, fs));
      both.Mirror(left);
      EXPECT_EQ(both.Active(), left.mMode == 0) << st.design;
      for (int i = 0; i < 600; ++i)
      {
        double l = noise(), r = i % 97 == 0 ? 1.0 : 0.25 * noise();
        const double wantL = left.ProcessSample(l), wantR = right.ProcessSample(r);
        if (!both.Active())
          continue;
        both.Process(l, r);
        ASSERT_NEAR(l, wantL, 1e-12) << "design " << st.design << " slope " << st.slope << " sample " << i;
        ASSERT_NEAR(r, wantR, 1e-12) << "design " << st.design << " slope " << st.slope << " sample " << i;
      }
      // Over runs of any length the band gives what it gives sample by sample, bit for bit.
      if (!both.Active())
        continue;
      CStereoFilterBand run = both, bySample = both;
      std::vector<double> l(300), r(300);
      for (size_t i = 0; i < l.size(); ++i)
      {
        l[i] = noise();
        r[i] = i % 41 == 0 ? -1.0 : noise();
      }
      std::vector<double> wantL = l, wantR = r;
      for (size_t i = 0; i < l.size(); ++i)
        bySample.Process(wantL[i], wantR[i]);
      for (size_t at = 0, len = 1; at < l.size(); at += len, len = len * 2 + 1)
        run.ProcessRun(&l[at], &r[at], static_cast<int>(std::min(len, l.size() - at)));
      for (size_t i = 0; i < l.size(); ++i)
      {
        ASSERT_EQ(l[i], wantL[i]) << "design " << st.design << " sample " << i;
        ASSERT_EQ(r[i], wantR[i]) << "design " << st.design << " sample " << i;
      }
    }
  }
}

// Stereo bands in series give, over runs of any length, what each band's own run gives in turn,
// bit for bit: sections of one input each (two to eight of them, as one pipeline, a broad tilt's
// output gain within), and the series the pipeline leaves to the bands (a first-order section
// fed twice, more than eight sections).
TEST(StereoFilterBand, SeriesMatchesTheBandsInTurn)
{
  struct Design
  {
    int design, slope;
    double f, gain, q;
  };
  const std::vector<std::vector<Design>> series = {
    {{CFilterBand::kLowShelf, 0, 200.0, 6.0, 0.7}, {CFilterBand::kHighShelf, 0, 5000.0, -4.0, 0.7}},
    {{CFilterBand::kLowShelf, 0, 100.0, 3.0, 0.7},
     {CFilterBand::kBell, 0, 1000.0, 9.0, 1.0},
     {CFilterBand::kTilt, 0, 900.0, -6.0, 0.7},
     {CFilterBand::kHighShelf, 0, 8000.0, 2.0, 0.7}},
    {{CFilterBand::kBroadTilt, 0, 2000.0, 3.0, 0.7}, {CFilterBand::kGain, 0, 1000.0, -12.0, 0.7}},
    {{CFilterBand::kBandPass, 2, 1500.0, 0.0, 3.0}, {CFilterBand::kNotch, 1, 3000.0, 0.0, 5.0}},
    {{CFilterBand::kBell, 0, 300.0, -9.0, 2.0}, {CFilterBand::kLowCut, 1, 120.0, 0.0, 0.7}},
    {{CFilterBand::kHighCut, 3, 5000.0, 0.0, 0.7}, {CFilterBand::kLowShelf, 0, 200.0, 6.0, 0.7}},
    {{CFilterBand::kBandPass, 4, 1500.0, 0.0, 3.0}, {CFilterBand::kBandPass, 4, 700.0, 0.0, 2.0}},
    // Four, seven and eight sections (the last with a broad tilt's output gain at its end).
    {{CFilterBand::kLowShelf, 0, 200.0, 6.0, 0.7}, {CFilterBand::kTilt, 0, 900.0, -6.0, 0.7},
     {CFilterBand::kGain, 0, 1000.0, 2.0, 0.7}},
    {{CFilterBand::kBandPass, 6, 1500.0, 0.0, 3.0}},
    {{CFilterBand::kBell, 0, 300.0, -9.0, 2.0}, {CFilterBand::kTilt, 0, 900.0, 4.0, 0.7},
     {CFilterBand::kBroadTilt, 0, 2000.0, -3.0, 0.7}},
  };
  uint32_t seed = 7;
  auto noise = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed) / 4294967296.0 - 0.5;
  };
  for (const auto& designs : series)
  {
    std::vector<std::unique_ptr<CFilterBand>> bands;
    std::vector<CStereoFilterBand> viaSeries(designs.size()), inTurn(designs.size());
    std::vector<CStereoFilterBand*> pointers;
    for (size_t b = 0; b < designs.size(); ++b)
    {
      const Design& d = designs[b];
      bands.push_back(std::make_unique<CFilterBand>());
      ASSERT_TRUE(bands[b]->Setup(d.design, d.slope, d.f, d.gain, d.q, 384000.0));
      viaSeries[b].Mirror(*bands[b], true);
      inTurn[b].Mirror(*bands[b], true);
      ASSERT_TRUE(viaSeries[b].Active());
      pointers.push_back(&viaSeries[b]);
    }
    std::vector<double> l(3000), r(3000);
    for (size_t i = 0; i < l.size(); ++i)
    {
      l[i] = noise();
      r[i] = i % 41 == 0 ? -1.0 : 0.1 * noise();
    }
    std::vector<double> wantL = l, wantR = r;
    for (size_t at = 0, len = 1; at < l.size(); at += len, len = len % 97 + 1)
    {
      len = std::min(len, l.size() - at);
      for (CStereoFilterBand& b : inTurn)
        b.ProcessRun(&wantL[at], &wantR[at], static_cast<int>(len));
      CStereoFilterBand::ProcessSeries(pointers.data(), static_cast<int>(pointers.size()), &l[at], &r[at],
                                       static_cast<int>(len));
    }
    for (size_t i = 0; i < l.size(); ++i)
    {
      ASSERT_EQ(l[i], wantL[i]) << "series of " << designs.size() << " from design " << designs[0].design << " sample " << i;
      ASSERT_EQ(r[i], wantR[i]) << "series of " << designs.size() << " from design " << designs[0].design << " sample " << i;
    }
  }
}
} // namespace
