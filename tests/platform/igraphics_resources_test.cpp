// Fonts, the icon glyphs drawn in place of "fontaudio.ttf", SVG artwork, bitmaps and layers.
#include <string>

#include <gtest/gtest.h>

#include "platform/igraphics/IControls.h"
#include "platform/support/GraphicsTestSupport.h"

using namespace iplug::igraphics;
using namespace k3test;

namespace
{

// Counts pixels other than opaque black (0xFF000000), which these tests read as unpainted.
int LitPixels(cairo_surface_t* s)
{
  int n = 0;
  for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
    for (int x = 0; x < cairo_image_surface_get_width(s); ++x)
      n += PixelAt(s, x, y) != 0xFF000000u;
  return n;
}

} // namespace

TEST(GraphicsResources, TextIsMeasuredByLineHeightAndIconGlyphsAreDrawn)
{
  TestDelegate dlg;
  auto g = MakeTestGraphics(dlg, 200, 100);
  // Loading "fontaudio.ttf" succeeds through the built-in icon glyphs, while an unknown file
  // fails.
  ASSERT_TRUE(g->LoadFont("Fontaudio", "fontaudio.ttf")) << "the icon glyphs stand in for the missing font";
  EXPECT_FALSE(g->LoadFont("Nothing", "nothing.ttf"));

  IRECT r;
  // Only rough growth is checked for the width; the height must equal the size.
  const float w = g->MeasureText(IText(13.f, COLOR_WHITE, "Verdana Bold"), "THRESHOLD", r);
  EXPECT_GT(w, 40.f);
  EXPECT_FLOAT_EQ(r.H(), 13.f) << "the size is the line height";
  g->MeasureText(IText(10.f), "two\nlines", r);
  // Two lines at size 10 measure 20 high, one line height each.
  EXPECT_FLOAT_EQ(r.H(), 20.f);
  EXPECT_FLOAT_EQ(g->MeasureText(IText(11.f, COLOR_WHITE, "Fontaudio"), "\xEF\x85\xB2\xEF\x84\xB9", r), 22.f)
    << "two icon glyphs, each as wide as the size";
  // Given a rectangle, MeasureText places the text bounds inside it by the alignment, so Far and
  // Bottom align it to the right and bottom edges.
  r = IRECT(0.f, 0.f, 100.f, 40.f);
  g->MeasureText(IText(10.f, COLOR_WHITE, nullptr, EAlign::Far, EVAlign::Bottom), "x", r);
  EXPECT_FLOAT_EQ(r.R, 100.f);
  EXPECT_FLOAT_EQ(r.B, 40.f);

  // Canvas runs its draw callback each time PaintAll paints it.
  auto* canvas = static_cast<Canvas*>(g->AttachControl(new Canvas(g->GetBounds())));
  canvas->draw = [](IGraphics& gr) {
    gr.DrawText(IText(40.f, COLOR_WHITE, "Fontaudio"), "\xEF\x85\xB2", IRECT(0.f, 0.f, 100.f, 100.f));
  };
  cairo_surface_t* icon = PaintAll(*g);
  EXPECT_GT(LitPixels(icon), 50);
  canvas->draw = [](IGraphics& gr) {
    gr.DrawText(IText(20.f, COLOR_WHITE, "Unknown font"), "Falls back", IRECT(0.f, 0.f, 200.f, 100.f));
  };
  // Marks the canvas for repainting so the new callback runs on the next PaintAll.
  canvas->SetDirty(false);
  cairo_surface_t* fallback = PaintAll(*g);
  EXPECT_GT(LitPixels(fallback), 50) << "an unknown font falls back to the default";
  // The test destroys each surface that PaintAll returns.
  cairo_surface_destroy(icon);
  cairo_surface_destroy(fallback);
}

