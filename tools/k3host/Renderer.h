// The processing loop: bus negotiation, buffers, parameter points at their sample offsets,
// process context, latency restarts and the idle timers.
#pragma once

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Audio.h"
#include "Plugin.h"

namespace k3host {

// Block sizes: fixed, random (seeded, up to a maximum) or a repeating pattern.
class BlockSizer {
public:
    static BlockSizer fixed(int32 n);
    static BlockSizer random(int32 maxBlock, uint32 seed);
    static BlockSizer pattern(std::vector<int32> sizes);
    // "512", "random", "random:MAX" or a comma list "1,7,64"; throws HostError on bad text.
    static BlockSizer parse(const std::string& text);

    int32 next();
    int32 maxBlock() const { return mMax; }
    void restart();

private:
    enum Kind { kFixed, kRandom, kPattern } mKind = kFixed;
    std::vector<int32> mSizes{512};
    size_t mIndex = 0;
    int32 mMax = 512;
    uint32 mSeed = 1;
    std::mt19937 mRng{1};
};

struct ParamPoint {
    int64_t frame = 0;
    Vst::ParamID id = 0;
    double normalized = 0;
};

struct RenderSettings {
    BlockSizer blocks = BlockSizer::fixed(512);
    std::vector<ParamPoint> points; // any order; applied by frame, then in the given order
    int32 processMode = Vst::kRealtime;
    // Cut blocks at points, so that each takes effect at its own sample even in plug-ins that
    // apply a block's points at its start; off: the points keep their offsets in the block.
    bool splitAtPoints = true;
    // Shift the output back by the latency and run the input's tail out, as an offline render
    // with delay compensation does.
    bool compensate = false;
    bool progress = false;
    std::function<void(uint32 latency)> onLatencyChange;
};

class Renderer {
public:
    // Negotiates the buses for the given channel counts (sidechainChannels 0: none).
    Renderer(Plugin& plugin, HostApplication& host, double sampleRate, int inputChannels, int sidechainChannels,
             const RenderSettings& settings);
    ~Renderer();

    int outputChannels() const { return mOutChannels; }
    // Set-up, activation, processing on; returns the reported latency.
    uint32 start();
    // Runs the whole input through the plug-in; output has the input's length. Points at frame 0
    // also reach the plug-in in a block of no frames before the audio, followed by an idle tick,
    // so that a latency they change is in place when the audio starts.
    AudioData run(const AudioData& input, const AudioData* sidechain);
    void stop();
    // The latency the plug-in reports now (after any restart during a run).
    uint32 latency() const { return mLatency; }
    // The latency the last run with compensation shifted its output by.
    uint32 compensation() const { return mCompensation; }
    // Nanoseconds spent inside process() during the last run.
    double processNanoseconds() const { return mProcessNs; }

private:
    struct Bus {
        int32 channels = 0;
        std::vector<std::vector<float>> memory;
        std::vector<float*> pointers;
    };
    void negotiateBuses(int inputChannels, int sidechainChannels);
    void prepareBuffers();
    void handleRestart();

    Plugin& mPlugin;
    HostApplication& mHost;
    RenderSettings mSettings;
    double mRate;
    int mInChannels;
    int mScChannels;
    int mOutChannels = 0;
    int32 mMaxBlock;
    std::vector<Bus> mInBuses, mOutBuses;
    std::vector<Vst::AudioBusBuffers> mInBuffers, mOutBuffers;
    IPtr<ParameterChanges> mInChanges, mOutChanges;
    IPtr<EventList> mInEvents, mOutEvents;
    uint32 mLatency = 0;
    uint32 mCompensation = 0;
    double mProcessNs = 0;
    int64_t mFramesDone = 0; // across runs: the run loop's audio clock
    bool mStarted = false;
};

} // namespace k3host
