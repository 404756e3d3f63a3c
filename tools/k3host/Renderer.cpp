/*
 * Renders audio through a Plugin block by block. BlockSizer picks each block length (fixed, seeded
 * random or a repeating pattern); the Renderer negotiates bus arrangements at construction,
 * allocates per-bus buffers of the largest block, and run() copies input and sidechain into them,
 * queues controller edits and scheduled parameter points, calls process and copies the main output
 * into the result, shifted back by the plug-in latency when compensation is on. start() performs
 * set-up, activation and start of processing (run calls it when needed) and stop() undoes it;
 * after each block the host's timers advance by audio time and latency-change restarts are
 * handled.
 */
#include "Renderer.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "CrashGuard.h"
#include "HostError.h"

namespace k3host {

namespace {

// Singular or plural wording for error messages: 1 gives "1 channel", 3 gives "3 channels".
std::string channelText(int n) { return std::to_string(n) + (n == 1 ? " channel" : " channels"); }

Vst::SpeakerArrangement arrangementFor(int channels)
{
    // Mono and stereo use the named arrangements; other counts set the n lowest speaker bits, so 3
    // channels give a mask of 7 and 0 channels give an empty arrangement, while 64 or more set
    // every bit since the shift would overflow.
    if (channels == 1) return Vst::SpeakerArr::kMono;
    if (channels == 2) return Vst::SpeakerArr::kStereo;
    return channels >= 64 ? ~Vst::SpeakerArrangement(0) : (Vst::SpeakerArrangement(1) << channels) - 1;
}

// Capacity of each parameter-change list: at most this many parameters per block, each with at
// most kMaxPointsPerQueue points.
constexpr int32 kMaxQueuedParams = 1024;
constexpr int32 kMaxPointsPerQueue = 4096;

// Draws a 40-character bar on stderr, redrawn only when the whole percentage changes; 250 of 1000
// frames gives 25% with 10 '#' marks. It is off when total is 0, which also avoids dividing by
// zero.
class Progress {
public:
    Progress(bool on, int64_t total) : mOn(on && total > 0), mTotal(total) {}
    void update(int64_t done)
    {
        if (!mOn) return;
        const int pct = static_cast<int>(100 * done / mTotal);
        if (pct == mLast) return;
        mLast = pct;
        const int width = 40, filled = pct * width / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(),
                     std::string(width - filled, '.').c_str(), pct);
        std::fflush(stderr);
    }
    ~Progress()
    {
        // Ends the bar's line only if a bar was actually drawn.
        if (mOn && mLast >= 0) std::fprintf(stderr, "\n");
    }

private:
    bool mOn;
    int64_t mTotal;
    int mLast = -1;
};

} // namespace

// BlockSizer

BlockSizer BlockSizer::fixed(int32 n)
{
    if (n < 1) throw HostError("the block size must be 1 or more");
    BlockSizer b;
    b.mKind = kFixed;
    b.mSizes = {n};
    b.mMax = n;
    return b;
}

// The seed is kept so restart can replay the same sequence of sizes.
BlockSizer BlockSizer::random(int32 maxBlock, uint32 seed)
{
    if (maxBlock < 1) throw HostError("the largest random block size must be 1 or more");
    BlockSizer b;
    b.mKind = kRandom;
    b.mMax = maxBlock;
    b.mSeed = seed;
    b.mRng.seed(seed);
    return b;
}

// Zero-length blocks are allowed in a pattern, negatives are not, and at least one block must be
// positive; {0, 256, 64} gives a largest block of 256.
BlockSizer BlockSizer::pattern(std::vector<int32> sizes)
{
    int32 largest = 0;
    for (int32 s : sizes) {
        if (s < 0) throw HostError("block sizes cannot be negative");
        largest = std::max(largest, s);
    }
    if (largest < 1) throw HostError("a block pattern needs at least one block of 1 or more frames");
    BlockSizer b;
    b.mKind = kPattern;
    b.mSizes = std::move(sizes);
    b.mMax = largest;
    return b;
}

