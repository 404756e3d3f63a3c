// The processing core works in runs (the audio path, then meters, records and displays over the
// run): everything it computes or shows must be what sample-by-sample processing gives. Host
// blocks of one sample make every run one sample long (with small blocks gathering off), so
// instances fed the same signal in blocks of 512, of 1 and of mixed sizes that gather must agree
// bit for bit, meter resets and setting changes included. (Oversampled, the
// resamplers' own blocking differs with the host block; the golden-output test covers that path.)
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/Kelvane3.h"
#include "core/PluginFactory.h"
#include "platform/iplug/IParam.h"
#include "core/support/Kelvane3Instance.h"
#include "platform/support/FakeVST3Host.h"

using namespace k3test;

namespace
{
constexpr double kFs = 48000.0;

struct SInstance
{
  IComponent* component = nullptr;
  Kelvane3* plug = nullptr;
  FakeHostApplication host;

  explicit SInstance(const std::vector<std::pair<int, double>>& settings)
  {
    component = NewKelvane3Component();
    plug = static_cast<Kelvane3*>(component);
    component->initialize(&host);
    ProcessSetup s = MakeSetup(kFs, 512);
    plug->setupProcessing(s);
    component->setActive(true);
    for (const auto& [idx, plain] : settings)
    {
      plug->GetParam(idx)->Set(plain);
      plug->OnParamChange(idx, iplug::kUI);
    }
  }
  ~SInstance()
  {
    component->setActive(false);
    component->terminate();
    component->release();
  }

  // Processes frames [from, to) of the signal in blocks of the given size.
  void Run(const std::vector<float>& l, const std::vector<float>& r, size_t from, size_t to, int block,
           std::vector<float>& out)
  {
    Run(l, r, from, to, std::vector<int>{block}, out);
  }
  // The same in blocks of the given sizes, over and over.
  void Run(const std::vector<float>& l, const std::vector<float>& r, size_t from, size_t to,
           const std::vector<int>& blocks, std::vector<float>& out)
  {
    for (size_t pos = from, i = 0; pos < to; pos += blocks[i], i = (i + 1) % blocks.size())
    {
      const int frames = static_cast<int>(std::min<size_t>(blocks[i], to - pos));
      ProcessBlock b(frames, 2, 0, 2);
      std::copy(l.begin() + pos, l.begin() + pos + frames, b.mIn[0].begin());
      std::copy(r.begin() + pos, r.begin() + pos + frames, b.mIn[1].begin());
      ASSERT_EQ(plug->process(b.mData), kResultOk);
      for (int i = 0; i < frames; ++i)
      {
        out[2 * (pos + i)] = b.mOut[0][i];
        out[2 * (pos + i) + 1] = b.mOut[1][i];
      }
    }
  }
};

bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectSameRecord(const CMeterBallistics& a, const CMeterBallistics& b, const char* name)
{
  EXPECT_TRUE(Same(a.mValue, b.mValue) && Same(a.mMaximum, b.mMaximum)) << name;
  EXPECT_EQ(a.mState, b.mState) << name;
  EXPECT_EQ(a.mHoldCounter, b.mHoldCounter) << name;
}

void ExpectSameMeter(const CLevelMeter& a, const CLevelMeter& b, const char* name)
{
  EXPECT_TRUE(Same(a.mMomentary.mMeanPower, b.mMomentary.mMeanPower)) << name;
  EXPECT_TRUE(Same(a.mMomentary.mMaxPower, b.mMomentary.mMaxPower)) << name;
  EXPECT_TRUE(Same(a.mShortTerm.mMeanPower, b.mShortTerm.mMeanPower)) << name;
  EXPECT_TRUE(Same(a.mShortTerm.mMaxPower, b.mShortTerm.mMaxPower)) << name;
  EXPECT_TRUE(Same(a.mIntegrated, b.mIntegrated)) << name;
  EXPECT_TRUE(Same(a.mHistogram.mRange, b.mHistogram.mRange)) << name;
  for (int k = 0; k < CLevelMeter::kChannels; ++k)
    EXPECT_TRUE(Same(a.mPeakValue[k], b.mPeakValue[k]) && Same(a.mPeakMax[k], b.mPeakMax[k])) << name << " " << k;
}
} // namespace

