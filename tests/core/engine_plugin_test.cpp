// The engine through the plug-in: static curve, latency against the measured delay for every
// look-ahead setting, bypass, monitor modes, mix, sidechain and non-finite input.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/Kelvane3.h"
#include "core/PluginFactory.h"
#include "platform/iplug/IParam.h"
#include "platform/iplug/IPlugConstants.h"
#include "core/support/Kelvane3Instance.h"
#include "platform/support/FakeVST3Host.h"

using namespace k3test;

namespace
{
constexpr double kFs = 48000.0;
constexpr int kBlock = 512;

double Lin(double db) { return std::pow(10.0, db / 20.0); }
double Db(double x) { return 20.0 * std::log10(x); }

class EnginePlugin : public ::testing::Test
{
protected:
  void SetUp() override
  {
    component = NewKelvane3Component();
    ASSERT_NE(component, nullptr);
    plug = static_cast<Kelvane3*>(component);
    host.mName = "k3test";
    ASSERT_EQ(component->initialize(&host), kResultOk);
    ProcessSetup s = MakeSetup(kFs, kBlock);
    ASSERT_EQ(plug->setupProcessing(s), kResultOk);
    component->setActive(true);
  }
  void TearDown() override
  {
    if (component)
    {
      component->setActive(false);
      component->terminate();
      component->release();
    }
  }

  void Set(int idx, double plain)
  {
    plug->GetParam(idx)->Set(plain);
    plug->OnParamChange(idx, iplug::kUI);
  }

  // Processes stereo input (and an optional stereo sidechain) in host blocks.
  void Run(const std::vector<float>& l, const std::vector<float>& r, std::vector<float>& outL, std::vector<float>& outR,
           const std::vector<float>* scL = nullptr, const std::vector<float>* scR = nullptr,
           FakeParamChanges* changes = nullptr)
  {
    const size_t n = l.size();
    outL.assign(n, 0.f);
    outR.assign(n, 0.f);
    for (size_t pos = 0; pos < n; pos += kBlock)
    {
      const int frames = static_cast<int>(std::min<size_t>(kBlock, n - pos));
      ProcessBlock block(frames, 2, scL ? 2 : 0, 2);
      std::copy(l.begin() + pos, l.begin() + pos + frames, block.mIn[0].begin());
      std::copy(r.begin() + pos, r.begin() + pos + frames, block.mIn[1].begin());
      if (scL)
      {
        std::copy(scL->begin() + pos, scL->begin() + pos + frames, block.mIn[2].begin());
        std::copy(scR->begin() + pos, scR->begin() + pos + frames, block.mIn[3].begin());
      }
      if (changes && pos == 0)
        block.mData.inputParameterChanges = changes;
      block.mData.processContext = mContext;
      ASSERT_EQ(plug->process(block.mData), kResultOk);
      std::copy(block.mOut[0].begin(), block.mOut[0].end(), outL.begin() + pos);
      std::copy(block.mOut[1].begin(), block.mOut[1].end(), outR.begin() + pos);
    }
  }
  void RunSilence(double seconds)
  {
    std::vector<float> z(static_cast<size_t>(seconds * kFs), 0.f), ol, orr;
    Run(z, z, ol, orr);
  }

  static std::vector<float> Sine(double levelDb, double seconds, double hz = 1000.0)
  {
    std::vector<float> v(static_cast<size_t>(seconds * kFs));
    for (size_t i = 0; i < v.size(); ++i)
      v[i] = static_cast<float>(Lin(levelDb) * std::sin(2.0 * M_PI * hz * i / kFs));
    return v;
  }
  static double PeakDb(const std::vector<float>& v, size_t from)
  {
    double p = 0.0;
    for (size_t i = from; i < v.size(); ++i)
      p = std::max(p, std::fabs(static_cast<double>(v[i])));
    return Db(p);
  }

  // Delay of a noise burst through the plug-in, from the cross-correlation peak.
  int MeasureDelay(int maxLag)
  {
    RunSilence(0.6); // the look-ahead delays glide to their targets
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-0.1f, 0.1f);
    const int burst = 256;
    std::vector<float> in(static_cast<size_t>(maxLag + burst + kBlock), 0.f), ol, orr;
    for (int i = 0; i < burst; ++i)
      in[static_cast<size_t>(i)] = u(rng);
    Run(in, in, ol, orr);
    int best = -1;
    double bestCorr = -1.0;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
      double c = 0.0;
      for (int i = 0; i < burst; ++i)
        c += static_cast<double>(in[static_cast<size_t>(i)]) * ol[static_cast<size_t>(i + lag)];
      if (c > bestCorr)
      {
        bestCorr = c;
        best = lag;
      }
    }
    return best;
  }

  // Mono main input (with a mono sidechain bus) and mono output.
  void UseMonoBuses()
  {
    using namespace SpeakerArr;
    component->setActive(false);
    SpeakerArrangement in[] = {kMono, kMono};
    SpeakerArrangement out[] = {kMono};
    ASSERT_EQ(plug->setBusArrangements(in, 2, out, 1), kResultTrue);
    ProcessSetup setup = MakeSetup(kFs, kBlock);
    ASSERT_EQ(plug->setupProcessing(setup), kResultOk);
    component->setActive(true);
  }
  // Processes whole mono blocks; returns the output peak of the second half.
  double RunMono(const std::vector<float>& l)
  {
    double peak = 0.0;
    for (size_t pos = 0; pos + kBlock <= l.size(); pos += kBlock)
    {
      ProcessBlock block(kBlock, 1, 0, 1);
      std::copy(l.begin() + pos, l.begin() + pos + kBlock, block.mIn[0].begin());
      EXPECT_EQ(plug->process(block.mData), kResultOk);
      if (pos > l.size() / 2)
        for (float x : block.mOut[0])
          peak = std::max(peak, std::fabs(static_cast<double>(x)));
    }
    return peak;
  }

  ProcessContext* mContext = nullptr; // transport handed to every block when set
  FakeHostApplication host;
  IComponent* component = nullptr;
  Kelvane3* plug = nullptr;
};
} // namespace

