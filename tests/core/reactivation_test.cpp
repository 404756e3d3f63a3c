// A host that deactivates the plug-in, or stops its processing, and starts it again hears nothing
// of the audio from before: the output is what a fresh instance gives for the same input, the
// delays stand at the reported latency from the first sample, the first block's settings take no
// fade, and with an unchanged set-up the restart allocates nothing.
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/ImpulseDelay.h"
#include "core/Kelvane3.h"
#include "core/support/Kelvane3Instance.h"
#include "platform/iplug/IParam.h"
#include "platform/support/FakeVST3Host.h"

using namespace k3test;

#include "common/AllocCounter.h"

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

using Settings = std::vector<std::pair<int, double>>;

struct Case
{
  const char* name;
  Settings settings;
  int latency; // -1: not checked
  // The largest output the plug-in makes of silence by itself (the dynamic EQ's guard against
  // denormals leaves some 1e-28).
  float floor;
};

const Settings kLookAhead3ms = {{kLookAheadBudget, 2}, {kLookAheadTime3_ms, 3.0}, {kThreshold_dBFS, -30.0}};

std::vector<Case> Cases()
{
  Settings os2 = kLookAhead3ms;
  os2.push_back({kOSMode, 1});
  Settings everything = os2;
  const Settings stages = {{kDetectorLink_pct, 50}, {kSatmode, 3},         {kSatstages, 5},
                           {kSatdriveeven, 60},     {kDetectorMeterMode, 2}, {kDetectorEQ1Mode, 1},
                           {kDetectorEQ2Mode, 1},   {kDEQ_active, 1},      {kDEQ_a, -6.0},
                           {kLimitMode, 2},         {kClipMode, 3},        {kVEMOMode, 1},
                           {kHold_ms, 5.0},         {kAttackDelay_ms, 1.0}, {kAutoRelease, 1}};
  everything.insert(everything.end(), stages.begin(), stages.end());
  return {{"look-ahead 3 ms", kLookAhead3ms, 144, 0.0f},
          {"look-ahead 3 ms, 2x", os2, -1, 0.0f},
          {"4x, no look-ahead", {{kOSMode, 2}, {kThreshold_dBFS, -30.0}}, -1, 0.0f},
          {"every stage on", everything, -1, 1e-20f}};
}

// How the host stops and starts the plug-in again.
enum class ERestart
{
  kActivation,    // setActive(false), setActive(true)
  kProcessing,    // setProcessing(false), setProcessing(true)
  kBoth           // the usual order of a host that does both
};

