// Runs programs for the tools tests and handles their files: exit status with separate
// stdout and stderr, temporary folders, WAV files, installed-package paths.
#pragma once

#include <string>
#include <vector>

namespace k3test {

struct RunResult {
    int exitCode = -1;     // exit status, or -1 when the program did not exit normally
    int signal = 0;        // the signal that ended it, 0 for a normal exit
    std::string out;
    std::string err;
    std::vector<std::string> outLines() const;
    std::vector<std::string> errLines() const;
};

// The tab-separated fields of one output line.
std::vector<std::string> tabFields(const std::string& line);

// Runs argv[0] with the arguments (no shell); extra "NAME=value" entries join the environment.
// A non-empty cwd is the program's working folder.
RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
              int timeoutSeconds = 300, const std::string& cwd = "");
// k3host with the arguments, with a home folder of its own (shared by the runs of one test program).
RunResult k3host(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
// The same on a virtual X server of its own (for `k3host editor`), in the working folder cwd.
RunResult k3hostOnDisplay(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                          const std::string& cwd = "");

// A fresh folder, removed with its contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return mPath; }
    std::string file(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

struct Wav {
    int rate = 48000;
    std::vector<std::vector<float>> channels;
    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// 32-bit float WAV.
void writeWav(const std::string& path, const Wav& w);
// Throws std::runtime_error when the file cannot be read.
Wav readWav(const std::string& path);
// Stereo-or-mono test signal: a sine per channel plus low noise, a few dB below full scale.
Wav testSignal(int channels, size_t frames, int rate = 48000);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);

// The installed Debian zam-plugins bundle of this name (in the package's VST 3 folder).
std::string zamBundle(const std::string& name);
// The first file matching a glob pattern, or "".
std::string firstMatch(const std::string& pattern);

} // namespace k3test