TEST_F(EnginePlugin, StaticCurveOfASineThroughThePlugin)
{
  Set(kThreshold_dBFS, -20);
  Set(kRatio, 4);
  Set(kKnee_dB, 0);
  Set(kAttack_ms, 0);
  Set(kRelease_ms, 5000);
  std::vector<float> l = Sine(-10, 1.0), ol, orr;
  Run(l, l, ol, orr);
  EXPECT_NEAR(PeakDb(ol, ol.size() - 4800), -17.5, 0.05);
  EXPECT_NEAR(PeakDb(orr, orr.size() - 4800), -17.5, 0.05);
}

TEST_F(EnginePlugin, SrcTrgtWithZeroSourceRangeStaysFinite)
{
  Set(kXFERMode, 1);
  Set(kSTsourcemin_dBFS, -30);
  Set(kSTsourcemax_dBFS, -30);
  std::vector<float> l = Sine(-6, 0.3), ol, orr;
  Run(l, l, ol, orr);
  for (float x : ol)
    ASSERT_TRUE(std::isfinite(x));
}

TEST_F(EnginePlugin, SrcTrgtMapsSourceRangeOntoTargetRange)
{
  // Source -30..-10 onto target -20..-15 maps -10 dBFS onto -15 dBFS.
  Set(kXFERMode, 1);
  Set(kSTsourcemin_dBFS, -30);
  Set(kSTsourcemax_dBFS, -10);
  Set(kSTtargetmin_dBFS, -20);
  Set(kSTtargetmax_dBFS, -15);
  Set(kKnee_dB, 0);
  Set(kAttack_ms, 0);
  Set(kRelease_ms, 5000);
  std::vector<float> l = Sine(-10, 1.0), ol, orr;
  Run(l, l, ol, orr);
  EXPECT_NEAR(PeakDb(ol, ol.size() - 4800), -15.0, 0.05);
}

TEST_F(EnginePlugin, ReportedLatencyEqualsMeasuredDelayForEveryLookAhead)
{
  Set(kThreshold_dBFS, 0); // no compression: the burst passes unchanged
  Set(kKnee_dB, 0);
  struct Case
  {
    int budget;
    int timeParam;
    double timeMs;
    int limiter;
  } cases[] = {
      {0, -1, 0, 0},
      {1, kLookAheadTime1_ms, 0.5, 0},
      {2, kLookAheadTime3_ms, 1.0, 0},
      {3, kLookAheadTime5_ms, 5.0, 0},
      {4, kLookAheadTime10_ms, 4.0, 0},
      {5, kLookAheadTime100_ms, 30.0, 0},
      {6, kLookAheadTime1000_ms, 0.0, 0},
      {7, kLookAheadTime5000_ms, 100.0, 0},
      {8, kLookAheadTimeFree5000_ms, 20.0, 0},
      {4, kLookAheadTime10_ms, 4.0, 1},
      {0, -1, 0, 2},
  };
  for (const auto& c : cases)
  {
    if (c.timeParam >= 0)
      Set(c.timeParam, c.timeMs);
    Set(kLookAheadBudget, c.budget);
    Set(kLimitMode, c.limiter);
    const int latency = plug->CalcLatency();
    EXPECT_EQ(plug->mLatency, latency);
    const int measured = MeasureDelay(latency + 300);
    EXPECT_EQ(measured, latency) << "budget " << c.budget << " limiter " << c.limiter;
  }
  Set(kLimitMode, 0);
  Set(kLookAheadBudget, 1);
  Set(kLookAheadTime1_ms, 0.5);
  EXPECT_EQ(plug->CalcLatency(), 48);
  Set(kLookAheadBudget, 0);
  EXPECT_EQ(plug->CalcLatency(), 0);
}

