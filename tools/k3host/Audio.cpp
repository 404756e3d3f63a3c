/*
 * Converts between sound files and AudioData, whose channels are kept as separate float arrays,
 * and builds test signals. Reading takes libsndfile's interleaved float frames and splits them
 * into one vector per channel. Writing interleaves them again and produces a 32-bit float WAV.
 * Each failure becomes a HostError naming the path and the reason, and the SNDFILE handle is
 * closed before any throw that follows its opening. Both generators seed a Mersenne Twister with a
 * fixed or given seed, so the same arguments give the same samples.
 */
#include "Audio.h"

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <random>

#include "HostError.h"

namespace k3host {

AudioData readAudioFile(const std::string& path)
{
    SF_INFO info;
    std::memset(&info, 0, sizeof(info));
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) throw HostError("cannot read audio file " + path + ": " + sf_strerror(nullptr));
    // Rejects a header with no channels, no sample rate or a negative frame count, because the
    // buffer below is sized from these fields.
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0) {
        sf_close(f);
        throw HostError("cannot read audio file " + path + ": no channels or sample rate");
    }
    // Holds frames × channels samples; one second of stereo at 48000 Hz is 96000 floats.
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * info.channels);
    const sf_count_t got = sf_readf_float(f, interleaved.data(), info.frames);
    sf_close(f);
    // A short read, with fewer frames than the header promised, is an error rather than a shorter
    // result.
    if (got != info.frames) throw HostError("cannot read audio file " + path + ": the file is truncated");

    AudioData a;
    a.sampleRate = info.samplerate;
    a.channels.assign(info.channels, std::vector<float>(static_cast<size_t>(info.frames)));
    for (sf_count_t i = 0; i < info.frames; ++i)
        for (int c = 0; c < info.channels; ++c) a.channels[c][i] = interleaved[i * info.channels + c];
    return a;
}

void writeWavFloat(const std::string& path, const AudioData& audio)
{
    SF_INFO info;
    std::memset(&info, 0, sizeof(info));
    // AudioData keeps the rate as a double, so it is rounded for the header: 44100.4 becomes
    // 44100.
    info.samplerate = static_cast<int>(std::lround(audio.sampleRate));
    info.channels = static_cast<int>(audio.channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    if (info.channels < 1) throw HostError("cannot write " + path + ": no channels");
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) throw HostError("cannot write " + path + ": " + sf_strerror(nullptr));
    // No PEAK chunk: libsndfile stamps it with the time of writing, so the same audio would give
    // a different file on every run.
    sf_command(f, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // The count comes from the first channel's length, and every channel is read at each index
    // below it, so no channel may be shorter than the first.
    const int64_t frames = audio.frames();
    const int ch = info.channels;
    std::vector<float> interleaved(static_cast<size_t>(frames) * ch);
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < ch; ++c) interleaved[i * ch + c] = audio.channels[c][i];
    const sf_count_t put = sf_writef_float(f, interleaved.data(), frames);
    const int closeErr = sf_close(f);
    // The close status is checked as well, so an error that shows up only when the file is
    // finished is still reported.
    if (put != frames || closeErr != 0) throw HostError("cannot write " + path + ": write failed");
}

