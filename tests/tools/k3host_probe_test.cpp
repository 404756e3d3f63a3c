// What k3host hands a plug-in, seen through K3Probe (built with k3host): parameter points at
// their sample offsets whatever the block sizes, plain values through the plug-in's own
// conversion, the run-loop timer every 20 ms of audio, latency changes, state in and out.
#include <gtest/gtest.h>

#include <cstring>

#include "support/ToolRunner.h"

using namespace k3test;

namespace {

const std::string kProbe = std::string(K3_BUILD_DIR) + "/K3Probe.vst3";

struct Mark {
    size_t frame;
    float value;
    bool operator==(const Mark& o) const { return frame == o.frame && value == o.value; }
};

// The probe writes 10 + value into its last channel at each delivered point.
std::vector<Mark> marks(const Wav& w)
{
    std::vector<Mark> found;
    const std::vector<float>& last = w.channels.back();
    for (size_t i = 0; i < last.size(); ++i)
        if (last[i] >= 9.5f) found.push_back({i, last[i] - 10.0f});
    return found;
}

// One double of the probe's state: magic (4 bytes), then Gain, Probe, Ticks / 1e6, Latency.
double stateValue(const std::string& state, int index)
{
    double v = 0;
    if (state.size() >= 4 + 8 * size_t(index + 1)) std::memcpy(&v, state.data() + 4 + 8 * index, 8);
    return v;
}

class Probe : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(exists(kProbe)) << "build the K3Probe target (it comes with k3host)";
        writeWav(dir.file("in.wav"), testSignal(2, 48000));
    }
    RunResult process(std::vector<std::string> extra, const std::string& out = "out.wav")
    {
        std::vector<std::string> args = {"process", kProbe, dir.file("in.wav"), dir.file(out)};
        args.insert(args.end(), extra.begin(), extra.end());
        return k3host(args);
    }
    TempDir dir;
};

} // namespace

// Blocks are cut at points by default; kept whole (--no-split), a block carries several points,
// each at its offset. Either way each point lands on its own frame.
TEST_F(Probe, SeveralPointsPerBlockArriveAtTheirOffsets)
{
    // Frames 4100, 4200 and 8000 all lie in the second 4096-frame block; 0.25 is frame 12000. The
    // value set for the whole file arrives at frame 0, also after the block of no frames before it.
    const std::vector<std::string> points = {"--set",      "Probe=0.0625",
                                             "--automate", "Probe@0.0854166667=0.25",
                                             "--automate", "Probe@0.0875=0.5",
                                             "--automate", "Probe@0.1666666667=0.75",
                                             "--automate", "Probe@0.25=0.125"};
    const std::vector<Mark> expected = {{0, 0.0625f}, {4100, 0.25f}, {4200, 0.5f}, {8000, 0.75f}, {12000, 0.125f}};
    for (const std::vector<std::string>& blocks :
         {std::vector<std::string>{"--block", "4096"}, {"--block", "1"}, {"--block", "64"}, {"--block", "random"},
          {"--block-pattern", "1,0,4099,97,3000"}}) {
        for (const bool split : {true, false}) {
            SCOPED_TRACE(blocks[0] + " " + blocks[1] + (split ? "" : " --no-split"));
            std::vector<std::string> args = points;
            args.insert(args.end(), blocks.begin(), blocks.end());
            if (!split) args.push_back("--no-split");
            const RunResult r = process(args);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const Wav out = readWav(dir.file("out.wav"));
            EXPECT_EQ(marks(out), expected);
            // Everything else passes unchanged in the first channel.
            const Wav in = readWav(dir.file("in.wav"));
            EXPECT_TRUE(out.channels[0] == in.channels[0]);
        }
    }
}

TEST_F(Probe, PlainValuesUseThePlugInsConversion)
{
    // Gain is plain 0..2 over normalised 0..1: plain 0.5 halves the signal exactly.
    ASSERT_EQ(process({"--set", "Gain=0.5"}).exitCode, 0);
    const Wav in = readWav(dir.file("in.wav")), out = readWav(dir.file("out.wav"));
    for (size_t i = 0; i < in.frames(); i += 997) EXPECT_EQ(out.channels[1][i], in.channels[1][i] * 0.5f) << i;
}

TEST_F(Probe, RunLoopTimerTicksEvery20msOfAudio)
{
    for (const char* block : {"4096", "1"}) {
        SCOPED_TRACE(block);
        ASSERT_EQ(process({"--block", block, "--state-out", dir.file("s.state")}).exitCode, 0);
        const double ticks = stateValue(readFile(dir.file("s.state")), 2) * 1e6;
        // 1 s of audio: 50 ticks by audio time; a slow machine may add some by wall time.
        EXPECT_GE(ticks, 49.5);
        EXPECT_LE(ticks, 200.0);
    }
}

TEST_F(Probe, LatencyChangesAreReportedAndApplied)
{
    const RunResult r = process({"--set", "Latency=100", "--automate", "Latency@0.5=256"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.outLines(), (std::vector<std::string>{"latency=0", "latency=100", "latency=256", "frames=48000"}));
}

TEST_F(Probe, StateGoesOutAndComesBack)
{
    ASSERT_EQ(process({"--set", "Gain=0.25", "--state-out", dir.file("a.state")}, "a.wav").exitCode, 0);
    EXPECT_DOUBLE_EQ(stateValue(readFile(dir.file("a.state")), 0), 0.125);
    ASSERT_EQ(process({"--state-in", dir.file("a.state")}, "b.wav").exitCode, 0);
    EXPECT_TRUE(readWav(dir.file("a.wav")).channels == readWav(dir.file("b.wav")).channels);

    writeFile(dir.file("bad.state"), "K3PR but not a state");
    const RunResult bad = process({"--state-in", dir.file("bad.state")}, "c.wav");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("rejected the state"), std::string::npos) << bad.err;
    EXPECT_FALSE(exists(dir.file("c.wav")));
}

TEST_F(Probe, MonoFilesUseAMonoBus)
{
    writeWav(dir.file("mono.wav"), testSignal(1, 4800));
    const RunResult r = k3host({"process", kProbe, dir.file("mono.wav"), dir.file("m.wav"), "--automate", "Probe@0.01=0.5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Wav out = readWav(dir.file("m.wav"));
    ASSERT_EQ(out.channels.size(), 1u);
    EXPECT_EQ(marks(out), (std::vector<Mark>{{480, 0.5f}}));
}

// A plug-in that crashes takes k3host down with one line naming the step, and exit status 3.
TEST_F(Probe, CrashInThePlugInEndsInOneErrorLine)
{
    const struct {
        const char* where;
        std::vector<std::string> args;
        const char* line;
    } table[] = {
        {"entry", {"info", kProbe}, "k3host: error: crashed (segmentation fault) while loading the module"},
        {"process", {"process", kProbe, dir.file("in.wav"), dir.file("crash.wav")},
         "k3host: error: crashed (segmentation fault) while processing audio"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.where);
        const RunResult r = k3host(row.args, {std::string("K3PROBE_CRASH=") + row.where});
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.errLines(), std::vector<std::string>{row.line});
        EXPECT_FALSE(exists(dir.file("crash.wav")));
    }
}
