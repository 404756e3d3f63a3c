// Drawing cost of the editor: a whole frame at draw scale 1 and 2, the repaint of one moved knob,
// and an idle tick (its work and the repaint of what it changed) while audio keeps every readout
// moving, and the redraw of each spectrum analyser, in milliseconds per frame. The editor's own
// layout and the gallery of every control.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "ControlGallery.h"
#include "EditorHarness.h"
#include "core/Kelvane3.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"
#include "platform/support/FakeVST3Host.h"

namespace
{

void EditorFrame(benchmark::State& state, bool gallery, bool onlyChanges)
{
  k3shot::EditorHarness h(K3_BUNDLE_PATH "/Contents/Resources");
  std::string error;
  if (!h.Create(error))
  {
    state.SkipWithError(error.c_str());
    return;
  }
  h.SetParamPlain(kGUIScale, static_cast<double>(state.range(0)));
  if (gallery)
    h.UseTestLayout();
  if (!h.Open(error))
  {
    state.SkipWithError(error.c_str());
    return;
  }
  iplug::igraphics::IGraphics* g = h.UI();
  iplug::igraphics::IControl* knob = gallery ? g->GetControlWithTag(k3shot::kGalleryKnob) : nullptr;
  double v = 0.0;
  for (auto _ : state)
  {
    if (onlyChanges && knob)
    {
      v = v > 0.99 ? 0.0 : v + 0.01;
      knob->SetValueFromDelegate(v);
    }
    h.Paint(!onlyChanges);
  }
}

// The DYN page (source readout, limiter and clipper LEDs and live levels) with the measurement box
// and the level display; between ticks 20 ms of audio whose level swings, so every readout, meter
// and display has something new at each tick. The audio itself is not timed.
void IdleTickReadoutsChanging(benchmark::State& state)
{
  k3shot::EditorHarness h(K3_BUNDLE_PATH "/Contents/Resources");
  std::string error;
  if (!h.Create(error))
  {
    state.SkipWithError(error.c_str());
    return;
  }
  Kelvane3& p = *h.Plug();
  Steinberg::Vst::ProcessSetup setup = k3test::MakeSetup(48000.0, 240);
  p.setupProcessing(setup);
  p.setActive(true);
  h.SetParamPlain(kGUIScale, static_cast<double>(state.range(0)));
  h.SetParamPlain(kGUIWidth, 1166);
  for (const auto& [param, value] : {std::pair{kTabNr, 5.0}, {kLimitMode, 2.0}, {kClipMode, 3.0},
                                     {kThreshold_dBFS, -30.0}, {kMaxGr_dB, 12.0}})
    h.SetParamPlain(param, value);
  if (!h.Open(error))
  {
    state.SkipWithError(error.c_str());
    return;
  }
  k3test::ProcessBlock block(240, 2, 2, 2);
  double phase = 0.0, swing = 0.0, painted = 0.0;
  for (auto _ : state)
  {
    state.PauseTiming();
    for (int b = 0; b < 4; ++b)
    {
      swing += 0.13;
      const double gain = 0.05 + 0.9 * (0.5 + 0.5 * std::sin(swing));
      for (int i = 0; i < 240; ++i, phase += 0.0523)
        for (auto& c : block.mIn)
          c[static_cast<size_t>(i)] = static_cast<float>(gain * std::sin(phase));
      p.process(block.mData);
    }
    state.ResumeTiming();
    h.Tick(1);
    painted += h.Paint(false) ? 1 : 0;
  }
  // The share of ticks that had something to repaint (1 when the readouts move).
  state.counters["painted"] = benchmark::Counter(painted, benchmark::Counter::kAvgIterations);
  h.Close();
  p.setActive(false);
}

} // namespace

BENCHMARK(IdleTickReadoutsChanging)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EditorFrame, Editor, false, false)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EditorFrame, Gallery, true, false)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EditorFrame, GalleryOneKnobMoves, true, true)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

namespace
{

// One redraw of a spectrum analyser whose curves are full (both channels analysed from noise records,
// the response curve and the band handles on): 0 the detector EQ's (four bands, full scale), 1 the
// dynamic EQ's (one band, lines only) on the DEQ page.
void SpectrumAnalyserFrame(benchmark::State& state)
{
  k3shot::EditorHarness h(K3_BUNDLE_PATH "/Contents/Resources");
  std::string error;
  if (!h.Create(error))
  {
    state.SkipWithError(error.c_str());
    return;
  }
  const bool detector = state.range(0) == 0;
  h.SetParamPlain(kGUIScale, static_cast<double>(state.range(1)));
  h.SetParamPlain(kTabNr, 2);
  h.SetParamPlain(kDEQ_active, 1);
  for (int p : {kDetectorEQ1Mode, kDetectorEQ2Mode, kDetectorEQ3Mode, kDetectorEQ4Mode})
    h.SetParamPlain(p, 1);
  if (!h.Open(error))
  {
    state.SkipWithError(error.c_str());
    return;
  }
  iplug::igraphics::IGraphics* g = h.UI();
  iplug::igraphics::IControl* c = g->GetControlWithTag(detector ? kCtrlTagDetectorSpectrum : kCtrlTagDEQSpectrum);
  if (!c)
  {
    state.SkipWithError("no analyser");
    return;
  }
  auto r = std::make_unique<SpectrumRecord>();
  r->nValues = 4096;
  r->sampleRate = 48000.f;
  uint32_t x = 1;
  for (int k = 0; k < 8; ++k)
  {
    for (int i = 0; i < 4096; ++i)
      for (auto& ch : r->vals)
      {
        x = x * 1664525u + 1013904223u;
        ch[i] = 0.3f * (static_cast<float>(x >> 8) / 8388608.f - 1.f);
      }
    c->OnMsgFromDelegate(0, sizeof(SpectrumRecord), r.get());
  }
  h.Paint(true);
  for (auto _ : state)
  {
    c->SetDirty(false);
    h.Paint(false);
  }
}

} // namespace

BENCHMARK(SpectrumAnalyserFrame)
  ->ArgNames({"detector0_deq1", "scale"})
  ->Args({0, 1})
  ->Args({0, 2})
  ->Args({1, 1})
  ->Args({1, 2})
  ->Unit(benchmark::kMillisecond);
