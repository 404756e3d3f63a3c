// Kelvane3's own editor in a real host window: `k3host editor` on a virtual X server shows it (the
// same picture k3shot renders), and a drag on its corner, sent as X input, resizes the window
// through the host and lands in the editor's size parameters.
#include <climits>
#include <cstdlib>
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

TEST(Kelvane3EditorInAHost, ScreenshotIsTheEditorK3shotRenders)
{
  TempDir dir;
  const std::string shot = dir.file("host.png"), render = dir.file("k3shot.png"), script = dir.file("s.txt");
  writeFile(script, "tick 3\n");
  const std::vector<std::string> home{"XDG_DATA_HOME=" + dir.path()};
  const RunResult h = k3hostOnDisplay({"editor", kBundle, "--seconds", "0", "--script", script, "--screenshot", shot},
                                      home);
  ASSERT_EQ(h.exitCode, 0) << h.err;
  const RunResult k = run({K3SHOT_PATH, "render", render, "--ticks", "3"}, home, 120);
  ASSERT_EQ(k.exitCode, 0) << k.err;

  cairo_surface_t* a = cairo_image_surface_create_from_png(shot.c_str());
  cairo_surface_t* b = cairo_image_surface_create_from_png(render.c_str());
  ASSERT_EQ(cairo_surface_status(a), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_surface_status(b), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(a), cairo_image_surface_get_width(b));
  ASSERT_EQ(cairo_image_surface_get_height(a), cairo_image_surface_get_height(b));
  const int w = cairo_image_surface_get_width(a), hgt = cairo_image_surface_get_height(a);
  int different = 0;
  for (int y = 0; y < hgt; ++y)
  {
    const auto* ra = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a));
    const auto* rb = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b));
    for (int x = 0; x < w; ++x)
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((ra[x] >> shift) & 255) - static_cast<int>((rb[x] >> shift) & 255)) > 24)
        {
          ++different;
          break;
        }
  }
  cairo_surface_destroy(a);
  cairo_surface_destroy(b);
  EXPECT_LT(different, w * hgt / 200) << "the window shows what k3shot renders";
}

// A host that names the bundle by a path relative to its working folder: the plug-in makes its
// bundle's paths absolute as it loads, so "Open manual ..." hands the desktop's opener (here a
// script standing in for xdg-open) the bundled manual.
TEST(Kelvane3EditorInAHost, OpenManualWorksWhenTheHostNamesTheBundleRelatively)
{
  TempDir dir;
  const std::string bin = dir.file("bin"), opened = dir.file("opened.txt"), script = dir.file("s.txt");
  ASSERT_EQ(run({"/bin/mkdir", "-p", bin}).exitCode, 0);
  writeFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >>'" + opened + "'\n");
  ASSERT_EQ(run({"/bin/chmod", "+x", bin + "/xdg-open"}).exitCode, 0);
  // The plug-in menu, then its "Open manual ..." entry.
  writeFile(script, "click 20 20\ntick 2\nclick 70 100\ntick 2\nwait 300\n");
  const size_t slash = kBundle.rfind('/');
  const std::string folder = kBundle.substr(0, slash), name = kBundle.substr(slash + 1);
  const char* path = std::getenv("PATH");
  const RunResult r = k3hostOnDisplay({"editor", name, "--seconds", "0", "--script", script},
                                      {"PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin")}, folder);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  char manual[PATH_MAX];
  ASSERT_NE(realpath((kBundle + "/Contents/Resources/manual.html").c_str(), manual), nullptr);
  EXPECT_EQ(readFile(opened), std::string(manual) + "\n");
}
