// K-weighting, loudness windows and the level meter against BS.1770 coefficients, the EBU
// Tech 3341 / 3342 test signals and libebur128 as an independent measurement.
#include "dsp/KWeighting.h"
#include "dsp/LevelMeter.h"
#include "dsp/LoudnessWindow.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Interleaved multichannel signal built from segments.
struct Signal
{
  int channels = 2;
  double fs = 48000.0;
  std::vector<double> data; // interleaved
  size_t Frames() const { return data.size() / channels; }
};

double DbToAmp(double db) { return std::pow(10.0, db / 20.0); }

// Appends a sine of the given per-channel amplitudes (dBFS peak, -inf for silence).
void AddSine(Signal& s, double freq, const std::vector<double>& dbfs, double seconds)
{
  const size_t start = s.Frames();
  const size_t n = static_cast<size_t>(std::llround(seconds * s.fs));
  for (size_t i = 0; i < n; ++i)
  {
    const double v = std::sin(2.0 * kPi * freq * static_cast<double>(start + i) / s.fs);
    for (int c = 0; c < s.channels; ++c)
      s.data.push_back(std::isfinite(dbfs[c]) ? v * DbToAmp(dbfs[c]) : 0.0);
  }
}

// Appends programme-like noise (two one-pole low-passes at about 6 kHz, as most music is
// band-limited) under a slow sinusoidal level envelope, independent on each channel.
void AddModulatedNoise(Signal& s, double seconds, double baseDb, double depthDb, double rateHz, unsigned seed)
{
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0.0, 0.5);
  const double a = 1.0 - std::exp(-2.0 * kPi * 6000.0 / s.fs);
  std::vector<double> y1(s.channels, 0.0), y2(s.channels, 0.0);
  const size_t n = static_cast<size_t>(seconds * s.fs);
  for (size_t i = 0; i < n; ++i)
  {
    const double t = i / s.fs;
    const double gain = DbToAmp(baseDb + depthDb * std::sin(2.0 * kPi * rateHz * t));
    for (int c = 0; c < s.channels; ++c)
    {
      y1[c] += a * (g(rng) - y1[c]);
      y2[c] += a * (y1[c] - y2[c]);
      s.data.push_back(gain * y2[c]);
    }
  }
}

struct Readings
{
  double momentary, shortTerm, integrated, range;
  double samplePeak[6];
  double truePeak[6];
};

Readings MeasureWithLibebur128(const Signal& s)
{
  ebur128_state* st = ebur128_init(static_cast<unsigned>(s.channels), static_cast<unsigned long>(s.fs),
                                   EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA |
                                     EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK);
  if (s.channels == 6)
  {
    // L R C LFE Ls Rs
    const int map[6] = {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_UNUSED,
                        EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
    for (int c = 0; c < 6; ++c)
      ebur128_set_channel(st, static_cast<unsigned>(c), map[c]);
  }
  ebur128_add_frames_double(st, s.data.data(), s.Frames());
  Readings r{};
  ebur128_loudness_momentary(st, &r.momentary);
  ebur128_loudness_shortterm(st, &r.shortTerm);
  ebur128_loudness_global(st, &r.integrated);
  ebur128_loudness_range(st, &r.range);
  for (int c = 0; c < s.channels; ++c)
  {
    ebur128_sample_peak(st, static_cast<unsigned>(c), &r.samplePeak[c]);
    ebur128_true_peak(st, static_cast<unsigned>(c), &r.truePeak[c]);
  }
  ebur128_destroy(&st);
  return r;
}

struct MeterRun
{
  std::unique_ptr<CLevelMeter> meter = std::make_unique<CLevelMeter>();
  Readings r{};
};

MeterRun MeasureWithMeter(const Signal& s, bool truePeak = false)
{
  MeterRun run;
  CLevelMeter& m = *run.meter;
  EXPECT_TRUE(m.Setup(s.fs));
  const int mode = s.channels == 6 ? 4 : (s.channels == 1 ? 0 : 1);
  const size_t frames = s.Frames();
  double c[6] = {};
  for (size_t i = 0; i < frames; ++i)
  {
    for (int k = 0; k < s.channels; ++k)
      c[k] = s.data[i * s.channels + k];
    m.ProcessLoudness(mode, c[0], c[1], c[2], c[3], c[4], c[5]);
    m.ProcessPeaks(mode, truePeak, c[0], c[1], c[2], c[3], c[4], c[5]);
  }
  run.r.momentary = m.GetMomentaryLufs();
  run.r.shortTerm = m.GetShortTermLufs();
  run.r.integrated = m.mIntegrated;
  run.r.range = m.mHistogram.mRange;
  for (int k = 0; k < 6; ++k)
    run.r.samplePeak[k] = run.r.truePeak[k] = m.mPeakMax[k];
  return run;
}

double AmpToDb(double a) { return 20.0 * std::log10(a); }
} // namespace

