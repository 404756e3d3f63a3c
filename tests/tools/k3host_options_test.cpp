// k3host as a user meets it, with Kelvane3: what it says about values it cannot set, the
// parameter listing and each command's help, and the checks made before any audio is processed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/ToolRunner.h"

using namespace k3test;

namespace {

// The project's own plug-in bundle, supplied by the build.
const std::string kBundle = K3_BUNDLE_PATH;

// Only stderr lines starting with "k3host: " are kept, so any other stderr output does not change
// the counts.
std::vector<std::string> k3hostLines(const RunResult& r)
{
    std::vector<std::string> lines;
    for (const std::string& l : r.errLines())
        if (l.rfind("k3host: ", 0) == 0) lines.push_back(l);
    return lines;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Options : public ::testing::Test {
protected:
    // Each test starts with a 4800-frame stereo in.wav.
    void SetUp() override { writeWav(in, testSignal(2, 4800)); }
    // Prepends "process BUNDLE in out" to the given options.
    RunResult process(std::vector<std::string> extra)
    {
        std::vector<std::string> args = {"process", kBundle, in, out};
        args.insert(args.end(), extra.begin(), extra.end());
        return k3host(args);
    }
    // The value a saved state holds for a parameter, as its text.
    std::string savedValue(const std::string& name)
    {
        // The key is `name="X" val="`. The value runs up to the next quote, and an absent name
        // gives "". For example, `name="Knee" val="0.000000"` gives "0.000000".
        const std::string state = readFile(dir.file("s.state"));
        const std::string key = "name=\"" + name + "\" val=\"";
        const size_t at = state.find(key);
        return at == std::string::npos ? "" : state.substr(at + key.size(), state.find('"', at + key.size()) - at - key.size());
    }
    // dir is declared before in and out, so it already exists when their initializers call
    // dir.file.
    TempDir dir;
    const std::string in = dir.file("in.wav");
    const std::string out = dir.file("out.wav");
};

} // namespace

// A host cannot set what the plug-in does not let it automate: one error that names the ways
// that work, in every command that sets values.
TEST_F(Options, NotAutomatableParametersEndInOneErrorNamingTheWaysThatWork)
{
    // Both non-automatable parameters, through --set, --automate and bench, must end the same way.
    const std::vector<std::vector<std::string>> cases = {
        {"process", kBundle, in, out, "--set", "OS mode=2"},
        {"process", kBundle, in, out, "--set", "Enable TS release=On"},
        {"process", kBundle, in, out, "--automate", "OS mode@0.05=1"},
        {"bench", kBundle, "--seconds", "0.1", "--runs", "1", "--set", "OS mode=1"},
    };
    for (const auto& args : cases) {
        // The last argument identifies which case failed.
        SCOPED_TRACE(args[args.size() - 1]);
        const RunResult r = k3host(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const std::vector<std::string> lines = k3hostLines(r);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        // The one error line must say that the parameter is not automatable, and must point to
        // --state-in and the editor as alternatives.
        for (const char* part : {"k3host: error: ", "not automatable", "--state-in", "editor"})
            EXPECT_TRUE(contains(lines[0], part)) << lines[0];
        EXPECT_FALSE(exists(out));
    }
}

// The way that works: a state file, in process and in bench, which then runs oversampled.
TEST_F(Options, BenchTakesAStateWithOversampling)
{
    // A state saved from defaults holds OS mode at 0, which the assertion below confirms before
    // editing.
    ASSERT_EQ(process({"--state-out", dir.file("s.state")}).exitCode, 0);
    std::string state = readFile(dir.file("s.state"));
    const std::string off = "name=\"OS mode\" val=\"0.000000\"";
    ASSERT_TRUE(contains(state, off));
    // Rewriting the value to 2.000000 yields a state with oversampling on, which --set could not
    // produce.
    state.replace(state.find(off), off.size(), "name=\"OS mode\" val=\"2.000000\"");
    writeFile(dir.file("os.state"), state);

    const RunResult plain = k3host({"bench", kBundle, "--seconds", "0.1", "--runs", "1"});
    const RunResult oversampled =
        k3host({"bench", kBundle, "--seconds", "0.1", "--runs", "1", "--state-in", dir.file("os.state")});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    ASSERT_EQ(oversampled.exitCode, 0) << oversampled.err;
    EXPECT_TRUE(contains(plain.out, "latency=0")) << plain.out;
    // Only the oversampled run reports a latency other than 0.
    EXPECT_FALSE(contains(oversampled.out, "latency=0")) << "oversampling adds latency: " << oversampled.out;
}

// Choices are matched in any letter case; an unknown one lists them and sets nothing; a number
// out of range is clamped with a warning.
TEST_F(Options, ChoicesAndRangesAreCheckedAndExplained)
{
    // "On" is no choice of Limiter mode. The error lists the valid choices and no output is
    // written.
    const RunResult unknown = process({"--set", "Limiter mode=On"});
    EXPECT_EQ(unknown.exitCode, 1);
    ASSERT_EQ(k3hostLines(unknown).size(), 1u) << unknown.err;
    EXPECT_TRUE(contains(unknown.err, "bad value \"On\" for parameter \"Limiter mode\"")) << unknown.err;
    EXPECT_TRUE(contains(unknown.err, "Off, Peak, True Peak")) << unknown.err;
    EXPECT_FALSE(exists(out));

    // "true PEAK" matches "True Peak" regardless of case, which is choice 2. Knee=off matches
    // choice 0, and -99 is below the -60 floor.
    const RunResult ok = process({"--set", "Limiter mode=true PEAK", "--set", "Knee=off", "--set", "Threshold=-99",
                                  "--set", "Ratio=4", "--state-out", dir.file("s.state")});
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(savedValue("Limiter mode"), "2.000000");
    EXPECT_EQ(savedValue("Knee"), "0.000000");
    EXPECT_EQ(savedValue("Threshold"), "-60.000000");
    // The clamped Threshold is the only thing worth a line. The matched choices produce no output.
    EXPECT_EQ(k3hostLines(ok), std::vector<std::string>{
                                   "k3host: warning: Threshold=-99 is outside -60..0 dBFS; clamped to -60"});
}

// --run-loop names where the host offers its run loop; anything else is a wrong command line.
TEST_F(Options, RunLoopTakesComponentOrEditor)
{
    for (const char* where : {"component", "editor"})
        EXPECT_EQ(process({"--run-loop", where}).exitCode, 0) << where;
    // The out.wav left by the two good runs is removed, so the final check really tests the bad
    // run.
    std::remove(out.c_str());
    const RunResult bad = process({"--run-loop", "frame"});
    // Exit status 2 marks a command-line error, unlike the status 1 of the checks above.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(contains(bad.err, "--run-loop takes component or editor")) << bad.err;
    EXPECT_FALSE(exists(out));
}

TEST_F(Options, ParamsShowRangesDefaultsAndChoices)
{
    const RunResult r = k3host({"params", kBundle});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = r.outLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "id\ttitle\tunit\tsteps\tdefault\tplain default\tdisplay\tmin\tmax\tflags\tchoices");
    const struct {
        size_t line;
        std::vector<std::string> fields;
    } table[] = {
        {1 + 16, {"16", "Threshold", "dBFS", "0", "0.498817", "-18", "-18.00", "-60", "0", "automatable", "-"}},
        {1 + 81, {"81", "Limiter mode", "", "2", "0.000000", "0", "Off", "0", "2", "automatable,list", "Off|Peak|True Peak"}},
        {1 + 42, {"42", "OS mode", "", "3", "0.000000", "0", "Off", "0", "3", "list", "Off|2x|4x|8x"}},
    };
    for (const auto& row : table) {
        // This guards the index before the fields are compared.
        ASSERT_LT(row.line, lines.size());
        EXPECT_EQ(tabFields(lines[row.line]), row.fields) << lines[row.line];
    }
}

TEST_F(Options, EachCommandHasItsHelp)
{
    const struct {
        const char* command;
        std::vector<const char*> mentions;
    } table[] = {
        {"info", {"usage: k3host info BUNDLE"}},
        {"params", {"usage: k3host params BUNDLE", "choices"}},
        {"process", {"usage: k3host process BUNDLE IN.wav OUT.wav", "--compensate", "--state-in", "--no-split",
                     "--run-loop"}},
        {"bench", {"usage: k3host bench BUNDLE", "--state-in"}},
        {"gen", {"usage: k3host gen OUT.wav", "--seconds"}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.command);
        // Each command's help is checked in two forms: the command followed by --help, and -h
        // after a bundle. Both must exit 0 with nothing on stderr.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{row.command, "--help"}, {row.command, kBundle, "-h"}}) {
            const RunResult r = k3host(args);
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_TRUE(r.err.empty()) << r.err;
            for (const char* m : row.mentions) EXPECT_TRUE(contains(r.out, m)) << r.out;
        }
    }
    const RunResult all = k3host({"--help"});
    EXPECT_EQ(all.exitCode, 0);
    // The overall help lists each command on a line indented by two spaces and followed by a
    // space.
    for (const char* command : {"info", "params", "process", "bench", "gen"})
        EXPECT_TRUE(contains(all.out, std::string("\n  ") + command + " ")) << all.out;
}

