// A loaded VST 3 bundle: the shared library, its entry and exit calls and its factory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/vst3/vst3.h"

namespace k3host {

struct ClassRecord {
    int index = 0;
    Steinberg::FUID cid;
    std::string category;
    std::string name;
    std::string vendor;
    std::string version;
    std::string sdkVersion;
    std::string subCategories;
    Steinberg::uint32 classFlags = 0;
    Steinberg::int32 cardinality = 0;
};

struct FactoryRecord {
    std::string vendor;
    std::string url;
    std::string email;
    Steinberg::int32 flags = 0;
};

class Module {
public:
    // Loads BUNDLE (a .vst3 folder, or the .so itself); throws HostError on any failure.
    static std::unique_ptr<Module> load(const std::string& bundlePath);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    Steinberg::IPluginFactory* factory() const { return mFactory; }
    FactoryRecord factoryRecord() const;
    // Every class, read with the richest record the factory offers.
    std::vector<ClassRecord> classes() const;
    // The first class of the given category; throws when there is none.
    ClassRecord firstClass(const char* category) const;
    const std::string& libraryPath() const { return mLibraryPath; }
    // Hands the host context to an IPluginFactory3 (the run loop lives there).
    void setHostContext(Steinberg::FUnknown* context);

private:
    Module() = default;
    void* mHandle = nullptr;
    Steinberg::IPluginFactory* mFactory = nullptr;
    bool mEntered = false;
    std::string mLibraryPath;
};

// The library inside a bundle: Contents/<machine>-linux/<bundle name>.so.
std::string bundleLibraryPath(const std::string& bundlePath);

} // namespace k3host
