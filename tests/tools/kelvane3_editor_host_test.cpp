// Kelvane3's own editor in a real host window: `k3host editor` on a virtual X server shows it, and a
// drag on its corner, sent as X input, resizes the window through the host and lands in the
// editor's size parameters.
#include <set>
#include <string>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>

#include "tools/support/ToolRunner.h"

using namespace k3test;

namespace
{

const std::string kBundle = K3_BUNDLE_PATH;

// Width, height and the number of colours of a picture.
std::vector<size_t> Picture(const std::string& path)
{
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  std::vector<size_t> info{0, 0, 0};
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS)
  {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    std::set<uint32_t> seen;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        seen.insert(reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                      y * cairo_image_surface_get_stride(s))[x]);
    info = {static_cast<size_t>(w), static_cast<size_t>(h), seen.size()};
  }
  cairo_surface_destroy(s);
  return info;
}

} // namespace

TEST(Kelvane3EditorInAHost, OpensShowsItselfAndResizesFromItsCorner)
{
  TempDir dir;
  const std::string shot = dir.file("editor.png"), script = dir.file("s.txt");
  writeFile(script, "drag 824 568 924 618\ntick 2\nparam GUI width\nparam GUI height\n");
  const RunResult r =
    k3hostOnDisplay({"editor", kBundle, "--seconds", "0", "--script", script, "--screenshot", shot});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = r.outLines();
  ASSERT_GE(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0], "editor 832x576");
  EXPECT_EQ(tabFields(lines[1])[1], "932") << r.out;
  EXPECT_EQ(tabFields(lines[2])[1], "626") << r.out;
  const std::vector<size_t> p = Picture(shot);
  EXPECT_EQ(p[0], 932u) << "the window followed the editor";
  EXPECT_EQ(p[1], 626u);
  EXPECT_GT(p[2], 50u) << "a gradient, a name and the corner handle, not an empty window";
}