AudioData makeDemoSignal(double seconds, double sampleRate, int channels)
{
    // The comparisons are negated so that a NaN argument fails too.
    if (!(seconds > 0) || !(sampleRate >= 8000) || channels < 1)
        throw HostError("the demo signal needs seconds > 0, a rate of at least 8000 Hz and 1 or more channels");
    const int64_t frames = static_cast<int64_t>(std::llround(seconds * sampleRate));
    AudioData a;
    a.sampleRate = sampleRate;
    // The mix is built in two double-precision channels and mapped to the requested channel count
    // at the end.
    std::vector<double> left(frames, 0.0), right(frames, 0.0);

    const double pi = 3.141592653589793;
    const double beat = 0.5; // seconds: 120 BPM
    // A minor, F major, C major, G major; MIDI note numbers.
    const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
    // Converts a MIDI note to Hz with 69 at 440 Hz, so note 57 gives 220 Hz.
    auto hz = [](int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); };
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);

    // The count is truncated: 24000 frames at 48000 Hz, 22050 at 44100 Hz.
    const int64_t beatFrames = static_cast<int64_t>(beat * sampleRate);
    for (int64_t start = 0, n = 0; start < frames; start += beatFrames, ++n) {
        // The chord changes every four beats and cycles through the four, so beat 16 is back on
        // the first chord.
        const int* chord = chords[(n / 4) % 4];
        const double accent = (n % 4 == 0) ? 1.0 : 0.6;
        // Chord tones: fast attack, exponential decay, three harmonics, each tone panned.
        for (int k = 0; k < 3; ++k) {
            // On odd beats the third tone goes up an octave (12 semitones).
            const double f = hz(chord[k] + ((n % 2 == 1 && k == 2) ? 12 : 0));
            // Pans of 0.25, 0.5 and 0.75 feed a constant-power law: cos and sin of pan·π/2 split
            // each tone between left and right.
            const double pan = 0.25 + 0.25 * k;
            // Each tone rings for two beats, overlapping the next beat's tones, and is cut off at
            // the end of the signal.
            for (int64_t i = 0; i < beatFrames * 2 && start + i < frames; ++i) {
                const double t = i / sampleRate;
                // A 10 ms linear attack, then exponential decay at 2.5 per second, scaled by the
                // beat's accent.
                const double env = std::min(1.0, t / 0.01) * std::exp(-t * 2.5) * accent;
                const double s = (std::sin(2 * pi * f * t) + 0.4 * std::sin(4 * pi * f * t) +
                                  0.2 * std::sin(6 * pi * f * t)) * 0.12 * env;
                left[start + i] += s * std::cos(pan * pi / 2);
                right[start + i] += s * std::sin(pan * pi / 2);
            }
        }
        // Low thump with a falling pitch on every beat.
        for (int64_t i = 0; i < beatFrames && start + i < frames; ++i) {
            const double t = i / sampleRate;
            // The phase is the integral of a frequency of 50 + 40·e^(−30t), so the pitch falls
            // from 90 Hz toward 50 Hz.
            const double s = std::sin(2 * pi * (50 * t + 40 * (1 - std::exp(-t * 30)) / 30)) * std::exp(-t * 9) *
                             0.45 * accent;
            left[start + i] += s;
            right[start + i] += s;
        }
        // Noise burst on the off-beat, alternating sides.
        const int64_t off = start + beatFrames / 2;
        // The value is the right channel's share, so even beats lean right (0.7) and odd beats
        // lean left.
        const double side = (n % 2) ? 0.3 : 0.7;
        for (int64_t i = 0; i < beatFrames / 4 && off + i < frames; ++i) {
            const double t = i / sampleRate;
            const double s = uni(rng) * std::exp(-t * 40) * 0.25;
            left[off + i] += s * (1 - side);
            right[off + i] += s * side;
        }
    }
    a.channels.assign(channels, std::vector<float>(frames));
    for (int c = 0; c < channels; ++c) {
        // With more than two channels, even-indexed channels copy the left mix and odd ones the
        // right. A mono signal averages the two.
        const std::vector<double>& src = channels == 1 ? left : (c % 2 == 0 ? left : right);
        for (int64_t i = 0; i < frames; ++i) {
            const double v = channels == 1 ? 0.5 * (left[i] + right[i]) : src[i];
            a.channels[c][i] = static_cast<float>(std::tanh(v)); // soft ceiling below 0 dBFS
        }
    }
    return a;
}

AudioData makeNoise(double seconds, double sampleRate, int channels, uint32_t seed)
{
    const int64_t frames = static_cast<int64_t>(std::llround(seconds * sampleRate));
    AudioData a;
    a.sampleRate = sampleRate;
    // The channels draw from one generator in turn, so channel 1 continues the sequence where
    // channel 0 ended.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> uni(-0.25f, 0.25f);
    a.channels.assign(channels, std::vector<float>(frames));
    for (auto& ch : a.channels)
        for (float& v : ch) v = uni(rng);
    return a;
}

} // namespace k3host