TEST_F(EnginePlugin, ReportedLatencyEqualsMeasuredDelayWhenOversampled)
{
  Set(kThreshold_dBFS, 0);
  Set(kKnee_dB, 0);
  for (int os : {1, 2, 3})
    for (int budget : {0, 4})
    {
      Set(kOSMode, os);
      Set(kLookAheadTime10_ms, 2.5);
      Set(kLookAheadBudget, budget);
      const int latency = plug->CalcLatency();
      EXPECT_EQ(plug->GetOversamplingFactor(), 1 << os);
      EXPECT_EQ(MeasureDelay(latency + 300), latency) << "os " << os << " budget " << budget;
    }
}

TEST_F(EnginePlugin, OversampledOutputStartsRightAfterTheLatency)
{
  // After a set-up the output fades in (the monitor ramps start at 0) at any factor. Oversampled,
  // it is the output without oversampling delayed by the resamplers' latency, from the first
  // sample on, also when a host block is split into pieces.
  Set(kThreshold_dBFS, 0);
  Set(kKnee_dB, 0);
  const std::vector<float> x = Sine(-6, 0.3, 300);
  for (int block : {4096, 1500, 64})
  {
    ProcessSetup s = MakeSetup(kFs, block);
    ASSERT_EQ(plug->setupProcessing(s), kResultOk);
    auto run = [&](int os) {
      Set(kOSMode, os);
      plug->ResetDSP();
      std::vector<float> y(x.size(), 0.f);
      for (size_t pos = 0; pos < x.size(); pos += static_cast<size_t>(block))
      {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), x.size() - pos));
        ProcessBlock b(n, 2, 0, 2);
        std::copy(x.begin() + pos, x.begin() + pos + n, b.mIn[0].begin());
        std::copy(x.begin() + pos, x.begin() + pos + n, b.mIn[1].begin());
        EXPECT_EQ(plug->process(b.mData), kResultOk);
        std::copy(b.mOut[0].begin(), b.mOut[0].end(), y.begin() + pos);
      }
      return y;
    };
    const std::vector<float> plain = run(0);
    for (int os : {1, 2, 3})
    {
      const std::vector<float> y = run(os);
      const size_t latency = static_cast<size_t>(plug->CalcLatency());
      double worst = 0.0;
      for (size_t i = 0; i < y.size(); ++i)
        worst = std::max(worst, std::fabs(y[i] - (i >= latency ? plain[i - latency] : 0.0)));
      EXPECT_LT(worst, 1e-3) << "block " << block << " os " << os;
    }
  }
}

TEST_F(EnginePlugin, BypassNullsAfterTheRamp)
{
  Set(kThreshold_dBFS, -40);
  Set(kRatio, 10);
  Set(kInput_dB, 6);
  Set(kOutput_dB, -3);
  Set(kSatmode, 2);
  Set(kSatdriveodd, 80);
  Set(kClipMode, 1);
  Set(kBypass, 1);
  std::vector<float> l = Sine(-3, 1.0, 300), r = Sine(-9, 1.0, 700), ol, orr;
  Run(l, r, ol, orr);
  for (size_t i = 9600; i < l.size(); ++i)
  {
    ASSERT_NEAR(ol[i], l[i], 1e-6) << i;
    ASSERT_NEAR(orr[i], r[i], 1e-6) << i;
  }
  // Processing again: the output differs once the ramp is back.
  Set(kBypass, 0);
  Run(l, r, ol, orr);
  EXPECT_LT(PeakDb(ol, 24000), -10.0);
}

TEST_F(EnginePlugin, HostBypassNullsToo)
{
  Set(kThreshold_dBFS, -40);
  Set(kRatio, 10);
  FakeParamChanges changes;
  changes.Add(iplug::kBypassParamID, {{0, 1.0}});
  std::vector<float> l = Sine(-3, 0.5, 300), ol, orr;
  Run(l, l, ol, orr, nullptr, nullptr, &changes);
  for (size_t i = 9600; i < l.size(); ++i)
    ASSERT_NEAR(ol[i], l[i], 1e-6) << i;
}

TEST_F(EnginePlugin, MonitorModesAndMix)
{
  Set(kThreshold_dBFS, 0);
  Set(kKnee_dB, 0);
  std::vector<float> l = Sine(-6, 0.5, 300), r = Sine(-12, 0.5, 500), ol, orr;
  // Delta of an idle compressor: silence.
  Set(kMonitorMode, 2);
  Run(l, r, ol, orr);
  EXPECT_LT(PeakDb(ol, 9600), -120.0);
  // Detector: the detector signal (internal: the input).
  Set(kMonitorMode, 1);
  Run(l, r, ol, orr);
  for (size_t i = 9600; i < l.size(); ++i)
    ASSERT_NEAR(orr[i], r[i], 1e-6) << i << " " << ol[i] << " " << l[i];
  // Mix 0 in Main: the unprocessed input, without input or output gain.
  Set(kMonitorMode, 0);
  Set(kThreshold_dBFS, -40);
  Set(kInput_dB, 12);
  Set(kOutput_dB, 6);
  Set(kMix_pct, 0);
  Run(l, r, ol, orr);
  for (size_t i = 9600; i < l.size(); ++i)
    ASSERT_NEAR(ol[i], l[i], 1e-6);
}