TEST(KWeighting, CoefficientsAt48kMatchPublishedValues)
{
  CKWeightingStage shelf, hp;
  shelf.Design(48000.0, CKWeightingStage::kShelf);
  hp.Design(48000.0, CKWeightingStage::kHighPass);
  const double kTol = 1e-12;
  EXPECT_NEAR(shelf.mB0, 1.53512485958697, kTol);
  EXPECT_NEAR(shelf.mB1, -2.69169618940638, kTol);
  EXPECT_NEAR(shelf.mB2, 1.19839281085285, kTol);
  EXPECT_NEAR(shelf.mA1, -1.69065929318241, kTol);
  EXPECT_NEAR(shelf.mA2, 0.73248077421585, kTol);
  EXPECT_NEAR(hp.mB0, 1.0, kTol);
  EXPECT_NEAR(hp.mB1, -2.0, kTol);
  EXPECT_NEAR(hp.mB2, 1.0, kTol);
  EXPECT_NEAR(hp.mA1, -1.99004745483398, kTol);
  EXPECT_NEAR(hp.mA2, 0.99007225036621, kTol);
  EXPECT_EQ(shelf.mA0n, 1.0);
}

TEST(KWeighting, CopyStateTakesTheStateAndKeepsTheDesign)
{
  // Sources of either kind and rate in several states, each copied into a stage of the other
  // kind and rate that holds a state of its own: the copy's state fields and output are the
  // source's bit for bit (as copying them one by one gives), its design its own.
  struct SCase
  {
    const char* name;
    double rate;
    int kind;
    int samples;  // noise fed before the copy
    double extra; // one last sample fed after it
  };
  const SCase cases[] = {
      {"cleared shelf", 48000.0, CKWeightingStage::kShelf, 0, 0.0},
      {"shelf after noise", 48000.0, CKWeightingStage::kShelf, 500, -0.25},
      {"high-pass after noise", 8000.0, CKWeightingStage::kHighPass, 300, 1e-30},
      {"shelf after a burst", 96000.0, CKWeightingStage::kShelf, 40, 1e9},
      {"high-pass holding NaN", 44100.0, CKWeightingStage::kHighPass, 10, std::nan("")},
  };
  auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    CKWeightingStage source;
    source.Design(c.rate, c.kind);
    for (int i = 0; i < c.samples; ++i)
      source.Process(u(rng));
    if (c.samples > 0)
      source.Process(c.extra);
    CKWeightingStage target;
    target.Design(c.rate == 48000.0 ? 44100.0 : 48000.0, 1 - c.kind);
    for (int i = 0; i < 7; ++i)
      target.Process(u(rng));
    const CKWeightingStage design = target;
    CKWeightingStage fieldwise = target;
    fieldwise.mX1 = source.mX1;
    fieldwise.mX2 = source.mX2;
    fieldwise.mX = source.mX;
    fieldwise.mY1 = source.mY1;
    fieldwise.mY2 = source.mY2;
    fieldwise.mY = source.mY;
    fieldwise.mOut = source.mOut;
    target.CopyState(source);
    const double CKWeightingStage::*fields[] = {
        &CKWeightingStage::mX1, &CKWeightingStage::mX2, &CKWeightingStage::mX,  &CKWeightingStage::mY1,
        &CKWeightingStage::mY2, &CKWeightingStage::mY,  &CKWeightingStage::mOut, &CKWeightingStage::mFs,
        &CKWeightingStage::mF0, &CKWeightingStage::mVb, &CKWeightingStage::mC,   &CKWeightingStage::mVh,
        &CKWeightingStage::mQ,  &CKWeightingStage::mK,  &CKWeightingStage::mK2,  &CKWeightingStage::mA0,
        &CKWeightingStage::mA0n, &CKWeightingStage::mA1, &CKWeightingStage::mA2, &CKWeightingStage::mB0,
        &CKWeightingStage::mB1, &CKWeightingStage::mB2};
    for (size_t f = 0; f < sizeof fields / sizeof fields[0]; ++f)
      EXPECT_TRUE(same(target.*fields[f], fieldwise.*fields[f])) << "field " << f;
    EXPECT_TRUE(same(target.mB0, design.mB0) && same(target.mA1, design.mA1) && same(target.mFs, design.mFs));
  }
}

