// The one failure type of k3host: a message for the user, shown as a single error line; and
// warnings, which go to stderr at once and let the command go on.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

namespace k3host {

struct HostError : std::runtime_error {
    explicit HostError(const std::string& what) : std::runtime_error(what) {}
};

inline void warn(const std::string& what) { std::fprintf(stderr, "k3host: warning: %s\n", what.c_str()); }

} // namespace k3host