TEST_F(EnginePlugin, SidechainDrivesTheDetector)
{
  Set(kThreshold_dBFS, -20);
  Set(kRatio, 4);
  Set(kKnee_dB, 0);
  Set(kAttack_ms, 0);
  Set(kRelease_ms, 5000);
  Set(kDetectorMode, 1);
  for (int os : {0, 1}) // the sidechain passes the oversampler too
  {
    Set(kOSMode, os);
    std::vector<float> l = Sine(-30, 1.0, 300), sc = Sine(-10, 1.0, 1000), ol, orr;
    Run(l, l, ol, orr, &sc, &sc);
    // The sidechain at -10 dBFS asks for -7.5 dB of gain on the quiet main signal.
    EXPECT_NEAR(PeakDb(ol, ol.size() - 4800), -37.5, 0.1) << "os " << os;
  }
}

TEST_F(EnginePlugin, NonFiniteInputIsSilenceAndEverythingRecovers)
{
  Set(kThreshold_dBFS, -30);
  Set(kDetectorMeterMode, 1);
  Set(kLookAheadBudget, 4);
  Set(kLookAheadTime10_ms, 3);
  Set(kLimitMode, 2);
  Set(kClipMode, 2);
  Set(kVEMOMode, 1);
  std::vector<float> l = Sine(-6, 2.0, 400), ol, orr;
  for (size_t i = 24000; i < 24300; ++i)
    l[i] = (i % 3 == 0) ? NAN : ((i % 3 == 1) ? INFINITY : -INFINITY);
  Run(l, l, ol, orr);
  for (size_t i = 0; i < ol.size(); ++i)
    ASSERT_TRUE(std::isfinite(ol[i]) && std::isfinite(orr[i])) << i;
  for (const CLevelMeter* m : {&plug->mInputMeter, &plug->mDetectorMeter, &plug->mOutputMeter})
  {
    EXPECT_TRUE(std::isfinite(m->mPeakValue[0]));
    EXPECT_TRUE(std::isfinite(m->mPeakMax[0]));
  }
  for (const auto& w : plug->mMeterWindows)
    EXPECT_TRUE(std::isfinite(w.mMeanSquare));
  EXPECT_TRUE(std::isfinite(plug->mInLevelBallistics[0].mValue));
  EXPECT_TRUE(std::isfinite(plug->mGRBallistics[0].mValue));
  EXPECT_TRUE(std::isfinite(plug->mLevelMatch.CurrentGainDb()));
  // The signal after the burst is processed normally again.
  EXPECT_GT(PeakDb(ol, ol.size() - 4800), -30.0);
}

// The outputs are written in place of what the last block left: a block without inputs is
// silence, and an output the engine does not process carries its own input, as without the
// plug-in.
TEST_F(EnginePlugin, OutputsNotProcessedAreSilenceOrTheirInput)
{
  Set(kThreshold_dBFS, -30);
  const std::vector<float> loud = Sine(-3, double(kBlock) / kFs, 700), quiet = Sine(-20, double(kBlock) / kFs, 300);
  std::vector<float> ol, orr;
  Run(loud, loud, ol, orr);
  ASSERT_GT(PeakDb(ol, 0), -20.0);

  ProcessBlock noInputs(kBlock, 2, 0, 2);
  noInputs.mData.inputs = nullptr;
  ASSERT_EQ(plug->process(noInputs.mData), kResultOk);
  for (const auto& ch : noInputs.mOut)
    for (int i = 0; i < kBlock; ++i)
      ASSERT_EQ(ch[static_cast<size_t>(i)], 0.0f) << i;

  Run(loud, loud, ol, orr);
  ProcessBlock rightOnly(kBlock, 2, 0, 2);
  std::copy(loud.begin(), loud.end(), rightOnly.mIn[0].begin());
  std::copy(quiet.begin(), quiet.end(), rightOnly.mIn[1].begin());
  rightOnly.mOutPtrs[0] = nullptr;
  ASSERT_EQ(plug->process(rightOnly.mData), kResultOk);
  for (int i = 0; i < kBlock; ++i)
    ASSERT_EQ(rightOnly.mOut[1][static_cast<size_t>(i)], quiet[static_cast<size_t>(i)]) << i;
}