TEST(LoudnessWindow, FullScaleSineReadsMinus3LufsAtBothRates)
{
  for (double fs : {44100.0, 48000.0})
  {
    CLoudnessWindow left, both;
    ASSERT_TRUE(left.Setup(CLoudnessWindow::kMomentary, 0.0, fs));
    ASSERT_TRUE(both.Setup(CLoudnessWindow::kMomentary, 0.0, fs));
    for (int i = 0; i < static_cast<int>(fs); ++i)
    {
      const double v = std::sin(2.0 * kPi * 997.0 * i / fs);
      left.Process(v, 0.0);
      both.Process(v, v);
    }
    const double l = 20.0 * std::log10(std::sqrt(left.mMeanSquare) * left.mScale);
    EXPECT_NEAR(l, -3.01, 0.01) << fs;
    EXPECT_NEAR(10.0 * std::log10(both.mMeanSquare / left.mMeanSquare), 3.0103, 1e-3) << fs;
  }
}

TEST(LoudnessWindow, LengthsAndSetupRules)
{
  CLoudnessWindow w;
  ASSERT_TRUE(w.Setup(CLoudnessWindow::kMomentary, 0.0, 48000.0));
  EXPECT_EQ(w.GetLength(), 19200);
  EXPECT_DOUBLE_EQ(w.mScale, 0.9235278572249818);
  ASSERT_TRUE(w.Setup(CLoudnessWindow::kShortTerm, 0.0, 48000.0));
  EXPECT_EQ(w.GetLength(), 144000);

  // Mode 0 with 0 s is a one-sample window of the latest powers.
  ASSERT_TRUE(w.Setup(CLoudnessWindow::kPlain, 0.0, 48000.0));
  EXPECT_EQ(w.GetLength(), 1);
  EXPECT_DOUBLE_EQ(w.mScale, 1.0);
  w.Process(0.5, -0.25);
  EXPECT_DOUBLE_EQ(w.mMeanSquare, 0.25 + 0.0625);

  // Same length again keeps the contents.
  CLoudnessWindow r;
  ASSERT_TRUE(r.Setup(CLoudnessWindow::kPlain, 0.01, 48000.0));
  for (int i = 0; i < 100; ++i)
    r.Process(1.0, 0.0);
  const double before = r.mMeanSquare;
  ASSERT_TRUE(r.Setup(CLoudnessWindow::kPlain, 0.01, 48000.0));
  EXPECT_DOUBLE_EQ(r.mMeanSquare, before);
  EXPECT_GT(before, 0.0);
  r.Clear();
  EXPECT_EQ(r.mMeanSquare, 0.0);
}

TEST(LoudnessWindow, NonFiniteSamplesCountAsSilence)
{
  CLoudnessWindow clean, dirty;
  ASSERT_TRUE(clean.Setup(CLoudnessWindow::kMomentary, 0.0, 48000.0));
  ASSERT_TRUE(dirty.Setup(CLoudnessWindow::kMomentary, 0.0, 48000.0));
  for (int i = 0; i < 30000; ++i)
  {
    const double v = 0.5 * std::sin(2.0 * kPi * 440.0 * i / 48000.0);
    const bool bad = i == 100 || i == 20000;
    clean.Process(bad ? 0.0 : v, bad ? 0.0 : v);
    dirty.Process(bad ? std::numeric_limits<double>::quiet_NaN() : v,
                  bad ? std::numeric_limits<double>::infinity() : v);
  }
  EXPECT_TRUE(std::isfinite(dirty.mMeanSquare));
  EXPECT_DOUBLE_EQ(dirty.mMeanSquare, clean.mMeanSquare);
}

