// Bad input ends in one clear error line and a non-zero exit, never in a crash.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sndfile.h>
#include <sys/utsname.h>

#include <functional>

#include "support/ToolRunner.h"

using namespace k3test;

namespace {

// The stereo compressor bundle. Several cases below depend on its buses: stereo main input, mono
// sidechain.
const std::string kZam = zamBundle("ZamCompX2");

// This gives the architecture part of a bundle's Contents folder name. "x86_64" is used only if
// uname fails.
std::string machine()
{
    struct utsname u;
    return uname(&u) == 0 ? u.machine : "x86_64";
}

// A bundle folder whose library is the given file.
std::string makeBundle(const TempDir& dir, const std::string& name, const std::string& libraryBytes)
{
    const std::string bundle = dir.file(name + ".vst3");
    // The layout is Name.vst3/Contents/<arch>-linux/Name.so, so the tool finds a library where it
    // looks and fails only on the file's contents.
    const std::string arch = bundle + "/Contents/" + machine() + "-linux";
    run({"/bin/mkdir", "-p", arch});
    writeFile(arch + "/" + name + ".so", libraryBytes);
    return bundle;
}

// A real shared library that is not a VST 3 module: the one libsndfile lives in.
std::string foreignLibrary()
{
    // dladdr on a libsndfile function gives the path of the library file already loaded into this
    // process. If dladdr cannot tell, the function returns an empty string.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&sf_open), &info) || !info.dli_fname) return "";
    return info.dli_fname;
}

// The arguments are built by a function that is called only when its case runs. This way a case's
// side effects, such as making a folder, happen inside its own trace.
struct Case {
    const char* name;
    std::function<std::vector<std::string>(const TempDir&)> args;
    const char* expected; // text the error line contains
};

} // namespace