TEST_F(EnginePlugin, DisplayRecordsCarryLevelsGainAndSpectra)
{
  Set(kThreshold_dBFS, -20);
  Set(kRatio, 4);
  Set(kKnee_dB, 0);
  Set(kAttack_ms, 0);
  Set(kRelease_ms, 5000);
  std::vector<float> l = Sine(-10, 0.5), ol, orr;
  Run(l, l, ol, orr);
  // 10 ms periods at 48 kHz: one record per 480 samples, 32 fit into the queue.
  EXPECT_EQ(plug->mLevelDisplaySender.ElementsAvailable(), 32);
  LevelDisplayRecord rec;
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(plug->mLevelDisplaySender.PopData(rec));
  EXPECT_EQ(rec.ctrlTag, 4);
  EXPECT_EQ(rec.nChans, 5);
  EXPECT_EQ(rec.nValues, 1);
  EXPECT_EQ(rec.constant, 1);
  EXPECT_FLOAT_EQ(rec.sampleRate, 48000.f);
  EXPECT_NEAR(Db(rec.vals[0][0]), -17.5, 0.1); // output level first
  EXPECT_NEAR(Db(rec.vals[1][0]), -10.0, 0.1);
  EXPECT_NEAR(Db(rec.vals[2][0]), -7.5, 0.1); // the smallest gain
  LoudnessDistRecord dist;
  ASSERT_TRUE(plug->mLoudnessDistSender.PopData(dist));
  EXPECT_EQ(dist.ctrlTag, 11);
  EXPECT_GT(dist.vals[0][0], dist.vals[1][0]); // input level first
  // 24000 samples: five full spectrum records, four of which fit.
  EXPECT_EQ(plug->mDetectorSpectrumSender.ElementsAvailable(), 4);
  auto spectrum = std::make_unique<SpectrumRecord>();
  ASSERT_TRUE(plug->mIOSpectrumSender.PopData(*spectrum));
  EXPECT_EQ(spectrum->ctrlTag, 8);
  EXPECT_EQ(spectrum->nValues, 4096);
  EXPECT_EQ(spectrum->vals[0][100], l[100]);
}

TEST_F(EnginePlugin, ZeroSampleRateLeavesTheSetUpInPlace)
{
  Set(kLookAheadBudget, 4);
  Set(kLookAheadTime10_ms, 2);
  const double rate = plug->mDynamicsCore.mSampleRate;
  const int latency = plug->CalcLatency();
  for (double bad : {0.0, -48000.0, double(NAN), double(INFINITY)})
  {
    plug->mCachedSampleRate = bad;
    plug->ResetDSP();
    EXPECT_EQ(plug->mDynamicsCore.mSampleRate, rate);
    EXPECT_EQ(plug->CalcLatency(), latency);
  }
  plug->mCachedSampleRate = kFs;
  std::vector<float> l = Sine(-6, 0.2), ol, orr;
  Run(l, l, ol, orr);
  for (float x : ol)
    ASSERT_TRUE(std::isfinite(x));
  EXPECT_GT(PeakDb(ol, ol.size() - 2400), -20.0);
}

TEST_F(EnginePlugin, TransportStartClearsMetersOnceWithDawSync)
{
  ProcessContext ctx;
  std::memset(&ctx, 0, sizeof(ctx));
  ctx.state = ProcessContext::kTempoValid;
  ctx.tempo = 120.0;
  mContext = &ctx;
  std::vector<float> loud = Sine(-3, 0.1), quiet = Sine(-40, 0.05), ol, orr;
  Run(loud, loud, ol, orr);
  Run(quiet, quiet, ol, orr); // stopped: the maxima of the loud part stay
  EXPECT_NEAR(Db(plug->mInLevelBallistics[0].mMaximum), -3.0, 0.1);
  ctx.state |= ProcessContext::kPlaying;
  Run(quiet, quiet, ol, orr); // transport start: cleared at the block start
  EXPECT_NEAR(Db(plug->mInLevelBallistics[0].mMaximum), -40.0, 0.1);
  EXPECT_EQ(plug->mLevelDisplayResetFlag, 0); // went out with the next record
  Run(loud, loud, ol, orr);
  Run(quiet, quiet, ol, orr); // still running: nothing is cleared again
  EXPECT_NEAR(Db(plug->mInLevelBallistics[0].mMaximum), -3.0, 0.1);
}

TEST_F(EnginePlugin, ClipperAndLimiterHoldTheirCeilingsInEitherOrder)
{
  Set(kRatio, 1); // the compressor leaves the +6 dBFS sine alone
  std::vector<float> l = Sine(6, 0.5, 200), ol, orr;
  for (int routing : {0, 1})
  {
    Set(kEnableCLRouting, routing);
    Set(kClipMode, 1);
    Set(kClipCeiling_dBFS, -6);
    Set(kLimitMode, 1);
    Set(kLimitCeiling_dBFS, -3);
    Run(l, l, ol, orr);
    EXPECT_LE(PeakDb(ol, 12000), -6.0 + 1e-4) << routing;
    EXPECT_GT(PeakDb(ol, 12000), -7.0) << routing;
    EXPECT_LT(plug->mClipLed.mValue, 1.0 + 1e-12);
    EXPECT_EQ(plug->mClipLed.Shown(), 1.0) << "the clipper's input is above its ceiling";
  }
}

TEST_F(EnginePlugin, LevelMatchBringsOutputBackToInputLoudness)
{
  Set(kThreshold_dBFS, 0);
  Set(kKnee_dB, 0);
  Set(kOutput_dB, -12);
  Set(kVEMOMode, 1);
  std::vector<float> l = Sine(-12, 6.0, 500), ol, orr;
  Run(l, l, ol, orr);
  EXPECT_NEAR(PeakDb(ol, ol.size() - 4800), -12.0, 0.2);
  EXPECT_NEAR(plug->mLevelMatch.CurrentGainDb(), 12.0, 0.2);
}