class Instance
{
public:
  // The settings are applied before the activation, as a host restores a state. With runLoop the
  // host offers a run loop, whose timer Play fires.
  explicit Instance(const Settings& settings, bool runLoop = false)
    : component(NewKelvane3Component()), plug(static_cast<Kelvane3*>(component))
  {
    host.mName = loopHost.mName = "k3test";
    component->initialize(runLoop ? &loopHost : &host);
    if (runLoop)
      plug->setComponentHandler(&handler);
    ProcessSetup s = MakeSetup(kRate, kBlock);
    plug->setupProcessing(s);
    for (const auto& st : settings)
    {
      plug->GetParam(st.first)->Set(st.second);
      plug->OnParamChange(st.first, iplug::kUI);
    }
    component->setActive(true);
    plug->setProcessing(true);
  }
  ~Instance()
  {
    plug->setProcessing(false);
    component->setActive(false);
    component->terminate();
    component->release();
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  void Restart(ERestart how)
  {
    if (how != ERestart::kActivation)
      plug->setProcessing(false);
    if (how != ERestart::kProcessing)
    {
      component->setActive(false);
      component->setActive(true);
    }
    if (how != ERestart::kActivation)
      plug->setProcessing(true);
  }

  // blocks of the signal (0 loud programme, 1 another one, 2 silence, 3 an impulse at the first
  // sample); returns the left output.
  std::vector<float> Process(int signal, int blocks)
  {
    std::vector<float> out;
    const long long start = mPos;
    ProcessBlock block(kBlock, 2, 0, 2);
    for (int b = 0; b < blocks; ++b)
    {
      for (int i = 0; i < kBlock; ++i, ++mPos)
      {
        const double t = static_cast<double>(mPos);
        mNoise = mNoise * 1664525u + 1013904223u;
        const double noise = static_cast<double>(mNoise >> 8) / 16777216.0 - 0.5;
        double x = 0.0;
        if (signal == 0)
          x = 0.8 * std::sin(0.031 * t) + 0.15 * noise;
        else if (signal == 1)
          x = 0.5 * std::sin(0.0047 * t) * std::sin(0.09 * t) + 0.05 * noise;
        else if (signal == 3)
          x = mPos == start ? 0.25 : 0.0;
        block.mIn[0][static_cast<size_t>(i)] = static_cast<float>(x);
        block.mIn[1][static_cast<size_t>(i)] = static_cast<float>(0.7 * x);
      }
      EXPECT_EQ(plug->process(block.mData), kResultOk);
      out.insert(out.end(), block.mOut[0].begin(), block.mOut[0].end());
    }
    return out;
  }
  void Rewind() { mPos = 0, mNoise = 1; }

  // A point of host automation: the parameter's plain value from sample at on.
  struct Point
  {
    long long at;
    int param;
    double value;
  };
  // x on both inputs in blocks cut at the points, as a host cuts them; the run loop's timer fires
  // every 20 ms of audio. Returns the left output.
  std::vector<float> Play(const std::vector<float>& x, const std::vector<Point>& points)
  {
    std::vector<float> out;
    ProcessBlock block(kBlock, 2, 0, 2);
    const long long n = static_cast<long long>(x.size());
    size_t next = 0;
    long long sinceTick = 0;
    for (long long pos = 0; pos < n;)
    {
      FakeParamChanges changes;
      for (; next < points.size() && points[next].at <= pos; ++next)
        changes.Add(points[next].param, {{0, plug->GetParam(points[next].param)->ToNormalized(points[next].value)}});
      long long end = std::min(pos + kBlock, n);
      if (next < points.size())
        end = std::min(end, points[next].at);
      const int frames = static_cast<int>(end - pos);
      for (int c = 0; c < 2; ++c)
        std::copy(x.begin() + pos, x.begin() + end, block.mIn[static_cast<size_t>(c)].begin());
      block.mData.numSamples = frames;
      block.mData.inputParameterChanges = changes.getParameterCount() > 0 ? &changes : nullptr;
      EXPECT_EQ(plug->process(block.mData), kResultOk);
      out.insert(out.end(), block.mOut[0].begin(), block.mOut[0].begin() + frames);
      if ((sinceTick += frames) >= kRate / 50)
      {
        sinceTick -= static_cast<long long>(kRate / 50);
        if (loopHost.mLoop.mTimer)
          loopHost.mLoop.mTimer->onTimer();
      }
      pos = end;
    }
    return out;
  }

  FakeRunLoopHost loopHost;
  FakeComponentHandler handler;
  FakeHostApplication host;
  Steinberg::Vst::IComponent* component;
  Kelvane3* plug;

private:
  long long mPos = 0;
  uint32_t mNoise = 1;
};

std::string Name(const Case& c, ERestart how)
{
  return std::string(c.name) + (how == ERestart::kActivation   ? ", deactivated and activated"
                                : how == ERestart::kProcessing ? ", processing stopped and started"
                                                               : ", both");
}

} // namespace

// The first block after the restart carries nothing of the loud programme before it: fed silence,
// the plug-in gives silence (the look-ahead and the resamplers fill with it).
TEST(Reactivation, NothingOfTheAudioBeforeIsPlayed)
{
  for (const Case& c : Cases())
    for (ERestart how : {ERestart::kActivation, ERestart::kProcessing, ERestart::kBoth})
    {
      SCOPED_TRACE(Name(c, how));
      Instance a(c.settings);
      if (c.latency >= 0)
      {
        ASSERT_EQ(a.plug->mLatency, c.latency);
      }
      const int latency = a.plug->mLatency;
      a.Process(0, 200); // about a second
      a.Restart(how);
      EXPECT_EQ(a.plug->mLatency, latency) << "the latency stays";
      EXPECT_EQ(a.plug->GetGainReduction(), 1.0) << "no gain reduction is left over";
      const std::vector<float> y = a.Process(2, 40);
      int loud = 0, first = -1;
      for (size_t i = 0; i < y.size(); ++i)
        if (std::fabs(y[i]) > c.floor)
        {
          ++loud;
          first = first < 0 ? static_cast<int>(i) : first;
        }
      EXPECT_EQ(loud, 0) << "first sample that is not silent: " << first << " (" << (first >= 0 ? y[first] : 0.f)
                         << ")";
    }
}

// After the restart the plug-in sounds as a fresh instance with the same settings does on the
// same input: envelopes, filters, delay lines, resamplers, limiter, level match and crossfades
// all start from nothing, and the settings are kept.
TEST(Reactivation, AfterTheRestartTheOutputIsAFreshInstances)
{
  for (const Case& c : Cases())
    for (ERestart how : {ERestart::kActivation, ERestart::kProcessing})
    {
      SCOPED_TRACE(Name(c, how));
      Instance used(c.settings);
      used.Process(0, 200);
      used.Restart(how);
      used.Rewind();
      Instance fresh(c.settings);
      const std::vector<float> expected = fresh.Process(1, 60);
      const std::vector<float> got = used.Process(1, 60);
      ASSERT_EQ(got.size(), expected.size());
      int differ = 0, first = -1;
      for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != expected[i])
        {
          ++differ;
          first = first < 0 ? static_cast<int>(i) : first;
        }
      EXPECT_EQ(differ, 0) << "first differing sample " << first << ": "
                           << (first >= 0 ? got[first] : 0.f) << " against " << (first >= 0 ? expected[first] : 0.f);
    }
}

