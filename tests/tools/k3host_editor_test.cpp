// `k3host editor` on a virtual X server: a plug-in's own X11 editor in k3host's window, scripts sent
// as real input events, screenshots, and the refusals (no server, no editor, steps only k3shot can do).
#include <gtest/gtest.h>

#include <cairo.h>

#include <set>

#include "support/ToolRunner.h"

using namespace k3test;

namespace {

// The bundle under test for every test in this fixture. kProbe is a bundle in the build folder
// that is used here only as a plug-in whose editor request must be refused.
const std::string kZam = zamBundle("ZamComp");
const std::string kProbe = std::string(K3_BUILD_DIR) + "/K3Probe.vst3";

// Size and distinct colour count of a PNG. A file that cannot be read leaves all three at zero, so
// the size and colour checks fail instead of crashing.
struct Picture {
    int width = 0, height = 0;
    size_t colours = 0;
};

// cairo returns an error surface rather than null when the PNG cannot be loaded. The status check
// therefore guards the reads, and the destroy call runs in both cases.
Picture readPicture(const std::string& path)
{
    Picture p;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        p.width = cairo_image_surface_get_width(s);
        p.height = cairo_image_surface_get_height(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        // Rows are addressed by stride, not by width * 4, because cairo may pad each row.
        const int stride = cairo_image_surface_get_stride(s);
        std::set<uint32_t> seen;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                seen.insert(reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xffffff);
        // A window painted in one background colour gives 1 here. A drawn editor gives hundreds.
        p.colours = seen.size();
    }
    cairo_surface_destroy(s);
    return p;
}

// The value column of the lines `param TITLE` printed ("Title<TAB>plain<TAB>display").
std::vector<double> paramValues(const RunResult& r, const std::string& title)
{
    // Values are collected in output order, so the n-th `param` line of a script is element n.
    std::vector<double> values;
    for (const std::string& line : r.outLines()) {
        const auto f = tabFields(line);
        // Only lines with exactly three tab fields whose first field is the title count, so other
        // output such as "editor 800x107" is skipped. The second field, the plain value, is parsed
        // with stod.
        if (f.size() == 3 && f[0] == title) values.push_back(std::stod(f[1]));
    }
    return values;
}

// Each test gets its own TempDir. A missing bundle makes every test here a skip rather than a
// failure.
class HostEditor : public ::testing::Test {
protected:
    // The second plug-in comes from Debian's zam-plugins (scripts/common.sh installs it).
    void SetUp() override
    {
        // GTEST_SKIP in SetUp stops the test body from running.
        if (!exists(kZam)) GTEST_SKIP() << "zam-plugins is not installed: " << kZam;
    }
    TempDir dir;
};

} // namespace

TEST_F(HostEditor, ForeignEditorOpensAndItsScreenshotShowsIt)
{
    const std::string shot = dir.file("zam.png");
    const RunResult r = k3hostOnDisplay({"editor", kZam, "--screenshot", shot});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_FALSE(r.outLines().empty());
    // The first output line reports the editor size, and the screenshot must have exactly that
    // size.
    EXPECT_EQ(r.outLines()[0], "editor 800x107");
    const Picture p = readPicture(shot);
    EXPECT_EQ(p.width, 800);
    EXPECT_EQ(p.height, 107);
    // The threshold of 100 colours separates a drawn editor from a blank or single-colour window.
    EXPECT_GT(p.colours, 100u) << "knobs, labels and meters, not an empty window";
}

