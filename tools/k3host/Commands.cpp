/*
 * Implements the k3host commands: each parses its options, loads the plug-in through Module or
 * Session, and prints results on stdout as key=value or tab-separated lines. process is the main
 * path. It checks that the output paths can be written, reads the input and any sidechain, opens a
 * Session and loads any state. It then turns --set, --bypass and --automate into ParamPoints and
 * gives them, with the block settings, to a Renderer whose start, run and stop calls bracket the
 * processing before the WAV is written. bench runs the same Renderer repeatedly over generated
 * noise and reports the median time, and gen only writes the demo signal.
 */
#include "Commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Audio.h"
#include "HostError.h"
#include "Options.h"
#include "Renderer.h"
#include "Session.h"

namespace k3host {

namespace {

std::vector<uint8> readBinaryFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) throw HostError("cannot read " + path);
    // Reads the whole file at once; an empty file gives an empty vector, while bad() catches a
    // failure during the read.
    std::vector<uint8> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) throw HostError("cannot read " + path);
    return bytes;
}

void writeBinaryFile(const std::string& path, const std::vector<uint8>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw HostError("cannot write " + path);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw HostError("cannot write " + path);
}

// Joins the set flags with commas in a fixed order, so automatable plus bypass gives
// "automatable,bypass". With none set it gives "-", so the tab-separated column is never empty.
std::string flagText(int32 flags)
{
    std::string s;
    auto add = [&](int32 bit, const char* word) {
        if (flags & bit) s += (s.empty() ? "" : ",") + std::string(word);
    };
    add(Vst::ParameterInfo::kCanAutomate, "automatable");
    add(Vst::ParameterInfo::kIsBypass, "bypass");
    add(Vst::ParameterInfo::kIsReadOnly, "read-only");
    add(Vst::ParameterInfo::kIsList, "list");
    add(Vst::ParameterInfo::kIsHidden, "hidden");
    add(Vst::ParameterInfo::kIsWrapAround, "wrap-around");
    add(Vst::ParameterInfo::kIsProgramChange, "program-change");
    return s.empty() ? "-" : s;
}

// Needs exactly n positional arguments. The message takes the synopsis from the command table, or
// leaves it blank for a name that is not in the table.
void requireArgs(const Options& o, size_t n, const char* command)
{
    if (o.positional.size() == n) return;
    const Command* c = findCommand(command);
    throw UsageError(std::string("usage: k3host ") + command + " " + (c ? c->synopsis : "") + "   (k3host " + command +
                     " --help)");
}

// Fails before any work is done when the file cannot be written; leaves nothing behind.
void requireWritable(const std::string& path)
{
    struct stat st {};
    // When the path exists, a folder is rejected and write permission is checked with access.
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw HostError("cannot write " + path + ": it is a folder");
        if (access(path.c_str(), W_OK) != 0) throw HostError("cannot write " + path + ": " + std::strerror(errno));
        return;
    }
    // When the path is missing, a file is created exclusively and removed at once, which proves
    // the folder allows creation; O_EXCL keeps this from truncating a file that appears in the
    // meantime.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) throw HostError("cannot write " + path + ": " + std::strerror(errno));
    close(fd);
    unlink(path.c_str());
}

// Only letters and digits count, lowercased, so "Side-Chain", "SIDE CHAIN" and "sidechain" all
// match.
bool mentionsSidechain(const std::string& text)
{
    std::string letters;
    for (unsigned char c : text)
        if (std::isalnum(c)) letters += static_cast<char>(std::tolower(c));
    return letters.find("sidechain") != std::string::npos;
}

// Plug-ins choose their detector's source with a stepped parameter: one titled for the
// sidechain (on above its minimum) or a list with a sidechain choice. Warns when the plug-in has
// such a parameter and neither its value nor any point of the run picks the sidechain.
void warnUnusedSidechain(Session& s, const std::vector<ParamPoint>& points)
{
    for (const ParamRecord& p : s.parameters()) {
        // Only stepped parameters that are not read-only are considered.
        if (p.stepCount < 1 || (p.flags & Vst::ParameterInfo::kIsReadOnly)) continue;
        const std::vector<std::string> list = s.choices(p);
        const auto choice = std::find_if(list.begin(), list.end(), mentionsSidechain);
        // A parameter counts as a list only if one of its choices names the sidechain; otherwise
        // its title must name it.
        const bool isList = choice != list.end();
        if (!isList && !mentionsSidechain(p.title)) continue;
        auto shown = [&](double normalized) {
            // A list shows the plug-in's own display text; a switch shows its plain value as a
            // number.
            return isList ? s.plugin().displayText(p.id, normalized) : formatNumber(s.plainValue(p, normalized));
        };
        // A list picks the sidechain when the display text at that value names it; a switch picks
        // it at any value above its minimum of 0.
        auto picks = [&](double normalized) { return isList ? mentionsSidechain(shown(normalized)) : normalized > 0; };
        const double now = s.plugin().controller()->getParamNormalized(p.id);
        bool used = picks(now);
        // A point for this parameter at any frame counts, including automation later in the file.
        for (const ParamPoint& pt : points) used = used || (pt.id == p.id && picks(pt.normalized));
        if (!used)
            warn("the sidechain is not used: \"" + p.title + "\" is " + shown(now) + " (--set \"" + p.title + "=" +
                 (isList ? *choice : shown(1.0)) + "\" uses it)");
        // Only the first matching parameter is examined, so there is at most one warning.
        return;
    }
}