// Settings changed after the restart, before the first block (a host that restores its state only
// after activating, automation at the first block) take no fade: the crossfades stand where the
// first block's settings send them.
TEST(Reactivation, SettingsOfTheFirstBlockTakeNoFade)
{
  const Settings later = {{kMonitorMode, 2}, {kLimitMode, 2}, {kBypass, 1}};
  for (const auto& setting : later)
  {
    SCOPED_TRACE("parameter " + std::to_string(setting.first));
    Instance used(kLookAhead3ms);
    used.Process(0, 200);
    used.Restart(ERestart::kActivation);
    used.plug->GetParam(setting.first)->Set(setting.second);
    used.plug->OnParamChange(setting.first, iplug::kUI);
    used.Rewind();
    Settings all = kLookAhead3ms;
    all.push_back(setting);
    Instance fresh(all);
    EXPECT_EQ(used.Process(1, 40), fresh.Process(1, 40));
  }
}

// The delays stand at their set lengths from the first sample after the restart (no glide toward
// them): an impulse comes out after the reported latency.
TEST(Reactivation, TheLatencyHoldsFromTheFirstSample)
{
  Settings lookAhead = {{kLookAheadBudget, 2}, {kLookAheadTime3_ms, 3.0}, {kThreshold_dBFS, 0.0}, {kKnee_dB, 0.0}};
  Settings oversampled = lookAhead, limited = lookAhead;
  oversampled.push_back({kOSMode, 1});
  limited.push_back({kLimitMode, 1});
  const Case cases[] = {{"look-ahead 3 ms", lookAhead, 144, 0.0f},
                        {"look-ahead 3 ms, 2x", oversampled, -1, 0.0f},
                        {"look-ahead 3 ms, limiter", limited, -1, 0.0f}};
  for (const Case& c : cases)
    for (ERestart how : {ERestart::kActivation, ERestart::kProcessing})
    {
      SCOPED_TRACE(Name(c, how));
      Instance a(c.settings);
      const int latency = a.plug->mLatency;
      if (c.latency >= 0)
      {
        ASSERT_EQ(latency, c.latency);
      }
      a.Process(0, 200);
      a.Restart(how);
      const std::vector<float> y = a.Process(3, 8);
      EXPECT_NEAR(ImpulseDelay(y.data(), y.size(), 0, latency), latency, 0.5);
    }
}

// With the sample rate and block size unchanged the restart rebuilds nothing: it clears in place.
TEST(Reactivation, AnUnchangedSetUpRestartsWithoutAllocating)
{
  for (const Case& c : Cases())
    for (ERestart how : {ERestart::kActivation, ERestart::kProcessing, ERestart::kBoth})
    {
      SCOPED_TRACE(Name(c, how));
      Instance a(c.settings);
      a.Process(0, 20);
      const long before = ThreadAllocations();
      a.Restart(how);
      EXPECT_EQ(ThreadAllocations() - before, 0);
    }
}