TEST_F(HostEditor, ScriptedInputReachesTheParametersThroughTheXServer)
{
    const std::string script = dir.file("s.txt");
    const std::string mid = dir.file("mid.png");
    // The `param` steps are what paramValues reads: two for Attack and two for Knee, each taken
    // after the input step before it.
    writeFile(script,
              "# the Attack knob up by a drag, the Knee knob by wheel notches\n"
              "param Attack\n"
              "drag 45 80 45 40\n"
              "param Attack\n"
              "wheel 355 78 3\n"
              "param Knee\n"
              "wheel 355 78 -1\n"
              "param Knee\n"
              "tick 2\n"
              "shot " + mid + "\n");
    // With --seconds 0 the editor closes once the script ends.
    const RunResult r = k3hostOnDisplay({"editor", kZam, "--script", script, "--seconds", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto attack = paramValues(r, "Attack");
    ASSERT_EQ(attack.size(), 2u) << r.out;
    EXPECT_NEAR(attack[0], 10.0, 0.01) << "the default";
    EXPECT_GT(attack[1], attack[0] + 5.0) << "dragged up";
    // Knee starts at 0 (see the state test below). Three wheel notches up give 3.0, and one notch
    // down gives 2.0, so each notch moves it by exactly 1.
    EXPECT_EQ(paramValues(r, "Knee"), (std::vector<double>{3.0, 2.0}));
    // The `shot` step inside the script writes a picture of the full editor width.
    EXPECT_EQ(readPicture(mid).width, 800);
}

// Script and plug-in problems exit with 1. The loop at the end shows that a malformed command line
// exits with 2.
TEST_F(HostEditor, RefusesWhatAGenericHostCannotDoWithAClearMessage)
{
    const std::string script = dir.file("menu.txt");
    writeFile(script, "click 10 10\nmenu Save preset\n");
    RunResult r = k3hostOnDisplay({"editor", kZam, "--script", script});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("script line 2"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("k3shot"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "refused before any window opened";

    writeFile(script, "answer /tmp/x.qvx\n");
    r = k3hostOnDisplay({"editor", kZam, "--script", script});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("k3shot"), std::string::npos) << r.err;

    // A click with one coordinate is a script error that names its line and the missing Y.
    writeFile(script, "click 10\n");
    r = k3hostOnDisplay({"editor", kZam, "--script", script});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("script line 1: click needs X Y"), std::string::npos) << r.err;

    // The probe bundle opens but offers no editor.
    r = k3hostOnDisplay({"editor", kProbe, "--seconds", "0"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("the plug-in has no editor"), std::string::npos) << r.err;

    // An empty DISPLAY in the environment makes the X connection fail.
    r = k3host({"editor", kZam, "--seconds", "0"}, {"DISPLAY="});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot connect to the X server"), std::string::npos) << r.err;

    // These are a missing bundle, a negative time, a fractional reopen count and an unknown
    // colour. bad.back() names the failing case.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"editor"}, {"editor", kZam, "--seconds", "-1"}, {"editor", kZam, "--reopen", "1.5"},
             {"editor", kZam, "--colour", "red"}}) {
        r = k3host(bad);
        EXPECT_EQ(r.exitCode, 2) << bad.back() << ": " << r.err;
    }
}

// `host` changes a parameter as the host's automation does and `load` loads a saved state; a host
// line the plug-in cannot take ends the command before the window opens.
TEST_F(HostEditor, HostLinesAndStateLoadsReachThePlugin)
{
    // A 0.1 s mono input only gives `process` something to run, so that it can save a state.
    ASSERT_EQ(k3host({"gen", dir.file("in.wav"), "--seconds", "0.1", "--channels", "1"}).exitCode, 0);
    // The saved state holds Knee=5, which the script's `load` step restores.
    const RunResult saved = k3host({"process", kZam, dir.file("in.wav"), dir.file("out.wav"), "--set", "Knee=5",
                                    "--state-out", dir.file("knee.state")});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const std::string script = dir.file("s.txt");
    // The expected values are Knee 0 as the default, then Attack 20 after the host step, then Knee
    // 5 after the load.
    writeFile(script, "param Knee\nhost Attack=20\nparam Attack\nload " + dir.file("knee.state") + "\nparam Knee\n");
    RunResult r = k3hostOnDisplay({"editor", kZam, "--script", script, "--seconds", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(paramValues(r, "Attack"), std::vector<double>{20.0});
    EXPECT_EQ(paramValues(r, "Knee"), (std::vector<double>{0.0, 5.0}));

    writeFile(script, "click 10 10\nhost Attack=fast\n");
    r = k3hostOnDisplay({"editor", kZam, "--script", script});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("script line 2: bad value \"fast\""), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "refused before any window opened";
}

TEST_F(HostEditor, ReopeningTheViewLeavesAWorkingEditor)
{
    const std::string shot = dir.file("again.png");
    // After the view is closed and reopened as --reopen 5 asks, the screenshot must still show a
    // drawn editor.
    const RunResult r = k3hostOnDisplay({"editor", kZam, "--reopen", "5", "--screenshot", shot});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GT(readPicture(shot).colours, 100u);
}