// Steady signals: momentary and short-term within 0.01 LU of libebur128, peaks exact.
TEST(LevelMeter, SteadySignalsAgreeWithLibebur128)
{
  struct Case
  {
    const char* name;
    double freq;
    double dbL, dbR;
  };
  const Case cases[] = {
    {"1k -23 stereo", 1000.0, -23.0, -23.0},
    {"997 full scale left", 997.0, 0.0, -std::numeric_limits<double>::infinity()},
    {"100 Hz -40/-30", 100.0, -40.0, -30.0},
    {"8 kHz -10", 8000.0, -10.0, -10.0},
    {"40 Hz -6", 40.0, -6.0, -12.0},
  };
  for (const Case& c : cases)
  {
    Signal s;
    AddSine(s, c.freq, {c.dbL, c.dbR}, 4.0);
    const Readings ref = MeasureWithLibebur128(s);
    const MeterRun run = MeasureWithMeter(s);
    EXPECT_NEAR(run.r.momentary, ref.momentary, 0.01) << c.name;
    EXPECT_NEAR(run.r.shortTerm, ref.shortTerm, 0.01) << c.name;
    for (int k = 0; k < 2; ++k)
      EXPECT_EQ(run.r.samplePeak[k], ref.samplePeak[k]) << c.name << " ch " << k;
  }

  // Other rates: the K-weighting is designed for the rate in use. libebur128 leaves its
  // high-pass numerator at 1, -2, 1 at every rate, so its high-pass gain is a0(fs) =
  // 1 + K/Q + K^2, which equals the BS.1770 gain (1.00499...) only at 48 kHz; the meter keeps
  // that gain at every rate. The reference is corrected by the ratio of the two.
  for (double fs : {44100.0, 96000.0, 192000.0})
  {
    Signal s;
    s.fs = fs;
    AddSine(s, 1000.0, {-23.0, -23.0}, 3.5);
    const Readings ref = MeasureWithLibebur128(s);
    const MeterRun run = MeasureWithMeter(s);
    const double k = std::tan(119.80611514558424 / fs);
    const double a0 = 1.0 + k / 0.50032703732504 + k * k;
    const double correction = 20.0 * std::log10(1.00499489871469 / a0);
    EXPECT_NEAR(run.r.momentary, ref.momentary + correction, 0.01) << fs;
    EXPECT_NEAR(run.r.shortTerm, ref.shortTerm + correction, 0.01) << fs;
    EXPECT_NEAR(run.r.momentary, -23.0, 0.05) << fs;
  }

  // Steady noise.
  Signal n;
  AddModulatedNoise(n, 4.0, -20.0, 0.0, 1.0, 7);
  const Readings ref = MeasureWithLibebur128(n);
  const MeterRun run = MeasureWithMeter(n);
  EXPECT_NEAR(run.r.momentary, ref.momentary, 0.01);
  EXPECT_NEAR(run.r.shortTerm, ref.shortTerm, 0.01);
  EXPECT_EQ(run.r.samplePeak[0], ref.samplePeak[0]);
  EXPECT_EQ(run.r.samplePeak[1], ref.samplePeak[1]);
}

