// Drawing cost of the scope and meter area with full histories (level display, loudness
// distribution, meter) at draw scale 1 and 2, in milliseconds per frame (the analysers' are
// editor_bench.cpp's SpectrumAnalyserFrame); and the editor's share of one core with every display running, as the
// host's timers drive it: per second 50 idle ticks (records the audio thread queued drained into
// the displays, meters and levels written) and 60 frames that repaint what got dirty.
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

#include <benchmark/benchmark.h>

#include "EditorHarness.h"
#include "core/Kelvane3.h"
#include "platform/igraphics/IGraphics.h"

namespace
{

LevelDisplayRecord LevelRecord(int i)
{
  LevelDisplayRecord r;
  r.ctrlTag = kCtrlTagLevelDisplay;
  r.nValues = 1;
  r.constant = 1;
  r.sampleRate = 48000.f;
  const float env = 0.5f + 0.4f * std::sin(0.07f * static_cast<float>(i)) * std::sin(0.013f * static_cast<float>(i));
  r.vals[0][0] = 0.8f * env;
  r.vals[1][0] = env;
  r.vals[2][0] = 1.f - 0.3f * env;
  r.vals[3][0] = r.vals[4][0] = 0.f;
  return r;
}

LoudnessDistRecord HistoRecord(int i)
{
  const LevelDisplayRecord l = LevelRecord(i);
  LoudnessDistRecord r;
  r.ctrlTag = kCtrlTagHisto;
  r.nValues = 1;
  r.constant = 1;
  r.sampleRate = 48000.f;
  r.vals[0][0] = l.vals[1][0];
  r.vals[1][0] = l.vals[0][0];
  r.vals[2][0] = l.vals[2][0];
  return r;
}

// Meter sources of the audio thread at some level, so that every bar lights.
void SetMeterSources(Kelvane3& p, int i)
{
  const double v = 0.3 + 0.2 * std::sin(0.1 * i);
  for (int c = 0; c < 2; ++c)
  {
    for (CMeterBallistics* b : {&p.mInLevelBallistics[c], &p.mOutLevelBallistics[c], &p.mInLevelHold[c],
                                &p.mOutLevelHold[c], &p.mInLoudnessHold[c], &p.mOutLoudnessHold[c]})
      b->mValue = b->mMaximum = v;
    for (CMeterBallistics* b : {&p.mGRBallistics[c], &p.mGRHold[c], &p.mGRLoudnessBallistics[c], &p.mGRLoudnessHold[c]})
      b->mValue = b->mMaximum = 0.4 * v;
    p.mMeterWindows[c].mMeanSquare = p.mMeterWindows[2 + c].mMeanSquare = v * v;
    p.mDetLevelBallistics[c].mValue = v;
    p.mDetLevelHold[c].mValue = 1.2 * v;
  }
}

// 20 ms of the two spectrum feeds at 48 kHz: a chord of partials over a little noise, as the audio
// thread queues them (a record every 4096 samples).
void PushSpectrumSamples(Kelvane3& p, int& sample)
{
  static uint32_t seed = 1;
  for (int k = 0; k < 960; ++k, ++sample)
  {
    const double t = sample / 48000.0;
    seed = seed * 1664525u + 1013904223u;
    const double noise = 0.01 * (static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
    const double pre = 0.3 * std::sin(6.283185307 * 110.0 * t) + 0.1 * std::sin(6.283185307 * 1870.0 * t) + noise;
    const double post = 0.5 * pre + 0.05 * std::sin(6.283185307 * 7300.0 * t);
    p.mDetectorSpectrumSender.PushSpectrumSample(kCtrlTagDetectorSpectrum, 48000.f, pre, post);
    p.mIOSpectrumSender.PushSpectrumSample(kCtrlTagDEQSpectrum, 48000.f, pre, post);
  }
}

double ThreadSeconds()
{
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// An editor at this scale with every display shown: the level display with the overlay (1 the
// transfer curve, 2 the loudness distribution), the meter, the detector analyser (spectrum area
// layout) and the DEQ page's analyser with the dynamic EQ on; histories full, analysers fed.
bool OpenFull(k3shot::EditorHarness& h, double scale, int overlay, benchmark::State& state, int& count)
{
  std::string error;
  if (!h.Create(error) || !h.SetParamPlain(kGUIScale, scale) || !h.SetParamPlain(kAddScopeView, overlay) ||
      !h.SetParamPlain(kSpectrumAreaMode, 0) || !h.SetParamPlain(kTabNr, 2) || !h.SetParamPlain(kDEQ_active, 1) ||
      !h.Open(error))
  {
    state.SkipWithError(error.empty() ? "cannot open the editor" : error.c_str());
    return false;
  }
  h.Tick(1);
  Kelvane3& p = *h.Plug();
  for (count = 0; count < 2000; ++count)
  {
    const LevelDisplayRecord l = LevelRecord(count);
    const LoudnessDistRecord d = HistoRecord(count);
    p.SendControlMsgFromDelegate(kCtrlTagLevelDisplay, 0, sizeof(l), &l);
    p.SendControlMsgFromDelegate(kCtrlTagHisto, 0, sizeof(d), &d);
  }
  int sample = 0;
  for (int k = 0; k < 25; ++k)
  {
    PushSpectrumSamples(p, sample);
    SetMeterSources(p, k);
    h.Tick(1);
  }
  h.Paint(true);
  return true;
}

// One frame of the scope area: the three displays take a new point and are redrawn.
void ScopeAreaFrame(benchmark::State& state)
{
  k3shot::EditorHarness h(K3_BUNDLE_PATH "/Contents/Resources");
  int count = 0;
  if (!OpenFull(h, static_cast<double>(state.range(0)), 2, state, count))
    return;
  Kelvane3& p = *h.Plug();
  for (auto _ : state)
  {
    const LevelDisplayRecord l = LevelRecord(++count);
    const LoudnessDistRecord d = HistoRecord(count);
    p.SendControlMsgFromDelegate(kCtrlTagLevelDisplay, 0, sizeof(l), &l);
    p.SendControlMsgFromDelegate(kCtrlTagHisto, 0, sizeof(d), &d);
    h.UI()->GetControlWithTag(kCtrlTagMeter)->SetDirty(false);
    h.Paint(false);
  }
}

// One second of the editor with every display running (range 0: the level display's overlay),
// driven as the host's timers drive it: 50 idle ticks (the records the audio thread queued in 20 ms
// drained into the displays, the meter and detector levels written) and 60 frames repainting what
// got dirty. core_share_pct is the main thread's processor time per second of it; wall_share_pct
// its wall-clock time, which other load on the machine lengthens.
void EditorDisplaysSecond(benchmark::State& state)
{
  k3shot::EditorHarness h(K3_BUNDLE_PATH "/Contents/Resources");
  int count = 0;
  if (!OpenFull(h, 1.0, static_cast<int>(state.range(0)), state, count))
    return;
  Kelvane3& p = *h.Plug();
  int sample = 0;
  double cpu = 0.0, wall = 0.0;
  for (auto _ : state)
  {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadSeconds();
    int tick = 0;
    for (int frame = 0; frame < 60; ++frame)
    {
      // Idle ticks every 20 ms of the 16.7 ms frames.
      while (tick * 20 <= frame * 50 / 3)
      {
        for (int k = 0; k < 2; ++k)
        {
          p.mLevelDisplaySender.PushData(LevelRecord(++count));
          p.mLoudnessDistSender.PushData(HistoRecord(count));
        }
        PushSpectrumSamples(p, sample);
        SetMeterSources(p, count);
        h.Tick(1);
        ++tick;
      }
      h.Paint(false);
    }
    cpu += ThreadSeconds() - cpuStart;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["core_share_pct"] = 100.0 * cpu / n;
  state.counters["wall_share_pct"] = 100.0 * wall / n;
}

} // namespace

BENCHMARK(ScopeAreaFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorDisplaysSecond)->ArgName("overlay")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
