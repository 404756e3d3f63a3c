// The plug-in's output over a table of settings stays within -100 dBFS (peak difference) of the
// golden runs kept in tests/tools/fixtures/golden: a guard for work that must not change what the
// plug-in computes. scripts/golden remakes the golden files from a chosen build; it runs this
// program with K3_GOLDEN_RECORD set to the folder to write and K3_GOLDEN_HOST and K3_GOLDEN_BUNDLE
// naming the k3host and the plug-in to record from.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ToolRunner.h"

using namespace k3test;

namespace {

const std::string kFixtures = std::string(K3_SOURCE_DIR) + "/tests/tools/fixtures/golden";
constexpr double kSeconds = 0.4;
constexpr double kToleranceDb = -100.0;
// Stored as 24-bit FLAC with 12 dB of headroom: a step of 2^-21, so the storage error is at most
// 2^-22 (-132 dBFS), far below the tolerance.
constexpr double kScale = 2097152.0; // 2^21

struct Row {
    std::string name;
    std::vector<std::string> sets;   // "Title=value" for --set
    std::vector<std::string> states; // "Title=value" written into the saved state
};

std::vector<Row> readTable()
{
    std::ifstream in(kFixtures + "/settings.txt");
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        Row r;
        const size_t tab = line.find('\t');
        r.name = line.substr(0, tab);
        if (tab != std::string::npos) {
            std::stringstream ss(line.substr(tab + 1));
            std::string item;
            while (std::getline(ss, item, ';')) {
                if (item.rfind("state:", 0) == 0)
                    r.states.push_back(item.substr(6));
                else if (!item.empty())
                    r.sets.push_back(item);
            }
        }
        rows.push_back(r);
    }
    return rows;
}

std::string envOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

void writeGolden(const std::string& path, const Wav& w)
{
    SF_INFO info{};
    info.samplerate = w.rate;
    info.channels = static_cast<int>(w.channels.size());
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << path;
    std::vector<int> inter(w.frames() * w.channels.size());
    for (size_t i = 0; i < w.frames(); ++i)
        for (size_t c = 0; c < w.channels.size(); ++c) {
            const double q = std::clamp(std::nearbyint(w.channels[c][i] * kScale), -8388607.0, 8388607.0);
            inter[i * w.channels.size() + c] = static_cast<int>(q) * 256; // the top 24 bits are stored
        }
    sf_writef_int(f, inter.data(), static_cast<sf_count_t>(w.frames()));
    sf_close(f);
}

// The golden file as doubles, one vector per channel; empty when it cannot be read.
std::vector<std::vector<double>> readGolden(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<int> inter(static_cast<size_t>(info.frames) * info.channels);
    sf_readf_int(f, inter.data(), info.frames);
    sf_close(f);
    std::vector<std::vector<double>> out(info.channels, std::vector<double>(static_cast<size_t>(info.frames)));
    for (sf_count_t i = 0; i < info.frames; ++i)
        for (int c = 0; c < info.channels; ++c) out[c][i] = (inter[i * info.channels + c] / 256) / kScale;
    return out;
}

} // namespace

TEST(GoldenOutput, EverySettingMatchesItsGoldenRun)
{
    const std::vector<Row> rows = readTable();
    ASSERT_GE(rows.size(), 10u) << "settings table missing";
    const char* record = std::getenv("K3_GOLDEN_RECORD");
    const std::string host = envOr("K3_GOLDEN_HOST", K3HOST_PATH);
    const std::string bundle = envOr("K3_GOLDEN_BUNDLE", K3_BUNDLE_PATH);

    TempDir dir;
    const std::string in = dir.file("in.wav"), side = dir.file("side.wav");
    ASSERT_EQ(run({host, "gen", in, "--seconds", std::to_string(kSeconds)}).exitCode, 0);
    writeWav(side, testSignal(2, static_cast<size_t>(kSeconds * 48000)));

    // The state every parameter at its default gives; rows edit it for what is not automatable.
    const std::vector<std::string> env{"HOME=" + dir.path()};
    ASSERT_EQ(run({host, "process", bundle, side, dir.file("out.wav"), "--state-out", dir.file("default.state")}, env)
                  .exitCode,
              0);
    const std::string defaultState = readFile(dir.file("default.state"));

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args{host, "process", bundle, in, dir.file("out.wav"), "--no-progress"};
        if (!row.states.empty()) {
            std::string state = defaultState;
            for (const std::string& s : row.states) {
                const size_t eq = s.find('=');
                const std::string key = "<Param name=\"" + s.substr(0, eq) + "\" val=\"";
                const size_t at = state.find(key);
                ASSERT_NE(at, std::string::npos) << s;
                const size_t end = state.find('"', at + key.size());
                // Same text width as the saved value: the chunk's size fields stay right.
                char value[32];
                std::snprintf(value, sizeof value, "%.6f", std::stod(s.substr(eq + 1)));
                ASSERT_EQ(end - at - key.size(), std::string(value).size()) << s;
                state.replace(at + key.size(), end - at - key.size(), value);
            }
            writeFile(dir.file("row.state"), state);
            args.push_back("--state-in");
            args.push_back(dir.file("row.state"));
        }
        if (row.name.rfind("sidechain", 0) == 0) {
            args.push_back("--sidechain");
            args.push_back(side);
        }
        for (const std::string& s : row.sets) {
            args.push_back("--set");
            args.push_back(s);
        }
        const RunResult r = run(args, env);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Wav out = readWav(dir.file("out.wav"));
        ASSERT_EQ(out.channels.size(), 2u);

        const std::string golden = (record ? std::string(record) : kFixtures) + "/" + row.name + ".flac";
        if (record) {
            writeGolden(golden, out);
            continue;
        }
        const auto expected = readGolden(golden);
        ASSERT_EQ(expected.size(), out.channels.size()) << "no golden file " << golden;
        double worst = 0.0;
        size_t at = 0;
        for (size_t c = 0; c < expected.size(); ++c) {
            ASSERT_EQ(expected[c].size(), out.channels[c].size());
            for (size_t i = 0; i < expected[c].size(); ++i) {
                const double d = std::fabs(out.channels[c][i] - expected[c][i]);
                if (!(d <= worst)) {
                    worst = d;
                    at = i;
                }
            }
        }
        const double worstDb = 20.0 * std::log10(std::max(worst, 1e-30));
        EXPECT_LT(worstDb, kToleranceDb) << "largest difference at frame " << at;
    }
}
