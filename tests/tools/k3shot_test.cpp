// k3shot as people and later tests run it: the picture, the control list, parameters, scripts and
// the errors of a wrong command line.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <cairo.h>
#include <cmath>
#include <gtest/gtest.h>
#include <sndfile.h>

#include "core/params/Params.h"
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

// The `controls` line of the first control of this class linked to this parameter; empty when none.
std::vector<std::string> ControlLine(const RunResult& r, const std::string& cls, int param)
{
  for (const std::string& line : r.outLines())
  {
    const std::vector<std::string> f = tabFields(line);
    if (f.size() == 11 && f[1] == cls && f[3] == std::to_string(param))
      return f;
  }
  return {};
}

// The value column of the lines `param TITLE` printed.
std::vector<std::string> ParamValues(const RunResult& r, const std::string& title)
{
  std::vector<std::string> values;
  for (const std::string& line : r.outLines())
  {
    const std::vector<std::string> f = tabFields(line);
    if (f.size() == 3 && f[0] == title)
      values.push_back(f[1]);
  }
  return values;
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
                                             "0.00", "0", "0", ""}));
  EXPECT_EQ(tabFields(lines[8]),
            (std::vector<std::string>{"8", "IVPanelControlZx", "-1", "-1", "0.00", "0.00", "832.00", "576.00", "0",
                                      "0", ""}));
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

