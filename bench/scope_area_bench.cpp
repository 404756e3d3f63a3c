// Drawing cost of the scope and meter area with full histories (level display, loudness
// distribution, meter) at draw scale 1 and 2, in milliseconds per frame; and the editor's share of
// one core with every display running: per second, 50 idle ticks that drain 100 records into each
// level display and write the meter, and 60 frames.
#include <chrono>
#include <cmath>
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
  }
}

// An editor showing the loudness distribution, with both histories full.
bool OpenFull(k3shot::EditorHarness& h, double scale, benchmark::State& state, int& count)
{
  std::string error;
  if (!h.Create(error) || !h.SetParamPlain(kGUIScale, scale) || !h.SetParamPlain(kAddScopeView, 2) || !h.Open(error))
  {
    state.SkipWithError(error.c_str());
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
  SetMeterSources(p, 0);
  h.Tick(1);
  h.Paint(true);
  return true;
}

// One frame of the scope area: the three displays take a new point and are redrawn.
void ScopeAreaFrame(benchmark::State& state)
{
  k3shot::EditorHarness h(K3_BUNDLE_PATH "/Contents/Resources");
  int count = 0;
  if (!OpenFull(h, static_cast<double>(state.range(0)), state, count))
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

// One second of the editor with every display running: 50 idle ticks (records queued by the
// audio thread drained into the displays, meter values written) and 60 frames. The counter gives
// the share of one core.
void EditorDisplaysSecond(benchmark::State& state)
{
  k3shot::EditorHarness h(K3_BUNDLE_PATH "/Contents/Resources");
  int count = 0;
  if (!OpenFull(h, 1.0, state, count))
    return;
  Kelvane3& p = *h.Plug();
  double seconds = 0.0;
  for (auto _ : state)
  {
    const auto start = std::chrono::steady_clock::now();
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
        SetMeterSources(p, count);
        h.Tick(1);
        ++tick;
      }
      h.Paint(false);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["core_share_pct"] = 100.0 * seconds / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(ScopeAreaFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorDisplaysSecond)->Unit(benchmark::kMillisecond);
