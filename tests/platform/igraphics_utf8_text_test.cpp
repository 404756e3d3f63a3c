// Text that is not UTF-8: what cairo is handed in its place, and that one such text leaves every
// later measure and paint as it was; contexts that cairo has put in an error state are replaced.
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGraphicsUTF8.h"
#include "platform/igraphics/ITextEntryControl.h"
#include "platform/support/GraphicsTestSupport.h"

using namespace iplug::igraphics;
using namespace k3test;

namespace
{

const std::string kStandIn = "\xEF\xBF\xBD"; // U+FFFD

int LitPixels(cairo_surface_t* s, const IRECT& r)
{
  int n = 0;
  for (int y = static_cast<int>(r.T); y < static_cast<int>(r.B); ++y)
    for (int x = static_cast<int>(r.L); x < static_cast<int>(r.R); ++x)
      n += PixelAt(s, x, y) != 0xFF000000u;
  return n;
}

// What cairo says of a text on a fresh context.
cairo_status_t CairoStatusOf(const std::string& text)
{
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(s);
  cairo_text_extents_t te;
  cairo_text_extents(cr, text.c_str(), &te);
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return status;
}

} // namespace

TEST(UTF8Text, EachByteThatDoesNotDecodeBecomesOneStandIn)
{
  struct Case
  {
    std::string in, shown;
  };
  const std::string R = kStandIn;
  const Case cases[] = {
    {"Bass Boost", "Bass Boost"},
    {"\xC3\x9C" "ber \xE2\x80\xA6 \xF0\x9F\x8E\xB8", "\xC3\x9C" "ber \xE2\x80\xA6 \xF0\x9F\x8E\xB8"}, // valid: kept
    {"fi\xFF\xFE" "fo", "fi" + R + R + "fo"},
    {"\x80", R},                               // a lone continuation byte
    {"ab\xC3", "ab" + R},                      // cut at the end
    {"\xE2\x80" "x", R + R + "x"},             // cut in the middle
    {"\xC0\xAF", R + R},                       // overlong "/"
    {"\xE0\x80\xAF", R + R + R},               // overlong, three bytes
    {"\xED\xA0\x80", R + R + R},               // a surrogate
    {"\xF4\x90\x80\x80", R + R + R + R},       // past U+10FFFF
    {"\xF8\x88\x80\x80\x80", R + R + R + R + R}, // five-byte form
    {"\xEF\xBF\xBE", R},                       // U+FFFE: well formed, but cairo takes no noncharacter
    {"\xEF\xB7\x90", R},                       // U+FDD0
    {"\xF0\x9F\xBF\xBF", R},                   // U+1FFFF
    {"x\xEF\xBF\xBD", "x\xEF\xBF\xBD"},        // the stand-in itself is kept
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(ValidUTF8(c.in.c_str()), c.shown) << c.in;
    EXPECT_EQ(IsValidUTF8(c.in.c_str()), c.in == c.shown) << c.in;
    EXPECT_EQ(CairoStatusOf(ValidUTF8(c.in.c_str())), CAIRO_STATUS_SUCCESS) << c.in;
  }
  EXPECT_NE(CairoStatusOf("fi\xFF\xFE" "fo"), CAIRO_STATUS_SUCCESS) << "the fault this guards against";
  EXPECT_NE(CairoStatusOf("\xEF\xBF\xBE"), CAIRO_STATUS_SUCCESS);
}

// Every byte of a text comes back from the text entry: the bytes that do not decode stay as they were.
TEST(UTF8Text, CodePointsKeepTheBytesThatDoNotDecode)
{
  for (const std::string& s : {std::string("/home/u/fi\xFF\xFE" "fo.qvx"), std::string("\xC3\x9C\xC3"),
                              std::string("\xED\xA0\x80x"), std::string("\xEF\xBF\xBE")})
  {
    const std::vector<unsigned> cps = DecodeUTF8(s);
    EXPECT_EQ(EncodeUTF8(cps.data(), cps.size()), s);
  }
  EXPECT_EQ(DecodeUTF8("a\xFF" "b").size(), 3u) << "one character for the byte";
}

