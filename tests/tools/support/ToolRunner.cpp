/*
 * Runs outside programs for the tests and handles their files. run spawns a process with stdout
 * and stderr on pipes, gathers both until they close or a timeout passes, and returns the output
 * with the exit code or signal in a RunResult. k3host and k3hostOnDisplay both go through
 * runK3host, which points the child's home and data folders at one temporary directory and turns
 * k3host's report of a restart inside a call into a test failure. TempDir makes a unique directory
 * and removes it through run when destroyed. The remaining functions move float WAV audio between
 * files and per-channel vectors and read, write or find files.
 */
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace k3test {

namespace {

// getline drops the empty piece after a final newline, so "a\nb\n" gives {"a","b"}, and an empty
// string gives no lines at all.
std::vector<std::string> splitLines(const std::string& s)
{
    std::vector<std::string> lines;
    std::istringstream in(s);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

} // namespace

std::vector<std::string> RunResult::outLines() const { return splitLines(out); }
std::vector<std::string> RunResult::errLines() const { return splitLines(err); }

std::vector<std::string> tabFields(const std::string& line)
{
    std::vector<std::string> f;
    size_t from = 0;
    // Each tab closes one field, so "a\t\tb" gives {"a","","b"}, a trailing tab adds an empty last
    // field, and a line with no tab is a single field.
    for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) f.push_back(line.substr(from, tab - from));
    f.push_back(line.substr(from));
    return f;
}

RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env, int timeoutSeconds,
              const std::string& cwd)
{
    RunResult r;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");

    // The child's environment is this process's environment, minus every variable that an entry of
    // env names, followed by the env entries. So "HOME=/x" replaces the inherited HOME instead of
    // adding a second one.
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& extra : env)
            replaced |= entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
        if (!replaced) envStrings.push_back(entry);
    }
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> envp, args;
    for (std::string& s : envStrings) envp.push_back(&s[0]);
    envp.push_back(nullptr);
    // posix_spawn takes char* arrays, so the strings are copied into vectors that stay alive until
    // the call returns.
    std::vector<std::string> argCopy = argv;
    for (std::string& s : argCopy) args.push_back(&s[0]);
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes its stdout and stderr into the pipes and closes the read ends, which only
    // the parent uses.
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] has to be a path to the program.
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write ends now. Otherwise read would never see end-of-file, and the
    // loop below would wait for the timeout.
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        // When the deadline passes, the child is killed and the loop stops. waitpid then reaps it,
        // and the result keeps only the output read so far.
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
        // The 200 ms poll timeout brings the loop back to the deadline check even when the child
        // writes nothing.
        if (poll(fds, 2, 200) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof(buf));
            if (n > 0) {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            } else {
                // A read of zero bytes means end-of-file, and an error also ends the stream. The
                // descriptor is closed and set to -1 so that poll skips it, and the loop ends once
                // both streams are closed.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that exited sets exitCode and one killed by a signal sets signal. The other field
    // keeps its default from RunResult.
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

namespace {

RunResult runK3host(std::vector<std::string> argv, const std::vector<std::string>& args,
                    const std::vector<std::string>& env, const std::string& cwd = "")
{
    // Plug-ins keep data folders and default presets under the user's home: every run gets a
    // fresh home of this test process, so nothing of the real user's leaks in or out.
    static TempDir home;
    argv.insert(argv.end(), args.begin(), args.end());
    // These variables come before the caller's env. Since run removes inherited variables that an
    // entry names, the plug-in's home, data, config and cache folders all fall inside the
    // temporary home.
    std::vector<std::string> fullEnv = {"HOME=" + home.path(), "XDG_DATA_HOME=" + home.path() + "/.local/share",
                                        "XDG_CONFIG_HOME=" + home.path() + "/.config",
                                        "XDG_CACHE_HOME=" + home.path() + "/.cache"};
    fullEnv.insert(fullEnv.end(), env.begin(), env.end());
    RunResult r = run(argv, fullEnv, 300, cwd);
    // This tree's plug-in never asks for a restart from inside one of the host's calls (a host
    // that holds a lock there would wait on itself); k3host reports one that does.
    const bool ownBundle = std::find(args.begin(), args.end(), std::string(K3_BUNDLE_PATH)) != args.end();
    if (ownBundle && r.err.find("asked for a restart inside") != std::string::npos)
        ADD_FAILURE() << "k3host reports a restart from inside a call:\n" << r.err;
    return r;
}

} // namespace

RunResult k3host(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    return runK3host({K3HOST_PATH}, args, env);
}

RunResult k3hostOnDisplay(const std::vector<std::string>& args, const std::vector<std::string>& env,
                          const std::string& cwd)
{
    // The display wrapper script is the program actually started, with k3host's path and the
    // arguments passed after it.
    return runK3host({K3_SOURCE_DIR "/tests/xvfb-run.sh", K3HOST_PATH}, args, env, cwd);
}

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // TMPDIR is used when it is set and not empty, otherwise /tmp. mkdtemp replaces the six X's
    // with a unique name and creates the directory.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/k3test.XXXXXX";
    if (!mkdtemp(&pattern[0])) throw std::runtime_error("mkdtemp failed");
    mPath = pattern;
}