// Accepts "random" (sizes 1 to 4096, seed 1), "random:N", a comma list as a pattern, or a single
// number; each number must be a whole decimal from 0 to 1048576, so an empty field as in "64,,128"
// is rejected.
BlockSizer BlockSizer::parse(const std::string& text)
{
    auto number = [&](const std::string& s) {
        char* end = nullptr;
        const long v = std::strtol(s.c_str(), &end, 10);
        if (s.empty() || *end || v < 0 || v > 1 << 20) throw HostError("bad block size \"" + text + "\"");
        return static_cast<int32>(v);
    };
    if (text == "random") return random(4096, 1);
    if (text.rfind("random:", 0) == 0) return random(number(text.substr(7)), 1);
    if (text.find(',') != std::string::npos) {
        std::vector<int32> sizes;
        size_t from = 0;
        // Looping while from is at most the length makes a trailing comma yield an empty last
        // field, which number rejects: "64," fails.
        while (from <= text.size()) {
            const size_t comma = text.find(',', from);
            sizes.push_back(number(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from)));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        return pattern(sizes);
    }
    return fixed(number(text));
}

// Random sizes are drawn evenly from 1 to mMax; a pattern cycles, so {128, 0} gives 128, 0, 128, 0
// and so on.
int32 BlockSizer::next()
{
    switch (mKind) {
    case kFixed: return mSizes[0];
    case kRandom: return std::uniform_int_distribution<int32>(1, mMax)(mRng);
    case kPattern: {
        const int32 s = mSizes[mIndex];
        mIndex = (mIndex + 1) % mSizes.size();
        return s;
    }
    }
    // Returned only if mKind matches none of the three kinds.
    return mMax;
}

// Rewinds the pattern and reseeds the generator so each render sees the same block sizes.
void BlockSizer::restart()
{
    mIndex = 0;
    mRng.seed(mSeed);
}

// Renderer

Renderer::Renderer(Plugin& plugin, HostApplication& host, double sampleRate, int inputChannels,
                   int sidechainChannels, const RenderSettings& settings)
    : mPlugin(plugin), mHost(host), mSettings(settings), mRate(sampleRate), mInChannels(inputChannels),
      mScChannels(sidechainChannels), mMaxBlock(settings.blocks.maxBlock())
{
    // The negated comparison also rejects a NaN rate.
    if (!(sampleRate > 0)) throw HostError("the sample rate must be above 0");
    // Buses are negotiated first because prepareBuffers sizes its memory from the channel counts
    // found here.
    negotiateBuses(inputChannels, sidechainChannels);
    prepareBuffers();
    mInChanges = IPtr<ParameterChanges>::adopt(new ParameterChanges(kMaxQueuedParams, kMaxPointsPerQueue));
    mOutChanges = IPtr<ParameterChanges>::adopt(new ParameterChanges(kMaxQueuedParams, kMaxPointsPerQueue));
    mInEvents = IPtr<EventList>::adopt(new EventList(512));
    mOutEvents = IPtr<EventList>::adopt(new EventList(512));
}

Renderer::~Renderer() { stop(); }