// Longer programme-like signals: integrated within 0.05 LU, range within 0.1 LU, true peak
// within 0.3 dB.
TEST(LevelMeter, IntegratedRangeAndTruePeakAgreeWithLibebur128)
{
  // Level steps of 10 s, a fast pumping level and a steady level. (Signals whose short-term
  // loudness keeps sweeping are left out: libebur128 samples it once a second for the range,
  // this meter ten times a second as Tech 3342 asks, and the ranges then differ.)
  struct Case
  {
    const char* name;
    std::vector<double> stepsDb; // 10 s each
    double depthDb, rateHz;
  };
  const Case cases[] = {
    {"stepped noise", {-30.0, -18.0, -24.0, -12.0, -27.0}, 0.0, 1.0},
    {"pumping noise", {-18.0, -18.0, -18.0}, 3.0, 0.4},
    {"steady noise", {-30.0, -30.0}, 0.0, 1.0},
  };
  unsigned seed = 11;
  for (const Case& c : cases)
  {
    Signal s;
    for (double db : c.stepsDb)
      AddModulatedNoise(s, 10.0, db, c.depthDb, c.rateHz, seed++);
    const Readings ref = MeasureWithLibebur128(s);
    const MeterRun sample = MeasureWithMeter(s, false);
    const MeterRun tp = MeasureWithMeter(s, true);
    EXPECT_NEAR(sample.r.integrated, ref.integrated, 0.05) << c.name;
    EXPECT_NEAR(sample.r.range, ref.range, 0.1) << c.name;
    for (int k = 0; k < 2; ++k)
    {
      EXPECT_EQ(sample.r.samplePeak[k], ref.samplePeak[k]) << c.name;
      EXPECT_NEAR(AmpToDb(tp.r.truePeak[k]), AmpToDb(ref.truePeak[k]), 0.3) << c.name;
    }
  }

  // Tones with inter-sample peaks. Near 4 and 12 kHz the 12-tap interpolator reads up to a third
  // of a dB high; it never reads low there, which keeps a true-peak limiter on the safe side.
  for (double f : {997.0, 2000.0, 8000.0, 11025.0, 4000.0, 12000.0})
  {
    Signal s;
    s.data.clear();
    const size_t n = 48000;
    for (size_t i = 0; i < n; ++i)
    {
      const double v = 0.5 * std::sin(2.0 * kPi * f * i / 48000.0 + 0.7854);
      s.data.push_back(v);
      s.data.push_back(-v);
    }
    const Readings ref = MeasureWithLibebur128(s);
    const MeterRun tp = MeasureWithMeter(s, true);
    const double diff = AmpToDb(tp.r.truePeak[0]) - AmpToDb(ref.truePeak[0]);
    const bool worst = f == 4000.0 || f == 12000.0;
    EXPECT_LE(std::fabs(diff), worst ? 0.35 : 0.3) << f;
    if (worst)
    {
      EXPECT_GT(diff, 0.0) << f;
    }
  }
}

// EBU Tech 3341 (loudness) and 3342 (range) test signals, 1 kHz stereo tones in phase.
TEST(LevelMeter, EbuTech3341Cases)
{
  struct Step
  {
    double db, seconds;
  };
  struct Case
  {
    const char* name;
    std::vector<Step> steps;
    double integrated;
  };
  const Case cases[] = {
    {"3341-1", {{-23.0, 20.0}}, -23.0},
    {"3341-2", {{-33.0, 20.0}}, -33.0},
    {"3341-3", {{-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}}, -23.0},
    {"3341-4", {{-72.0, 10.0}, {-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}, {-72.0, 10.0}}, -23.0},
    {"3341-5", {{-26.0, 20.0}, {-20.0, 20.1}, {-26.0, 20.0}}, -23.0},
  };
  for (const Case& c : cases)
  {
    Signal s;
    for (const Step& st : c.steps)
      AddSine(s, 1000.0, {st.db, st.db}, st.seconds);
    const MeterRun run = MeasureWithMeter(s);
    EXPECT_NEAR(run.r.integrated, c.integrated, 0.1) << c.name;
    if (c.steps.size() == 1)
    {
      EXPECT_NEAR(run.r.momentary, c.integrated, 0.1) << c.name;
      EXPECT_NEAR(run.r.shortTerm, c.integrated, 0.1) << c.name;
    }
  }

  // Case 6: 5.0 channels, L R at -28, C at -24, Ls Rs at -30 dBFS, surround weights 1.41.
  Signal s6;
  s6.channels = 6;
  AddSine(s6, 1000.0, {-28.0, -28.0, -24.0, -std::numeric_limits<double>::infinity(), -30.0, -30.0}, 20.0);
  const MeterRun run6 = MeasureWithMeter(s6);
  EXPECT_NEAR(run6.r.integrated, -23.0, 0.1);
  EXPECT_NEAR(run6.r.integrated, MeasureWithLibebur128(s6).integrated, 0.05);

  // Case 9: short-term stays at -23 while 1.34 s at -20 alternates with 1.66 s at -30.
  Signal s9;
  for (int k = 0; k < 5; ++k)
  {
    AddSine(s9, 1000.0, {-20.0, -20.0}, 1.34);
    AddSine(s9, 1000.0, {-30.0, -30.0}, 1.66);
  }
  CLevelMeter m;
  ASSERT_TRUE(m.Setup(48000.0));
  double lo = 1e9, hi = -1e9;
  for (size_t i = 0; i < s9.Frames(); ++i)
  {
    m.ProcessLoudness(1, s9.data[2 * i], s9.data[2 * i + 1]);
    if (i >= static_cast<size_t>(3.0 * 48000.0) && i % 4800 == 0)
    {
      lo = std::min(lo, m.GetShortTermLufs());
      hi = std::max(hi, m.GetShortTermLufs());
    }
  }
  EXPECT_NEAR(lo, -23.0, 0.1);
  EXPECT_NEAR(hi, -23.0, 0.1);
}

