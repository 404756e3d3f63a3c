// k3host drives a bundle it did not come with: Debian's zam-plugins compressor, whose
// controller is a separate class connected to the component.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "support/ToolRunner.h"

using namespace k3test;

namespace {

// This compressor has a separate controller class and a mono sidechain bus, which several tests
// below rely on.
const std::string kZam = zamBundle("ZamCompX2");

// RMS over the frames [from, to). For example, a constant 0.5 gives 0.5.
double rms(const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0;
    for (size_t i = from; i < to; ++i) s += double(x[i]) * x[i];
    return std::sqrt(s / double(to - from));
}

// A missing bundle fails these tests at SetUp instead of skipping them.
class ForeignBundle : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(exists(kZam)) << "zam-plugins is not installed: " << kZam; }
    TempDir dir;
};

} // namespace

TEST_F(ForeignBundle, InfoListsFactoryClassesAndBuses)
{
    const RunResult r = k3host({"info", kZam});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = r.outLines();
    // Six lines: the factory, two classes (component and controller) and three buses.
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0].rfind("factory vendor=\"Damien Zammit\"", 0), 0u) << lines[0];
    // The class ID is 32 upper-case hex digits, and the subcategories must begin with Fx|Dynamics.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("class 0 category=\"Audio Module Class\" name=\"ZamCompX2\" "
                                                      "cid=[0-9A-F]{32} version=\"[0-9.]+\" sdk=\"[^\"]+\" "
                                                      "subcategories=\"Fx\\|Dynamics[^\"]*\"")))
        << lines[1];
    EXPECT_EQ(lines[2].rfind("class 1 category=\"Component Controller Class\" name=\"ZamCompX2\"", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "bus in main \"Audio Input\" channels=2");
    EXPECT_EQ(lines[4], "bus in aux \"Sidechain Input\" channels=1");
    EXPECT_EQ(lines[5], "bus out main \"Audio Output\" channels=2");
}

TEST_F(ForeignBundle, ParamsComeFromTheSeparateController)
{
    const RunResult r = k3host({"params", kZam});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    bool sawThreshold = false;
    for (const std::string& line : r.outLines()) {
        const std::vector<std::string> f = tabFields(line);
        // Every line, the header included, has 11 tab-separated fields. The title is the second
        // field.
        ASSERT_EQ(f.size(), 11u) << line;
        if (f[1] == "Threshold") {
            sawThreshold = true;
            EXPECT_EQ(f[2], "dB");
            // Threshold runs from -80 to 0 dB, so its 0 dB default sits at normalized 1.0.
            EXPECT_EQ(f[4], "1.000000"); // 0 dB at the top of its range
            EXPECT_EQ(f[5], "0");
            EXPECT_EQ(f[7], "-80");
            EXPECT_EQ(f[8], "0");
            EXPECT_EQ(f[9], "automatable");
        }
        if (f[1] == "Current Program") {
            // The choices field joins the program names with '|'.
            EXPECT_EQ(f[10], "Zero|PoppySnare|VocalLeveller");
        }
    }
    EXPECT_TRUE(sawThreshold) << r.out;
}