TEST(GraphicsResources, SVGBitmapsAndLayers)
{
  TestDelegate dlg;
  auto g = MakeTestGraphics(dlg, 200, 100);
  const ISVG logo = g->LoadSVG("plugin_logo.svg");
  ASSERT_TRUE(logo.IsValid());
  EXPECT_FLOAT_EQ(logo.W(), 128.f);
  EXPECT_FLOAT_EQ(logo.H(), 29.f);
  EXPECT_FALSE(g->LoadSVG("missing.svg").IsValid());

  // A bitmap of two frames side by side: red then green.
  const std::string png = std::string(K3_BUILD_DIR) + "/two_frames_test.png";
  cairo_surface_t* strip = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 10);
  cairo_t* cr = cairo_create(strip);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 0, 0, 10, 10);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 1, 0);
  cairo_rectangle(cr, 10, 0, 10, 10);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(strip, png.c_str());
  cairo_surface_destroy(strip);
  // Two frames in a 20 wide image, so each frame is 10 wide.
  const IBitmap bitmap = g->LoadBitmap(png.c_str(), 2, true);
  ASSERT_TRUE(bitmap.IsValid());
  EXPECT_EQ(bitmap.W(), 20);
  EXPECT_FLOAT_EQ(bitmap.FrameW(), 10.f);

  auto* canvas = static_cast<Canvas*>(g->AttachControl(new Canvas(g->GetBounds())));
  ILayerPtr layer;
  int layersMade = 0;
  canvas->draw = [&](IGraphics& gr) {
    gr.DrawSVG(logo, IRECT(0.f, 0.f, 128.f, 29.f));
    // Frames are numbered from 1: frame 1 is the red half and lands at 150..170, frame 2 the green
    // half at 170..190.
    gr.DrawBitmap(bitmap, IRECT(150.f, 0.f, 170.f, 20.f), 1);
    gr.DrawBitmap(bitmap, IRECT(170.f, 0.f, 190.f, 20.f), 2);
    // CheckLayer fails while the layer is empty or stale, so the circle is drawn into a new layer
    // only then, and layersMade counts how often that happens.
    if (!gr.CheckLayer(layer))
    {
      gr.StartLayer(canvas, IRECT(0.f, 50.f, 50.f, 100.f));
      gr.FillCircle(COLOR_BLUE, 25.f, 75.f, 20.f);
      layer = gr.EndLayer();
      ++layersMade;
    }
    gr.DrawLayer(layer);
  };
  cairo_surface_t* a = PaintAll(*g);
  EXPECT_EQ(PixelAt(a, 160, 10), 0xFFFF0000u) << "frame 1";
  EXPECT_EQ(PixelAt(a, 180, 10), 0xFF00FF00u) << "frame 2";
  EXPECT_EQ(PixelAt(a, 25, 75), 0xFF0000FFu) << "the layer's drawing";
  EXPECT_GT(LitPixels(a), 400) << "the logo";
  cairo_surface_t* b = PaintAll(*g);
  EXPECT_EQ(layersMade, 1) << "a valid layer is painted again, not redrawn";
  // The change of scale makes the layer stale, so the next paint draws it again; the point (25,
  // 75) lands on window pixel (50, 150) at scale 2.
  g->Resize(200, 100, 2.f);
  cairo_surface_t* c = PaintAll(*g);
  EXPECT_EQ(layersMade, 2) << "a new scale redraws the layer";
  EXPECT_EQ(PixelAt(c, 50, 150), 0xFF0000FFu);
  for (auto* s : {a, b, c})
    cairo_surface_destroy(s);
}

// A kept layer scrolled by whole pixels and drawn into again keeps what it had, moved, with the
// uncovered pixels transparent; a layer that can no longer be painted is not taken up again.
TEST(GraphicsResources, KeptLayersScrollAndTakeMoreDrawing)
{
  TestDelegate dlg;
  // At scale 2 the window is 200 by 80 pixels, and each unit of the drawing is 2 pixels.
  auto g = MakeTestGraphics(dlg, 100, 40, 2.f);
  auto* canvas = static_cast<Canvas*>(g->AttachControl(new Canvas(g->GetBounds())));
  ILayerPtr layer;
  int step = 0;
  canvas->draw = [&](IGraphics& gr) {
    if (step == 0)
    {
      // Bars 2 px wide (4 window pixels) every 10 px.
      gr.StartLayer(canvas, IRECT(0.f, 0.f, 100.f, 40.f));
      // Bars start every 10 units, at window pixels 0..3, 20..23, 40..43 and so on.
      for (float x = 0.f; x < 100.f; x += 10.f)
        gr.FillRect(COLOR_WHITE, IRECT(x, 0.f, x + 2.f, 40.f));
      layer = gr.EndLayer();
    }
    else
    {
      // The scroll moves the layer's pixels 6 window pixels to the left.
      gr.ScrollLayer(layer, -6);
      // ResumeLayer takes the layer out of the pointer, leaving it empty, and the next EndLayer
      // hands it back.
      ASSERT_TRUE(gr.ResumeLayer(layer));
      EXPECT_FALSE(layer) << "the layer is handed back by EndLayer";
      // Units 96..100 cover window pixels 192..199.
      gr.FillRect(COLOR_RED, IRECT(96.f, 0.f, 100.f, 40.f));
      layer = gr.EndLayer();
    }
    gr.DrawLayer(layer);
  };
  cairo_surface_t* a = PaintAll(*g);
  step = 1;
  cairo_surface_t* b = PaintAll(*g);
  for (int x : {0, 3, 20, 23, 100})
    EXPECT_EQ(PixelAt(a, x, 10), 0xFFFFFFFFu) << x;
  // Bars moved 6 window pixels left: the one at 20..23 is now at 14..17; 0..3 left the layer.
  for (int x : {14, 17, 34})
    EXPECT_EQ(PixelAt(b, x, 10), 0xFFFFFFFFu) << x;
  // Pixels 18 and 19 lie between the moved bar at 14..17 and the next bar, which has moved to
  // 34..37.
  for (int x : {0, 3, 18, 19, 20, 23})
    EXPECT_EQ(PixelAt(b, x, 10), 0xFF000000u) << x;
  EXPECT_EQ(PixelAt(b, 185, 10), 0xFF000000u) << "uncovered on the right: transparent";
  EXPECT_EQ(PixelAt(b, 193, 10), 0xFFFF0000u) << "drawn after resuming";

  // Back at scale 1, a layer made at scale 2 cannot be resumed; the failed resume leaves the
  // pointer holding it.
  g->Resize(100, 40, 1.f);
  ILayerPtr stale = std::move(layer);
  canvas->draw = [&](IGraphics& gr) { EXPECT_FALSE(gr.ResumeLayer(stale)) << "made at another scale"; };
  cairo_surface_destroy(PaintAll(*g));
  EXPECT_TRUE(stale);
  for (auto* s : {a, b})
    cairo_surface_destroy(s);
}

