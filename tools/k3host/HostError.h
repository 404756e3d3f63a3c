// The one failure type of k3host: a message for the user, shown as a single error line.
#pragma once

#include <stdexcept>
#include <string>

namespace k3host {

struct HostError : std::runtime_error {
    explicit HostError(const std::string& what) : std::runtime_error(what) {}
};

} // namespace k3host