TEST(LevelMeter, EbuTech3342RangeCases)
{
  struct Case
  {
    const char* name;
    std::vector<double> levels; // 20 s each
    double range;
  };
  const Case cases[] = {
    {"3342-1", {-20.0, -30.0}, 10.0},
    {"3342-2", {-20.0, -15.0}, 5.0},
    {"3342-3", {-40.0, -20.0}, 20.0},
    {"3342-4", {-50.0, -35.0, -20.0, -35.0, -50.0}, 15.0},
  };
  for (const Case& c : cases)
  {
    Signal s;
    for (double db : c.levels)
      AddSine(s, 1000.0, {db, db}, 20.0);
    const MeterRun run = MeasureWithMeter(s);
    EXPECT_TRUE(run.meter->IsRangeValid());
    EXPECT_NEAR(run.r.range, c.range, 1.0) << c.name;
    EXPECT_NEAR(run.r.range, MeasureWithLibebur128(s).range, 0.1) << c.name;
  }
}

namespace
{
// A meter set up at 48 kHz in its first layout mode.
class LevelMeterAt48k : public ::testing::Test
{
protected:
  void SetUp() override { ASSERT_TRUE(m.Setup(1, 48000.0)); }

  // Full-scale 997 Hz from sample `from` on, for n samples, on the first channel or on both.
  void FeedSine(int from, int n, bool bothChannels)
  {
    for (int i = from; i < from + n; ++i)
    {
      const double v = std::sin(2.0 * kPi * 997.0 * i / 48000.0);
      m.ProcessLoudness(1, v, bothChannels ? v : 0.0);
    }
  }

  CLevelMeter m;
};
} // namespace

TEST_F(LevelMeterAt48k, ClearedStateAfterSetup)
{
  EXPECT_EQ(m.mIntegrated, -141.0);
  EXPECT_EQ(m.mHistogram.mRange, -144.0);
  EXPECT_FALSE(m.IsRangeValid());
  EXPECT_EQ(m.mMomentary.mHop, 4800);
  EXPECT_EQ(m.mShortTerm.mHop, 4799);
}

TEST_F(LevelMeterAt48k, FullScaleSineReadsMinus3LufsOnOneChannelAnd0OnBoth)
{
  FeedSine(0, 3 * 48000 + 10, false);
  EXPECT_NEAR(m.GetMomentaryLufs(), -3.01, 0.01);
  EXPECT_NEAR(m.GetShortTermLufs(), -3.01, 0.01);
  m.Clear();
  FeedSine(0, 3 * 48000 + 10, true);
  EXPECT_NEAR(m.GetShortTermLufs(), 0.0, 0.01);
}

TEST_F(LevelMeterAt48k, FirstIntegratedBlocksCoverPartOfTheWindow)
{
  // The first integrated blocks after a clear cover 100, 200 and 300 ms of the 0.4 s window.
  FeedSine(0, 3 * 48000 + 10, true);
  const double full = m.mMomentary.mMeanPower;
  m.Clear();
  double firstBlocks[3] = {};
  int hops = 0;
  for (int i = 0; i < 3 * 4800; ++i)
  {
    const double v = std::sin(2.0 * kPi * 997.0 * (i + 3 * 48000 + 10) / 48000.0);
    m.ProcessLoudness(1, v, v);
    if (m.mMomentary.mHopDone)
      firstBlocks[hops++] = m.mIntegrated;
  }
  ASSERT_EQ(hops, 3);
  EXPECT_NEAR(firstBlocks[0], CLevelMeter::PowerToLufs(full * 0.25), 0.02);
  EXPECT_NEAR(firstBlocks[1], CLevelMeter::PowerToLufs(full * (0.25 + 0.5) / 2.0), 0.02);
  EXPECT_NEAR(firstBlocks[2], CLevelMeter::PowerToLufs(full * (0.25 + 0.5 + 0.75) / 3.0), 0.02);
}