TEST(EngineRuns, RunsGiveWhatSampleBySampleProcessingGives)
{
  const std::vector<std::vector<std::pair<int, double>>> rows = {
    {},
    {{kLimitMode, 2}, {kLimitCeiling_dBFS, -12}, {kClipMode, 2}, {kClipCeiling_dBFS, -9}, {kEnableCLRouting, 1},
     {kLevelDisplayMode, 1}, {kMaxGr_dB, -6}, {kVEMOMode, 1}},
    // A mid/side detector pair with dry signal, mix, floor and level match: the detector and
    // output steps each in one pass.
    {{kDetectorProcessingMode, 1}, {kDetectorLink_pct, 70}, {kThreshold_dBFS, -30}, {kMaxGr_dB, -4},
     {kDryGain_dB, -8}, {kDryMSPanGain_pct, 30}, {kMix_pct, 60}, {kVEMOMode, 1}, {kLoudnessGain_LU, -2}},
    // Steps between them keep the passes apart: a one-channel detector, a detector filter, a
    // main processing mode.
    {{kDetectorProcessingMode, 2}, {kDetectorEQ1Mode, 1}, {kMainProcessingMode, 3}, {kThreshold_dBFS, -30}},
    {{kLevelDisplayMode, 2}, {kLookAheadBudget, 2}, {kLookAheadTime3_ms, 1.5}, {kDetectorLink_pct, 40}},
  };
  // Noise with a loud stretch and a silent one, 1.5 s.
  const size_t n = static_cast<size_t>(1.5 * kFs);
  std::vector<float> l(n), r(n);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  for (size_t i = 0; i < n; ++i)
  {
    const float level = i < n / 3 ? 0.3f : (i < n / 2 ? 0.0f : 0.9f);
    l[i] = level * u(rng);
    r[i] = level * 0.5f * u(rng);
  }
  for (size_t row = 0; row < rows.size(); ++row)
  {
    SCOPED_TRACE("row " + std::to_string(row));
    // a in blocks of 512, b of 1 (one sample a run), g in blocks of mixed sizes, most shorter
    // than a run, which wait in the taps until a run has gathered or something changes.
    SInstance a(rows[row]), b(rows[row]), g(rows[row]);
    b.plug->mGatherSmallBlocks = false;
    const std::vector<int> mixed = {48, 48, 48, 300, 17, 256, 32, 32, 100};
    std::vector<float> outA(2 * n), outB(2 * n), outG(2 * n);
    // Resets between blocks: the meter windows stop sharing the meters' filtering, and take it
    // up again when both are cleared together. The last row also switches the monitor and the
    // bypass there: the crossfade ramps move during some runs and rest during others.
    const size_t cuts[] = {0, 24064, 36352, 51200, n};
    const std::pair<int, double> switches[] = {{kMonitorMode, 2}, {kBypass, 1}, {kMonitorMode, 0}};
    for (int c = 0; c + 1 < 5; ++c)
    {
      if (row + 1 == rows.size() && c >= 1)
        for (SInstance* s : {&a, &b, &g})
        {
          s->plug->GetParam(switches[c - 1].first)->Set(switches[c - 1].second);
          s->plug->OnParamChange(switches[c - 1].first, iplug::kUI);
        }
      for (SInstance* s : {&a, &b, &g})
      {
        if (c == 1 || c == 3)
          s->plug->mResetMetersRequest = 1;
        if (c == 2 || c == 3)
          s->plug->mResetLoudnessRequest = 1;
      }
      a.Run(l, r, cuts[c], cuts[c + 1], 512, outA);
      b.Run(l, r, cuts[c], cuts[c + 1], 1, outB);
      g.Run(l, r, cuts[c], cuts[c + 1], mixed, outG);
    }
    ASSERT_EQ(std::memcmp(outA.data(), outB.data(), outA.size() * sizeof(float)), 0);
    ASSERT_EQ(std::memcmp(outG.data(), outB.data(), outG.size() * sizeof(float)), 0);
    // What g's last blocks left waiting, as processing stopping would show it.
    g.plug->setProcessing(false);

    for (SInstance* x : {&a, &g})
    {
      SCOPED_TRACE(x == &a ? "blocks of 512" : "mixed blocks");
      Kelvane3& p = *x->plug;
      Kelvane3& q = *b.plug;
      for (int c = 0; c < 2; ++c)
      {
        ExpectSameRecord(p.mInLevelBallistics[c], q.mInLevelBallistics[c], "input level");
        ExpectSameRecord(p.mInLevelHold[c], q.mInLevelHold[c], "input hold");
        ExpectSameRecord(p.mGRBallistics[c], q.mGRBallistics[c], "gain reduction");
        ExpectSameRecord(p.mGRHold[c], q.mGRHold[c], "gain reduction hold");
        ExpectSameRecord(p.mGRLoudnessBallistics[c], q.mGRLoudnessBallistics[c], "gain reduction loudness");
        ExpectSameRecord(p.mGRLoudnessHold[c], q.mGRLoudnessHold[c], "gain reduction loudness hold");
        ExpectSameRecord(p.mOutLevelBallistics[c], q.mOutLevelBallistics[c], "output level");
        ExpectSameRecord(p.mOutLevelHold[c], q.mOutLevelHold[c], "output hold");
        ExpectSameRecord(p.mDetLevelBallistics[c], q.mDetLevelBallistics[c], "detector level");
        ExpectSameRecord(p.mDetLevelHold[c], q.mDetLevelHold[c], "detector hold");
        ExpectSameRecord(p.mInLoudnessHold[c], q.mInLoudnessHold[c], "input loudness hold");
        ExpectSameRecord(p.mOutLoudnessHold[c], q.mOutLoudnessHold[c], "output loudness hold");
      }
      ExpectSameRecord(p.mCompGRBallistics, q.mCompGRBallistics, "compressor gain reduction");
      ExpectSameRecord(p.mMaxGRLed, q.mMaxGRLed, "max GR LED");
      ExpectSameRecord(p.mLimiterInPeak, q.mLimiterInPeak, "limiter input");
      ExpectSameRecord(p.mLimiterLed, q.mLimiterLed, "limiter LED");
      ExpectSameRecord(p.mClipInPeak, q.mClipInPeak, "clipper input");
      ExpectSameRecord(p.mClipLed, q.mClipLed, "clip LED");
      for (int w = 0; w < 4; ++w)
        EXPECT_TRUE(Same(p.mMeterWindows[w].mMeanSquare, q.mMeterWindows[w].mMeanSquare)) << "window " << w;
      ExpectSameMeter(p.mInputMeter, q.mInputMeter, "input meter");
      ExpectSameMeter(p.mDetectorMeter, q.mDetectorMeter, "detector meter");
      ExpectSameMeter(p.mOutputMeter, q.mOutputMeter, "output meter");
      for (int k = 0; k < CDisplayDecimator::kSlots; ++k)
      {
        EXPECT_TRUE(Same(p.mLevelDisplayDecimator.mAggregates[k], q.mLevelDisplayDecimator.mAggregates[k])) << k;
        EXPECT_TRUE(Same(p.mLoudnessDistDecimator.mResults[k], q.mLoudnessDistDecimator.mResults[k])) << k;
      }
      EXPECT_EQ(p.mLevelDisplaySender.GetFillCount(), q.mLevelDisplaySender.GetFillCount());
      EXPECT_EQ(p.mDetectorSpectrumSender.GetFillCount(), q.mDetectorSpectrumSender.GetFillCount());
      EXPECT_EQ(std::memcmp(&p.mIOSpectrumSender.GetRecord(), &q.mIOSpectrumSender.GetRecord(),
                            sizeof(p.mIOSpectrumSender.GetRecord())),
                0);
      EXPECT_EQ(p.mGRAutomationCounter, q.mGRAutomationCounter);
    }
  }
}