TEST_F(EnginePlugin, LevelMatchOfAMonoInstanceCountsTheSignalOnce)
{
  UseMonoBuses();
  Set(kThreshold_dBFS, 0);
  Set(kKnee_dB, 0);
  Set(kVEMOMode, 1);
  EXPECT_NEAR(Db(RunMono(Sine(-12, 6.0, 500))), -12.0, 0.2);
  EXPECT_NEAR(plug->mLevelMatch.CurrentGainDb(), 0.0, 0.2);
}

TEST_F(EnginePlugin, GainReductionAutomationIsRequestedEvery50ms)
{
  Set(kWriteGainAutomation, 1);
  std::vector<float> l(2399, 0.f), ol, orr;
  Run(l, l, ol, orr);
  EXPECT_EQ(plug->mGRAutomationRequest, 0);
  std::vector<float> one(1, 0.f);
  Run(one, one, ol, orr);
  EXPECT_EQ(plug->mGRAutomationRequest, 1);
}

TEST_F(EnginePlugin, SetUpFeedsFromTheMirrors)
{
  const CGainComputer& gc = plug->mDynamicsCore.mGainComputers[0];
  // Tempo-synced release: "1/4" at the default 120 BPM is 500 ms.
  Set(kTSReleaseEnable, 1);
  Set(kTSReleaseMode, 13);
  EXPECT_DOUBLE_EQ(gc.mReleaseMs, 500.0);
  // The look-ahead time is added to the release while compensation is on.
  Set(kLookAheadBudget, 4);
  Set(kLookAheadTime10_ms, 4);
  EXPECT_DOUBLE_EQ(gc.mReleaseMs, 504.0);
  Set(kLookAheadReleaseTime, 0);
  EXPECT_DOUBLE_EQ(gc.mReleaseMs, 500.0);
  // SRC/TRGT: source -30..-10, target -20..-15: T -30, R 4, wet +10 dB; a flat target gives R 100.
  Set(kXFERMode, 1);
  Set(kSTsourcemin_dBFS, -30);
  Set(kSTsourcemax_dBFS, -10);
  Set(kSTtargetmin_dBFS, -20);
  Set(kSTtargetmax_dBFS, -15);
  EXPECT_DOUBLE_EQ(gc.mThresholdDb, -30.0);
  EXPECT_DOUBLE_EQ(gc.mRatio, 4.0);
  EXPECT_NEAR(Db(plug->mDynamicsCore.mWetGain), 10.0, 1e-9);
  Set(kSTtargetmax_dBFS, -20);
  EXPECT_DOUBLE_EQ(gc.mRatio, 100.0);
  // "Free" look-ahead: window and look-ahead both the free time.
  Set(kLookAheadTimeFree5000_ms, 20);
  Set(kLookAheadBudget, 8);
  EXPECT_EQ(plug->mDynamicsCore.GetWindowSamples(), 960);
  EXPECT_EQ(plug->mDynamicsCore.mDelayLines[0].Target(), 960.0);
  EXPECT_EQ(plug->mDynamicsCore.mDelayLines[2].Target(), 0.0);
  EXPECT_EQ(plug->CalcLatency(), 960);
}

TEST_F(EnginePlugin, MonoOutputMovesOnlyTheLeftRecords)
{
  UseMonoBuses();
  Set(kThreshold_dBFS, -20);
  Set(kRatio, 4);
  Set(kKnee_dB, 0);
  Set(kAttack_ms, 0);
  Set(kRelease_ms, 5000);
  std::vector<float> l = Sine(-10, 0.5);
  EXPECT_NEAR(Db(RunMono(l)), -17.5, 0.05);
  EXPECT_GT(plug->mInLevelBallistics[0].mValue, 0.0);
  EXPECT_EQ(plug->mInLevelBallistics[1].mValue, 0.0);
  EXPECT_GT(plug->mMeterWindows[0].mMeanSquare, 0.0);
  EXPECT_EQ(plug->mMeterWindows[1].mMeanSquare, 0.0);
  EXPECT_EQ(plug->mOutLevelBallistics[1].mValue, 0.0);
}

TEST_F(EnginePlugin, WholeMillisecondHoldAndDelayAttackKeepEverySample)
{
  // A host sends normalised values; the times come back through the parameters' shape.
  const CGainComputer& gc = plug->mDynamicsCore.mGainComputers[0];
  for (double ms : {1.0, 2.0, 3.0, 20.0})
  {
    FakeParamChanges changes;
    changes.Add(kHold_ms, {{0, plug->GetParam(kHold_ms)->ToNormalized(ms)}});
    changes.Add(kAttackDelay_ms, {{0, plug->GetParam(kAttackDelay_ms)->ToNormalized(ms)}});
    std::vector<float> z(64, 0.f), ol, orr;
    Run(z, z, ol, orr, nullptr, nullptr, &changes);
    EXPECT_EQ(gc.mHoldLength, static_cast<int>(ms * 48)) << ms << " ms";
    EXPECT_EQ(gc.mDelayLength, static_cast<int>(ms * 48)) << ms << " ms";
  }
}

