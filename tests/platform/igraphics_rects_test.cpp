// Rectangle helpers and the vector controls' layout rule (label, value and widget rectangles).
#include <string>

#include <gtest/gtest.h>

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/support/StubGraphics.h"

using namespace iplug::igraphics;

namespace
{

::testing::AssertionResult SameRect(const IRECT& a, const IRECT& b)
{
  // The tolerance absorbs float rounding in results such as 40/3.
  const float eps = 1e-4f;
  if (std::abs(a.L - b.L) < eps && std::abs(a.T - b.T) < eps && std::abs(a.R - b.R) < eps && std::abs(a.B - b.B) < eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.L << ", " << a.T << ", " << a.R << ", " << a.B << ") != (" << b.L
                                       << ", " << b.T << ", " << b.R << ", " << b.B << ")";
}

// A context whose text is 7 units wide per character and one size high per line.
class FixedMetricsGraphics : public k3test::StubGraphics
{
public:
  // "KNOB" measures 28 by 13 at size 13; a string with newlines still counts as one line, so the
  // height is always the text size.
  float MeasureText(const IText& text, const char* str, IRECT& bounds) const override
  {
    const float w = 7.f * static_cast<float>(std::string(str ? str : "").size());
    bounds = IRECT(0.f, 0.f, w, text.mSize);
    return w;
  }
};

// A bare control joining IControl and IVectorBase, so MakeRects and the bounds getters can be
// called without any drawing; AttachIControl ties the vector base to this control and its label.
class Probe : public IControl, public IVectorBase
{
public:
  Probe(const IVStyle& style, const char* label, bool labelInWidget = false, bool valueInWidget = false)
    : IControl(IRECT()), IVectorBase(style, labelInWidget, valueInWidget)
  {
    AttachIControl(this, label);
  }
  void Draw(IGraphics&) override {}
};

struct RectCase
{
  const char* name;
  // The cases use 0 for top, 1 right, 2 bottom, 3 left, and 7 as a position that places no label.
  int labelPosition;
  bool showLabel, showValue;
  EVAlign valueAlign;
  float widgetFrac;
  bool hasHandle;
  const char* valueStr;
  // The expected label, value and widget rectangles, plus the clickable rectangle that MakeRects
  // returns.
  IRECT label, value, widget, clickable;
};

} // namespace

TEST(IRECTHelpers, EdgesGridsAndScaling)
{
  // 40 wide and 80 high; the expected rectangles below are computed from these sides.
  const IRECT r(10.f, 20.f, 50.f, 100.f);
  EXPECT_TRUE(r.Contains(10.f, 20.f)) << "left and top edges are inside";
  EXPECT_FALSE(r.Contains(50.f, 50.f)) << "the right edge is outside";
  EXPECT_FALSE(r.Contains(20.f, 100.f)) << "the bottom edge is outside";
  EXPECT_FALSE(IRECT().Contains(0.f, 0.f)) << "an all-zero rectangle holds nothing";
  // Row 1 of 4 rows spans 20 + 20 = 40 to 60, and column 2 of 3 spans 10 + 2·40/3 to 50.
  EXPECT_TRUE(SameRect(r.GetGridCell(1, 2, 4, 3), IRECT(10.f + 2 * 40.f / 3, 40.f, 50.f, 60.f)));
  // Strip 3 of 4 is the last quarter of the 80 high rectangle: 80 to 100.
  EXPECT_TRUE(SameRect(r.SubRectVertical(4, 3), IRECT(10.f, 80.f, 50.f, 100.f)));
  EXPECT_TRUE(SameRect(r.GetScaledAboutCentre(0.5f), IRECT(20.f, 40.f, 40.f, 80.f)));
  EXPECT_TRUE(SameRect(r.GetCentredInside(10.f, 20.f), IRECT(25.f, 50.f, 35.f, 70.f)));
  EXPECT_TRUE(SameRect(r.GetPadded(-2.f), IRECT(12.f, 22.f, 48.f, 98.f)));
  EXPECT_TRUE(SameRect(r.GetPadded(1.f, 2.f, -3.f, -4.f), IRECT(11.f, 22.f, 47.f, 96.f)));
  EXPECT_TRUE(SameRect(r.GetFromBRHC(16.f, 16.f), IRECT(34.f, 84.f, 50.f, 100.f)));
  EXPECT_TRUE(SameRect(r.Union(IRECT(0.f, 0.f, 5.f, 5.f)), IRECT(0.f, 0.f, 50.f, 100.f)));
  EXPECT_TRUE(SameRect(r.Intersect(IRECT(40.f, 90.f, 60.f, 120.f)), IRECT(40.f, 90.f, 50.f, 100.f)));
  EXPECT_TRUE(r.Intersect(IRECT(60.f, 0.f, 70.f, 10.f)).Empty());
  // Scaling by 2 gives (0.6, 1.2, 20.4, 21.4), and pixel alignment rounds outward to (0, 1, 21,
  // 22).
  EXPECT_TRUE(SameRect(IRECT(0.3f, 0.6f, 10.2f, 10.7f).GetScaled(2.f).GetPixelAligned(), IRECT(0.f, 1.f, 21.f, 22.f)));
}

// Parent (0, 0, 80, 80), label "KNOB" (28 x 13), value text 13 high, frame 1, shadow offset 3.
TEST(VectorLayoutRule, LabelValueAndWidgetRectangles)
{
  const IRECT P(0.f, 0.f, 80.f, 80.f);
  // Label 28 wide centred on 80 gives 26..54, 13 high; the value row is the bottom 13 (67..80) and
  // the widget lies between. With the label on the right at 52..80 the widget's centre is 26, so
  // an 80 wide value row spans -14..66. A widget fraction of 0.5 halves the 80 by 54 widget about
  // (40, 40): 20..60 by 26.5..53.5.
  const RectCase cases[] = {
    {"label on top, value at the bottom", 0, true, true, EVAlign::Bottom, 1.f, false, "",
     IRECT(26.f, 0.f, 54.f, 13.f), IRECT(0.f, 67.f, 80.f, 80.f), IRECT(0.f, 13.f, 80.f, 67.f),
     IRECT(0.f, 13.f, 80.f, 80.f)},
    {"label at the right narrows the area; the value row keeps the full width about the rest's centre", 1, true,
     true, EVAlign::Bottom, 1.f, false, "", IRECT(52.f, 33.5f, 80.f, 46.5f), IRECT(-14.f, 67.f, 66.f, 80.f),
     IRECT(0.f, 0.f, 52.f, 67.f), IRECT(0.f, 0.f, 52.f, 80.f)},
    {"label at the bottom, value row on top", 2, true, true, EVAlign::Top, 1.f, false, "",
     IRECT(26.f, 67.f, 54.f, 80.f), IRECT(0.f, 0.f, 80.f, 13.f), IRECT(0.f, 13.f, 80.f, 67.f),
     IRECT(0.f, 0.f, 80.f, 67.f)},
    {"label at the left, value row in the middle over the whole widget", 3, true, true, EVAlign::Middle, 1.f, false,
     "", IRECT(0.f, 33.5f, 28.f, 46.5f), IRECT(14.f, 33.5f, 94.f, 46.5f), IRECT(28.f, 0.f, 80.f, 80.f),
     IRECT(28.f, 0.f, 80.f, 80.f)},
    {"a hidden label leaves the whole height to widget and value", 0, false, true, EVAlign::Bottom, 1.f, false,
     "1.5 dB", IRECT(), IRECT(0.f, 67.f, 80.f, 80.f), IRECT(0.f, 0.f, 80.f, 67.f), P},
    {"with a handle the widget is the area under the label, inside frame and shadow, over the value row", 0, true,
     true, EVAlign::Bottom, 1.f, true, "", IRECT(26.f, 0.f, 54.f, 13.f), IRECT(0.f, 67.f, 80.f, 80.f),
     IRECT(3.5f, 13.5f, 76.5f, 76.5f), IRECT(0.f, 13.f, 80.f, 80.f)},
    {"the widget fraction scales the widget about its centre", 0, true, true, EVAlign::Bottom, 0.5f, false, "",
     IRECT(26.f, 0.f, 54.f, 13.f), IRECT(0.f, 67.f, 80.f, 80.f), IRECT(20.f, 26.5f, 60.f, 53.5f),
     IRECT(0.f, 13.f, 80.f, 80.f)},
    {"without a value the widget is the rest", 0, true, false, EVAlign::Bottom, 1.f, false, "",
     IRECT(26.f, 0.f, 54.f, 13.f), IRECT(), IRECT(0.f, 13.f, 80.f, 80.f), IRECT(0.f, 13.f, 80.f, 80.f)},
    {"an unknown label position places no label", 7, true, true, EVAlign::Bottom, 1.f, false, "", IRECT(),
     IRECT(0.f, 67.f, 80.f, 80.f), IRECT(0.f, 0.f, 80.f, 67.f), P},
  };

  FixedMetricsGraphics g;
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    IVStyle style;
    style.showLabel = c.showLabel;
    style.showValue = c.showValue;
    style.labelPosition = c.labelPosition;
    style.widgetFrac = c.widgetFrac;
    // Frame thickness and shadow offset only change the widget in the case with a handle.
    style.frameThickness = 1.f;
    style.shadowOffset = 3.f;
    style.labelText = IText(13.f);
    style.valueText = IText(13.f).WithVAlign(c.valueAlign);
    Probe p(style, "KNOB");
    p.SetGraphics(&g);
    // A non-empty value string leaves the row height at the value text size, 13.
    p.SetValueStr(c.valueStr);
    // MakeRects stores the label, value and widget rectangles on the control and returns the
    // clickable area.
    const IRECT clickable = p.MakeRects(P, c.hasHandle);
    EXPECT_TRUE(SameRect(p.GetLabelBounds(), c.label)) << "label";
    EXPECT_TRUE(SameRect(p.GetValueBounds(), c.value)) << "value";
    EXPECT_TRUE(SameRect(p.GetWidgetBounds(), c.widget)) << "widget";
    EXPECT_TRUE(SameRect(clickable, c.clickable)) << "clickable";
  }
}

