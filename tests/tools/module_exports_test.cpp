// The built bundle as a host loads it: the exported entry points and their counting.
#include <dlfcn.h>
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/vst3/vst3.h"

using namespace Steinberg;

TEST(ModuleExports, EntryPointsOfTheBuiltBundle)
{
  // mkdtemp fills in the X's. Pointing XDG_DATA_HOME there keeps the instance's folders out of the
  // user's own.
  char dataHome[] = "/tmp/k3exports-XXXXXX"; // the instance makes its data folders here
  ASSERT_NE(mkdtemp(dataHome), nullptr);
  setenv("XDG_DATA_HOME", dataHome, 1);
  const std::string path = std::string(K3_BUNDLE_PATH) + "/Contents/x86_64-linux/Kelvane3.so";
  // RTLD_NOW resolves every symbol at load time, so an undefined reference makes dlopen fail here
  // and not in a later call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();

  auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
  auto exitFn = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
  auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(exitFn, nullptr);
  ASSERT_NE(getFactory, nullptr);
  EXPECT_NE(dlsym(handle, "bundleEntry"), nullptr);
  EXPECT_NE(dlsym(handle, "bundleExit"), nullptr);
  // MakePlug must not be exported: only the entry points listed above may be visible.
  EXPECT_EQ(dlsym(handle, "MakePlug"), nullptr) << "internal functions stay hidden";

  // ModuleExit must return false when ModuleEntry has not been called, before entry and exit are
  // paired below.
  EXPECT_FALSE(exitFn()) << "an exit without an entry is refused";
  EXPECT_TRUE(entry(handle));
  IPluginFactory* factory = getFactory();
  ASSERT_NE(factory, nullptr);
  // The module class and the compatibility class, as in the info output.
  EXPECT_EQ(factory->countClasses(), 2);
  PClassInfo info;
  ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
  void* obj = nullptr;
  ASSERT_EQ(factory->createInstance(info.cid, Vst::IComponent::iid, &obj), kResultOk);
  auto* component = static_cast<Vst::IComponent*>(obj);
  EXPECT_EQ(component->initialize(nullptr), kResultOk);
  // Two audio inputs, the main input and the sidechain.
  EXPECT_EQ(component->getBusCount(Vst::kAudio, Vst::kInput), 2);
  EXPECT_EQ(component->terminate(), kResultOk);
  // A release that returns 0 drops the last reference. The component and the factory must both
  // reach 0 before ModuleExit succeeds.
  EXPECT_EQ(component->release(), 0u);
  EXPECT_EQ(factory->release(), 0u);
  EXPECT_TRUE(exitFn());
  dlclose(handle);
}