// Gradient fills come from kept images of the gradient: the pixels are those of cairo's own
// gradient fill (to within one step at edges), frame after frame, at any scale and at positions
// between pixels.
TEST(GraphicsResources, KeptGradientImagesFillAsTheGradientDoes)
{
  // A scale of 1.5 puts edges between pixels, so the check covers partial coverage too.
  for (float scale : {1.f, 1.5f, 2.f})
  {
    SCOPED_TRACE(scale);
    TestDelegate dlg;
    auto g = MakeTestGraphics(dlg, 120, 80, scale);
    auto* canvas = static_cast<Canvas*>(g->AttachControl(new Canvas(g->GetBounds())));
    // IColor takes alpha first: (40, 200, 120, 60) is the red 200, green 120, blue 60 stop with
    // alpha 40 used in the cairo stops below.
    const IPattern gradient = IPattern::CreateLinearGradient(
      10.3f, 70.6f, 30.f, 5.2f, {{IColor(40, 200, 120, 60), 0.f}, {IColor(230, 90, 200, 250), 1.f}});
    // Written once for both callers, so the IGraphics path and the cairo path get exactly the same
    // points.
    auto shape = [](auto moveTo, auto lineTo) {
      moveTo(10.3f, 70.6f);
      lineTo(60.7f, 5.2f);
      lineTo(110.1f, 60.9f);
      lineTo(40.4f, 75.5f);
    };
    canvas->draw = [&](IGraphics& gr) {
      gr.FillRect(IColor(255, 30, 32, 36), gr.GetBounds());
      gr.PathClear();
      shape([&](float x, float y) { gr.PathMoveTo(x, y); }, [&](float x, float y) { gr.PathLineTo(x, y); });
      gr.PathClose();
      gr.PathFill(gradient);
    };
    cairo_surface_t* first = PaintAll(*g);
    // The second paint must reuse the kept gradient image and give the same pixels as the first.
    cairo_surface_t* again = PaintAll(*g);

    // The same drawing straight with cairo.
    cairo_surface_t* direct = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, g->WindowWidth(), g->WindowHeight());
    cairo_t* cr = cairo_create(direct);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgba(cr, 30 / 255.0, 32 / 255.0, 36 / 255.0, 1.0);
    cairo_rectangle(cr, 0, 0, 120, 80);
    cairo_fill(cr);
    shape([&](float x, float y) { cairo_move_to(cr, x, y); }, [&](float x, float y) { cairo_line_to(cr, x, y); });
    cairo_close_path(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(10.3f, 70.6f, 30.f, 5.2f);
    cairo_pattern_add_color_stop_rgba(p, 0.0, 200 / 255.0, 120 / 255.0, 60 / 255.0, 40 / 255.0);
    cairo_pattern_add_color_stop_rgba(p, 1.0, 90 / 255.0, 200 / 255.0, 250 / 255.0, 230 / 255.0);
    // PAD extends the end colours past both ends of the gradient line, so the whole shape is
    // filled.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
    cairo_surface_flush(direct);

    // Edge pixels may round the other way (image and gradient sources composite apart).
    EXPECT_LE(MaxChannelDifference(first, direct), 1) << FirstDifference(first, direct);
    EXPECT_EQ(DifferentPixels(again, first), 0);
    for (auto* s : {first, again, direct})
      cairo_surface_destroy(s);
  }
}
