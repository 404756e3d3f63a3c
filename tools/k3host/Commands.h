// The k3host commands; each returns the exit status and throws HostError or UsageError.
#pragma once

namespace k3host {

int commandInfo(int argc, char** argv);
int commandParams(int argc, char** argv);
int commandProcess(int argc, char** argv);
int commandBench(int argc, char** argv);
int commandGen(int argc, char** argv);
int commandEditor(int argc, char** argv);

} // namespace k3host
