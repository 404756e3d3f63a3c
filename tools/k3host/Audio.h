// Audio files and generated signals: channels are kept as separate float arrays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace k3host {

struct AudioData {
    double sampleRate = 48000;
    std::vector<std::vector<float>> channels;
    int64_t frames() const { return channels.empty() ? 0 : static_cast<int64_t>(channels[0].size()); }
};

// Reads any file libsndfile reads; throws HostError with the reason otherwise.
AudioData readAudioFile(const std::string& path);
// Writes a 32-bit float WAV file.
void writeWavFloat(const std::string& path, const AudioData& audio);

// Music-like demo: a few chords of harmonic tones with envelopes, a low thump on the beats and
// noise bursts, panned apart; deterministic.
AudioData makeDemoSignal(double seconds, double sampleRate, int channels);
// White noise at about -12 dBFS, deterministic for a seed.
AudioData makeNoise(double seconds, double sampleRate, int channels, uint32_t seed);

} // namespace k3host