TEST(EngineRuns, ClipperLevelsOfRunsInWhichTheLimiterComesToRest)
{
  // The limiter switched off with the clipper off: its crossfade comes to rest (tens of thousands
  // of samples later) somewhere in a run, whose audio parts before and after differ in whether the
  // limiter idles. The clipper's input levels and ratios that the records read must be those of
  // sample-by-sample processing. Blocks of one run each, starting at four distances from the
  // switch, have the crossfade rest within a part before a run's last in some of them.
  const std::vector<std::pair<int, double>> settings = {
    {kLimitMode, 2}, {kLimitCeiling_dBFS, -12}, {kThreshold_dBFS, -30}};
  const size_t on = 1024, frames = on + 60000;
  std::vector<float> l(frames), r(frames), out(2 * frames);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-0.9f, 0.9f);
  for (size_t k = 0; k < frames; ++k)
  {
    l[k] = u(rng);
    r[k] = u(rng);
  }
  // Frames [from, to) in blocks of the given size (the first one first), then the clipper's
  // input levels and ratios of each block's run.
  auto run = [&](SInstance& s, size_t from, size_t to, int first, int block, std::vector<double>& levels,
                 std::vector<double>& ratios) {
    for (size_t pos = from; pos < to;)
    {
      const size_t end = std::min(to, pos + (pos == from ? first : block));
      s.Run(l, r, pos, end, static_cast<int>(end - pos), out);
      const Kelvane3::SCoreTaps& t = s.plug->mCoreTaps;
      levels.insert(levels.end(), t.clipInRead, t.clipInRead + (end - pos));
      ratios.insert(ratios.end(), t.clipRatioRead, t.clipRatioRead + (end - pos));
      pos = end;
    }
  };
  auto switchOff = [](SInstance& s) {
    s.plug->GetParam(kLimitMode)->Set(0.0);
    s.plug->OnParamChange(kLimitMode, iplug::kUI);
  };
  SInstance one(settings);
  one.plug->mGatherSmallBlocks = false;
  std::vector<double> wantLevels, wantRatios;
  run(one, 0, on, 1, 1, wantLevels, wantRatios);
  switchOff(one);
  run(one, on, frames, 1, 1, wantLevels, wantRatios);
  for (const int first : {1, 22, 65, 86})
  {
    SCOPED_TRACE("first block " + std::to_string(first));
    SInstance s(settings);
    s.plug->mGatherSmallBlocks = false; // each block's taps read after it
    std::vector<double> levels, ratios;
    run(s, 0, on, Kelvane3::kCoreRun, Kelvane3::kCoreRun, levels, ratios);
    switchOff(s);
    run(s, on, frames, first, Kelvane3::kCoreRun, levels, ratios);
    ASSERT_EQ(levels.size(), wantLevels.size());
    for (size_t k = 0; k < levels.size(); ++k)
    {
      ASSERT_TRUE(Same(levels[k], wantLevels[k])) << "sample " << k;
      ASSERT_TRUE(Same(ratios[k], wantRatios[k])) << "sample " << k;
    }
  }
}