TEST(K3shot, RendersEachGalleryControlInItsFourStates)
{
  TempDir dir;
  const std::string png = dir.file("states.png");
  const RunResult r = k3shot({"render", png, "--control-states"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  EXPECT_GT(cairo_image_surface_get_width(s), 4 * 120) << "a caption column and four states";
  EXPECT_GT(cairo_image_surface_get_height(s), 13 * 40) << "a row for each of the thirteen drawn controls";
  cairo_surface_destroy(s);
  EXPECT_NE(k3shot({"controls", "--control-states"}).exitCode, 0) << "a sheet is a picture: render only";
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

// A script saves a preset through the header's preset bar, answering the file dialog, and loads it
// back; the plug-in menu's "GUI layout" resizes the editor the picture shows. The data folder is a
// temporary one.
TEST(K3shot, ScriptSavesAndLoadsAPresetAndPicksALayout)
{
  TempDir dir;
  const std::string preset = dir.file("Kelvane3/Mine.qvx");
  writeFile(dir.file("s.txt"), "param Threshold\nanswer " + preset + "\nclick 370 20\nmenu Save preset ...\n"
                               "drag 136 343 136 303\nparam Threshold\n"
                               "answer " + preset + "\nclick 370 20\nmenu Load preset ...\nparam Threshold\n"
                               "click 20 20\nmenu Minimum ext\ntick 1\n");
  const std::string png = dir.file("end.png");
  const RunResult r = run({K3SHOT_PATH, "render", png, "--set", "Threshold=-21", "--script", dir.file("s.txt")},
                          {"XDG_DATA_HOME=" + dir.path()}, 120);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> out = r.outLines();
  ASSERT_EQ(out.size(), 3u) << r.out;
  EXPECT_EQ(tabFields(out[0])[1], "-21");
  EXPECT_NE(tabFields(out[1])[1], "-21") << "the drag moved the threshold";
  EXPECT_EQ(tabFields(out[2])[1], "-21") << "the saved preset came back";
  EXPECT_TRUE(exists(preset));
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(s), 1166);
  EXPECT_EQ(cairo_image_surface_get_height(s), 328);
  cairo_surface_destroy(s);
}

// A preset load that fails leaves its message box open, as the control list shows it; a FIFO
// named like a preset is refused without waiting for a writer.
TEST(K3shot, ScriptShowsWhyAPresetLoadFailed)
{
  TempDir dir;
  const std::string fifo = dir.file("Kelvane3/Waiting.qvx");
  writeFile(dir.file("s.txt"), "answer " + fifo + "\nclick 370 20\nmenu Load preset ...\ntick 1\n");
  ASSERT_EQ(mkdir(dir.file("Kelvane3").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const RunResult r = run({K3SHOT_PATH, "controls", "--script", dir.file("s.txt")}, {"XDG_DATA_HOME=" + dir.path()}, 60);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string box;
  for (const std::string& line : r.outLines())
    if (tabFields(line).size() == 11 && tabFields(line)[0] == "-2")
      box = tabFields(line)[10];
  EXPECT_EQ(box, "Preset menu\\nCould not load the preset: the file \"" + fifo + "\" is not a regular file.");
}

// A tick paints what changed, as a window's frame timer does: a handle that moved takes the double
// click and the wheel where it is drawn now, with no shot in between.
TEST(K3shot, TickPaintsSoAMovedHandleIsHitWhereItIsDrawn)
{
  // The transfer display's large plot: left 316, top 52, 472 pixels for -48..0 dB, a 2:1 curve from
  // -24 dB. A threshold of -12 dB puts the threshold point at (670, 170) and the 0 dB point, which
  // follows the engine's curve (so only once the processor has the threshold), from (788, 229) to
  // (788, 111).
  TempDir dir;
  const RunResult gen = run({K3HOST_PATH, "gen", dir.file("in.wav"), "--seconds", "1"}, {}, 120);
  ASSERT_EQ(gen.exitCode, 0) << gen.err;
  const std::vector<std::string> xfer = {"--xfer-layout", "--set", "Level display meter scale=-48dB", "--set",
                                         "Threshold=-24", "--set", "Ratio=2", "--set", "Knee=0", "--set",
                                         "Wet gain=0", "--set", "Auto wet gain=Off", "--set", "XFER Mode=Classic"};
  std::vector<std::string> xferPlaying = xfer;
  xferPlaying.insert(xferPlaying.end(), {"--play", dir.file("in.wav"), "--ticks", "0"});
  // The detector analyser of the editor: band 2's handle at (700, 484), dragged to (640, 450).
  const std::string band = "drag 700 484 640 450\ntick 1\nparam Detector EQ2 freq\n";
  struct Case
  {
    const char* name;
    std::vector<std::string> options;
    std::string script;
    const char* moved;   // the parameter that moved the point, and its value
    const char* movedTo;
    const char* title;   // the parameter the gesture on the moved point changes, and its value before
    const char* before;
  } cases[] = {
    {"a drag moved the 0 dB point; a double click restores the ratio", xfer,
     "drag 552 288 670 170 shift\ntick 1\nparam Threshold\ndclick 788 111\nparam Ratio\n", "Threshold", "-12",
     "Ratio", "2"},
    {"the host moved the threshold point; the wheel sets the knee", xfer,
     "host Threshold=-12\ntick 1\nparam Threshold\nwheel 670 170 2\nparam Knee\n", "Threshold", "-12", "Knee",
     "0"},
    {"the host's threshold reached the processor without audio", xfer,
     "host Threshold=-12\ntick 1\nparam Threshold\ndclick 788 111\nparam Ratio\n", "Threshold", "-12", "Ratio",
     "2"},
    {"the host's threshold reached the processor with the next block", xferPlaying,
     "host Threshold=-12\ntick 1\nparam Threshold\ndclick 788 111\nparam Ratio\n", "Threshold", "-12", "Ratio",
     "2"},
    {"a dragged band handle takes the wheel", {}, band + "wheel 640 450 2\nparam Detector EQ2 q\n",
     "Detector EQ2 freq", "222.061234", "Detector EQ2 q", "0.7"},
    {"a dragged band handle takes the double click", {}, band + "dclick 640 450\nparam Detector EQ2 mode\n",
     "Detector EQ2 freq", "222.061234", "Detector EQ2 mode", "0"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    writeFile(dir.file("s.txt"), c.script);
    std::vector<std::string> args = {"controls", "--script", dir.file("s.txt")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = k3shot(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(ParamValues(r, c.moved), std::vector<std::string>{c.movedTo}) << "the point moved";
    const std::vector<std::string> after = ParamValues(r, c.title);
    ASSERT_EQ(after.size(), 1u) << r.out;
    EXPECT_NE(after[0], c.before) << "the gesture missed the point where it is drawn";
  }
}

// `host` sends a change as a host's automation does and `load` loads a state as a host does; the
// editor shows both after a tick. Bad values and files stop the script with its line.
TEST(K3shot, HostChangesAndLoadedStatesShowInTheEditor)
{
  TempDir dir;
  const RunResult gen = run({K3HOST_PATH, "gen", dir.file("in.wav"), "--seconds", "0.1"}, {}, 120);
  ASSERT_EQ(gen.exitCode, 0) << gen.err;
  const RunResult saved = run({K3HOST_PATH, "process", K3_BUNDLE_PATH, dir.file("in.wav"), dir.file("out.wav"),
                               "--set", "Threshold=-33", "--set", "Ratio=Limit", "--state-out", dir.file("s.state")},
                              {}, 120);
  ASSERT_EQ(saved.exitCode, 0) << saved.err;

  struct Case
  {
    const char* name;
    std::string script;
    const char* threshold; // the threshold knob's readout
    const char* ratio;     // `param Ratio`
  } cases[] = {
    {"nothing", "tick 1\n", "-21.00 dBFS", nullptr},
    {"a host change", "host threshold=-30\nhost Ratio=4\ntick 1\nparam Ratio\n", "-30.00 dBFS", "4"},
    {"a display text", "host Ratio=Limit\ntick 1\nparam Ratio\n", "-21.00 dBFS", "100"},
    {"a loaded state", "load " + dir.file("s.state") + "\ntick 1\nparam Ratio\n", "-33.00 dBFS", "100"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    writeFile(dir.file("s.txt"), c.script);
    const RunResult r = k3shot({"controls", "--set", "Threshold=-21", "--script", dir.file("s.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> knob = ControlLine(r, "IVKnobControlZx", kThreshold_dBFS);
    ASSERT_FALSE(knob.empty()) << r.out;
    EXPECT_NE(knob[10].find(c.threshold), std::string::npos) << knob[10];
    if (c.ratio)
      EXPECT_EQ(ParamValues(r, "Ratio"), std::vector<std::string>{c.ratio});
  }

  struct Bad
  {
    std::string script;
    const char* says;
  } bad[] = {
    {"tick 1\nhost Threshold=loud\n", "script line 2: \"loud\" is neither a number nor a text"},
    {"host Nothing=1\n", "script line 1: no parameter titled"},
    {"host Level display meter scale=-48dB\n", "is not automatable"},
    {"load " + dir.file("none.state") + "\n", "script line 1: cannot read the state file"},
    {"load " + dir.file("in.wav") + "\n", "script line 1: the plug-in rejected the state"},
  };
  for (const Bad& b : bad)
  {
    writeFile(dir.file("s.txt"), b.script);
    const RunResult r = k3shot({"controls", "--script", dir.file("s.txt")});
    EXPECT_EQ(r.exitCode, 1) << b.script;
    EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
  }
}

// The last column of `controls`: what each control shows, as one field of one line; an open message
// box and value entry come after the corner resizer.
TEST(K3shot, ControlsListWhatEachControlShows)
{
  struct Case
  {
    const char* name;
    std::string script;
    const char* cls;
    int param;     // the control's parameter; for the overlays, the line's index
    const char* text;
    bool prefix;   // text is the start of the field
  } cases[] = {
    {"a knob's label and readout", "", "IVKnobControlZx", kThreshold_dBFS, "THRESHOLD\\n-21.00 dBFS", false},
    {"a menu button's label and choice", "", "IVMenuButtonControlZx", kXFERMode, "MODE\\nClassic", false},
    {"the preset's name", "", "IBPresetMenuNewZx", -1, "Init", false},
    {"a toggle's label", "", "IVToggleControlZxNew", kBypass, "BYPASS", false},
    {"an open message box", "click 20 20\nmenu About ...\ntick 1\n", "IMessageBoxControl", -2,
     "About\\nManufacturer: ", true},
    {"a typed value, backslash escaped", "click 136 377\ntype -1\\2\n", "ITextEntryControl", -3, "-1\\\\2", false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("s.txt"), c.script);
    const RunResult r = k3shot({"controls", "--set", "Threshold=-21", "--set", "XFER Mode=Classic", "--script",
                                dir.file("s.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> found;
    for (const std::string& line : r.outLines())
    {
      const std::vector<std::string> f = tabFields(line);
      ASSERT_EQ(f.size(), 11u) << line;
      const bool overlay = c.param <= -2;
      if (f[1] == c.cls && (overlay ? f[0] : f[3]) == std::to_string(c.param))
        found = f;
    }
    ASSERT_FALSE(found.empty()) << r.out;
    if (c.prefix)
      EXPECT_EQ(found[10].rfind(c.text, 0), 0u) << found[10];
    else
      EXPECT_EQ(found[10], c.text);
  }
}

// The meter's readouts in the last column: the first is the input's held peak, the file's own peak.
TEST(K3shot, ControlsListTheMeterReadouts)
{
  TempDir dir;
  const RunResult gen = run({K3HOST_PATH, "gen", dir.file("in.wav"), "--seconds", "2"}, {}, 120);
  ASSERT_EQ(gen.exitCode, 0) << gen.err;
  SF_INFO info{};
  SNDFILE* f = sf_open(dir.file("in.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
  sf_readf_float(f, samples.data(), info.frames);
  sf_close(f);
  float peak = 0.f;
  for (float v : samples)
    peak = std::max(peak, std::fabs(v));

  const RunResult r = k3shot({"controls", "--play", dir.file("in.wav")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> meter = ControlLine(r, "IVMeterControlZx", kLevelDisplayMeterScale);
  ASSERT_FALSE(meter.empty()) << r.out;
  const std::string& text = meter[10];
  EXPECT_EQ(std::count(text.begin(), text.end(), '\\'), 5) << "six readouts, one a line: " << text;
  EXPECT_NEAR(std::stod(text.substr(0, text.find('\\'))), 20.0 * std::log10(peak), 0.06) << text;
}