// Every set-up publishes what the curve displays evaluate: the detector-EQ bands as set, the
// transfer curve with its make-up gain and the output ceilings, the dynamic EQ on or off.
TEST_F(EnginePlugin, DisplayCurvesFollowTheSetUp)
{
  CDisplayCurves& c = plug->mDisplayCurves;
  const CDisplayPublisher& p = plug->mDisplayPublisher;
  Set(kDetectorEQ2Mode, 1);
  Set(kDetectorEQ2Type, 4); // bell
  Set(kDetectorEQ2Freq_hz, 1000);
  Set(kDetectorEQ2Gain_dB, 9);
  c.DetectorEQResponseDb(p, -1.0, kFs, 0);
  EXPECT_NEAR(c.DetectorEQResponseDb(p, 1000.0, kFs, 0), 9.0, 0.05);
  EXPECT_NEAR(c.DetectorEQResponseDb(p, 50.0, kFs, 0), 0.0, 0.1);
  Set(kDetectorEQ2Mode, 0);
  c.DetectorEQResponseDb(p, -1.0, kFs, 0);
  EXPECT_EQ(c.DetectorEQResponseDb(p, 1000.0, kFs, 0), 0.0);

  Set(kThreshold_dBFS, -30);
  Set(kRatio, 4);
  Set(kKnee_dB, 0);
  Set(kWetGain_dB, 2);
  c.RefreshTransferCurve(p);
  EXPECT_NEAR(c.TransferCurveDb(0.f, false), -30.0 + 30.0 / 4.0 + 2.0, 0.01);
  EXPECT_NEAR(c.TransferCurveDb(0.f, true), 2.0, 1e-4);
  Set(kLimitMode, 1);
  Set(kLimitCeiling_dBFS, -20);
  c.RefreshTransferCurve(p);
  EXPECT_NEAR(c.TransferCurveDb(12.f, false), -20.0, 1e-4);
  EXPECT_NEAR(c.TransferCurveDb(-40.f, false), -38.0, 0.01);

  Set(kDEQ_active, 1);
  Set(kDEQ_a, 6);
  c.DEQResponseDb(p, -1.0, kFs, 1);
  EXPECT_EQ(c.DEQSet().active, 1);
  Set(kDEQ_active, 0);
  c.DEQResponseDb(p, -1.0, kFs, 1);
  EXPECT_EQ(c.DEQResponseDb(p, 1000.0, kFs, 0), 0.0);
}

