// The demo signal: its format follows the options, it is music-like (loud enough, below full
// scale, different on the two sides) and the same file, byte for byte, on every run.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include "support/ToolRunner.h"

using namespace k3test;

TEST(K3hostGen, FormatFollowsTheOptions)
{
    TempDir dir;
    const struct {
        std::vector<std::string> options;
        int rate, channels;
        size_t frames;
    } table[] = {
        {{}, 48000, 2, 480000},
        {{"--seconds", "1.5"}, 48000, 2, 72000},
        {{"--seconds", "1", "--rate", "44100", "--channels", "1"}, 44100, 1, 44100},
        {{"--seconds", "0.5", "--rate", "96000", "--channels", "4"}, 96000, 4, 48000},
    };
    for (const auto& row : table) {
        std::vector<std::string> args = {"gen", dir.file("demo.wav")};
        args.insert(args.end(), row.options.begin(), row.options.end());
        const RunResult r = k3host(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Wav w = readWav(dir.file("demo.wav"));
        EXPECT_EQ(w.rate, row.rate);
        EXPECT_EQ(w.channels.size(), size_t(row.channels));
        EXPECT_EQ(w.frames(), row.frames);
    }
}

TEST(K3hostGen, SignalIsMusicLikeAndRepeatable)
{
    TempDir dir;
    ASSERT_EQ(k3host({"gen", dir.file("a.wav"), "--seconds", "4"}).exitCode, 0);
    // The second file is written in a later second of the clock: nothing in the file may depend on it.
    const std::time_t first = std::time(nullptr);
    while (std::time(nullptr) == first)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(k3host({"gen", dir.file("b.wav"), "--seconds", "4"}).exitCode, 0);
    EXPECT_EQ(readFile(dir.file("a.wav")), readFile(dir.file("b.wav")));
    const Wav w = readWav(dir.file("a.wav"));
    double peak = 0, sum = 0, sideSum = 0;
    for (size_t i = 0; i < w.frames(); ++i) {
        const double l = w.channels[0][i], r = w.channels[1][i];
        peak = std::max({peak, std::fabs(l), std::fabs(r)});
        sum += l * l;
        sideSum += (l - r) * (l - r);
    }
    const double rmsDb = 10 * std::log10(sum / w.frames());
    EXPECT_LT(peak, 1.0);
    EXPECT_GT(peak, 0.25);
    EXPECT_GT(rmsDb, -30.0);
    EXPECT_LT(rmsDb, -6.0);
    EXPECT_GT(sideSum, 0.01 * sum); // the two sides differ

    // Level changes over time (envelopes), not a steady tone: compare 50 ms windows.
    double quietest = 1e9, loudest = 0;
    for (size_t start = 0; start + 2400 <= w.frames(); start += 2400) {
        double s = 0;
        for (size_t i = start; i < start + 2400; ++i) s += double(w.channels[0][i]) * w.channels[0][i];
        quietest = std::min(quietest, s);
        loudest = std::max(loudest, s);
    }
    EXPECT_GT(10 * std::log10(loudest / std::max(quietest, 1e-12)), 6.0);
}
