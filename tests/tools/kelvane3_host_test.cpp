// The bundle as a host sees it through k3host: factory records, buses, parameters, and audio
// that passes through unchanged whatever the block size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "support/ToolRunner.h"

using namespace k3test;

namespace {

// The bundle path comes from a preprocessor macro. Each test passes it to k3host as the plug-in to
// load.
const std::string kBundle = K3_BUNDLE_PATH;

} // namespace

TEST(Kelvane3Bundle, InfoShowsTheFactoryRecords)
{
    const RunResult r = k3host({"info", kBundle});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = r.outLines();
    ASSERT_GE(lines.size(), 3u) << r.out;
    // Vendor must not be empty, while url and email may be. Flags must be exactly 16.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("factory vendor=\"[^\"]+\" url=\"[^\"]*\" email=\"[^\"]*\" flags=16")))
        << lines[0];
    // The two class records share name, version, sdk and subcategories and differ only in category
    // and cid. The exact string comparison fixes each of them completely.
    EXPECT_EQ(lines[1], "class 0 category=\"Audio Module Class\" name=\"Kelvane3\" cid=F2AEE70D00DE4F4E5A4E54525A783739 "
                        "version=\"3.5.4\" sdk=\"VST 3.7.11\" subcategories=\"Fx|Dynamics\"");
    EXPECT_EQ(lines[2], "class 1 category=\"Plugin Compatibility Class\" name=\"Kelvane3\" "
                        "cid=F2AEE70F00DE4F4F5A4E54525A783739 version=\"3.5.4\" sdk=\"VST 3.7.11\" "
                        "subcategories=\"Fx|Dynamics\"");
    // Main input and sidechain, then the output; stereo until a host asks otherwise.
    ASSERT_EQ(lines.size(), 6u) << r.out;
    // Bus names may be any non-empty text without quotes. Only the direction, the kind and the
    // channel count are fixed.
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("bus in main \"[^\"]+\" channels=2"))) << lines[3];
    EXPECT_TRUE(std::regex_match(lines[4], std::regex("bus in aux \"[^\"]+\" channels=2"))) << lines[4];
    EXPECT_TRUE(std::regex_match(lines[5], std::regex("bus out main \"[^\"]+\" channels=2"))) << lines[5];
}

TEST(Kelvane3Bundle, ParamsListThePlugInsParametersAndTheHostBypass)
{
    const RunResult r = k3host({"params", kBundle});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto lines = r.outLines();
    // One header line, 114 plug-in parameters and the host bypass make 116 lines.
    ASSERT_EQ(lines.size(), 116u) << r.out;
    lines.erase(lines.begin()); // the header
    // For each of the 114 plug-in rows, field 0 is the id, which equals the row index, and field 1
    // is the title. Field 4 is the normalized default, which must lie in [0, 1]. Field 5 is the
    // plain default, which must lie between field 7 (min) and field 8 (max).
    for (size_t i = 0; i < 114; ++i) {
        const auto f = tabFields(lines[i]);
        ASSERT_EQ(f.size(), 11u) << lines[i];
        EXPECT_EQ(f[0], std::to_string(i)) << lines[i];
        EXPECT_FALSE(f[1].empty()) << lines[i];
        const double def = std::stod(f[4]);
        EXPECT_TRUE(def >= 0.0 && def <= 1.0) << lines[i];
        const double plain = std::stod(f[5]), lo = std::stod(f[7]), hi = std::stod(f[8]);
        EXPECT_TRUE(lo <= plain && plain <= hi) << lines[i];
    }
    // Once the header is erased, index 114 is the last row. That row is the host bypass, with an
    // id of 65536, outside the range 0 to 113, and its field 9 must mention bypass.
    const auto bypass = tabFields(lines[114]);
    EXPECT_EQ(bypass[0], "65536");
    EXPECT_EQ(bypass[1], "Bypass");
    EXPECT_NE(bypass[9].find("bypass"), std::string::npos) << lines[114];
    // The plug-in's own parameter 9 also has the title Bypass, which makes the title on its own
    // ambiguous.
    EXPECT_EQ(tabFields(lines[9])[1], "Bypass");
}

