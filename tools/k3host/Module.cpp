/*
 * Loads a VST 3 module from a bundle folder or a bare shared library, resolves its three exports,
 * runs the entry call and keeps the factory. The destructor releases the factory, calls the exit
 * function and closes the library, in that order. Callers read the factory record and the class
 * records after load; classes tries the Unicode record first, then the extended 8-bit one, then
 * the basic one for each index. Each step runs under a named Stage.
 */
#include "Module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include "CrashGuard.h"
#include "HostError.h"

namespace k3host {

using namespace Steinberg;
using k3::vst3::toUtf8;

namespace {

bool isDirectory(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Fixed-size fields need not end in a NUL, so the copy stops at the first NUL or at size,
// whichever comes first; a field filled to the end yields exactly size characters.
std::string fixed8(const char* field, size_t size)
{
    size_t n = 0;
    while (n < size && field[n]) ++n;
    return std::string(field, n);
}

template <size_t N>
std::string fixed8(const char (&field)[N])
{
    return fixed8(field, N);
}

// Text of a fixed class-record field: 8-bit as it stands, 16-bit as UTF-8.
template <size_t N>
std::string fieldText(const char (&field)[N])
{
    return fixed8(field);
}

template <size_t N>
std::string fieldText(const char16 (&field)[N])
{
    return toUtf8(field);
}

// The fields the extended 8-bit and the wide class records share.
template <class Info>
void readClassInfo(ClassRecord& r, const Info& c)
{
    r.cid = FUID(c.cid);
    r.category = fieldText(c.category);
    r.name = fieldText(c.name);
    r.vendor = fieldText(c.vendor);
    r.version = fieldText(c.version);
    r.sdkVersion = fieldText(c.sdkVersion);
    r.subCategories = fieldText(c.subCategories);
    r.classFlags = c.classFlags;
    r.cardinality = c.cardinality;
}

} // namespace

// Trailing slashes are trimmed but a lone "/" is kept. On x86_64, "/p/Synth.vst3/" gives
// "/p/Synth.vst3/Contents/x86_64-linux/Synth.so".
std::string bundleLibraryPath(const std::string& bundlePath)
{
    std::string dir = bundlePath;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const size_t slash = dir.find_last_of('/');
    std::string name = slash == std::string::npos ? dir : dir.substr(slash + 1);
    // The suffix is removed only when a name precedes it, so a folder named just ".vst3" keeps its
    // full name.
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0) name.resize(name.size() - 5);
    struct utsname u;
    // If uname fails, the machine name falls back to x86_64.
    const std::string machine = uname(&u) == 0 ? u.machine : "x86_64";
    return dir + "/Contents/" + machine + "-linux/" + name + ".so";
}

std::unique_ptr<Module> Module::load(const std::string& bundlePath)
{
    std::string lib;
    if (isDirectory(bundlePath)) {
        lib = bundleLibraryPath(bundlePath);
        // A folder counts as a bundle only if the computed library file exists; otherwise loading
        // stops before dlopen.
        if (!isFile(lib)) throw HostError("not a VST 3 bundle: " + bundlePath + " (no " + lib + ")");
    } else if (isFile(bundlePath)) {
        lib = bundlePath;
    } else {
        throw HostError("bundle not found: " + bundlePath);
    }

    Stage stage("loading the module");
    std::unique_ptr<Module> m(new Module);
    m->mLibraryPath = lib;
    // dlopen needs a path with a slash, or it searches the library path instead.
    const std::string openPath = lib.find('/') == std::string::npos ? "./" + lib : lib;
    m->mHandle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m->mHandle) {
        const char* err = dlerror();
        throw HostError("cannot load " + lib + ": " + (err ? err : "unknown error"));
    }
    auto entry = reinterpret_cast<ModuleEntryFunc>(dlsym(m->mHandle, "ModuleEntry"));
    auto exitFn = reinterpret_cast<ModuleExitFunc>(dlsym(m->mHandle, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactoryProc>(dlsym(m->mHandle, "GetPluginFactory"));
    // The message names the first missing export, checked in the order GetPluginFactory,
    // ModuleEntry, ModuleExit.
    if (!entry || !exitFn || !getFactory)
        throw HostError("not a VST 3 module: " + lib + " lacks " +
                        (!getFactory ? "GetPluginFactory" : !entry ? "ModuleEntry" : "ModuleExit"));
    // If this throws, the unique_ptr destroys the module, and because mHandle is already set, the
    // destructor still calls ModuleExit and dlclose.
    if (!entry(m->mHandle)) throw HostError("the module's entry call failed: " + lib);
    m->mEntered = true;
    m->mFactory = getFactory();
    if (!m->mFactory) throw HostError("the module returned no factory: " + lib);
    return m;
}

Module::~Module()
{
    Stage stage("unloading the module");
    // The factory's code lives inside the library, so it must be released before the exit call and
    // dlclose unload that code.
    if (mFactory) mFactory->release();
    if (mHandle) {
        // The exit call is made whenever the library loaded, as module hosts do.
        if (auto exitFn = reinterpret_cast<ModuleExitFunc>(dlsym(mHandle, "ModuleExit"))) exitFn();
        dlclose(mHandle);
    }
}

FactoryRecord Module::factoryRecord() const
{
    Stage stage("reading the factory record");
    PFactoryInfo info{};
    FactoryRecord r;
    // If the factory gives no info, an empty record with flags 0 is returned instead of throwing.
    if (mFactory->getFactoryInfo(&info) != kResultOk) return r;
    r.vendor = fixed8(info.vendor);
    r.url = fixed8(info.url);
    r.email = fixed8(info.email);
    r.flags = info.flags;
    return r;
}

std::vector<ClassRecord> Module::classes() const
{
    Stage stage("reading the class records");
    // Each query yields null when the factory lacks that interface, and that fallback is then
    // skipped for every index.
    IPtr<IPluginFactory2> f2 = IPtr<IPluginFactory2>::query(mFactory);
    IPtr<IPluginFactory3> f3 = IPtr<IPluginFactory3>::query(mFactory);
    std::vector<ClassRecord> out;
    const int32 n = mFactory->countClasses();
    for (int32 i = 0; i < n; ++i) {
        ClassRecord r;
        r.index = i;
        PClassInfoW w{};
        PClassInfo2 c2{};
        PClassInfo c1{};
        if (f3 && f3->getClassInfoUnicode(i, &w) == kResultOk) {
            readClassInfo(r, w);
        } else if (f2 && f2->getClassInfo2(i, &c2) == kResultOk) {
            readClassInfo(r, c2);
        } else if (mFactory->getClassInfo(i, &c1) == kResultOk) {
            // The basic record carries only these four fields; vendor, version and the other
            // fields stay empty, and classFlags stays 0.
            r.cid = FUID(c1.cid);
            r.category = fixed8(c1.category);
            r.name = fixed8(c1.name);
            r.cardinality = c1.cardinality;
        } else {
            // An index no record can be read for is left out. Because r.index keeps the factory
            // index, the indices in the result may have gaps.
            continue;
        }
        out.push_back(r);
    }
    return out;
}

ClassRecord Module::firstClass(const char* category) const
{
    // Categories must match exactly, and the first match in factory order wins.
    for (const ClassRecord& r : classes())
        if (r.category == category) return r;
    throw HostError(std::string("the bundle has no \"") + category + "\"");
}

void Module::setHostContext(FUnknown* context)
{
    // A factory without IPluginFactory3 quietly receives no host context.
    if (IPtr<IPluginFactory3> f3 = IPtr<IPluginFactory3>::query(mFactory)) f3->setHostContext(context);
}

} // namespace k3host
