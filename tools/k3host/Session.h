// A loaded bundle with its host context and one instance of its first audio class; torn
// down in the order hosts use (instance, run loop, factory, library).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Plugin.h"

namespace k3host {

class Session {
public:
    // contextRunLoop off: the host context offers no run loop (only an editor's frame does).
    explicit Session(const std::string& bundle, bool contextRunLoop = true);
    ~Session();

    Module& module() { return *mModule; }
    Plugin& plugin() { return *mPlugin; }
    HostApplication& host() { return *mHost.get(); }
    const ClassRecord& audioClass() const { return mClass; }

    const std::vector<ParamRecord>& parameters();
    // "Title", or "#id" for a parameter id; throws HostError for unknown or ambiguous names.
    const ParamRecord& findParameter(const std::string& name);
    // A plain value (number, or a display text the controller understands) as normalised 0..1;
    // throws HostError for read-only and not automatable parameters, and for text the plug-in
    // does not take; a number outside the range is clamped with a warning.
    double normalizedFromPlain(const ParamRecord& p, const std::string& plain);
    // The plain value at normalised 0..1 (0 and 1 give the range).
    double plainValue(const ParamRecord& p, double normalized);
    // The display texts of a list parameter, one per step; empty for other parameters.
    std::vector<std::string> choices(const ParamRecord& p);

private:
    std::unique_ptr<Module> mModule;
    IPtr<HostApplication> mHost;
    ClassRecord mClass;
    std::unique_ptr<Plugin> mPlugin;
    std::vector<ParamRecord> mParams;
    bool mParamsRead = false;
};

} // namespace k3host
