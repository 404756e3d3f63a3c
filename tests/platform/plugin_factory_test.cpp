// The class factory: registration, records, instance creation and failures that stay inside.
#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/iplug/CPluginFactory.h"
#include "platform/vst3/vst3_refcount.h"

using namespace Steinberg;

namespace
{

// Counted is a factory product whose live instances the test counts through sLive. It answers only
// FUnknown, so any request for another interface fails and leaves the factory holding an instance
// that no caller can use.
struct Counted : FUnknown, k3::vst3::RefCounted
{
  static inline int sLive = 0;
  Counted() { ++sLive; }
  ~Counted() override { --sLive; }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (iidEqual(iid, FUnknown::iid))
    {
      // The reference is added before the pointer is handed out, so the caller owns one and its
      // release at the end of the first creation balances it.
      addRef();
      *obj = this;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return retain(); }
  uint32 PLUGIN_API release() override { return drop(); }
};

// These three creators give the three outcomes the factory must handle: one object, a null result,
// and an exception. The last two must become a failed result with obj set to null.
FUnknown* MakeCounted(void*) { return new Counted(); }
FUnknown* MakeNothing(void*) { return nullptr; }
FUnknown* MakeThrowing(void*) { throw std::runtime_error("construction failed"); }

PClassInfo2 Info(const FUID& cid, const char* name)
{
  PClassInfo2 info;
  std::memset(&info, 0, sizeof(info));
  // The class id is copied as its 16 raw bytes; the other fields stay zero from the memset, so
  // every string is terminated.
  std::memcpy(info.cid, cid.data, 16);
  info.cardinality = PClassInfo::kManyInstances;
  std::strcpy(info.category, "Audio Module Class");
  std::strcpy(info.name, name);
  std::strcpy(info.version, "1.0.0");
  return info;
}

PFactoryInfo Vendor()
{
  PFactoryInfo f;
  std::memset(&f, 0, sizeof(f));
  std::strcpy(f.vendor, "Test");
  f.flags = PFactoryInfo::kUnicode;
  return f;
}

} // namespace

TEST(PluginFactory, CreateFailuresStayInsideTheFactory)
{
  auto* factory = new CPluginFactory(Vendor());
  const FUID good(1, 1, 1, 1), none(2, 2, 2, 2), throwing(3, 3, 3, 3);
  auto i1 = Info(good, "Good"), i2 = Info(none, "None"), i3 = Info(throwing, "Throwing");
  ASSERT_TRUE(factory->registerClass(&i1, MakeCounted));
  ASSERT_TRUE(factory->registerClass(&i2, MakeNothing));
  ASSERT_TRUE(factory->registerClass(&i3, MakeThrowing));
  // Registering the same id a second time is refused, so the class count stays at three.
  EXPECT_FALSE(factory->registerClass(&i1, MakeCounted)) << "an id is registered once";
  EXPECT_EQ(factory->countClasses(), 3);

  void* obj = nullptr;
  ASSERT_EQ(factory->createInstance(good, FUnknown::iid, &obj), kResultOk);
  EXPECT_EQ(Counted::sLive, 1);
  // The single reference handed out is the last one, so release returns 0 and the destructor
  // brings sLive back to 0.
  EXPECT_EQ(static_cast<FUnknown*>(obj)->release(), 0u);
  EXPECT_EQ(Counted::sLive, 0);

  for (const FUID* cid : {&none, &throwing})
  {
    // obj is preset to a non-null value so the test can see that a failed creation writes null
    // rather than leaving the slot as it was.
    obj = reinterpret_cast<void*>(1);
    EXPECT_NE(factory->createInstance(*cid, FUnknown::iid, &obj), kResultOk);
    EXPECT_EQ(obj, nullptr);
  }

  obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->createInstance(good, IPluginFactory::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(Counted::sLive, 0) << "an instance nobody can use is released";

  PClassInfoW w;
  ASSERT_EQ(factory->getClassInfoUnicode(0, &w), kResultOk);
  EXPECT_EQ(k3::vst3::toUtf8(w.name), "Good");
  // Index 3 is one past the three registered classes.
  EXPECT_NE(factory->getClassInfoUnicode(3, &w), kResultOk);
  EXPECT_NE(factory->getClassInfo(-1, nullptr), kResultOk);

  // queryAs adds a reference, so f3's release returns 1 and the factory's own release then reaches
  // 0.
  auto* f3 = queryAs<IPluginFactory3>(static_cast<IPluginFactory3*>(factory));
  ASSERT_NE(f3, nullptr);
  EXPECT_EQ(f3->release(), 1u);
  EXPECT_EQ(factory->release(), 0u);
}
