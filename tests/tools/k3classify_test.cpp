// k3classify: one line per verdict every 0.512 s from 2.048 s on, at each supported rate, with the
// channels mixed to mono and one clear error otherwise; and the share of verdicts 1 it gives on
// speech (espeak-ng), steady tones, music-like signals (k3host gen) and noise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "support/ToolRunner.h"

using namespace k3test;

namespace {

const std::string kClassify = std::string(K3_BUILD_DIR) + "/k3classify";
constexpr double kPi = 3.14159265358979323846;

// times and values are filled together, so index k in each refers to the same verdict.
struct Verdicts {
    std::vector<double> times;
    std::vector<int> values;
    // The share is the fraction of verdicts equal to 1, and an empty list gives -1, so an empty
    // run also fails a lower bound of 0.0.
    double share() const
    {
        double ones = 0;
        for (int v : values) ones += v;
        return values.empty() ? -1.0 : ones / double(values.size());
    }
};

// Runs k3classify on the file and checks the form of every line: "<seconds, 3 decimals>\t<0|1>".
Verdicts classify(const std::string& path)
{
    const RunResult r = run({kClassify, path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Any output on standard error counts as a failure, even when the exit code is 0.
    EXPECT_EQ(r.err, "");
    Verdicts v;
    for (const std::string& line : r.outLines()) {
        const std::vector<std::string> f = tabFields(line);
        EXPECT_EQ(f.size(), 2u) << line;
        // A malformed line is reported and then skipped, so the later checks only ever parse two
        // fields.
        if (f.size() != 2) continue;
        const size_t dot = f[0].find('.');
        // Exactly three decimals are required: for "2.048" the size is 5 and the dot is at 1,
        // which leaves 4.
        EXPECT_TRUE(dot != std::string::npos && f[0].size() - dot == 4) << line;
        EXPECT_TRUE(f[1] == "0" || f[1] == "1") << line;
        v.times.push_back(std::stod(f[0]));
        v.values.push_back(std::stoi(f[1]));
    }
    return v;
}

// The sines are summed and scaled by 0.5 over their count, which keeps the peak at or below 0.5,
// and every channel carries the same samples.
Wav tones(int rate, double seconds, const std::vector<double>& hz, int channels = 1)
{
    Wav w;
    w.rate = rate;
    w.channels.assign(channels, std::vector<float>(size_t(seconds * rate)));
    for (size_t i = 0; i < w.frames(); ++i) {
        double s = 0;
        for (double f : hz) s += std::sin(2 * kPi * f * double(i) / rate);
        for (auto& c : w.channels) c[i] = float(0.5 * s / double(hz.size()));
    }
    return w;
}

Wav whiteNoise(int rate, double seconds)
{
    Wav w;
    w.rate = rate;
    w.channels.assign(1, std::vector<float>(size_t(seconds * rate)));
    // The fixed seed gives the same noise on every run, so the shares do not change between runs.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> uni(-0.5f, 0.5f);
    for (float& v : w.channels[0]) v = uni(rng);
    return w;
}

// English from espeak-ng (22050 Hz), converted by sox to the rate: about 16 s in the default voice,
// or about 14 s in a slower higher voice.
std::string speech(const TempDir& dir, int rate, bool secondVoice = false)
{
    const std::string stem = secondVoice ? "voice2-" : "voice1-";
    const std::string raw = dir.file(stem + "22050.wav"), out = dir.file(stem + std::to_string(rate) + ".wav");
    // Within one TempDir, the espeak-ng output is made once per voice and the sox conversion once
    // per rate, and later calls reuse the files.
    if (!exists(raw)) {
        const RunResult r =
            secondVoice
                ? run({"/usr/bin/espeak-ng", "-v", "en+f3", "-s", "120", "-w", raw,
                       "Please remember to bring your passport and two photographs to the office on Monday "
                       "morning. The forms must be signed in blue ink, and the fee is paid at the counter."})
                : run({"/usr/bin/espeak-ng", "-w", raw,
                       "The quick brown fox jumps over the lazy dog. Every morning I walk to the station, buy a "
                       "newspaper and read the headlines while I wait for the train. Some days it rains, and the "
                       "platform is crowded with people holding umbrellas. On sunny days I prefer to cycle along "
                       "the river."});
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    if (!exists(out)) {
        const RunResult r = run({"/usr/bin/sox", raw, "-r", std::to_string(rate), out});
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    return out;
}

// a + gain x b, mono, as long as a.
Wav mix(const Wav& a, const Wav& b, double gain)
{
    Wav w;
    w.rate = a.rate;
    w.channels.assign(1, std::vector<float>(a.frames()));
    for (size_t i = 0; i < a.frames(); ++i) {
        double other = 0;
        // b is averaged over its channels and wraps around with i % b.frames() when it is shorter
        // than a.
        for (const auto& c : b.channels) other += c[i % b.frames()];
        w.channels[0][i] = float(a.channels[0][i] + gain * other / double(b.channels.size()));
    }
    return w;
}

double rms(const Wav& w)
{
    // Only the first channel is measured, which is enough because every signal passed in here is
    // mono.
    double sum = 0;
    for (float v : w.channels[0]) sum += double(v) * v;
    return std::sqrt(sum / double(w.frames()));
}

} // namespace

TEST(K3classify, OneVerdictEvery512msFrom2048ms)
{
    TempDir dir;
    for (int rate : {32000, 44100, 48000}) {
        writeWav(dir.file("tone.wav"), tones(rate, 10, {440}));
        const Verdicts v = classify(dir.file("tone.wav"));
        // Over 10 s the verdicts fall at 2.048 + 0.512k while that stays within the file, so k
        // runs from 0 to 15.
        ASSERT_EQ(v.times.size(), 16u) << rate; // 2.048 s, then every 0.512 s up to 9.728 s
        for (size_t k = 0; k < v.times.size(); ++k)
            EXPECT_NEAR(v.times[k], 2.048 + 0.512 * double(k), 0.0011) << rate << " Hz, verdict " << k;
    }
}

TEST(K3classify, ShorterThanTheFirstVerdictPrintsNothing)
{
    TempDir dir;
    // No verdict comes out until 2.048 s of audio, which is 98304 frames at 48 kHz, has been read;
    // one frame's worth less gives no output at all.
    writeWav(dir.file("short.wav"), tones(48000, 2.047, {440}));
    EXPECT_TRUE(classify(dir.file("short.wav")).values.empty());
    writeWav(dir.file("just.wav"), tones(48000, 2.048, {440}));
    EXPECT_EQ(classify(dir.file("just.wav")).values.size(), 1u);
}

TEST(K3classify, ChannelsAreMixedToMono)
{
    TempDir dir;
    const Wav mono = readWav(speech(dir, 48000));
    Wav both, opposite;
    both.rate = opposite.rate = 48000;
    // Two identical channels must give exactly the mono verdicts, which shows that the channels
    // are averaged rather than summed into a louder signal.
    both.channels = {mono.channels[0], mono.channels[0]};
    opposite.channels = {mono.channels[0], mono.channels[0]};
    for (float& v : opposite.channels[1]) v = -v; // cancels in the mix: silence
    writeWav(dir.file("mono.wav"), mono);
    writeWav(dir.file("both.wav"), both);
    writeWav(dir.file("opposite.wav"), opposite);

    const Verdicts m = classify(dir.file("mono.wav"));
    EXPECT_GT(m.share(), 0.5);
    EXPECT_EQ(classify(dir.file("both.wav")).values, m.values);
    const Verdicts o = classify(dir.file("opposite.wav"));
    EXPECT_EQ(o.values.size(), m.values.size());
    // The opposite channels cancel to silence, yet the same number of verdicts is printed, all of
    // them 0.
    EXPECT_EQ(o.share(), 0.0);
}

TEST(K3classify, OtherRatesAndUnreadableFilesEndInOneError)
{
    TempDir dir;
    for (int rate : {8000, 16000, 22050, 88200, 96000}) {
        writeWav(dir.file("r.wav"), tones(rate, 3, {440}));
        const RunResult r = run({kClassify, dir.file("r.wav")});
        // Each unsupported rate fails with exit code 1, prints nothing on standard output and
        // gives exactly the one error line below.
        EXPECT_EQ(r.exitCode, 1) << rate;
        EXPECT_EQ(r.out, "");
        ASSERT_EQ(r.errLines().size(), 1u) << r.err;
        EXPECT_EQ(r.errLines()[0], "k3classify: error: unsupported sample rate " + std::to_string(rate) +
                                       " Hz: the classifier takes 32000, 44100 or 48000 Hz");
    }
    writeFile(dir.file("text.wav"), "not a sound file\n");
    for (const std::string& path : {dir.file("missing.wav"), dir.file("text.wav")}) {
        const RunResult r = run({kClassify, path});
        EXPECT_EQ(r.exitCode, 1) << path;
        ASSERT_EQ(r.errLines().size(), 1u) << r.err;
        // Only the start of the message is fixed, because the reason after the colon comes from
        // the file-reading library.
        EXPECT_EQ(r.errLines()[0].rfind("k3classify: error: cannot read " + path + ": ", 0), 0u) << r.err;
    }
    // A wrong number of arguments exits with 2, which keeps usage errors apart from the read and
    // rate errors that exit with 1.
    EXPECT_EQ(run({kClassify}).exitCode, 2);
    EXPECT_EQ(run({kClassify, dir.file("a.wav"), dir.file("b.wav")}).exitCode, 2);
}

TEST(K3classify, VerdictSharesOnSpeechTonesMusicAndNoise)
{
    // Share of verdicts 1 per signal: speech gives 1, tones, music-like signals and noise give 0.
    TempDir dir;
    struct Row {
        std::string name;
        std::string path;
        // Both bounds are inclusive; speech rows need a share of at least 0.9, and every other
        // signal may reach at most 0.1.
        double atLeast, atMost;
    };
    std::vector<Row> rows;
    for (int rate : {32000, 44100, 48000}) {
        const std::string r = std::to_string(rate);
        rows.push_back({"speech " + r, speech(dir, rate), 0.9, 1.0});
        writeWav(dir.file("sine" + r + ".wav"), tones(rate, 16, {440}));
        rows.push_back({"sine 440 Hz " + r, dir.file("sine" + r + ".wav"), 0.0, 0.1});
        writeWav(dir.file("chord" + r + ".wav"), tones(rate, 16, {261.6, 329.6, 392.0}, 2));
        rows.push_back({"chord " + r, dir.file("chord" + r + ".wav"), 0.0, 0.1});
        // The music file made here at 48 kHz is read again for the speech-over-music mix, so this
        // loop has to run first.
        ASSERT_EQ(k3host({"gen", dir.file("music" + r + ".wav"), "--seconds", "16", "--rate", r}).exitCode, 0);
        rows.push_back({"k3host gen " + r, dir.file("music" + r + ".wav"), 0.0, 0.1});
        writeWav(dir.file("noise" + r + ".wav"), whiteNoise(rate, 16));
        rows.push_back({"white noise " + r, dir.file("noise" + r + ".wav"), 0.0, 0.1});
    }
    // Variations at 48 kHz: another voice, speech 30 dB down, over music 6 dB down, in noise.
    rows.push_back({"second voice 48000", speech(dir, 48000, true), 0.9, 1.0});
    const Wav voice = readWav(speech(dir, 48000));
    Wav quiet = voice;
    // 0.0316 is 10^(-30/20), that is 30 dB down.
    for (float& v : quiet.channels[0]) v *= 0.0316f;
    writeWav(dir.file("quiet.wav"), quiet);
    rows.push_back({"speech -30 dB 48000", dir.file("quiet.wav"), 0.9, 1.0});
    // A gain of 0.5 puts the music about 6 dB below its own level.
    writeWav(dir.file("over-music.wav"), mix(voice, readWav(dir.file("music48000.wav")), 0.5));
    rows.push_back({"speech+music 48000", dir.file("over-music.wav"), 0.9, 1.0});
    const Wav noise = whiteNoise(48000, 16);
    for (const auto& [snr, atLeast] : {std::pair<int, double>{20, 0.9}, {10, 0.75}, {0, 0.0}}) {
        const std::string name = "noisy" + std::to_string(snr) + ".wav";
        // The noise is scaled so that its RMS is the voice's RMS times 10^(-snr/20); at 20 dB it
        // is one tenth of the voice, and at 0 dB the two are equal.
        writeWav(dir.file(name), mix(voice, noise, rms(voice) / rms(noise) * std::pow(10.0, -snr / 20.0)));
        // At 0 dB the lower bound is 0.0, so that row only records its share and checks the upper
        // bound of 1.0.
        rows.push_back({"speech, SNR " + std::to_string(snr) + " dB", dir.file(name), atLeast, 1.0});
    }

    for (const Row& row : rows) {
        const Verdicts v = classify(row.path);
        // Twenty verdicts need 2.048 + 19 × 0.512 = 11.776 s of audio, so a short or failed
        // conversion fails here.
        ASSERT_GE(v.values.size(), 20u) << row.name;
        std::printf("verdict share %-22s %5.2f (%zu verdicts)\n", row.name.c_str(), v.share(), v.values.size());
        ::testing::Test::RecordProperty("share " + row.name, std::to_string(v.share()));
        EXPECT_GE(v.share(), row.atLeast) << row.name;
        EXPECT_LE(v.share(), row.atMost) << row.name;
    }
}
