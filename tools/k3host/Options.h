// Command-line options: positional arguments, repeatable valued options and flags.
#pragma once

#include <map>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

namespace k3host {

struct Options {
    std::vector<std::string> positional;
    std::map<std::string, std::vector<std::string>> values;
    std::set<std::string> flags;

    // Parses argv against the valued options and flags a command knows; throws UsageError.
    static Options parse(int argc, char** argv, int first, const std::set<std::string>& valued,
                         const std::set<std::string>& flagNames);

    bool has(const std::string& name) const { return values.count(name) || flags.count(name); }
    const std::vector<std::string>& all(const std::string& name) const;
    std::string last(const std::string& name, const std::string& fallback) const;
    double number(const std::string& name, double fallback) const;
};

struct UsageError : std::runtime_error {
    explicit UsageError(const std::string& what) : std::runtime_error(what) {}
};

// --run-loop component (default, true) or editor (false): whether the host context offers the run loop.
bool contextRunLoopOption(const Options& o);

// Strict number parsing: the whole text must be a finite number.
bool parseNumber(const std::string& text, double& out);
// A number as a user types it: "%g", so -18, 0.5, 22000.
std::string formatNumber(double v);

} // namespace k3host