// The output does not depend on how the host cuts the audio into blocks, and with the host's
// bypass the file comes back unchanged once the bypass cross-fade has run.
TEST(Kelvane3Bundle, NullTestAtEveryBlockSize)
{
    TempDir dir;
    // The bypass comparison starts at frame 12000, half way through the 24000 frames.
    const size_t frames = 24000, settled = 12000; // 0.25 s leaves room for the bypass cross-fade
    for (int channels : {2, 1}) {
        const std::string in = dir.file("in" + std::to_string(channels) + ".wav");
        writeWav(in, testSignal(channels, frames));
        const Wav original = readWav(in);
        std::vector<std::vector<float>> reference;
        // The first block setting, 4096, sets the reference. Single frames, 64, random sizes and a
        // pattern that includes a zero-length block must all reproduce it exactly.
        for (const std::vector<std::string>& blocks :
             {std::vector<std::string>{"--block", "4096"}, {"--block", "1"}, {"--block", "64"}, {"--block", "random"},
              {"--block-pattern", "1,0,31,512,7,4096"}}) {
            SCOPED_TRACE(std::to_string(channels) + " channels, " + blocks[0] + " " + blocks[1]);
            std::vector<std::string> args = {"process", kBundle, in, dir.file("out.wav")};
            args.insert(args.end(), blocks.begin(), blocks.end());
            RunResult r = k3host(args);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            // k3host prints the number of frames it processed. No block setting may drop or add
            // frames.
            EXPECT_NE(r.out.find("frames=" + std::to_string(frames)), std::string::npos) << r.out;
            const Wav out = readWav(dir.file("out.wav"));
            ASSERT_EQ(out.channels.size(), size_t(channels));
            if (reference.empty())
                reference = out.channels;
            else
                EXPECT_TRUE(out.channels == reference) << "output depends on the block size";

            // This run uses the same arguments plus --bypass and overwrites out.wav. Host bypass
            // must report zero latency and keep the full length.
            args.push_back("--bypass");
            r = k3host(args);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_NE(r.out.find("latency=0"), std::string::npos) << r.out;
            const Wav bypassed = readWav(dir.file("out.wav"));
            ASSERT_EQ(bypassed.frames(), frames);
            // Only the frames from settled to the end must match the input exactly, because the
            // cross-fade changes the start.
            for (int c = 0; c < channels; ++c)
                EXPECT_TRUE(std::equal(bypassed.channels[c].begin() + settled, bypassed.channels[c].end(),
                                       original.channels[c].begin() + settled))
                    << "bypassed output differs from the input, channel " << c;
        }
    }
}

TEST(Kelvane3Bundle, RepeatedBypassTitleIsNamedById)
{
    TempDir dir;
    writeWav(dir.file("in.wav"), testSignal(2, 4800));
    // The title Bypass matches both #9 and #65536, so k3host must refuse it and name both ids in
    // its error.
    const RunResult ambiguous = k3host({"process", kBundle, dir.file("in.wav"), dir.file("a.wav"), "--set", "Bypass=1"});
    EXPECT_NE(ambiguous.exitCode, 0);
    EXPECT_NE(ambiguous.err.find("ambiguous"), std::string::npos) << ambiguous.err;
    EXPECT_NE(ambiguous.err.find("#9"), std::string::npos) << ambiguous.err;
    EXPECT_NE(ambiguous.err.find("#65536"), std::string::npos) << ambiguous.err;
    // Naming the parameter by id, or using the host's --bypass, resolves the ambiguity.
    EXPECT_EQ(k3host({"process", kBundle, dir.file("in.wav"), dir.file("b.wav"), "--set", "#9=1"}).exitCode, 0);
    EXPECT_EQ(k3host({"process", kBundle, dir.file("in.wav"), dir.file("c.wav"), "--bypass"}).exitCode, 0);
}