TEST(EngineRuns, TotalGainsAreTheGainProducts)
{
  // The gain records' input: t.gain x the limiter's gain (while on) x the clipper's ratio, bit for
  // bit, where the ratio of 1 all along lets the gains through as they are; gains with -0, NaN,
  // infinities and extremes, runs of every length up to a full one.
  auto taps = std::make_unique<Kelvane3::SCoreTaps>();
  Kelvane3::SCoreTaps& t = *taps;
  const double special[] = {-0.0, 0.0, NAN, -NAN, INFINITY, -INFINITY, 1e-300, 1.7e308, 1.0, 0.25, -3.5};
  struct SCase
  {
    int limitMode;
    int clipped; // sample whose ratio is not 1 (-1: none)
    double ratio;
  };
  const SCase cases[] = {{0, -1, 1.0}, {0, 0, 0.5}, {0, 63, 0.75}, {0, 5, -0.0}, {0, 9, NAN},
                         {1, -1, 1.0}, {2, 17, 0.5}};
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.2);
  for (const SCase& c : cases)
    for (int n = 1; n <= Kelvane3::kCoreRun; ++n)
    {
      SCOPED_TRACE("limit mode " + std::to_string(c.limitMode) + ", clipped " + std::to_string(c.clipped) +
                   ", n " + std::to_string(n));
      for (int k = 0; k < Kelvane3::kCoreRun; ++k)
      {
        for (int ch = 0; ch < 2; ++ch)
          t.gain[ch][k] = (k + ch) % 3 == 0 ? special[(k + ch) % std::size(special)] : u(rng);
        t.limiterGain[0][k] = u(rng);
        t.clipRatio[k] = k == c.clipped ? c.ratio : 1.0;
      }
      for (const int channels : {1, 2})
      {
        Kelvane3::TotalGains(t, c.limitMode, channels, n);
        for (int ch = 0; ch < channels; ++ch)
          for (int k = 0; k < n; ++k)
          {
            const double want = c.limitMode > 0 ? t.gain[ch][k] * t.limiterGain[0][k] * t.clipRatio[k]
                                                : t.gain[ch][k] * t.clipRatio[k];
            ASSERT_TRUE(Same(t.totalGain[ch][k], want)) << ch << " " << k;
          }
        // The gains themselves only where the product is the gain everywhere in the run.
        const bool direct = c.limitMode == 0 && (c.clipped < 0 || c.clipped >= n);
        EXPECT_EQ(t.totalGain[0] == t.gain[0], direct);
      }
    }
}

