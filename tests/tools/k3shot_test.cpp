// k3shot as people and later tests run it: the picture, the control list, parameters, scripts and
// the errors of a wrong command line.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>

#include "tools/support/ToolRunner.h"

using namespace k3test;

namespace
{

RunResult k3shot(const std::vector<std::string>& args)
{
  std::vector<std::string> argv{K3SHOT_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, {}, 120);
}

} // namespace

TEST(K3shot, RendersTheEditorAtTheAskedSizeAndScale)
{
  TempDir dir;
  const std::string png = dir.file("editor.png");
  const RunResult r = k3shot({"render", png, "--width", "1000", "--height", "600", "--scale", "1.5"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(s), 1500);
  EXPECT_EQ(cairo_image_surface_get_height(s), 900);
  // Not blank: the picture holds more than one colour.
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  bool varied = false;
  for (int y = 0; y < 900 && !varied; y += 7)
    varied = std::memcmp(data, data + y * stride + 700 * 4, 4) != 0;
  EXPECT_TRUE(varied);
  cairo_surface_destroy(s);
}

TEST(K3shot, ListsTheControlsAndRunsScripts)
{
  const RunResult list = k3shot({"controls"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  const std::vector<std::string> lines = list.outLines();
  ASSERT_GE(lines.size(), 10u);
  const std::vector<std::string> first = tabFields(lines.front());
  EXPECT_EQ(first, (std::vector<std::string>{"0", "IVParameterControlHiddenZx", "-1", "0", "0.00", "0.00", "0.00",
                                             "0.00", "0", "0"}));
  EXPECT_EQ(tabFields(lines[8]),
            (std::vector<std::string>{"8", "IVPanelControlZx", "-1", "-1", "0.00", "0.00", "832.00", "576.00", "0",
                                      "0"}));
  EXPECT_EQ(tabFields(lines.back())[1], "ISBCornerResizerControlZx");

  TempDir dir;
  writeFile(dir.file("s.txt"), "param Threshold\ndrag 60 75 60 35\nparam Threshold\nclick 70 188\nmenu VARI\n"
                               "param XFER Mode\nshot " + dir.file("shot.png") + "\n");
  const RunResult r = k3shot({"render", dir.file("end.png"), "--test-layout", "--set", "threshold=-24", "--script",
                              dir.file("s.txt")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> out = r.outLines();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(tabFields(out[0]), (std::vector<std::string>{"Threshold", "-24", "-24.00 dBFS"}));
  EXPECT_NE(tabFields(out[1])[1], "-24") << "the drag moved the knob";
  EXPECT_EQ(tabFields(out[2]), (std::vector<std::string>{"XFER Mode", "2", "VARI"}));
  EXPECT_TRUE(exists(dir.file("shot.png")));
  EXPECT_TRUE(exists(dir.file("end.png")));
}

// The level display's area (inside its plot, left of the menus): distinct colours.
size_t ScopeColours(const std::string& png)
{
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  std::vector<uint32_t> seen;
  for (int y = 60; y < 230; y += 2)
    for (int x = 300; x < 640; x += 2)
    {
      uint32_t v;
      std::memcpy(&v, data + y * stride + x * 4, 4);
      if (seen.size() < 200 && std::find(seen.begin(), seen.end(), v) == seen.end())
        seen.push_back(v);
    }
  cairo_surface_destroy(s);
  return seen.size();
}

// A played file fills the level display as a host's audio would; without it the display is empty.
TEST(K3shot, PlaysASoundFileIntoTheDisplays)
{
  TempDir dir;
  const RunResult gen = run({K3HOST_PATH, "gen", dir.file("in.wav"), "--seconds", "3"}, {}, 120);
  ASSERT_EQ(gen.exitCode, 0) << gen.err;
  const RunResult played = k3shot({"render", dir.file("played.png"), "--play", dir.file("in.wav")});
  ASSERT_EQ(played.exitCode, 0) << played.err;
  const RunResult idle = k3shot({"render", dir.file("idle.png"), "--ticks", "150"});
  ASSERT_EQ(idle.exitCode, 0) << idle.err;
  // Idle: tick lines and labels only; played: traces and their gradient fills.
  const size_t idleColours = ScopeColours(dir.file("idle.png"));
  EXPECT_GT(ScopeColours(dir.file("played.png")), 3 * idleColours) << idleColours;
}

TEST(K3shot, WrongInputEndsInOneErrorLine)
{
  struct Case
  {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
    {{}, 2, "no command"},
    {{"paint"}, 2, "unknown command"},
    {{"render"}, 2, "needs OUT.png"},
    {{"controls", "--width"}, 2, "needs a value"},
    {{"controls", "--set", "No such=1"}, 1, "no parameter titled"},
    {{"controls", "--set", "Bypass=perhaps"}, 1, "neither a number nor a text"},
    {{"controls", "--state-in", "/nonexistent/state"}, 1, "cannot read"},
    {{"controls", "--script", "/nonexistent/script"}, 1, ""},
    {{"controls", "--play", "/nonexistent/in.wav"}, 1, "cannot read the sound file"},
  };
  for (const auto& c : cases)
  {
    const RunResult r = k3shot(c.args);
    EXPECT_EQ(r.exitCode, c.status) << c.says;
    ASSERT_FALSE(r.errLines().empty()) << c.says;
    EXPECT_EQ(r.errLines().front().rfind("k3shot: error: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  TempDir dir;
  writeFile(dir.file("s.txt"), "click 10 10\nmenu Nothing open\n");
  const RunResult r = k3shot({"controls", "--script", dir.file("s.txt")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("script line 2"), std::string::npos) << r.err;
}