// A project saved by one run opens in the next, and saving again gives the same bytes.
TEST(Kelvane3Bundle, StateSavedByOneRunRestoresInTheNext)
{
    TempDir dir;
    writeWav(dir.file("in.wav"), testSignal(2, 4800));
    ASSERT_EQ(k3host({"process", kBundle, dir.file("in.wav"), dir.file("a.wav"), "--state-out", dir.file("a.state")}).exitCode, 0);
    // The second run loads the first run's state and saves it again without changing any setting.
    const RunResult r = k3host({"process", kBundle, dir.file("in.wav"), dir.file("b.wav"), "--state-in",
                                dir.file("a.state"), "--state-out", dir.file("b.state")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string a = readFile(dir.file("a.state"));
    EXPECT_EQ(a.substr(0, 4), "RIFF");
    // The restored and re-saved state must be byte for byte the same as the first.
    EXPECT_EQ(a, readFile(dir.file("b.state")));
}

// Channel configurations "1.1-1 1.2-1 2.2-2": main input, sidechain, output.
TEST(Kelvane3Bundle, ChannelLayoutsFollowTheConfigurations)
{
    TempDir dir;
    const struct {
        int main, sidechain;
        bool accepted;
    } table[] = {{2, 0, true}, {1, 0, true}, {1, 1, true}, {1, 2, true}, {2, 2, true}, {2, 1, false}, {3, 0, false}};
    for (const auto& row : table) {
        SCOPED_TRACE(std::to_string(row.main) + " in, sidechain " + std::to_string(row.sidechain));
        writeWav(dir.file("in.wav"), testSignal(row.main, 2400));
        std::vector<std::string> args = {"process", kBundle, dir.file("in.wav"), dir.file("out.wav")};
        if (row.sidechain) {
            writeWav(dir.file("sc.wav"), testSignal(row.sidechain, 2400));
            args.insert(args.end(), {"--sidechain", dir.file("sc.wav")});
        }
        // The previous output is deleted first, so a refused layout cannot leave an old file
        // behind for the checks.
        run({"/bin/rm", "-f", dir.file("out.wav")});
        const RunResult r = k3host(args);
        // A refusal must still be a normal exit with a code, never the death of the process by a
        // signal.
        EXPECT_EQ(r.signal, 0);
        if (row.accepted) {
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(readWav(dir.file("out.wav")).channels.size(), size_t(row.main));
        } else {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_NE(r.err.find("cannot take"), std::string::npos) << r.err;
        }
    }
}

// With the external detector, a loud sidechain compresses the quiet main signal and a silent
// one leaves it alone.
TEST(Kelvane3Bundle, SidechainDrivesTheDetector)
{
    TempDir dir;
    auto sine = [](int channels, float amplitude) {
        Wav w;
        w.channels.assign(channels, std::vector<float>(48000));
        for (auto& ch : w.channels)
            for (size_t i = 0; i < ch.size(); ++i) ch[i] = amplitude * float(std::sin(2 * M_PI * 220.0 * i / 48000));
        return w;
    };
    writeWav(dir.file("in.wav"), sine(2, 0.1f));
    writeWav(dir.file("quiet.wav"), sine(2, 0.001f));
    writeWav(dir.file("loud.wav"), sine(2, 0.9f));
    // Detector mode=1 switches to the external detector. The result is the RMS of channel 0 over
    // frames 24000 to 47999, in dB relative to the input sine's RMS of 0.1/√2 ≈ 0.0707. An output
    // RMS of 0.0354 gives about -6 dB.
    auto levelChange = [&](const std::string& sc) {
        const RunResult r = k3host({"process", kBundle, dir.file("in.wav"), dir.file("out.wav"), "--sidechain",
                                    dir.file(sc), "--set", "Detector mode=1"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const Wav out = readWav(dir.file("out.wav"));
        double s = 0;
        for (size_t i = 24000; i < 48000; ++i) s += double(out.channels[0][i]) * out.channels[0][i];
        return 20 * std::log10(std::sqrt(s / 24000) / (0.1 / std::sqrt(2.0)));
    };
    // The quiet sidechain must leave the level within 0.5 dB, and the loud one must lower it by
    // more than 6 dB.
    EXPECT_NEAR(levelChange("quiet.wav"), 0.0, 0.5);
    EXPECT_LT(levelChange("loud.wav"), -6.0);
}
