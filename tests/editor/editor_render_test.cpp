// Every tab page drawn in each display-area layout at draw scales 1, 1.5 and 2: the page area shows
// the page's controls (not an empty panel), and each page looks different from the others.
#include <cstdint>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "core/Kelvane3.h"
#include "platform/igraphics/IGraphics.h"

namespace
{

const char* kResources = K3_BUNDLE_PATH "/Contents/Resources";

// A hash of the page area's pixels and how many distinct colours it has.
struct AreaLook
{
  uint64_t hash = 1469598103934665603ull;
  size_t colours = 0;
};

AreaLook LookOfPageArea(cairo_surface_t* s, double scale, int height)
{
  cairo_surface_flush(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int top = static_cast<int>((height - 576 + 436) * scale), bottom = static_cast<int>((height - 576 + 566) * scale);
  const int left = static_cast<int>(16 * scale), right = static_cast<int>(504 * scale);
  AreaLook look;
  std::set<uint32_t> colours;
  for (int y = top; y < bottom; ++y)
  {
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = left; x < right; ++x)
    {
      look.hash = (look.hash ^ row[x]) * 1099511628211ull;
      if (colours.size() < 64)
        colours.insert(row[x]);
    }
  }
  look.colours = colours.size();
  return look;
}

} // namespace

TEST(EditorRender, EveryPageInEveryLayoutAndScale)
{
  for (double scale : {1.0, 1.5, 2.0})
    for (int layout = 0; layout < 4; ++layout)
    {
      SCOPED_TRACE("scale " + std::to_string(scale) + " layout " + std::to_string(layout));
      k3shot::EditorHarness h(kResources);
      std::string error;
      ASSERT_TRUE(h.Create(error)) << error;
      ASSERT_TRUE(h.SetParamPlain(kGUIScale, scale));
      ASSERT_TRUE(h.SetParamPlain(kSpectrumAreaMode, layout));
      ASSERT_TRUE(h.Open(error)) << error;
      std::set<uint64_t> looks;
      for (int tab : {0, 1, 3, 4, 5})
      {
        ASSERT_TRUE(h.SetParamPlain(kTabNr, tab));
        h.Tick(1);
        h.Paint(true);
        cairo_surface_t* s = h.Surface();
        ASSERT_EQ(cairo_image_surface_get_width(s), static_cast<int>(832 * scale));
        const AreaLook look = LookOfPageArea(s, scale, 576);
        EXPECT_GT(look.colours, 8u) << "tab " << tab;
        looks.insert(look.hash);
      }
      EXPECT_EQ(looks.size(), 5u) << "each page looks different";
    }
}