// Splits "name=value" at the last '='.
void splitAssignment(const std::string& text, std::string& name, std::string& value, const char* option)
{
    // Splits at the last '=' so a title containing '=' survives: "A=B=3" gives the name "A=B" and
    // the value "3". An empty name or value is rejected.
    const size_t eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
        throw UsageError(std::string(option) + " takes \"Title=value\", not \"" + text + "\"");
    name = text.substr(0, eq);
    value = text.substr(eq + 1);
}

void loadStateOption(Session& s, const Options& o)
{
    // Called before initialPoints in both process and bench, so --set and --bypass override the
    // loaded state.
    if (o.has("--state-in")) s.plugin().loadState(readBinaryFile(o.last("--state-in", "")));
}

// --set and --bypass as points at frame 0; the controller learns the values at once.
std::vector<ParamPoint> initialPoints(Session& s, const Options& o)
{
    std::vector<ParamPoint> points;
    for (const std::string& a : o.all("--set")) {
        std::string name, value;
        splitAssignment(a, name, value, "--set");
        const ParamRecord& p = s.findParameter(name);
        points.push_back({0, p.id, s.normalizedFromPlain(p, value)});
    }
    if (o.has("--bypass")) {
        const auto& params = s.parameters();
        auto it = std::find_if(params.begin(), params.end(),
                               [](const ParamRecord& p) { return p.flags & Vst::ParameterInfo::kIsBypass; });
        if (it == params.end()) throw HostError("the plug-in has no bypass parameter");
        // A normalized value of 1.0 turns the bypass on.
        points.push_back({0, it->id, 1.0});
    }
    // The values are also sent to the controller now, so that reads such as getParamNormalized in
    // warnUnusedSidechain see them before rendering starts.
    for (const ParamPoint& p : points) {
        PluginCall call("setParamNormalized");
        s.plugin().controller()->setParamNormalized(p.id, p.normalized);
    }
    return points;
}

} // namespace

int commandInfo(int argc, char** argv)
{
    const Options o = Options::parse(argc, argv, 2, {}, {});
    requireArgs(o, 1, "info");
    std::unique_ptr<Module> module = Module::load(o.positional[0]);
    const FactoryRecord f = module->factoryRecord();
    std::printf("factory vendor=\"%s\" url=\"%s\" email=\"%s\" flags=%d\n", f.vendor.c_str(), f.url.c_str(),
                f.email.c_str(), f.flags);
    const std::vector<ClassRecord> classes = module->classes();
    const ClassRecord* audio = nullptr;
    for (const ClassRecord& c : classes) {
        char cid[33];
        c.cid.toString(cid);
        std::printf("class %d category=\"%s\" name=\"%s\" cid=%s version=\"%s\" sdk=\"%s\" subcategories=\"%s\"\n",
                    c.index, c.category.c_str(), c.name.c_str(), cid, c.version.c_str(), c.sdkVersion.c_str(),
                    c.subCategories.c_str());
        // The first class in the audio effect category is the one used.
        if (!audio && c.category == Vst::kVstAudioEffectClass) audio = &c;
    }
    // Flushed before the possible throw, so the class lines already printed come out before the
    // error.
    std::fflush(stdout);
    if (!audio) throw HostError("the bundle has no \"Audio Module Class\"");
    // The host context is set before the Plugin is created. The inner scope destroys the Plugin
    // before the run loop is cleared and the context is reset to nullptr.
    auto host = IPtr<HostApplication>::adopt(new HostApplication);
    module->setHostContext(static_cast<Vst::IHostApplication*>(host.get()));
    {
        Plugin plugin(*module, *audio, host.get());
        for (const BusRecord& b : plugin.audioBuses())
            std::printf("bus %s %s \"%s\" channels=%d\n", b.input ? "in" : "out", b.main ? "main" : "aux",
                        b.name.c_str(), b.channels);
    }
    host->clearRunLoop();
    module->setHostContext(nullptr);
    return 0;
}