TEST(EngineRuns, FirstCopiesNameTheFirstChannelWithTheSamePointer)
{
  // Every way four channels can share three buffers (and a null one), against the search
  // through the channels before each.
  sample buffers[3][1] = {};
  sample* const choices[4] = {buffers[0], buffers[1], buffers[2], nullptr};
  for (int code = 0; code < 256; ++code)
  {
    const sample* from[4];
    for (int c = 0; c < 4; ++c)
      from[c] = choices[(code >> (2 * c)) & 3];
    int want[4];
    for (int c = 0; c < 4; ++c)
    {
      want[c] = c;
      for (int j = 0; j < c && want[c] == c; ++j)
        if (from[j] == from[c])
          want[c] = want[j];
    }
    int got[4] = {-1, -1, -1, -1};
    Kelvane3::FirstCopies(from, got);
    for (int c = 0; c < 4; ++c)
      ASSERT_EQ(got[c], want[c]) << "code " << code << ", channel " << c;
  }
}

TEST(EngineRuns, AdoptsWeightingIsEveryConditionTogether)
{
  // Every window, flag and channel count, and blocks with and without frames, against the
  // conditions tested one after the other.
  for (int w = 0; w < 4; ++w)
    for (int flags = 0; flags < 8; ++flags)
      for (int channels : {1, 2})
        for (int nFrames : {0, 1, 32})
        {
          const bool shared = flags & 1, inRan = flags & 2, outRan = flags & 4;
          bool want = false;
          if (shared && w % 2 < channels && nFrames > 0)
            want = w < 2 ? inRan : outRan;
          EXPECT_EQ(Kelvane3::AdoptsWeighting(w, shared, channels, nFrames, inRan, outRan), want)
            << "window " << w << ", flags " << flags << ", channels " << channels << ", frames " << nFrames;
        }
}
