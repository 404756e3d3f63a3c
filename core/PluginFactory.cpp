/*
 * Builds the plug-in's VST3 factory once per process and registers its two classes: the effect and
 * a compatibility class. Later callers get another reference to the same factory. When the last
 * reference goes, the destructor clears the shared pointer, so the next call builds a new factory.
 * Instances are built under one recursive mutex. Module entry and exit are counted, so InitModule
 * runs only on the first entry and DeinitModule only on the last exit.
 */
#include "core/PluginFactory.h"

#include <cstring>
#include <mutex>
#include <new>

#include "core/Compat.h"
#include "core/Kelvane3.h"
#include "platform/iplug/CPluginFactory.h"

using namespace Steinberg;

namespace
{

std::mutex gFactoryMutex;
CPluginFactory* gFactory = nullptr;
std::mutex gModuleMutex;
int gModuleCount = 0;

// A function-local static is constructed on first use. Because it is recursive, the same thread
// can reach MakePlug again during a construction without deadlocking.
std::recursive_mutex& ConstructionMutex()
{
  static std::recursive_mutex m;
  return m;
}

PClassInfo2 MakeClassInfo(const FUID& cid, const char* category)
{
  PClassInfo2 info;
  // Zeroing first fills every field and string tail that is not set below.
  std::memset(&info, 0, sizeof(info));
  std::memcpy(info.cid, cid.data, sizeof(TUID));
  info.cardinality = PClassInfo::kManyInstances;
  k3::vst3::copyString8(info.category, category);
  k3::vst3::copyString8(info.name, kPluginName);
  info.classFlags = Vst::kSimpleModeSupported;
  k3::vst3::copyString8(info.subCategories, kPluginSubCategories);
  info.vendor[0] = 0;
  k3::vst3::copyString8(info.version, kPluginVersionStr);
  k3::vst3::copyString8(info.sdkVersion, kPluginSDKVersion);
  return info;
}

const PClassInfo2& EffectClassInfo()
{
  // The static is built once, on first use, and C++ makes that first build thread-safe.
  static const PClassInfo2 info = [] {
    FUID cid;
    MakeProcessorUID(cid);
    return MakeClassInfo(cid, Vst::kVstAudioEffectClass);
  }();
  return info;
}

const PClassInfo2& CompatibilityClassInfo()
{
  static const PClassInfo2 info = MakeClassInfo(MakeCompatibilityClassUID(), Vst::kPluginCompatibilityClass);
  return info;
}

} // namespace

FUID& MakeProcessorUID(FUID& uid)
{
  uid.from4Int(0xF2AEE70D, 0x00DE4F4E, static_cast<uint32>(kPluginMfrID), static_cast<uint32>(kPluginUniqueID));
  return uid;
}

FUID MakeCompatibilityClassUID()
{
  return FUID(0xF2AEE70F, 0x00DE4F4F, static_cast<uint32>(kPluginMfrID), static_cast<uint32>(kPluginUniqueID));
}

Kelvane3* MakePlug(const iplug::InstanceInfo& info)
{
  std::lock_guard<std::recursive_mutex> lock(ConstructionMutex());
  Kelvane3* plug = new Kelvane3(info);
  // The timer starts only after the constructor has returned.
  plug->StartIdleTimer(); // fully constructed from here on
  return plug;
}

FUnknown* CreateProcessorInstance(void*)
{
  // Nothing thrown during construction may cross the factory's C boundary.
  try
  {
    Kelvane3* plug = MakePlug(iplug::InstanceInfo());
    return static_cast<Vst::IAudioProcessor*>(plug);
  }
  catch (...)
  {
    // Null tells the host that the instance could not be made.
    return nullptr;
  }
}

IPluginFactory* GetKelvane3Factory()
{
  std::lock_guard<std::mutex> lock(gFactoryMutex);
  if (gFactory)
  {
    // Each caller gets its own reference to the existing factory.
    gFactory->addRef();
    return gFactory;
  }
  PFactoryInfo info;
  std::memset(&info, 0, sizeof(info));
  k3::vst3::copyString8(info.vendor, kFactoryVendor);
  k3::vst3::copyString8(info.url, kFactoryURL);
  k3::vst3::copyString8(info.email, kFactoryEmail);
  info.flags = PFactoryInfo::kUnicode;

  // The factory clears the process-wide pointer when the host releases it for the last time.
  struct ModuleFactory final : CPluginFactory
  {
    using CPluginFactory::CPluginFactory;
    ~ModuleFactory() override
    {
      std::lock_guard<std::mutex> l(gFactoryMutex);
      // The pointer is cleared only if it still names this factory.
      if (gFactory == this)
        gFactory = nullptr;
    }
  };

  try
  {
    auto* factory = new ModuleFactory(info);
    factory->registerClass(&EffectClassInfo(), CreateProcessorInstance, nullptr);
    factory->registerClass(&CompatibilityClassInfo(), IPlugVST3_Compatibility::createInstance, nullptr);
    // gFactory is published only after both classes are registered.
    gFactory = factory;
  }
  catch (...)
  {
    return nullptr;
  }
  return gFactory;
}

bool InitModule() { return true; }
bool DeinitModule() { return true; }

bool K3ModuleEnter()
{
  std::lock_guard<std::mutex> lock(gModuleMutex);
  // For example, two entries and then one exit leave the count at 1, and DeinitModule does not
  // run.
  if (++gModuleCount == 1)
    return InitModule();
  return true;
}

bool K3ModuleExit()
{
  std::lock_guard<std::mutex> lock(gModuleMutex);
  if (gModuleCount <= 0)
    return false; // an exit without an entry
  if (--gModuleCount == 0)
    return DeinitModule();
  return true;
}