int commandParams(int argc, char** argv)
{
    const Options o = Options::parse(argc, argv, 2, {}, {});
    requireArgs(o, 1, "params");
    Session s(o.positional[0]);
    // The header names the eleven columns the loop prints, in the same order.
    std::printf("id\ttitle\tunit\tsteps\tdefault\tplain default\tdisplay\tmin\tmax\tflags\tchoices\n");
    for (const ParamRecord& p : s.parameters()) {
        std::string choices;
        for (const std::string& c : s.choices(p)) choices += (choices.empty() ? "" : "|") + c;
        std::printf("%u\t%s\t%s\t%d\t%.6f\t%s\t%s\t%s\t%s\t%s\t%s\n", p.id, p.title.c_str(), p.units.c_str(),
                    p.stepCount, p.defaultNormalized, formatNumber(s.plainValue(p, p.defaultNormalized)).c_str(),
                    s.plugin().displayText(p.id, p.defaultNormalized).c_str(), formatNumber(s.plainValue(p, 0.0)).c_str(),
                    formatNumber(s.plainValue(p, 1.0)).c_str(), flagText(p.flags).c_str(),
                    choices.empty() ? "-" : choices.c_str());
    }
    return 0;
}

int commandProcess(int argc, char** argv)
{
    const Options o = Options::parse(
        argc, argv, 2,
        {"--set", "--block", "--block-pattern", "--sidechain", "--automate", "--state-in", "--state-out", "--run-loop"},
        {"--bypass", "--progress", "--no-progress", "--offline", "--compensate", "--no-split"});
    requireArgs(o, 3, "process");
    const std::string& inPath = o.positional[1];
    const std::string& outPath = o.positional[2];
    // Checked before the input is read or the plug-in loaded, so a bad output path fails at once.
    requireWritable(outPath);
    if (o.has("--state-out")) requireWritable(o.last("--state-out", ""));

    const AudioData input = readAudioFile(inPath);
    AudioData sidechain;
    const bool hasSidechain = o.has("--sidechain");
    if (hasSidechain) {
        sidechain = readAudioFile(o.last("--sidechain", ""));
        // The rates must match exactly, because no resampling is done.
        if (sidechain.sampleRate != input.sampleRate)
            throw HostError("the sidechain's sample rate differs from the input's");
    }

    Session s(o.positional[0], contextRunLoopOption(o));
    loadStateOption(s, o);

    RenderSettings settings;
    // --block-pattern takes precedence over --block.
    settings.blocks = o.has("--block-pattern") ? BlockSizer::parse(o.last("--block-pattern", ""))
                                               : BlockSizer::parse(o.last("--block", "512"));
    if (o.has("--block-pattern") && settings.blocks.maxBlock() < 1) throw UsageError("bad --block-pattern");
    settings.processMode = o.has("--offline") ? Vst::kOffline : Vst::kRealtime;
    settings.compensate = o.has("--compensate");
    settings.splitAtPoints = !o.has("--no-split");
    const bool longFile = input.frames() > 10 * input.sampleRate;
    // --no-progress wins over --progress. By default the bar is shown only for files over 10
    // seconds at their own rate (480000 frames at 48000 Hz) with stderr on a terminal.
    settings.progress = !o.has("--no-progress") && (o.has("--progress") || (longFile && isatty(2)));
    // Prints the new latency each time the plug-in reports a change during the run.
    settings.onLatencyChange = [](uint32 latency) { std::printf("latency=%u\n", latency); };

    // The --set and --bypass points come first at frame 0, and automation points are appended
    // after them.
    if (o.has("--set") || o.has("--bypass")) settings.points = initialPoints(s, o);
    for (const std::string& a : o.all("--automate")) {
        std::string target, value;
        splitAssignment(a, target, value, "--automate");
        const size_t at = target.rfind('@');
        double seconds = 0;
        if (at == std::string::npos || !parseNumber(target.substr(at + 1), seconds) || seconds < 0)
            throw UsageError("--automate takes \"Title@seconds=value\", not \"" + a + "\"");
        const ParamRecord& p = s.findParameter(target.substr(0, at));
        const int64_t frame = static_cast<int64_t>(std::llround(seconds * input.sampleRate));
        settings.points.push_back({frame, p.id, s.normalizedFromPlain(p, value)});
    }

    Renderer renderer(s.plugin(), s.host(), input.sampleRate, static_cast<int>(input.channels.size()),
                      hasSidechain ? static_cast<int>(sidechain.channels.size()) : 0, settings);
    if (hasSidechain && sidechain.frames() != input.frames())
        warn("the sidechain has " + std::to_string(sidechain.frames()) + " frames and the input " +
             std::to_string(input.frames()) + ": the sidechain is " +
             (sidechain.frames() < input.frames() ? "padded with silence" : "cut to the input's length"));
    if (hasSidechain) warnUnusedSidechain(s, settings.points);
    // The latency that start reports is printed before any audio is processed.
    std::printf("latency=%u\n", renderer.start());
    std::fflush(stdout);
    const AudioData output = renderer.run(input, hasSidechain ? &sidechain : nullptr);
    // Compensation uses one amount for the whole output, so a latency change during the run leaves
    // it set by the earlier value.
    if (settings.compensate && renderer.latency() != renderer.compensation())
        warn("the latency changed to " + std::to_string(renderer.latency()) + " during processing; the output is " +
             "moved back by " + std::to_string(renderer.compensation()));
    // The state is saved before stop, while the plug-in is still set up for processing.
    if (o.has("--state-out")) writeBinaryFile(o.last("--state-out", ""), s.plugin().saveState());
    renderer.stop();
    writeWavFloat(outPath, output);
    std::printf("frames=%lld\n", static_cast<long long>(output.frames()));
    return 0;
}

