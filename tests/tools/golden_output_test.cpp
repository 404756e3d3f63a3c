// The plug-in's output over a table of settings stays within -100 dBFS (peak difference) of the
// golden runs kept in tests/tools/fixtures/golden: a guard for work that must not change what the
// plug-in computes. scripts/golden remakes the golden files from a chosen revision; it runs this
// program with K3_GOLDEN_RECORD set to the folder to write and K3_GOLDEN_BUNDLE (and optionally
// K3_GOLDEN_HOST) naming the plug-in (and k3host) to record from, then once more with
// K3_GOLDEN_CAUSED set for the rows that name a cause, from this tree's build.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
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
    std::vector<std::string> extra;  // further k3host options: automation points, block sizes
    std::string signal = "demo";
    int rate = 48000;
    double seconds = kSeconds;
    std::string cause; // why the output differs from the golden revision's (recorded from this tree)
};

// One row: a name, a tab, then items separated by ";" (see settings.txt).
Row parseRow(const std::string& line)
{
    Row r;
    const size_t tab = line.find('\t');
    r.name = line.substr(0, tab);
    if (tab == std::string::npos) return r;
    std::stringstream ss(line.substr(tab + 1));
    std::string item;
    auto after = [&item](const char* prefix) {
        const size_t n = std::strlen(prefix);
        return item.compare(0, n, prefix) == 0 ? item.substr(n) : std::string();
    };
    while (std::getline(ss, item, ';')) {
        if (item.empty()) continue;
        if (!after("state:").empty())
            r.states.push_back(after("state:"));
        else if (!after("auto:").empty())
            r.extra.insert(r.extra.end(), {"--automate", after("auto:")});
        else if (!after("block:").empty())
            r.extra.insert(r.extra.end(), {"--block", after("block:")});
        else if (!after("pattern:").empty())
            r.extra.insert(r.extra.end(), {"--block-pattern", after("pattern:")});
        else if (!after("signal:").empty())
            r.signal = after("signal:");
        else if (!after("seconds:").empty())
            r.seconds = std::stod(after("seconds:"));
        else if (!after("rate:").empty())
            r.rate = std::stoi(after("rate:"));
        else if (!after("cause:").empty())
            r.cause = after("cause:");
        else
            r.sets.push_back(item);
    }
    return r;
}

std::vector<Row> readTable()
{
    std::ifstream in(kFixtures + "/settings.txt");
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') rows.push_back(parseRow(line));
    return rows;
}

// Deterministic pink noise (Kellet's filter on uniform white noise from mt19937's own bits),
// scaled to a peak of -2 dBFS.
Wav pinkNoise(int channels, size_t frames, int rate, unsigned seed)
{
    Wav w;
    w.rate = rate;
    w.channels.assign(channels, std::vector<float>(frames));
    std::mt19937 rng(seed);
    double peak = 0.0;
    std::vector<std::vector<double>> x(channels, std::vector<double>(frames));
    for (int c = 0; c < channels; ++c) {
        double b[7] = {};
        for (size_t i = 0; i < frames; ++i) {
            const double white = rng() / 2147483648.0 - 1.0;
            b[0] = 0.99886 * b[0] + white * 0.0555179;
            b[1] = 0.99332 * b[1] + white * 0.0750759;
            b[2] = 0.96900 * b[2] + white * 0.1538520;
            b[3] = 0.86650 * b[3] + white * 0.3104856;
            b[4] = 0.55000 * b[4] + white * 0.5329522;
            b[5] = -0.7616 * b[5] - white * 0.0168980;
            x[c][i] = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362;
            b[6] = white * 0.115926;
            peak = std::max(peak, std::fabs(x[c][i]));
        }
    }
    const double scale = std::pow(10.0, -2.0 / 20.0) / peak;
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < frames; ++i) w.channels[c][i] = static_cast<float>(x[c][i] * scale);
    return w;
}

// The demo signal in bursts of 80 ms with 50 ms of digital silence between them.
Wav bursts(Wav w)
{
    const size_t on = w.rate * 80 / 1000, period = w.rate * 130 / 1000;
    for (auto& ch : w.channels)
        for (size_t i = 0; i < ch.size(); ++i)
            if (i % period >= on) ch[i] = 0.0f;
    return w;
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
    // Recording: the rows without a cause from the golden revision's build, or with
    // K3_GOLDEN_CAUSED set only the rows with one, from this tree's.
    const char* record = std::getenv("K3_GOLDEN_RECORD");
    const bool recordCaused = std::getenv("K3_GOLDEN_CAUSED") != nullptr;
    const std::string host = envOr("K3_GOLDEN_HOST", K3HOST_PATH);
    const std::string bundle = envOr("K3_GOLDEN_BUNDLE", K3_BUNDLE_PATH);

    TempDir dir;
    // Input and sidechain files by signal and rate, made when a row first asks for them.
    std::map<std::string, std::string> inputs;
    auto inputFor = [&](const std::string& signal, int rate, double seconds) {
        const std::string key = signal + "@" + std::to_string(rate) + "/" + std::to_string(seconds);
        auto it = inputs.find(key);
        if (it != inputs.end()) return it->second;
        const std::string path = dir.file(signal + "_" + std::to_string(inputs.size()) + ".wav");
        const size_t frames = static_cast<size_t>(seconds * rate);
        if (signal == "demo" || signal == "bursts") {
            EXPECT_EQ(run({host, "gen", path, "--seconds", std::to_string(seconds), "--rate", std::to_string(rate)})
                          .exitCode,
                      0);
            if (signal == "bursts") writeWav(path, bursts(readWav(path)));
        } else if (signal.rfind("pink", 0) == 0) {
            writeWav(path, pinkNoise(2, frames, rate, static_cast<unsigned>(std::stoul("0" + signal.substr(4)))));
        } else if (signal == "side") {
            writeWav(path, testSignal(2, frames, rate));
        } else {
            ADD_FAILURE() << "unknown signal " << signal;
        }
        return inputs[key] = path;
    };

    // The state every parameter at its default gives; rows edit it for what is not automatable.
    const std::vector<std::string> env{"HOME=" + dir.path()};
    ASSERT_EQ(run({host, "process", bundle, inputFor("side", 48000, kSeconds), dir.file("out.wav"), "--state-out",
                   dir.file("default.state")},
                  env)
                  .exitCode,
              0);
    const std::string defaultState = readFile(dir.file("default.state"));

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (record && recordCaused != !row.cause.empty()) continue;
        std::vector<std::string> args{host,        "process", bundle, inputFor(row.signal, row.rate, row.seconds),
                                      dir.file("out.wav"), "--no-progress"};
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
            args.push_back(inputFor("side", row.rate, row.seconds));
        }
        for (const std::string& s : row.sets) {
            args.push_back("--set");
            args.push_back(s);
        }
        args.insert(args.end(), row.extra.begin(), row.extra.end());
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
        EXPECT_LT(worstDb, kToleranceDb) << "largest difference at frame " << at
                                         << (row.cause.empty() ? "" : " (recorded from the fixed code: " + row.cause + ")");
    }
}