// Asks for the main input and output to both carry inputChannels and, if given, a sidechain on
// input bus 1; every other bus keeps its current arrangement, taken from getBusArrangement or,
// failing that, from its channel count. The actual counts are then read back and checked, since
// the plug-in may refuse or adjust.
void Renderer::negotiateBuses(int inputChannels, int sidechainChannels)
{
    Stage stage("arranging the buses");
    Vst::IComponent* comp = mPlugin.component();
    Vst::IAudioProcessor* proc = mPlugin.processor();
    const int32 nIn = comp->getBusCount(Vst::kAudio, Vst::kInput);
    const int32 nOut = comp->getBusCount(Vst::kAudio, Vst::kOutput);
    if (nIn < 1) throw HostError("the plug-in has no audio input");
    if (nOut < 1) throw HostError("the plug-in has no audio output");
    if (sidechainChannels > 0 && nIn < 2) throw HostError("the plug-in has no sidechain input");

    auto current = [&](int32 dir, int32 index) {
        Vst::SpeakerArrangement arr = 0;
        if (proc->getBusArrangement(dir, index, arr) == kResultOk) return arr;
        Vst::BusInfo info{};
        comp->getBusInfo(Vst::kAudio, dir, index, info);
        return arrangementFor(info.channelCount);
    };
    std::vector<Vst::SpeakerArrangement> ins(nIn), outs(nOut);
    for (int32 i = 0; i < nIn; ++i) ins[i] = current(Vst::kInput, i);
    for (int32 i = 0; i < nOut; ++i) outs[i] = current(Vst::kOutput, i);
    ins[0] = arrangementFor(inputChannels);
    outs[0] = arrangementFor(inputChannels);
    if (sidechainChannels > 0) ins[1] = arrangementFor(sidechainChannels);
    // A refusal is not final: the plug-in's current arrangement may already fit.
    proc->setBusArrangements(ins.data(), nIn, outs.data(), nOut);

    auto channels = [&](int32 dir, int32 index) {
        Vst::BusInfo info{};
        // -1 marks a bus whose info cannot be read; it fails the checks below and becomes 0
        // channels in the bus list.
        if (comp->getBusInfo(Vst::kAudio, dir, index, info) != kResultOk) return -1;
        return static_cast<int>(info.channelCount);
    };
    const int mainIn = channels(Vst::kInput, 0);
    if (mainIn != inputChannels)
        throw HostError("the plug-in cannot take " + std::to_string(inputChannels) +
                        "-channel audio (its main input has " + channelText(mainIn) + ")");
    if (sidechainChannels > 0 && channels(Vst::kInput, 1) != sidechainChannels)
        throw HostError("the plug-in cannot take a " + std::to_string(sidechainChannels) +
                        "-channel sidechain (its sidechain input has " + channelText(channels(Vst::kInput, 1)) + ")");
    // The main output may differ from the input count; only a count below 1 is refused.
    mOutChannels = channels(Vst::kOutput, 0);
    if (mOutChannels < 1) throw HostError("the plug-in's main output has no channels");

    // Only the main buses and the sidechain are activated; other buses still get buffers of their
    // reported size.
    comp->activateBus(Vst::kAudio, Vst::kInput, 0, true);
    comp->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
    if (sidechainChannels > 0) comp->activateBus(Vst::kAudio, Vst::kInput, 1, true);

    mInBuses.assign(nIn, Bus());
    mOutBuses.assign(nOut, Bus());
    for (int32 i = 0; i < nIn; ++i) mInBuses[i].channels = std::max(0, channels(Vst::kInput, i));
    for (int32 i = 0; i < nOut; ++i) mOutBuses[i].channels = std::max(0, channels(Vst::kOutput, i));
}

void Renderer::prepareBuffers()
{
    auto make = [&](std::vector<Bus>& buses, std::vector<Vst::AudioBusBuffers>& buffers) {
        buffers.assign(buses.size(), Vst::AudioBusBuffers{});
        for (size_t b = 0; b < buses.size(); ++b) {
            Bus& bus = buses[b];
            // Each channel gets at least one frame even if the largest block is 0. The pointers
            // point into these vectors, which are not resized after this, so they stay valid.
            bus.memory.assign(bus.channels, std::vector<float>(std::max<int32>(mMaxBlock, 1), 0.0f));
            bus.pointers.resize(bus.channels);
            for (int32 c = 0; c < bus.channels; ++c) bus.pointers[c] = bus.memory[c].data();
            buffers[b].numChannels = bus.channels;
            buffers[b].silenceFlags = 0;
            // A bus with no channels passes a null channel array.
            buffers[b].channelBuffers32 = bus.channels ? bus.pointers.data() : nullptr;
        }
    };
    make(mInBuses, mInBuffers);
    make(mOutBuses, mOutBuffers);
}