TEST_F(ForeignBundle, SetValuesGoThroughThePlugInsOwnConversion)
{
    writeWav(dir.file("in.wav"), testSignal(2, 48000));
    const RunResult plain = k3host({"process", kZam, dir.file("in.wav"), dir.file("plain.wav")});
    // Parameters are set by title and by numeric id (#5). The values go through the plug-in's own
    // plain-to-normalized conversion.
    const RunResult squashed = k3host({"process", kZam, dir.file("in.wav"), dir.file("squashed.wav"), "--set",
                                       "Threshold=-30", "--set", "Ratio=20", "--set", "#5=0"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    ASSERT_EQ(squashed.exitCode, 0) << squashed.err;
    // The output lines must be exactly these two: the latency and the frame count of the
    // 48000-frame input.
    EXPECT_EQ(squashed.outLines(), (std::vector<std::string>{"latency=0", "frames=48000"}));

    const Wav in = readWav(dir.file("in.wav")), a = readWav(dir.file("plain.wav")), b = readWav(dir.file("squashed.wav"));
    ASSERT_EQ(a.frames(), in.frames());
    ASSERT_EQ(b.channels.size(), 2u);
    // Threshold 0 dB leaves the -6 dBFS signal alone; -30 dB at 20:1 takes about 20 dB off.
    EXPECT_NEAR(20 * std::log10(rms(a.channels[0], 24000, 48000) / rms(in.channels[0], 24000, 48000)), 0.0, 0.5);
    // Below -12 dB allows room under the roughly 20 dB expected.
    EXPECT_LT(20 * std::log10(rms(b.channels[0], 24000, 48000) / rms(in.channels[0], 24000, 48000)), -12.0);
}

TEST_F(ForeignBundle, SidechainBusTakesAMonoFile)
{
    writeWav(dir.file("in.wav"), testSignal(2, 48000));
    // At 24000 frames the sidechain is half the input length, which triggers the padding warning.
    writeWav(dir.file("sc.wav"), testSignal(1, 24000)); // shorter: the rest is silence
    const RunResult r = k3host({"process", kZam, dir.file("in.wav"), dir.file("out.wav"), "--sidechain",
                                dir.file("sc.wav"), "--set", "Sidechain=1", "--block", "random"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readWav(dir.file("out.wav")).frames(), 48000u);
    std::vector<std::string> warnings;
    // Restart notices are dropped, so the padding warning must be the only line left.
    for (const std::string& l : r.errLines())
        if (l.find("asked for a restart inside") == std::string::npos) warnings.push_back(l);
    EXPECT_EQ(warnings, std::vector<std::string>{"k3host: warning: the sidechain has 24000 frames and the input "
                                                 "48000: the sidechain is padded with silence"});
    // Its switch is a parameter titled for it; left off, the sidechain goes unheard.
    const RunResult off = k3host({"process", kZam, dir.file("in.wav"), dir.file("out.wav"), "--sidechain",
                                  dir.file("sc.wav")});
    ASSERT_EQ(off.exitCode, 0) << off.err;
    EXPECT_NE(off.err.find("the sidechain is not used: \"Sidechain\" is 0 (--set \"Sidechain=1\" uses it)"),
              std::string::npos)
        << off.err;
}

TEST_F(ForeignBundle, AutomationPointLandsInsideItsBlock)
{
    writeWav(dir.file("in.wav"), testSignal(2, 96000));
    // At 1 s (frame 48000, inside a 4096-frame block) the make-up gain jumps to +12 dB.
    const RunResult r = k3host({"process", kZam, dir.file("in.wav"), dir.file("out.wav"), "--block", "4096",
                                "--automate", "Makeup@1.0=12"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Wav in = readWav(dir.file("in.wav")), out = readWav(dir.file("out.wav"));
    // The "before" window ends at frame 47000, before the jump. The "after" window starts at
    // 72000, well after it, so any ramp is excluded.
    const double before = 20 * std::log10(rms(out.channels[0], 20000, 47000) / rms(in.channels[0], 20000, 47000));
    const double after = 20 * std::log10(rms(out.channels[0], 72000, 96000) / rms(in.channels[0], 72000, 96000));
    EXPECT_NEAR(before, 0.0, 0.5);
    EXPECT_NEAR(after, 12.0, 0.5);
}

TEST_F(ForeignBundle, StateRoundTripRestoresTheSettings)
{
    writeWav(dir.file("in.wav"), testSignal(2, 24000));
    // The first run sets two parameters and saves the resulting state.
    ASSERT_EQ(k3host({"process", kZam, dir.file("in.wav"), dir.file("a.wav"), "--set", "Threshold=-24", "--set",
                      "Ratio=6", "--state-out", dir.file("a.state")})
                  .exitCode,
              0);
    // The second run sets nothing and only loads that state, then saves again.
    const RunResult r = k3host({"process", kZam, dir.file("in.wav"), dir.file("b.wav"), "--state-in",
                                dir.file("a.state"), "--state-out", dir.file("b.state")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // This plug-in restarts from inside setState, where Ardour holds a lock its handler takes
    // again: k3host says so and goes on.
    EXPECT_NE(r.err.find("k3host: warning: the plug-in asked for a restart inside its setState call"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(readFile(dir.file("a.state")).empty());
    // The same bytes in both files show that loading and saving loses nothing.
    EXPECT_EQ(readFile(dir.file("a.state")), readFile(dir.file("b.state")));
    const Wav a = readWav(dir.file("a.wav")), b = readWav(dir.file("b.wav"));
    // Identical samples show that the loaded state processes the same way as the settings it came
    // from.
    EXPECT_EQ(a.channels, b.channels);
}

TEST_F(ForeignBundle, BenchReportsSpeed)
{
    // Both figures must appear in the output after 3 runs of 0.5 s.
    const RunResult r = k3host({"bench", kZam, "--seconds", "0.5", "--runs", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("ns_per_frame="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("realtime_factor="), std::string::npos) << r.out;
}
