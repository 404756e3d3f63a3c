// k3host: a command-line VST 3 host for Linux bundles.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "Commands.h"
#include "CrashGuard.h"
#include "HostError.h"
#include "Options.h"

namespace {

bool isHelp(const char* arg) { return !std::strcmp(arg, "--help") || !std::strcmp(arg, "-h"); }

} // namespace

int main(int argc, char** argv)
{
    // With no arguments the usage goes to stderr and the exit code is 2. An explicit help request
    // goes to stdout and exits 0.
    if (argc < 2 || isHelp(argv[1])) {
        std::fputs(k3host::usage().c_str(), argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const k3host::Command* command = k3host::findCommand(argv[1]);
    if (!command) {
        std::fprintf(stderr, "k3host: unknown command \"%s\"\n%s", argv[1], k3host::usage().c_str());
        return 2;
    }
    // A help flag anywhere after the command prints that command's usage and runs nothing.
    for (int i = 2; i < argc; ++i)
        if (isHelp(argv[i])) {
            std::fputs(k3host::commandUsage(*command).c_str(), stdout);
            return 0;
        }
    // The crash guard is installed only when a command is about to run, after all usage handling.
    k3host::installCrashGuard();
    try {
        // Usage errors exit with 2 and all other failures with 1. stdout is flushed first so
        // earlier output comes before the message. bad_alloc is caught ahead of std::exception,
        // which it derives from.
        return command->run(argc, argv);
    } catch (const k3host::UsageError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "k3host: %s\n", e.what());
        return 2;
    } catch (const k3host::HostError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "k3host: error: %s\n", e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fprintf(stderr, "k3host: error: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "k3host: error: %s\n", e.what());
        return 1;
    }
}