uint32 Renderer::start()
{
    // Order matters: set-up before activation, latency read while active, processing started last.
    mPlugin.setupProcessing(mRate, mMaxBlock, mSettings.processMode);
    mPlugin.activate();
    mLatency = mPlugin.processor()->getLatencySamples();
    mPlugin.startProcessing();
    mStarted = true;
    return mLatency;
}

void Renderer::stop()
{
    // mStarted is cleared before calling the plug-in, so stop acts once per start, including from
    // the destructor.
    if (!mStarted) return;
    mStarted = false;
    mPlugin.stopProcessing();
    mPlugin.deactivate();
}

void Renderer::handleRestart()
{
    const int32 flags = mPlugin.handler()->takeRestartFlags();
    // Restart flags other than kLatencyChanged cause no action here.
    if (!(flags & Vst::kLatencyChanged)) return;
    // The host's answer to a latency change: processing off, deactivate, activate, ask, on.
    mPlugin.stopProcessing();
    mPlugin.deactivate();
    mPlugin.activate();
    const uint32 latency = mPlugin.processor()->getLatencySamples();
    mPlugin.startProcessing();
    // The callback fires only when the latency really changed.
    if (latency != mLatency) {
        mLatency = latency;
        if (mSettings.onLatencyChange) mSettings.onLatencyChange(latency);
    }
}

