// Drawing cost of the editor: a whole frame at draw scale 1 and 2, and the repaint of one moved
// knob, in milliseconds per frame. The editor's own layout and the gallery of every control.
#include <string>

#include <benchmark/benchmark.h>

#include "ControlGallery.h"
#include "EditorHarness.h"
#include "core/Kelvane3.h"
#include "platform/igraphics/IGraphics.h"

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

} // namespace

BENCHMARK_CAPTURE(EditorFrame, Editor, false, false)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EditorFrame, Gallery, true, false)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EditorFrame, GalleryOneKnobMoves, true, true)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