class UTF8TextGraphics : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g = MakeTestGraphics(dlg, 300, 120);
    canvas = static_cast<Canvas*>(g->AttachControl(new Canvas(g->GetBounds())));
  }
  float Width(const char* s, float size = 14.f) const
  {
    IRECT r;
    return g->MeasureText(IText(size, COLOR_WHITE, "Roboto-Regular"), s, r);
  }
  cairo_surface_t* Paint(const std::string& a, const std::string& b)
  {
    canvas->draw = [a, b](IGraphics& gr) {
      gr.DrawText(IText(20.f, COLOR_WHITE, "Roboto-Regular", EAlign::Near), a.c_str(), IRECT(0.f, 0.f, 300.f, 60.f));
      gr.DrawText(IText(20.f, COLOR_WHITE, "Roboto-Regular", EAlign::Near), b.c_str(), IRECT(0.f, 60.f, 300.f, 120.f));
    };
    canvas->SetDirty(false);
    return PaintAll(*g);
  }

  TestDelegate dlg;
  std::unique_ptr<IGraphicsCairo> g;
  Canvas* canvas = nullptr;
};

TEST_F(UTF8TextGraphics, TextThatIsNotUTF8IsShownAndLeavesLaterTextAsItWas)
{
  const float menuWidth = Width("Load preset ...");
  ASSERT_GT(menuWidth, 60.f);
  cairo_surface_t* before = Paint("Load preset ...", "OK");

  const std::string bad = "fi\xFF\xFE" "fo.qvx";
  EXPECT_NEAR(Width(bad.c_str()), Width(("fi" + kStandIn + kStandIn + "fo.qvx").c_str()), 1e-3f)
    << "each byte measured as its stand-in";
  EXPECT_GT(Width(bad.c_str()), Width("fifo.qvx"));
  EXPECT_FLOAT_EQ(Width("Load preset ..."), menuWidth);

  cairo_surface_t* mixed = Paint(bad, "OK");
  EXPECT_GT(LitPixels(mixed, IRECT(0.f, 0.f, 300.f, 60.f)), 50) << "the text is drawn, stand-ins and all";
  EXPECT_GT(DifferentPixels(mixed, before), 0);
  cairo_surface_t* after = Paint("Load preset ...", "OK");
  EXPECT_EQ(DifferentPixels(after, before), 0) << FirstDifference(after, before);
  // The text drawn after the bad one within the same paint is there too.
  int lowerDifferences = 0;
  for (int y = 60; y < 120; ++y)
    for (int x = 0; x < 300; ++x)
      lowerDifferences += PixelAt(mixed, x, y) != PixelAt(before, x, y);
  EXPECT_EQ(lowerDifferences, 0);
  EXPECT_FLOAT_EQ(Width("Load preset ..."), menuWidth);
  for (cairo_surface_t* s : {before, mixed, after})
    cairo_surface_destroy(s);
}

TEST_F(UTF8TextGraphics, ContextsFoundInAnErrorStateAreReplaced)
{
  const float width = Width("Load preset ...");
  cairo_surface_t* before = Paint("Load preset ...", "OK");
  // A font size cairo cannot take leaves its context in an error state.
  Width("x", std::numeric_limits<float>::infinity());
  EXPECT_FLOAT_EQ(Width("Load preset ..."), width);

  // A draw that breaks the paint's context: the texts after it, in the same control and the next,
  // are still drawn.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, g->WindowWidth(), g->WindowHeight());
  cairo_t* cr = cairo_create(s);
  canvas->draw = [](IGraphics& gr) {
    gr.DrawText(IText(20.f, COLOR_WHITE, "Roboto-Regular", EAlign::Near), "Load preset ...", IRECT(0.f, 0.f, 300.f, 60.f));
    gr.DrawText(IText(std::numeric_limits<float>::infinity()), "x", IRECT(0.f, 0.f, 10.f, 10.f));
    gr.DrawText(IText(20.f, COLOR_WHITE, "Roboto-Regular", EAlign::Near), "OK", IRECT(0.f, 60.f, 300.f, 120.f));
  };
  g->PaintWindow(cr, true);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  EXPECT_EQ(DifferentPixels(s, before), 0) << FirstDifference(s, before);
  cairo_surface_destroy(s);
  cairo_surface_destroy(before);
}

// The text entry hands back a path's bytes as they came, whatever it shows for them.
TEST_F(UTF8TextGraphics, TextEntryKeepsTheBytesItWasGiven)
{
  const std::string path = "/home/u/fi\xFF\xFE" "fo.qvx";
  g->CreateTextEntry(*canvas, IText(14.f), IRECT(0.f, 0.f, 300.f, 20.f), path.c_str(), 0);
  ASSERT_NE(g->GetTextEntryControl(), nullptr);
  EXPECT_EQ(g->GetTextEntryControl()->GetEditText(), path);
  cairo_surface_t* s = PaintAll(*g);
  EXPECT_GT(LitPixels(s, IRECT(0.f, 0.f, 300.f, 20.f)), 50);
  cairo_surface_destroy(s);
}