int commandBench(int argc, char** argv)
{
    const Options o = Options::parse(argc, argv, 2,
                                     {"--seconds", "--block", "--set", "--runs", "--rate", "--channels", "--state-in"},
                                     {"--bypass"});
    requireArgs(o, 1, "bench");
    const double seconds = o.number("--seconds", 10);
    const double rate = o.number("--rate", 48000);
    const int channels = static_cast<int>(o.number("--channels", 2));
    // The casts truncate, so --channels 2.7 runs with 2 channels.
    const int runs = static_cast<int>(o.number("--runs", 5));
    if (!(seconds > 0) || seconds > 3600 || !(rate >= 8000) || rate > 768000 || channels < 1 || channels > 8 ||
        runs < 1 || runs > 100)
        throw UsageError("bench needs 0 < seconds <= 3600, 8000 <= rate <= 768000, 1-8 channels, 1-100 runs");

    Session s(o.positional[0]);
    loadStateOption(s, o);
    // The fixed seed gives every run and every invocation the same noise.
    const AudioData noise = makeNoise(seconds, rate, channels, 7);
    RenderSettings settings;
    settings.blocks = BlockSizer::parse(o.last("--block", "512"));
    if (o.has("--set") || o.has("--bypass")) settings.points = initialPoints(s, o);
    Renderer renderer(s.plugin(), s.host(), rate, channels, 0, settings);
    // The renderer is started once and reused, so later runs begin from whatever state the earlier
    // runs left in the plug-in.
    renderer.start();

    std::vector<double> nsPerFrame;
    for (int r = 0; r < runs; ++r) {
        renderer.run(noise, nullptr);
        nsPerFrame.push_back(renderer.processNanoseconds() / static_cast<double>(noise.frames()));
    }
    const uint32 latency = renderer.latency();
    renderer.stop();
    std::sort(nsPerFrame.begin(), nsPerFrame.end());
    // The median of the sorted times: for 5 runs it is index 2, for 4 runs the mean of indexes 1
    // and 2.
    const double median = runs % 2 ? nsPerFrame[runs / 2] : 0.5 * (nsPerFrame[runs / 2 - 1] + nsPerFrame[runs / 2]);
    // At 200 ns per frame and 48000 Hz the factor is 0.0096, which is printed below as a speed of
    // 104.2x.
    const double rtf = median * rate * 1e-9; // processing time per second of audio
    std::printf("frames=%lld block=%d runs=%d latency=%u\n", static_cast<long long>(noise.frames()),
                settings.blocks.maxBlock(), runs, latency);
    std::printf("ns_per_frame=%.1f\n", median);
    std::printf("realtime_factor=%.5f\n", rtf);
    std::printf("speed=%.1fx realtime\n", rtf > 0 ? 1.0 / rtf : 0.0);
    return 0;
}

int commandGen(int argc, char** argv)
{
    const Options o = Options::parse(argc, argv, 2, {"--seconds", "--rate", "--channels"}, {});
    requireArgs(o, 1, "gen");
    const double seconds = o.number("--seconds", 10);
    const double rate = o.number("--rate", 48000);
    // Read as a double so that a fractional channel count can be rejected instead of truncated.
    const double channels = o.number("--channels", 2);
    if (!(seconds > 0) || seconds > 3600 || rate < 8000 || rate > 768000 || channels < 1 || channels > 8 ||
        channels != std::floor(channels))
        throw UsageError("gen needs 0 < seconds <= 3600, 8000 <= rate <= 768000 and 1-8 channels");
    const AudioData a = makeDemoSignal(seconds, rate, static_cast<int>(channels));
    writeWavFloat(o.positional[0], a);
    std::printf("frames=%lld\n", static_cast<long long>(a.frames()));
    return 0;
}

} // namespace k3host
