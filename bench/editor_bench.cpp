// Drawing cost of the editor: a whole frame at draw scale 1 and 2, the repaint of one moved knob,
// and an idle tick (its work and the repaint of what it changed) while audio keeps every readout
// moving, in milliseconds per frame. The editor's own layout and the gallery of every control.
#include <cmath>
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
