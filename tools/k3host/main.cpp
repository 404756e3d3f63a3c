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

const char* const kUsage =
    "usage: k3host COMMAND ...\n"
    "  info BUNDLE                      factory, classes and buses\n"
    "  params BUNDLE                    parameters: id, title, units, steps, default, display, flags\n"
    "  process BUNDLE IN.wav OUT.wav    run a file through the plug-in (32-bit float WAV out)\n"
    "      [--set \"Title=value\"|\"#id=value\"]... [--automate \"Title@seconds=value\"]...\n"
    "      [--block N|random|random:MAX] [--block-pattern N,N,...] [--sidechain SC.wav]\n"
    "      [--state-in FILE] [--state-out FILE] [--bypass] [--offline] [--progress|--no-progress]\n"
    "  bench BUNDLE [--seconds S] [--block N] [--runs R] [--set \"Title=value\"]...\n"
    "  gen OUT.wav [--seconds S] [--rate R] [--channels C]   demo signal\n"
    "  editor BUNDLE [--seconds S] [--screenshot OUT.png] [--script FILE] [--reopen N]\n"
    "                                   the plug-in's editor in an X11 window\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string command = argv[1];
    k3host::installCrashGuard();
    try {
        if (command == "info") return k3host::commandInfo(argc, argv);
        if (command == "params") return k3host::commandParams(argc, argv);
        if (command == "process") return k3host::commandProcess(argc, argv);
        if (command == "bench") return k3host::commandBench(argc, argv);
        if (command == "gen") return k3host::commandGen(argc, argv);
        if (command == "editor") return k3host::commandEditor(argc, argv);
        std::fprintf(stderr, "k3host: unknown command \"%s\"\n%s", command.c_str(), kUsage);
        return 2;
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
