// The spectrum analyser control's scale and readout: which labels each analyser draws, what the
// readout says at the plot's edges, and that a collapsed plot draws nothing.
#include "displays/IVSpectrumExtControlZx.h"
#include "platform/support/StubGraphics.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace iplug::igraphics;

namespace
{

// A drawing context that keeps the texts drawn.
class TextRecorder : public k3test::StubGraphics
{
public:
  void DrawText(const IText&, const char* str, const IRECT&, const IBlend*) override { texts.emplace_back(str); }

  std::vector<std::string> texts;
};

using Control = IVSpectrumExtControlZx<2, 4096, 4, 5>;

// Without band handles: only the scale and the readout write texts.
std::unique_ptr<Control> MakeControl(bool fullScale)
{
  auto c = std::make_unique<Control>(
    IRECT(100, 100, 404, 268), std::vector<int>{}, false, [](iplug::IPlugVST3*, float, float, int, int) { return 0.f; },
    nullptr, nullptr, "IVSpectrumExtControlZx", IVStyle().WithShowLabel(false).WithDrawFrame(false), true, false,
    48000.f);
  c->OnResize();
  c->mShowResponse = true;
  c->mShowReadout = true;
  c->mShowResponseScale = c->mShowLevelLabels = c->mShowFreqLabels = fullScale ? 1 : 0;
  c->mFreqGridMode = fullScale ? 0 : 1;
  return c;
}

std::vector<std::string> Drawn(Control& c)
{
  TextRecorder g;
  c.Draw(g);
  return g.texts;
}

} // namespace

TEST(SpectrumControl, ScaleLabelsOfEachAnalyser)
{
  auto full = MakeControl(true);
  // Level labels, response labels, frequency labels; no readout without the pointer.
  const std::vector<std::string> expected = {"0",  "-24", "-48", "-72", "-96", "48",  "24", "0",  "-24", "-48",
                                             "20", "50",  "100", "200", "500", "1k", "2k", "5k", "10k"};
  EXPECT_EQ(Drawn(*full), expected);
  full->mShowResponse = false; // the response scale needs the response curve
  EXPECT_EQ(Drawn(*full).size(), expected.size() - 5);

  auto lines = MakeControl(false);
  EXPECT_TRUE(Drawn(*lines).empty());
}

TEST(SpectrumControl, ReadoutAtThePlotEdges)
{
  auto c = MakeControl(false);
  const SPlotRect p = c->GetPlotRect();
  ASSERT_FLOAT_EQ(p.L, 104.f);
  ASSERT_FLOAT_EQ(p.B, 264.f);
  const struct
  {
    float x, y;
    std::vector<std::string> texts; // frequency, level, response gain
  } cases[] = {
    {p.L, p.B, {"10", "-96", "-48"}},
    {p.L, p.T, {"10", "0", "48"}},
    {p.L, 0.5f * (p.T + p.B), {"10", "-48", "0"}},
    {p.L, 0.5f * (p.T + p.B) + 0.5f, {"10", "-48", "-0"}},
    {p.R, p.B + 20.f, {"20000", "-108", "-60"}}, // values follow the pointer beyond the plot
  };
  for (const auto& k : cases)
  {
    c->OnMouseOver(k.x, k.y, IMouseMod());
    EXPECT_EQ(Drawn(*c), k.texts) << k.x << " " << k.y;
  }
  c->OnMouseOut();
  EXPECT_TRUE(Drawn(*c).empty());
}

TEST(SpectrumControl, CollapsedPlotDrawsNothingAndShowsNoReadout)
{
  auto c = MakeControl(true);
  c->SetTargetAndDrawRECTs(IRECT(100, 100, 404, 106));
  EXPECT_TRUE(c->GetPlotRect().Collapsed());
  c->OnMouseOver(200.f, 103.f, IMouseMod());
  EXPECT_TRUE(Drawn(*c).empty());
  // Records still arrive and are analysed.
  auto r = std::make_unique<Control::Record>();
  r->nValues = 4096;
  r->sampleRate = 48000.f;
  c->SetShowChannel(0, true);
  for (int i = 0; i < 4096; ++i)
    r->vals[0][i] = 0.5f;
  c->OnMsgFromDelegate(0, sizeof(*r), r.get());
  EXPECT_GT(c->GetAnalyser().mAverage.vals[0][0], 0.f);
}