// Removal goes through run, so a failure to delete only shows up in the ignored RunResult.
TempDir::~TempDir() { run({"/bin/rm", "-rf", mPath}); }

void writeWav(const std::string& path, const Wav& w)
{
    SF_INFO info{};
    info.samplerate = w.rate;
    info.channels = static_cast<int>(w.channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error("cannot write " + path);
    // libsndfile works on interleaved frames. Frame i of channel c goes to index i * channels + c,
    // so in stereo frame 3 occupies indices 6 and 7.
    std::vector<float> inter(w.frames() * w.channels.size());
    for (size_t i = 0; i < w.frames(); ++i)
        for (size_t c = 0; c < w.channels.size(); ++c) inter[i * w.channels.size() + c] = w.channels[c][i];
    sf_writef_float(f, inter.data(), static_cast<sf_count_t>(w.frames()));
    sf_close(f);
}

Wav readWav(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) throw std::runtime_error("cannot read " + path);
    // The whole file is read in one call and then split back into channels, using the same
    // indexing as writeWav.
    std::vector<float> inter(static_cast<size_t>(info.frames) * info.channels);
    sf_readf_float(f, inter.data(), info.frames);
    sf_close(f);
    Wav w;
    w.rate = info.samplerate;
    w.channels.assign(info.channels, std::vector<float>(static_cast<size_t>(info.frames)));
    for (sf_count_t i = 0; i < info.frames; ++i)
        for (int c = 0; c < info.channels; ++c) w.channels[c][i] = inter[i * info.channels + c];
    return w;
}

Wav testSignal(int channels, size_t frames, int rate)
{
    Wav w;
    w.rate = rate;
    // The fixed seed gives the same noise on every call, so two runs can compare their outputs.
    // Each sample is a 0.5 sine plus uniform noise in [-0.01, 0.01], so its magnitude stays within
    // 0.51.
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
    w.channels.assign(channels, std::vector<float>(frames));
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < frames; ++i)
            w.channels[c][i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * (220.0 + 110.0 * c) * i / rate)) + noise(rng);
    return w;
}

std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string zamBundle(const std::string& name) { return "/usr/lib/vst3/" + name + ".vst3"; }

std::string firstMatch(const std::string& pattern)
{
    glob_t g{};
    std::string found;
    // When there is no match, or glob fails, the result is an empty string. Otherwise it is the
    // first of glob's sorted matches.
    if (glob(pattern.c_str(), 0, nullptr, &g) == 0 && g.gl_pathc > 0) found = g.gl_pathv[0];
    globfree(&g);
    return found;
}

} // namespace k3test