AudioData Renderer::run(const AudioData& input, const AudioData* sidechain)
{
    Stage stage("processing audio");
    if (!mStarted) start();
    const int64_t total = input.frames();
    AudioData out;
    out.sampleRate = input.sampleRate;
    // The result has the main output's channel count and exactly as many frames as the input, zero
    // filled.
    out.channels.assign(mOutChannels, std::vector<float>(static_cast<size_t>(total), 0.0f));

    // Points are copied and stable-sorted by frame, so points at the same frame keep their given
    // order.
    std::vector<ParamPoint> points = mSettings.points;
    std::stable_sort(points.begin(), points.end(),
                     [](const ParamPoint& a, const ParamPoint& b) { return a.frame < b.frame; });
    size_t nextPoint = 0;

    // A fixed transport of 120 BPM in 4/4, playing from frame 0.
    Vst::ProcessContext ctx{};
    ctx.sampleRate = mRate;
    ctx.tempo = 120;
    ctx.timeSigNumerator = 4;
    ctx.timeSigDenominator = 4;

    Vst::ProcessData data{};
    data.processMode = mSettings.processMode;
    data.symbolicSampleSize = Vst::kSample32;
    data.numInputs = static_cast<int32>(mInBuffers.size());
    data.numOutputs = static_cast<int32>(mOutBuffers.size());
    data.inputs = mInBuffers.data();
    data.outputs = mOutBuffers.data();
    data.inputParameterChanges = mInChanges.get();
    data.outputParameterChanges = mOutChanges.get();
    data.inputEvents = mInEvents.get();
    data.outputEvents = mOutEvents.get();
    data.processContext = &ctx;

    // A separate controller is kept in step by hand: it receives each scheduled point and the
    // processor's output parameter values.
    Vst::IEditController* separate = mPlugin.separateController() ? mPlugin.controller() : nullptr;
    Progress progress(mSettings.progress, total);
    mProcessNs = 0;
    // Every run starts the block sizes from the same point of their sequence.
    mSettings.blocks.restart();

    // Points at frame 0 first, in a block of no frames; the latency to compensate is the one in
    // place after them and the idle tick that follows.
    bool flush = !points.empty() && points.front().frame <= 0;
    int64_t shift = 0;  // frames the output moves back by
    int64_t end = total; // frames processed: the input, and with compensation its tail
    // With compensation the output is read latency frames later and processing runs that many
    // frames past the input; latency 64 and 1000 input frames give end 1064, and output frame 0
    // comes from processed frame 64.
    auto settleShift = [&] {
        if (!mSettings.compensate) return;
        shift = mLatency;
        end = total + shift;
    };
    // With a flush block first, the shift waits until the latency after that block is known.
    if (!flush) settleShift();
    int64_t carry = 0; // the rest of a block cut at a point

    // The loop also continues while points remain, so points scheduled past the end still reach
    // the plug-in.
    for (int64_t pos = 0; pos < end || nextPoint < points.size();) {
        const bool flushing = flush;
        int32 n = 0;
        if (!flushing) {
            // The rest of a block cut at a point is used before asking the sizer again: a 512
            // block at 0 with a point at 100 becomes 100 frames, then 412 frames at 100, then the
            // next sized block.
            const int64_t want = carry > 0 ? carry : mSettings.blocks.next();
            carry = 0;
            // n can be 0, from a zero in a pattern or once all frames are done while points
            // remain.
            n = static_cast<int32>(std::min<int64_t>(want, std::max<int64_t>(end - pos, 0)));
            if (mSettings.splitAtPoints && nextPoint < points.size()) {
                const int64_t at = points[nextPoint].frame;
                // Only a point strictly inside the block cuts it; a point at pos already lands at
                // offset 0.
                if (at > pos && at < pos + n) {
                    carry = want - (at - pos);
                    n = static_cast<int32>(at - pos);
                }
            }
        }

        mInChanges->clear();
        mOutChanges->clear();
        mInEvents->clear();
        mOutEvents->clear();
        // Edits the controller made since the last block reach the processor at offset 0.
        for (const auto& edit : mPlugin.handler()->takeEdits()) {
            int32 qi = 0, pi = 0;
            if (Vst::IParamValueQueue* q = mInChanges->addParameterData(edit.first, qi)) q->addPoint(0, edit.second, pi);
        }
        // Points inside this block, at their offsets; points past the end land in the last block.
        const bool lastBlock = !flushing && pos + n >= end;
        // Takes points before the block's end, in the flush block those at or before frame 0, and
        // in the last block all that remain.
        while (nextPoint < points.size() &&
               (points[nextPoint].frame < pos + n || (flushing && points[nextPoint].frame <= 0) || lastBlock)) {
            const ParamPoint& p = points[nextPoint++];
            // Offsets are clamped into the block: a point at frame 5000 in a last block of 64
            // frames starting at 1000 goes at offset 63, and in a block of no frames at 0.
            const int32 offset = static_cast<int32>(std::clamp<int64_t>(p.frame - pos, 0, std::max(n - 1, 0)));
            int32 qi = 0, pi = 0;
            Vst::IParamValueQueue* q = mInChanges->addParameterData(p.id, qi);
            // Running out of queue capacity is an error rather than a silent drop.
            if (!q || q->addPoint(offset, p.normalized, pi) != kResultOk)
                throw HostError("too many parameter points in one block");
            if (separate) {
                PluginCall call("setParamNormalized");
                separate->setParamNormalized(p.id, p.normalized);
            }
        }

        for (size_t b = 0; b < mInBuses.size(); ++b) {
            Bus& bus = mInBuses[b];
            // Bus 0 reads the input, bus 1 the sidechain (which may be null), and other buses get
            // silence.
            const AudioData* src = b == 0 ? &input : (b == 1 ? sidechain : nullptr);
            for (int32 c = 0; c < bus.channels; ++c) {
                float* dst = bus.pointers[c];
                if (src && c < static_cast<int32>(src->channels.size())) {
                    const std::vector<float>& s = src->channels[c];
                    // Frames past the source's end are zero, which fills the latency tail: 1000
                    // source frames, pos 990 and n 64 copy 10 frames and zero 54.
                    const int64_t avail = std::clamp<int64_t>(static_cast<int64_t>(s.size()) - pos, 0, n);
                    if (avail > 0) std::memcpy(dst, s.data() + pos, avail * sizeof(float));
                    std::fill(dst + avail, dst + n, 0.0f);
                } else {
                    std::fill(dst, dst + n, 0.0f);
                }
            }
        }
        for (size_t b = 0; b < mOutBuses.size(); ++b) {
            // Output buffers are cleared each block so a plug-in that writes nothing yields
            // silence.
            mOutBuffers[b].silenceFlags = 0;
            for (int32 c = 0; c < mOutBuses[b].channels; ++c) std::fill(mOutBuses[b].pointers[c], mOutBuses[b].pointers[c] + n, 0.0f);
        }

        data.numSamples = n;
        ctx.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid |
                    Vst::ProcessContext::kTimeSigValid | Vst::ProcessContext::kProjectTimeMusicValid |
                    Vst::ProcessContext::kContTimeValid;
        ctx.projectTimeSamples = pos;
        ctx.continousTimeSamples = pos;
        // Project time in quarter notes at 120 BPM: frame 48000 at 48000 Hz is 2.0.
        ctx.projectTimeMusic = pos / mRate * ctx.tempo / 60.0;

        setStage("processing audio");
        // Only the process call itself is timed into mProcessNs.
        const auto t0 = std::chrono::steady_clock::now();
        tresult r;
        {
            PluginCall call("process");
            r = mPlugin.processor()->process(data);
        }
        mProcessNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        if (r != kResultOk) throw HostError("the plug-in's process call failed at frame " + std::to_string(pos));

        // Frames pos..pos+n belong at pos - shift; those before the shift are the latency's lead-in.
        const int64_t keepFrom = std::max(pos, shift), keepTo = std::min(pos + n, total + shift);
        for (int32 c = 0; c < mOutChannels && keepTo > keepFrom; ++c)
            std::memcpy(out.channels[c].data() + (keepFrom - shift), mOutBuses[0].pointers[c] + (keepFrom - pos),
                        (keepTo - keepFrom) * sizeof(float));

        // Output parameter changes (meters, automation writes) reach a separate controller.
        if (separate) {
            // Only the last point of each output queue is forwarded, as the value at the end of
            // the block.
            for (int32 i = 0; i < mOutChanges->getParameterCount(); ++i) {
                Vst::IParamValueQueue* q = mOutChanges->getParameterData(i);
                int32 offset = 0;
                double value = 0;
                if (q && q->getPointCount() > 0 && q->getPoint(q->getPointCount() - 1, offset, value) == kResultOk)
                {
                    PluginCall call("setParamNormalized");
                    separate->setParamNormalized(q->getParameterId(), value);
                }
            }
        }

        pos += n;
        mFramesDone += n;
        // Audio time counts all frames processed by this renderer, across runs, since mFramesDone
        // is not reset here.
        const double audioMs = mFramesDone * 1000.0 / mRate;
        setStage("running the plug-in's idle timer");
        mHost.runAudioTimers(audioMs); // no wall clock: every render gives the same output
        if (flushing) mHost.idleOnce(); // plug-ins may report a new latency from their timer
        setStage("processing audio");
        handleRestart();
        // After the block of no frames the latency is read again before the shift is settled, and
        // the point index is reset so frame-0 points are queued once more with the first audio.
        if (flushing) {
            // The latency before playback, as a host without a run loop reads it after set-up.
            const uint32 latency = mPlugin.processor()->getLatencySamples();
            if (latency != mLatency) {
                mLatency = latency;
                if (mSettings.onLatencyChange) mSettings.onLatencyChange(latency);
            }
            flush = false;
            settleShift();
            nextPoint = 0; // again with the audio, for plug-ins that skip a block of no frames
        }
        progress.update(std::min(pos, total));
        // A zero-frame block at or past the end, outside the flush, ends the loop.
        if (n == 0 && pos >= end && !flushing) break;
    }
    // Records the shift actually applied, 0 when compensation is off.
    mCompensation = static_cast<uint32>(shift);
    return out;
}

} // namespace k3host
