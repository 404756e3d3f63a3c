// Kelvane3 through k3host: set values compress as the transfer curve says, the reported latency
// is the delay an impulse measures, and a saved state with host bypass comes back whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/ImpulseDelay.h"
#include "support/ToolRunner.h"

using namespace k3test;

namespace {

const std::string kBundle = K3_BUNDLE_PATH;
constexpr int kRate = 48000;

double peakDb(const std::vector<float>& v, size_t from, size_t to)
{
    float p = 0.f;
    for (size_t i = from; i < to && i < v.size(); ++i)
        p = std::max(p, std::fabs(v[i]));
    return 20.0 * std::log10(std::max(p, 1e-12f));
}

Wav sine(double levelDb, double seconds, double hz = 1000.0)
{
    Wav w;
    w.channels.assign(2, std::vector<float>(static_cast<size_t>(seconds * kRate)));
    const double a = std::pow(10.0, levelDb / 20.0);
    for (auto& c : w.channels)
        for (size_t i = 0; i < c.size(); ++i)
            c[i] = static_cast<float>(a * std::sin(2.0 * M_PI * hz * i / kRate));
    return w;
}

int lastLatency(const std::string& out)
{
    const size_t at = out.rfind("latency=");
    return at == std::string::npos ? -1 : std::stoi(out.substr(at + 8));
}

// The state that k3host saves with every parameter at its default.
std::string defaultState(const TempDir& dir)
{
    writeWav(dir.file("short.wav"), sine(-40.0, 0.05));
    const RunResult r = k3host({"process", kBundle, dir.file("short.wav"), dir.file("short-out.wav"), "--state-out",
                                dir.file("default.state")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return readFile(dir.file("default.state"));
}

} // namespace

// Steady sines through the classic curve with a hard knee: out = T + (in - T) / R above the threshold.
TEST(Kelvane3Processing, SetValuesCompressAsTheCurveSays)
{
    TempDir dir;
    const struct {
        double inDb, threshold, ratio, expectedDb;
    } table[] = {
        {-10.0, -20.0, 4.0, -17.5},
        {-6.0, -30.0, 2.0, -18.0},
        {-30.0, -20.0, 4.0, -30.0}, // below the threshold: untouched
    };
    for (const auto& row : table) {
        SCOPED_TRACE("in " + std::to_string(row.inDb) + " T " + std::to_string(row.threshold) + " R " +
                     std::to_string(row.ratio));
        writeWav(dir.file("in.wav"), sine(row.inDb, 1.5));
        const RunResult r = k3host({"process", kBundle, dir.file("in.wav"), dir.file("out.wav"), "--set",
                                    "Threshold=" + std::to_string(row.threshold), "--set",
                                    "Ratio=" + std::to_string(row.ratio), "--set", "Knee=0", "--set", "Attack=0",
                                    "--set", "Release=500"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Wav out = readWav(dir.file("out.wav"));
        ASSERT_EQ(out.channels.size(), 2u);
        for (const auto& c : out.channels)
            EXPECT_NEAR(peakDb(c, kRate, c.size()), row.expectedDb, 0.1);
    }
}

// Oversampling is not automatable, so each factor comes in through a saved state; look-ahead and
// the limiter are set as values. An impulse below the threshold must come out at the latency: in a
// host that offers its run loop in the initialize context, and in one that offers it only to an
// editor's frame (none open), which reads the latency after its set-up (offline there). That host
// hears of a latency change from the plug-in's own thread, whenever its clock says, and activates
// the plug-in again then, which clears the audio held: its settings come in a saved state, as a
// project brings them, so that no change is left to tell once it is active.
TEST(Kelvane3Processing, ReportedLatencyIsTheImpulseDelay)
{
    for (const std::vector<std::string>& runLoop :
         {std::vector<std::string>{}, std::vector<std::string>{"--run-loop", "editor", "--offline"}}) {
        SCOPED_TRACE(runLoop.empty() ? "run loop in the context" : "run loop only in an editor's frame");
        TempDir dir;
        const std::string base = defaultState(dir);
        const std::string osParam = "<Param name=\"OS mode\" val=\"0.000000\"";
        ASSERT_NE(base.find(osParam), std::string::npos);

        Wav impulse;
        impulse.channels.assign(2, std::vector<float>(kRate, 0.f));
        const size_t at = 24000; // the limiter's delays have glided to their length by then
        impulse.channels[0][at] = impulse.channels[1][at] = 0.05f;
        writeWav(dir.file("impulse.wav"), impulse);

        const std::vector<std::vector<std::string>> settings = {
            {},
            {"--set", "LA budget=10ms", "--set", "LA Time10ms=5"},
            {"--set", "Limiter mode=Peak"},
            {"--set", "LA budget=10ms", "--set", "LA Time10ms=5", "--set", "Limiter mode=True Peak"},
        };
        for (int os = 0; os <= 3; ++os) {
            int plainLatency = -1; // of the first setting: no look-ahead, no limiter
            std::string state = base;
            state.replace(state.find(osParam), osParam.size(),
                          "<Param name=\"OS mode\" val=\"" + std::to_string(os) + ".000000\"");
            writeFile(dir.file("os.state"), state);
            for (size_t s = 0; s < settings.size(); ++s) {
                SCOPED_TRACE("OS mode " + std::to_string(os) + ", setting " + std::to_string(s));
                std::vector<std::string> args = {"process", kBundle, dir.file("impulse.wav"), dir.file("out.wav"),
                                                 "--state-in", dir.file("os.state")};
                if (runLoop.empty()) {
                    args.insert(args.end(), settings[s].begin(), settings[s].end());
                } else {
                    std::vector<std::string> save = {"process", kBundle, dir.file("short.wav"),
                                                     dir.file("short-out.wav"), "--state-in", dir.file("os.state"),
                                                     "--state-out", dir.file("set.state")};
                    save.insert(save.end(), settings[s].begin(), settings[s].end());
                    const RunResult saved = k3host(save);
                    ASSERT_EQ(saved.exitCode, 0) << saved.err;
                    args[5] = dir.file("set.state");
                }
                args.insert(args.end(), runLoop.begin(), runLoop.end());
                const RunResult r = k3host(args);
                ASSERT_EQ(r.exitCode, 0) << r.err;
                const int latency = lastLatency(r.out);
                const std::vector<float> y = readWav(dir.file("out.wav")).channels[0];
                const size_t peak = static_cast<size_t>(
                    std::max_element(y.begin(), y.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
                    y.begin());
                if (os == 0) {
                    EXPECT_EQ(static_cast<int>(peak - at), latency);
                } else {
                    // The limiter's fixed delay at the processing rate need not be a whole number of
                    // host samples: the reported latency is the nearest whole sample.
                    EXPECT_LE(std::fabs(ImpulseDelay(y.data(), y.size(), at, latency) - latency), 0.5 + 1e-3);
                }
                if (os > 0) {
                    EXPECT_GT(latency, 0);
                }
                // The look-ahead is in use: its window adds to the latency.
                if (s == 0)
                    plainLatency = latency;
                else if (s == 1)
                    EXPECT_GE(latency, plainLatency + 480);
            }
        }
    }
}

// Noise in level steps at 192 kHz with 4x oversampling, the detector's momentary loudness and the
// look-ahead budget automated: settings that wait for buffers of new lengths. However fast the
// machine, four renders give the same output bit for bit, offline (where the buffers are made at
// the point) and in k3host's real-time mode (where its timers follow the processed audio).
TEST(Kelvane3Processing, RendersRepeatBitForBit)
{
    TempDir dir;
    std::string state = defaultState(dir);
    const std::string osParam = "<Param name=\"OS mode\" val=\"0.000000\"";
    ASSERT_NE(state.find(osParam), std::string::npos);
    state.replace(state.find(osParam), osParam.size(), "<Param name=\"OS mode\" val=\"2.000000\"");
    writeFile(dir.file("os4.state"), state);

    constexpr int rate = 192000;
    Wav noise;
    noise.rate = rate;
    noise.channels.assign(2, std::vector<float>(rate * 3 / 10));
    uint32_t seed = 1;
    const double levelsDb[] = {-30, -6, -20, -3, -25, -10};
    for (size_t i = 0; i < noise.channels[0].size(); ++i) {
        const double a = std::pow(10.0, levelsDb[i * 6 / noise.channels[0].size()] / 20.0);
        for (auto& c : noise.channels) {
            seed = seed * 1664525u + 1013904223u;
            c[i] = static_cast<float>(a * (seed / 4294967296.0 * 2.0 - 1.0));
        }
    }
    writeWav(dir.file("noise.wav"), noise);

    for (const char* mode : {"--offline", ""}) {
        SCOPED_TRACE(*mode ? "offline" : "real time");
        std::vector<std::vector<float>> first;
        for (int run = 0; run < 4; ++run) {
            std::vector<std::string> args = {"process", kBundle, dir.file("noise.wav"), dir.file("out.wav"),
                                             "--state-in", dir.file("os4.state"), "--set",
                                             "Detector measurement mode=ML", "--automate", "LA budget@0.12=5ms",
                                             "--block", "64"};
            if (*mode) args.push_back(mode);
            const RunResult r = k3host(args);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const Wav out = readWav(dir.file("out.wav"));
            if (run == 0) {
                first = out.channels;
                continue;
            }
            ASSERT_EQ(out.channels.size(), first.size());
            for (size_t c = 0; c < first.size(); ++c)
                EXPECT_TRUE(out.channels[c] == first[c]) << "render " << run << ", channel " << c;
        }
    }
}

// Several values, the host bypass and the A/B text survive a save in one run and a restore in the next.
TEST(Kelvane3Processing, StateWithValuesAndBypassRoundTrips)
{
    TempDir dir;
    writeWav(dir.file("in.wav"), sine(-12.0, 0.1));
    const RunResult a = k3host({"process", kBundle, dir.file("in.wav"), dir.file("a.wav"), "--bypass", "--set",
                                "Threshold=-31.5", "--set", "Ratio=7", "--set", "Clip mode=Tanh", "--set",
                                "Detector EQ1 type=BELL", "--set", "Mix=55", "--state-out", dir.file("a.state")});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    const std::string saved = readFile(dir.file("a.state"));
    ASSERT_GE(saved.size(), 8u);
    EXPECT_EQ(saved.substr(saved.size() - 4), std::string("\x01\0\0\0", 4)) << "bypass flag";
    for (const char* expected : {"name=\"Threshold\" val=\"-31.500000\"", "name=\"Ratio\" val=\"7.000000\"",
                                 "name=\"Clip mode\" val=\"2.000000\"", "name=\"Mix\" val=\"55.000000\""})
        EXPECT_NE(saved.find(expected), std::string::npos) << expected;

    const RunResult b = k3host({"process", kBundle, dir.file("in.wav"), dir.file("b.wav"), "--state-in",
                                dir.file("a.state"), "--state-out", dir.file("b.state")});
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(readFile(dir.file("b.state")), saved);
    // Restored bypass: after the cross-fade the output is the input.
    const Wav in = readWav(dir.file("in.wav")), out = readWav(dir.file("b.wav"));
    for (size_t i = 3 * in.frames() / 4; i < in.frames(); ++i)
        ASSERT_NEAR(out.channels[0][i], in.channels[0][i], 1e-6f) << "frame " << i;
}

// The plug-in applies a block's points at its start; k3host cuts the block at each point, so that
// a point takes effect at its own sample. Kept whole (--no-split) the block takes it early.
TEST(Kelvane3Processing, AutomationTakesEffectAtItsOwnSample)
{
    TempDir dir;
    writeWav(dir.file("in.wav"), sine(-40.0, 0.5));
    const std::vector<float> x = readWav(dir.file("in.wav")).channels[0];
    const size_t point = 10000, blockStart = 8192; // the third block of 4096 frames holds the point
    for (const bool split : {true, false}) {
        SCOPED_TRACE(split ? "split" : "whole blocks");
        std::vector<std::string> args = {"process", kBundle, dir.file("in.wav"), dir.file("out.wav"), "--block",
                                         "4096", "--automate", "Output gain@0.2083333333=-20"};
        if (!split) args.push_back("--no-split");
        const RunResult r = k3host(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<float> y = readWav(dir.file("out.wav")).channels[0];
        const size_t change = split ? point : blockStart;
        for (size_t i = blockStart - 1000; i < point + 1000; ++i) {
            if (std::fabs(x[i]) < 1e-3f) continue;
            ASSERT_NEAR(y[i] / x[i], i < change ? 1.0 : 0.1, 1e-3) << "frame " << i;
        }
    }
}

// --compensate: the output lines up with the input sample for sample and keeps its length; an
// impulse just before the end comes out of the latency's tail.
TEST(Kelvane3Processing, CompensatedOutputLinesUpWithTheInput)
{
    TempDir dir;
    const size_t frames = 24000, first = 10000, last = frames - 10; // after the fade-in that follows a set-up
    Wav impulses;
    impulses.channels.assign(2, std::vector<float>(frames, 0.f));
    for (auto& c : impulses.channels) c[first] = c[last] = 0.02f;
    writeWav(dir.file("in.wav"), impulses);
    auto peaks = [](const std::vector<float>& y) {
        std::vector<size_t> at;
        for (size_t i = 0; i < y.size(); ++i)
            if (std::fabs(y[i]) > 0.01f) at.push_back(i);
        return at;
    };
    const std::vector<std::string> lookAhead = {"--set", "LA budget=10ms", "--set", "LA Time10ms=5"};
    for (const char* block : {"512", "random"}) {
        SCOPED_TRACE(block);
        std::vector<std::string> args = {"process", kBundle, dir.file("in.wav"), dir.file("out.wav"), "--block", block};
        args.insert(args.end(), lookAhead.begin(), lookAhead.end());
        RunResult r = k3host(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const int latency = lastLatency(r.out);
        ASSERT_GT(latency, 10);
        EXPECT_EQ(peaks(readWav(dir.file("out.wav")).channels[0]), std::vector<size_t>{first + latency})
            << "without compensation the output is delayed and the last impulse is cut off";

        args.push_back("--compensate");
        r = k3host(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        EXPECT_EQ(lastLatency(r.out), latency);
        const Wav out = readWav(dir.file("out.wav"));
        ASSERT_EQ(out.frames(), frames);
        for (const auto& c : out.channels) {
            EXPECT_EQ(peaks(c), (std::vector<size_t>{first, last}));
            EXPECT_NEAR(c[first], 0.02f, 1e-4f);
            EXPECT_NEAR(c[last], 0.02f, 1e-4f);
        }
    }
}