namespace
{

// A stage switched on while a steady tone plays, and its way back off.
struct StageSwitch
{
  std::string name;
  Settings settings; // before the activation
  int param;
  double on, off;
};

std::vector<StageSwitch> StageSwitches()
{
  // Nothing to limit, clip or compress in the tone.
  const Settings plain = {{kLimitCeiling_dBFS, 0.0}, {kClipCeiling_dBFS, 0.0}, {kRatio, 1.0}, {kKnee_dB, 0.0}};
  auto with = [&](Settings more) {
    Settings s = plain;
    s.insert(s.end(), more.begin(), more.end());
    return s;
  };
  std::vector<StageSwitch> cases;
  const char* const factors[] = {"no oversampling", "2x", "4x", "8x"};
  for (int os = 0; os < 4; ++os)
    for (int mode : {1, 2})
      cases.push_back({std::string(mode == 1 ? "limiter Peak, " : "limiter True Peak, ") + factors[os],
                       with({{kOSMode, os}}), kLimitMode, static_cast<double>(mode), 0.0});
  cases.push_back({"limiter Peak behind the level match", with({{kVEMOMode, 1}}), kLimitMode, 1.0, 0.0});
  cases.push_back({"clipper, 2x", with({{kOSMode, 1}}), kClipMode, 1.0, 0.0});
  const Settings saturated = {
    {kThreshold_dBFS, -30.0}, {kRatio, 4.0}, {kKnee_dB, 0.0}, {kSatdriveeven, 100.0}, {kSatdriveodd, 100.0}};
  cases.push_back({"saturation under compression", saturated, kSatmode, 1.0, 0.0});
  cases.push_back({"dynamic EQ, -6 dB at the tone", with({{kDEQ_f, 1000.0}, {kDEQ_q, 2.0}, {kDEQ_a, -6.0}}),
                   kDEQ_active, 1.0, 0.0});
  cases.push_back({"level match behind a 2 ms look-ahead", with({{kLookAheadBudget, 2}, {kLookAheadTime3_ms, 2.0}}),
                   kVEMOMode, 1.0, 0.0});
  cases.push_back({"level match, 2x", with({{kOSMode, 1}}), kVEMOMode, 1.0, 0.0});
  cases.push_back({"level match behind a 2 ms look-ahead, 8x",
                   with({{kOSMode, 3}, {kLookAheadBudget, 2}, {kLookAheadTime3_ms, 2.0}}), kVEMOMode, 1.0, 0.0});
  cases.push_back({"limiter True Peak behind the level match, 4x", with({{kOSMode, 2}, {kVEMOMode, 1}}), kLimitMode,
                   2.0, 0.0});
  return cases;
}

// The largest magnitude and the largest step between neighbours of y[from, to).
struct Span
{
  double peak = 0.0, step = 0.0;
};
Span Measure(const std::vector<float>& y, long long from, long long to)
{
  Span s;
  for (long long i = from; i < to; ++i)
  {
    s.peak = std::max(s.peak, std::fabs(static_cast<double>(y[i])));
    if (i > from)
      s.step = std::max(s.step, std::fabs(static_cast<double>(y[i]) - y[i - 1]));
  }
  return s;
}

} // namespace

// A stage switched on while a steady tone plays, after an activation, takes the tone over as it
// comes. For 300 ms from the switch, the peak of every period stays within 2 dB of the steady
// output's before and after it (a crossfade into a delay line that holds silence, or a level
// match that compares with silence, falls by 6 to 67 dB; the limiter's own crossfade, whose delay
// grows from one sample, dips by 1.3 dB), and no step between samples exceeds the steady output's
// largest by more than a quarter (the clicks are 3 to 6 times it). Switched off after it
// processed a louder 3 kHz tone and on again a second later, it sounds as the first time, to
// -68 dB of the tone's peak: nothing of that tone comes back (what did came back at -42 dB and
// louder; the level match, on all along, still remembers it at -82 dB). The 1 kHz tone has 48
// samples a period, so both switches fall on the same phase.
TEST(Reactivation, AStageSwitchedOnWhilePlayingFadesInWithoutDropoutOrClick)
{
  constexpr long long kPeriod = 48, kFirst = 24000, kOff = 48000, kAgain = 96000, kEnd = 120000;
  constexpr long long kBefore = 480, kAfter = 14400; // the span checked around a switch
  std::vector<float> x(static_cast<size_t>(kEnd));
  for (long long i = 0; i < kEnd; ++i)
  {
    const bool other = i >= kOff - 4800 && i < kOff;
    x[static_cast<size_t>(i)] = static_cast<float>(other ? 0.5 * std::sin(2.0 * M_PI * 3.0 * i / kPeriod)
                                                         : 0.25 * std::sin(2.0 * M_PI * i / kPeriod));
  }
  for (const StageSwitch& c : StageSwitches())
  {
    SCOPED_TRACE(c.name);
    Instance a(c.settings, true);
    const std::vector<float> y =
      a.Play(x, {{kFirst, c.param, c.on}, {kOff, c.param, c.off}, {kAgain, c.param, c.on}});
    ASSERT_EQ(y.size(), x.size());
    for (long long at : {kFirst, kAgain})
    {
      SCOPED_TRACE(at == kFirst ? "first switch" : "second switch");
      const Span before = Measure(y, at - 4800, at - kBefore), after = Measure(y, at + kAfter, at + kAfter + 4800);
      const double level = std::min(before.peak, after.peak), step = std::max(before.step, after.step);
      ASSERT_GT(level, 0.05);
      double lowest = level;
      for (long long w = at - kBefore; w + kPeriod <= at + kAfter; ++w)
        lowest = std::min(lowest, Measure(y, w, w + kPeriod).peak);
      const double largest = Measure(y, at - kBefore, at + kAfter).step;
      EXPECT_GE(20.0 * std::log10(lowest / level), -2.0) << "the output falls (dB)";
      EXPECT_LE(largest / step, 1.25) << "a step larger than the steady output's";
    }
    double differs = 0.0;
    for (long long k = -kBefore; k < kAfter; ++k)
      differs = std::max(differs, std::fabs(static_cast<double>(y[kAgain + k]) - y[kFirst + k]));
    EXPECT_LE(differs, 1e-4) << "the second switch sounds otherwise than the first";
  }
}
