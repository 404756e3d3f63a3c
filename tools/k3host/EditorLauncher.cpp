// `k3host editor` in the k3host that only processes: the editor command lives in k3host-editor next
// to it (with the X11, XTest and cairo libraries that only it needs), which takes over this process.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Commands.h"
#include "HostError.h"

namespace k3host {

int commandEditor(int argc, char** argv)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) throw HostError("cannot find k3host's own folder");
    self[n] = '\0';
    std::string path(self);
    path = path.substr(0, path.rfind('/') + 1) + "k3host-editor";
    argv[0] = path.data();
    execv(path.c_str(), argv);
    throw HostError("cannot start " + path + ": " + std::strerror(errno));
}

} // namespace k3host