TEST_F(LevelMeterAt48k, LoneFullScaleSampleInTruePeakMode)
{
  m.ClearPeaks();
  for (int i = 0; i < 20; ++i)
    m.ProcessPeaks(1, true, i == 3 ? 1.0 : 0.0, 0.0);
  EXPECT_NEAR(m.mPeakMax[0], 0.9846686449060336, 1e-15);
}

TEST_F(LevelMeterAt48k, PeakModeZeroMeasuresChannelZeroAlone)
{
  m.ClearPeaks();
  m.ProcessPeaks(0, false, 0.1, 0.9);
  EXPECT_EQ(m.mPeakMax[0], 0.1);
  EXPECT_EQ(m.mPeakMax[1], 0.0);
}

TEST_F(LevelMeterAt48k, BadSamplesCountAsSilenceAndKeepReadingsFinite)
{
  m.ClearPeaks();
  m.ProcessLoudness(1, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity());
  m.ProcessPeaks(1, true, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity());
  for (int i = 0; i < 48000; ++i)
    m.ProcessLoudness(1, 0.1, 0.1);
  EXPECT_TRUE(std::isfinite(m.mMomentary.mMeanPower));
  EXPECT_TRUE(std::isfinite(m.mIntegrated));
  EXPECT_EQ(m.mPeakMax[0], 0.0);
}

TEST_F(LevelMeterAt48k, RefusedSetupKeepsTheMeter)
{
  EXPECT_FALSE(m.Setup(0.0));
  EXPECT_FALSE(m.Setup(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(m.mMomentary.mN, 19200);
}

TEST(LevelMeter, LoudValuesLandInTopBinAndRangeOfConstantLoudnessIsZero)
{
  CLevelMeter m;
  ASSERT_TRUE(m.Setup(48000.0));
  for (int i = 0; i < 50; ++i)
    m.UpdateLoudnessRange(1e6); // +59 LUFS
  EXPECT_EQ(m.mHistogram.mBins[1000], 50);
  EXPECT_EQ(m.mHistogram.mRange, 0.0);
}

// One hour and more of blocks: the oldest leave the store, sums stay consistent with it.
TEST(LevelMeter, HourLongStoresSlideAndStayConsistent)
{
  CLevelMeter m;
  ASSERT_TRUE(m.Setup(48000.0));
  const int extra = 1500;
  const int total = CLevelMeter::kBlockCapacity + extra;
  std::vector<double> powers(total);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> lufs(-40.0, -10.0);
  for (int i = 0; i < total; ++i)
  {
    // The first blocks are very loud; they must leave both stores after the hour.
    powers[i] = std::pow(10.0, ((i < extra ? 20.0 : lufs(rng)) + 0.691) / 10.0);
    m.UpdateIntegratedLoudness(powers[i]);
    m.UpdateLoudnessRange(powers[i]);
  }
  // Independent gated mean over the last hour.
  double sum = 0.0;
  for (int i = extra; i < total; ++i)
    sum += powers[i];
  const double mean = sum / CLevelMeter::kBlockCapacity;
  const double gate = 10.0 * std::log10(mean) - 0.691 - 10.0;
  double gated = 0.0;
  int n = 0;
  for (int i = extra; i < total; ++i)
    if (10.0 * std::log10(powers[i]) - 0.691 >= gate)
    {
      gated += powers[i];
      ++n;
    }
  EXPECT_NEAR(m.mIntegrated, 10.0 * std::log10(gated / n) - 0.691, 1e-6);
  EXPECT_LT(m.mIntegrated, -15.0);
  EXPECT_TRUE(m.mHistogram.mWrapped);
  EXPECT_EQ(m.mHistogram.mBins[900], 0); // the +20 LUFS values are gone
  EXPECT_NEAR(m.mHistogram.mEnergy, m.mHistogram.BinEnergy(), 1e-9 * m.mHistogram.BinEnergy());
  // Uniform -40..-10 LUFS: mean -18.4, gate -38.4, percentiles -35.6 and -11.4.
  EXPECT_NEAR(m.mHistogram.mRange, 24.2, 0.3);
}