TEST(K3hostBadInput, EachCaseFailsWithOneErrorLine)
{
    ASSERT_TRUE(exists(kZam)) << "zam-plugins is not installed";
    TempDir dir;
    writeWav(dir.file("stereo.wav"), testSignal(2, 4800));
    writeWav(dir.file("mono.wav"), testSignal(1, 4800));
    // Three channels fit neither the stereo main bus nor anything else the plug-in offers.
    writeWav(dir.file("three.wav"), testSignal(3, 4800));
    // mono44.wav is made at 44100 Hz, so its rate differs from the other files and the sidechain
    // rate check fires.
    Wav other = testSignal(1, 4800, 44100);
    writeWav(dir.file("mono44.wav"), other);
    // RIFF and WAVE tags followed by junk bytes, so the file looks like a WAV but holds no
    // readable format.
    writeFile(dir.file("garbage.wav"), "RIFF\x10\x00\x00\x00WAVEjunkjunkjunk");
    const std::string wav = readFile(dir.file("stereo.wav"));
    // The first 30 bytes of a valid WAV, so the file ends inside its header.
    writeFile(dir.file("cut.wav"), wav.substr(0, 30));
    const std::string out = dir.file("out.wav");

    // Each case pairs a label, a command line and a piece of the one error line it must produce.
    const Case cases[] = {
        {"missing bundle", [&](const TempDir& d) { return std::vector<std::string>{"process", d.file("none.vst3"), d.file("stereo.wav"), out}; }, "bundle not found"},
        {"bundle without library", [&](const TempDir& d) { run({"/bin/mkdir", "-p", d.file("Empty.vst3")}); return std::vector<std::string>{"info", d.file("Empty.vst3")}; }, "not a VST 3 bundle"},
        {"library is not a shared object", [&](const TempDir& d) { return std::vector<std::string>{"info", makeBundle(d, "Text", "not an ELF file\n")}; }, "cannot load"},
        {"library without the module exports", [&](const TempDir& d) { return std::vector<std::string>{"params", makeBundle(d, "Foreign", readFile(foreignLibrary()))}; }, "not a VST 3 module"},
        {"unknown parameter title", [&](const TempDir& d) { return std::vector<std::string>{"process", kZam, d.file("stereo.wav"), out, "--set", "Nonsense=1"}; }, "unknown parameter \"Nonsense\""},
        {"unknown parameter id", [&](const TempDir& d) { return std::vector<std::string>{"process", kZam, d.file("stereo.wav"), out, "--set", "#9999=1"}; }, "unknown parameter id #9999"},
        {"read-only parameter", [&](const TempDir& d) { return std::vector<std::string>{"process", kZam, d.file("stereo.wav"), out, "--set", "Gain Reduction=3"}; }, "read-only"},
        {"value that is not a number", [&](const TempDir& d) { return std::vector<std::string>{"process", kZam, d.file("stereo.wav"), out, "--set", "Ratio=lots"}; }, "bad value \"lots\""},
        {"automation of an unknown parameter", [&](const TempDir& d) { return std::vector<std::string>{"process", kZam, d.file("stereo.wav"), out, "--automate", "Nonsense@0.1=1"}; }, "unknown parameter"},
        {"missing WAV", [&](const TempDir& d) { return std::vector<std::string>{"process", kZam, d.file("none.wav"), out}; }, "cannot read audio file"},
        {"garbage WAV", [&](const TempDir& d) { return std::vector<std::string>{"process", kZam, d.file("garbage.wav"), out}; }, "cannot read audio file"},
        {"WAV cut inside its header", [&](const TempDir& d) { return std::vector<std::string>{"process", kZam, d.file("cut.wav"), out}; }, "cannot read audio file"},
        {"mono into a stereo-only plug-in", [&](const TempDir& d) { return std::vector<std::string>{"process", kZam, d.file("mono.wav"), out}; }, "cannot take 1-channel audio"},
        {"three channels", [&](const TempDir& d) { return std::vector<std::string>{"process", kZam, d.file("three.wav"), out}; }, "cannot take 3-channel audio"},
        {"stereo sidechain into a mono sidechain bus", [&](const TempDir& d) { return std::vector<std::string>{"process", kZam, d.file("stereo.wav"), out, "--sidechain", d.file("stereo.wav")}; }, "cannot take a 2-channel sidechain"},
        {"sidechain at another rate", [&](const TempDir& d) { return std::vector<std::string>{"process", kZam, d.file("stereo.wav"), out, "--sidechain", d.file("mono44.wav")}; }, "sample rate"},
        {"unreadable state file", [&](const TempDir& d) { return std::vector<std::string>{"process", kZam, d.file("stereo.wav"), out, "--state-in", d.file("none.state")}; }, "cannot read"},
        {"unknown option", [&](const TempDir& d) { return std::vector<std::string>{"process", kZam, d.file("stereo.wav"), out, "--louder"}; }, "unknown option --louder"},
        {"block size zero", [&](const TempDir& d) { return std::vector<std::string>{"process", kZam, d.file("stereo.wav"), out, "--block", "0"}; }, "block size"},
        {"block pattern of zeros", [&](const TempDir& d) { return std::vector<std::string>{"process", kZam, d.file("stereo.wav"), out, "--block-pattern", "0,0"}; }, "block"},
        {"automation without a time", [&](const TempDir& d) { return std::vector<std::string>{"process", kZam, d.file("stereo.wav"), out, "--automate", "Ratio=3"}; }, "Title@seconds=value"},
        {"missing output path", [&](const TempDir& d) { return std::vector<std::string>{"process", kZam, d.file("stereo.wav")}; }, "usage"},
        {"output folder does not exist", [&](const TempDir& d) { return std::vector<std::string>{"process", kZam, d.file("stereo.wav"), d.file("no/such/dir/out.wav")}; }, "cannot write"},
        {"demo of zero seconds", [&](const TempDir& d) { return std::vector<std::string>{"gen", d.file("g.wav"), "--seconds", "0"}; }, "seconds"},
        {"bench with no runs", [&](const TempDir&) { return std::vector<std::string>{"bench", kZam, "--runs", "0"}; }, "runs"},
        {"option value that is not a number", [&](const TempDir& d) { return std::vector<std::string>{"gen", d.file("g.wav"), "--rate", "fast"}; }, "needs a number"},
        {"unknown command", [&](const TempDir&) { return std::vector<std::string>{"explode", kZam}; }, "unknown command"},
    };
    // Every case shares `dir` and the single `out` path. Any case that wrote out.wav would
    // therefore also break the checks of the cases after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = k3host(c.args(dir));
        // A signal number of 0 means the process ended by exiting, not by a crash.
        EXPECT_EQ(r.signal, 0) << "crashed";
        EXPECT_TRUE(r.exitCode == 1 || r.exitCode == 2) << "exit status " << r.exitCode;
        int errorLines = 0;
        std::string line;
        // Only lines starting with "k3host: " count. The restart notices are skipped, and the last
        // counted line is kept for the text check.
        for (const std::string& l : r.errLines())
            // zam-plugins restart inside their state calls, which k3host reports as it goes.
            if (l.rfind("k3host: ", 0) == 0 && l.find("asked for a restart inside") == std::string::npos) {
                ++errorLines;
                line = l;
            }
        EXPECT_GE(errorLines, 1) << r.err;
        EXPECT_NE(line.find(c.expected), std::string::npos) << line;
        // At least one line and at most one line, so exactly one error line per case.
        EXPECT_EQ(errorLines, 1) << r.err;
        // No case may leave an output file behind, even a partial one.
        EXPECT_FALSE(exists(out)) << "an output file was written";
    }
}
