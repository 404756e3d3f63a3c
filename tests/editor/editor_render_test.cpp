// Every tab page drawn in each of the four GUI layouts (and the two other spectrum-area modes) at
// draw scales 1, 1.5 and 2, and the editor in each of the thirteen colour themes: no picture is
// blank, the page area shows the page's controls, and pages, layouts and themes look different.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "core/Kelvane3.h"
#include "platform/igraphics/IGraphics.h"
#include "state/EditorCommands.h"

namespace
{

const char* kResources = K3_BUNDLE_PATH "/Contents/Resources";

// A hash of a rectangle's pixels (base-size pixels times the scale) and how many distinct colours
// it has (counted up to 64).
struct Look
{
  uint64_t hash = 1469598103934665603ull;
  size_t colours = 0;
};

Look LookOf(cairo_surface_t* s, double scale, int left, int top, int right, int bottom)
{
  cairo_surface_flush(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  Look look;
  std::set<uint32_t> colours;
  for (int y = static_cast<int>(top * scale); y < static_cast<int>(bottom * scale); ++y)
  {
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = static_cast<int>(left * scale); x < static_cast<int>(right * scale); ++x)
    {
      look.hash = (look.hash ^ row[x]) * 1099511628211ull;
      if (colours.size() < 64)
        colours.insert(row[x]);
    }
  }
  look.colours = colours.size();
  return look;
}

struct LayoutCase
{
  const char* name;
  int width, height, spectrumAreaMode;
};

} // namespace

TEST(EditorRender, EveryPageInEveryLayoutAndScale)
{
  std::vector<LayoutCase> setups;
  for (int i = 0; i < 4; ++i)
  {
    k3cmd::GUILayout l{};
    ASSERT_TRUE(k3cmd::GUILayoutFor(i, l));
    static const char* names[4] = {"Default", "Default ext", "Minimum", "Minimum ext"};
    setups.push_back({names[i], l.width, l.height, l.spectrumAreaMode});
  }
  std::set<uint64_t> wholeLooks;
  for (double scale : {1.0, 1.5, 2.0})
  {
    std::vector<LayoutCase> these = setups;
    if (scale == 1.0) // the spectrum-area modes the four layouts leave out
      these.insert(these.end(), {{"Measurement", 1166, 576, 2}, {"off", 832, 576, 3}});
    for (const LayoutCase& setup : these)
    {
      SCOPED_TRACE("scale " + std::to_string(scale) + " layout " + setup.name);
      k3shot::EditorHarness h(kResources);
      std::string error;
      ASSERT_TRUE(h.Create(error)) << error;
      ASSERT_TRUE(h.SetParamPlain(kGUIScale, scale));
      ASSERT_TRUE(h.SetParamPlain(kGUIWidth, setup.width));
      ASSERT_TRUE(h.SetParamPlain(kGUIHeight, setup.height));
      ASSERT_TRUE(h.SetParamPlain(kSpectrumAreaMode, setup.spectrumAreaMode));
      ASSERT_TRUE(h.Open(error)) << error;
      std::set<uint64_t> pageLooks;
      for (int tab = 0; tab < 6; ++tab)
      {
        ASSERT_TRUE(h.SetParamPlain(kTabNr, tab));
        h.Tick(1);
        h.Paint(true);
        cairo_surface_t* s = h.Surface();
        ASSERT_EQ(cairo_image_surface_get_width(s), static_cast<int>(setup.width * scale));
        ASSERT_EQ(cairo_image_surface_get_height(s), static_cast<int>(setup.height * scale));
        const Look whole = LookOf(s, scale, 0, 0, setup.width, setup.height);
        EXPECT_GE(whole.colours, 64u) << "tab " << tab;
        if (setup.spectrumAreaMode < 2) // the four layouts; the other modes differ in the display area only
          wholeLooks.insert(whole.hash);
        if (setup.height < 576 && scale == 1.0)
        {
          // The view selector, pulled to nothing, leaves the background under the header as it is.
          EXPECT_EQ(LookOf(s, scale, 8, 40, 24, 48).hash, LookOf(s, scale, 40, 40, 56, 48).hash) << "tab " << tab;
        }
        // The page area follows the bottom edge.
        const int dy = setup.height - 576;
        const Look page = LookOf(s, scale, 16, 436 + dy, 504, 566 + dy);
        if (tab != 2) // the DEQ page's analyser fills it
        {
          EXPECT_GT(page.colours, 8u) << "tab " << tab;
        }
        pageLooks.insert(page.hash);
      }
      EXPECT_EQ(pageLooks.size(), 6u) << "each page looks different";
    }
  }
  EXPECT_EQ(wholeLooks.size(), 4u * 3u * 6u) << "every picture of the four layouts differs from every other";
}

TEST(EditorRender, EveryThemeAtEveryScale)
{
  for (double scale : {1.0, 1.5, 2.0})
  {
    SCOPED_TRACE("scale " + std::to_string(scale));
    k3shot::EditorHarness h(kResources);
    std::string error;
    ASSERT_TRUE(h.Create(error)) << error;
    ASSERT_TRUE(h.SetParamPlain(kGUIScale, scale));
    ASSERT_TRUE(h.Open(error)) << error;
    std::set<uint64_t> looks, headers;
    for (int theme = 0; theme < 13; ++theme)
    {
      ASSERT_TRUE(h.SetParamPlain(kColorTheme, theme));
      h.Tick(1);
      h.Paint(true);
      const Look whole = LookOf(h.Surface(), scale, 0, 0, 832, 576);
      EXPECT_GE(whole.colours, 64u) << "theme " << theme;
      looks.insert(whole.hash);
      // The header bar keeps its colours whatever the theme.
      headers.insert(LookOf(h.Surface(), scale, 0, 0, 660, 40).hash);
    }
    EXPECT_EQ(looks.size(), 13u) << "each theme looks different";
    EXPECT_EQ(headers.size(), 1u) << "the header does not take the theme";
  }
}