// An output that cannot be written stops k3host before the plug-in processes anything.
TEST_F(Options, UnwritableOutputFailsBeforeProcessing)
{
    // The targets are a path in a folder that does not exist and an existing folder, which is not
    // a file. Both must fail.
    for (const std::string& target : {dir.file("no/such/folder/out.wav"), dir.path()}) {
        SCOPED_TRACE(target);
        const RunResult r = k3host({"process", kBundle, in, target, "--state-out", dir.file("s.state")});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(contains(r.err, "k3host: error: cannot write " + target)) << r.err;
        EXPECT_TRUE(r.out.empty()) << "processing started: " << r.out;
        // The state file is not written either, so the check precedes every output.
        EXPECT_FALSE(exists(dir.file("s.state")));
    }
    // An unwritable --state-out path fails the run before out.wav is created.
    const RunResult badState = process({"--state-out", dir.file("none/s.state")});
    EXPECT_EQ(badState.exitCode, 1);
    EXPECT_TRUE(badState.out.empty()) << badState.out;
    EXPECT_FALSE(exists(out));
}

// A sidechain that the detector does not listen to, or of another length, is worth a warning.
TEST_F(Options, SidechainWarnings)
{
    writeWav(dir.file("sc.wav"), testSignal(2, 4800));
    // At 2400 frames this file is half the 4800-frame input.
    writeWav(dir.file("short.wav"), testSignal(2, 2400));
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> warnings;
    } table[] = {
        {"internal detector",
         {"--sidechain", dir.file("sc.wav")},
         {"k3host: warning: the sidechain is not used: \"Detector mode\" is Internal (--set \"Detector mode=Sidechain\" "
          "uses it)"}},
        {"sidechain detector", {"--sidechain", dir.file("sc.wav"), "--set", "Detector mode=Sidechain"}, {}},
        {"switched on later", {"--sidechain", dir.file("sc.wav"), "--automate", "Detector mode@0.05=1"}, {}},
        {"shorter sidechain",
         {"--sidechain", dir.file("short.wav"), "--set", "Detector mode=1"},
         {"k3host: warning: the sidechain has 2400 frames and the input 4800: the sidechain is padded with silence"}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const RunResult r = process(row.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The warning list must match exactly, and an empty list means no "k3host: " line at all.
        EXPECT_EQ(k3hostLines(r), row.warnings);
    }
}