TEST(VectorLayoutRule, EmptyValueRowTakesTheHeightOfAPlaceholderAndInWidgetTextsTakeTheWidget)
{
  FixedMetricsGraphics g;
  IVStyle style;
  style.labelText = IText(13.f);
  style.valueText = IText(20.f).WithVAlign(EVAlign::Bottom);
  Probe empty(style, "");
  empty.SetGraphics(&g);
  empty.MakeRects(IRECT(0.f, 0.f, 80.f, 80.f));
  // With no value string the row height comes from measuring a placeholder in the value style; the
  // fixed metrics give it the text size, 20.
  EXPECT_FLOAT_EQ(empty.GetValueBounds().H(), 20.f) << "the row is as high as \"-99.9\" in the value style";

  // With the label and the value both drawn inside the widget, they share its rectangle and the
  // widget takes the whole parent.
  Probe inside(style, "A", true, true);
  inside.SetGraphics(&g);
  inside.MakeRects(IRECT(0.f, 0.f, 80.f, 80.f));
  EXPECT_TRUE(SameRect(inside.GetLabelBounds(), inside.GetWidgetBounds()));
  EXPECT_TRUE(SameRect(inside.GetValueBounds(), inside.GetWidgetBounds()));
  EXPECT_TRUE(SameRect(inside.GetWidgetBounds(), IRECT(0.f, 0.f, 80.f, 80.f)));
}