// A shaped segment ends at its length and stands on its target only while the target stays.
// Through silence an upward curve keeps the release running with a rising target: a shape run on
// past its end would pass it without bound, and a segment that took every later target at once
// would give the next onset the gain of the curve's low end in one sample.
TEST_F(EnginePlugin, ShapedSegmentsAfterSilenceKeepTheToneAtItsLevel)
{
  using Setting = std::vector<std::pair<int, double>>;
  // XFER Mode Advanced with an upward low end, and SRC/TRGT with a target span wider than the
  // source span: below the threshold the gain rises as the level falls.
  auto advanced = [](double tensionLow) { return Setting{{kXFERMode, 3}, {kXFERTensionLow, tensionLow}}; };
  const Setting srcTrgt = {{kXFERMode, 1}, {kSTsourcemin_dBFS, -55.9}, {kSTsourcemax_dBFS, -28.8}, {kSTtargetmin_dBFS, -58.0}};
  struct Row
  {
    const char* name;
    Setting curve;
    int shapeModeParam, shapeParam;
    double shapePct;
    double rate, hz, levelDb;
    int os;
  } rows[] = {
      {"Advanced 90, release 40", advanced(90), kRCustomShapeMode, kReleaseShape, 40, 44100, 100, -20, 0},
      {"Advanced 90, release 40", advanced(90), kRCustomShapeMode, kReleaseShape, 40, 96000, 68, -13.5, 1},
      {"Advanced 90, release -20", advanced(90), kRCustomShapeMode, kReleaseShape, -20, 44100, 100, -20, 0},
      {"Advanced 90, release -20", advanced(90), kRCustomShapeMode, kReleaseShape, -20, 96000, 68, -13.5, 1},
      {"Advanced 50, release 40", advanced(50), kRCustomShapeMode, kReleaseShape, 40, 44100, 100, -20, 0},
      {"Advanced 50, release 40", advanced(50), kRCustomShapeMode, kReleaseShape, 40, 96000, 68, -13.5, 1},
      {"Advanced 50, release -20", advanced(50), kRCustomShapeMode, kReleaseShape, -20, 44100, 100, -20, 0},
      {"Advanced 50, release -20", advanced(50), kRCustomShapeMode, kReleaseShape, -20, 96000, 68, -13.5, 1},
      {"Advanced 90, attack 40", advanced(90), kACustomShapeMode, kAttackShape, 40, 44100, 100, -20, 0},
      {"SRC/TRGT, release 83.35", srcTrgt, kRCustomShapeMode, kReleaseShape, 83.35, kFs, 1000, -20, 0},
      {"SRC/TRGT, release 83.35", srcTrgt, kRCustomShapeMode, kReleaseShape, 83.35, kFs, 1000, -20, 2},
      {"SRC/TRGT, release -50", srcTrgt, kRCustomShapeMode, kReleaseShape, -50, kFs, 1000, -20, 0},
      {"SRC/TRGT, release -50", srcTrgt, kRCustomShapeMode, kReleaseShape, -50, kFs, 1000, -20, 2},
      {"SRC/TRGT, attack 83.35", srcTrgt, kACustomShapeMode, kAttackShape, 83.35, kFs, 1000, -20, 0},
      {"SRC/TRGT, attack 83.35", srcTrgt, kACustomShapeMode, kAttackShape, 83.35, kFs, 1000, -20, 2},
  };
  for (const Row& c : rows)
  {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(static_cast<int>(c.rate)) + " Hz, OS mode " + std::to_string(c.os));
    component->setActive(false);
    ProcessSetup setup = MakeSetup(c.rate, kBlock);
    ASSERT_EQ(plug->setupProcessing(setup), kResultOk);
    for (int idx : {kXFERTensionLow, kACustomShapeMode, kAttackShape, kRCustomShapeMode, kReleaseShape})
      Set(idx, plug->GetParam(idx)->GetDefault());
    for (const auto& [idx, value] : c.curve)
      Set(idx, value);
    Set(c.shapeModeParam, 1);
    Set(c.shapeParam, c.shapePct);
    Set(kOSMode, c.os);
    std::vector<float> tone(static_cast<size_t>(0.5 * c.rate));
    for (size_t i = 0; i < tone.size(); ++i)
      tone[i] = static_cast<float>(Lin(c.levelDb) * std::sin(2.0 * M_PI * c.hz * i / c.rate));
    double reference = 0.0;
    for (double silence : {0.0, 1.0, 4.0})
    {
      component->setActive(false); // each run from a cleared engine
      component->setActive(true);
      const size_t gap = static_cast<size_t>(silence * c.rate);
      std::vector<float> in(gap, 0.f), ol, orr;
      in.insert(in.end(), tone.begin(), tone.end());
      Run(in, in, ol, orr);
      const double peak = PeakDb(ol, gap);
      if (silence == 0.0)
        reference = peak;
      EXPECT_NEAR(peak, reference, 1.0) << "after " << silence << " s of silence";
    }
  }
}

// Drum hits with short fades in, some followed by digital silence: under an upward curve a shaped
// release keeps the hits near the level the one-pole release gives them.
TEST_F(EnginePlugin, ShapedReleaseKeepsDrumsWithGapsNearTheOnePoleLevel)
{
  std::vector<float> drums;
  std::mt19937 rng(46);
  std::normal_distribution<double> noise(0.0, 0.5);
  std::uniform_real_distribution<double> gapSeconds(0.3, 0.6);
  const int slot = static_cast<int>(0.25 * kFs), fade = static_cast<int>(0.002 * kFs);
  for (int hit = 0; hit < 12; ++hit)
  {
    for (int i = 0; i < slot; ++i)
    {
      const double t = i / kFs;
      double x;
      if (hit % 4 == 0) // kick: a falling sweep
        x = std::sin(2.0 * M_PI * (50.0 * t + 100.0 / 30.0 * (1.0 - std::exp(-30.0 * t)))) * std::exp(-6.0 * t);
      else if (hit % 4 == 2) // snare: noise over a tone
        x = (noise(rng) + 0.5 * std::sin(2.0 * M_PI * 200.0 * t)) * std::exp(-8.0 * t);
      else // hi-hat: noise
        x = 0.5 * noise(rng) * std::exp(-10.0 * t);
      if (i < fade)
        x *= 0.5 - 0.5 * std::cos(M_PI * i / fade);
      drums.push_back(static_cast<float>(Lin(-4.0) * std::clamp(x, -1.0, 1.0)));
    }
    if (hit % 3 == 1)
      drums.insert(drums.end(), static_cast<size_t>(gapSeconds(rng) * kFs), 0.f);
  }
  Set(kXFERMode, 3); // Advanced
  Set(kXFERTensionLow, 90);
  for (int os : {0, 1})
  {
    Set(kOSMode, os);
    double onePole = 0.0;
    for (double shape : {double(NAN), -50.0, 0.0, 40.0})
    {
      Set(kRCustomShapeMode, std::isnan(shape) ? 0 : 1);
      if (!std::isnan(shape))
        Set(kReleaseShape, shape);
      component->setActive(false);
      component->setActive(true);
      std::vector<float> ol, orr;
      Run(drums, drums, ol, orr);
      const double peak = PeakDb(ol, 0);
      if (std::isnan(shape))
        onePole = peak;
      else
        EXPECT_LE(peak, onePole + 3.0) << "release shape " << shape << ", OS mode " << os;
    }
  }
}
