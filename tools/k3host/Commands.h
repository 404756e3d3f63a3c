// The k3host commands; each returns the exit status and throws HostError or UsageError.
#pragma once

#include <string>
#include <vector>

namespace k3host {

int commandInfo(int argc, char** argv);
int commandParams(int argc, char** argv);
int commandProcess(int argc, char** argv);
int commandBench(int argc, char** argv);
int commandGen(int argc, char** argv);
int commandEditor(int argc, char** argv);

struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* synopsis; // the arguments after the name
    const char* summary;  // what it does, one line
    const char* options;  // option lines for "k3host NAME --help"; "" for none
};

// Every command, in the order the usage lists them.
const std::vector<Command>& commands();
// nullptr for an unknown name.
const Command* findCommand(const std::string& name);
// The usage of all commands, and of one with its options.
std::string usage();
std::string commandUsage(const Command& c);

} // namespace k3host
