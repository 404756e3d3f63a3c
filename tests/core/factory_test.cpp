// The module's factory: vendor record, the two class records, instance creation.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/Kelvane3.h"
#include "core/PluginFactory.h"
#include "platform/iplug/CPluginFactory.h"

using namespace Steinberg;

namespace
{

// Formats a 16-byte class id as text in a 33-char buffer (32 characters and the terminating null),
// so ids compare as strings and a mismatch prints readably.
std::string CidText(const TUID cid)
{
  char text[33];
  FUID(cid).toString(text);
  return text;
}

// Holds one factory reference for the scope of a test and releases it on exit, so each test leaves
// the factory's reference count where it found it; the cast exposes the version-3 queries.
struct FactoryRef
{
  FactoryRef() : f(static_cast<IPluginFactory3*>(GetKelvane3Factory())) {}
  ~FactoryRef() { f->release(); }
  IPluginFactory3* f;
};

} // namespace

TEST(Factory, VendorRecord)
{
  FactoryRef ref;
  PFactoryInfo info;
  ASSERT_EQ(ref.f->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Zentara");
  EXPECT_GT(std::strlen(info.url), 0u);
  EXPECT_GT(std::strlen(info.email), 0u);
  EXPECT_EQ(info.flags, 16);
}

TEST(Factory, TwoClassRecordsThatDifferOnlyInCategoryIdAndCreateFunction)
{
  FactoryRef ref;
  // Each of the two records is checked field by field; only the category and id have different
  // expected values, and every other field must equal the same literal in both.
  ASSERT_EQ(ref.f->countClasses(), 2);
  struct Expect
  {
    const char* category;
    const char* cid;
  };
  const Expect expect[] = {
    {"Audio Module Class", "F2AEE70D00DE4F4E5A4E54525A783739"},
    {"Plugin Compatibility Class", "F2AEE70F00DE4F4F5A4E54525A783739"},
  };
  for (int32 i = 0; i < 2; ++i)
  {
    PClassInfo2 c;
    ASSERT_EQ(ref.f->getClassInfo2(i, &c), kResultOk);
    EXPECT_STREQ(c.category, expect[i].category);
    EXPECT_EQ(CidText(c.cid), expect[i].cid);
    EXPECT_EQ(c.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(c.name, "Kelvane3");
    EXPECT_EQ(c.classFlags, 2u);
    EXPECT_STREQ(c.subCategories, "Fx|Dynamics");
    EXPECT_STREQ(c.vendor, "");
    EXPECT_STREQ(c.version, "3.5.4");
    EXPECT_STREQ(c.sdkVersion, "VST 3.7.11");

    // The older record query must report the same id and category as the version-2 query for the
    // same index.
    PClassInfo c1;
    ASSERT_EQ(ref.f->getClassInfo(i, &c1), kResultOk);
    EXPECT_EQ(std::memcmp(c1.cid, c.cid, 16), 0);
    EXPECT_STREQ(c1.category, c.category);

    PClassInfoW w;
    ASSERT_EQ(ref.f->getClassInfoUnicode(i, &w), kResultOk);
    EXPECT_EQ(k3::vst3::toUtf8(w.name), "Kelvane3");
    EXPECT_EQ(k3::vst3::toUtf8(w.version), "3.5.4");
    EXPECT_EQ(k3::vst3::toUtf8(w.sdkVersion), "VST 3.7.11");
    EXPECT_STREQ(w.subCategories, "Fx|Dynamics");
  }
  // Index 2 is one past the last class, so the query must fail.
  PClassInfo2 none;
  EXPECT_NE(ref.f->getClassInfo2(2, &none), kResultOk);
}

TEST(Factory, ProcessorUIDMatchesTheRegisteredEffectClass)
{
  FUID uid;
  MakeProcessorUID(uid);
  // Only the first eight bytes are fixed here; the full 16 are then compared with class record 0,
  // tying the processor's id to the audio module record.
  const uint8_t first8[] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E};
  EXPECT_EQ(std::memcmp(uid.data, first8, 8), 0);
  FactoryRef ref;
  PClassInfo2 c;
  ref.f->getClassInfo2(0, &c);
  EXPECT_EQ(std::memcmp(uid.data, c.cid, 16), 0);
}

TEST(Factory, ASecondCallReturnsTheSameFactoryWithOneMoreReference)
{
  auto* a = static_cast<CPluginFactory*>(static_cast<IPluginFactory3*>(GetKelvane3Factory()));
  const uint32 refs = a->GetRefCount();
  // A second call must hand back the same object with one more reference, not register its classes
  // again.
  auto* b = static_cast<CPluginFactory*>(static_cast<IPluginFactory3*>(GetKelvane3Factory()));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->GetRefCount(), refs + 1);
  EXPECT_EQ(a->countClasses(), 2) << "nothing registered twice";
  b->release();
  a->release();
}

TEST(Factory, AFactoryReleasedByTheHostIsBuiltAgainOnTheNextCall)
{
  IPluginFactory* a = GetKelvane3Factory();
  // Releasing the only reference returns 0, so the factory is gone and the next call must build a
  // new one with both classes.
  EXPECT_EQ(a->release(), 0u);
  IPluginFactory* b = GetKelvane3Factory();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->countClasses(), 2);
  b->release();
}

TEST(Factory, CreatesTheEffectThroughAnyOfItsInterfaces)
{
  FactoryRef ref;
  FUID cid;
  MakeProcessorUID(cid);
  // Whichever of the three interfaces is asked for, the object must also answer a query for the
  // audio processor, so a single object serves all three.
  for (const char* iid : {Vst::IAudioProcessor::iid, Vst::IComponent::iid, Vst::IEditController::iid})
  {
    void* obj = nullptr;
    ASSERT_EQ(ref.f->createInstance(cid, iid, &obj), kResultOk);
    ASSERT_NE(obj, nullptr);
    auto* unknown = static_cast<FUnknown*>(obj);
    auto* proc = queryAs<Vst::IAudioProcessor>(unknown);
    ASSERT_NE(proc, nullptr);
    auto* plug = static_cast<Kelvane3*>(proc);
    // Two references: one from creation, one from the query; releasing both in turn must bring the
    // count to 0.
    EXPECT_EQ(plug->GetRefCount(), 2u) << "the host holds one reference, the query one more";
    EXPECT_TRUE(plug->IdleTimerRunning()) << "idle work starts once construction is complete";
    proc->release();
    EXPECT_EQ(unknown->release(), 0u);
  }
}

TEST(Factory, UnknownClassOrInterfaceYieldsNothing)
{
  FactoryRef ref;
  FUID cid;
  MakeProcessorUID(cid);
  const FUID other(1, 2, 3, 4);
  // Starting non-null shows that a failed creation writes null into the output pointer.
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_NE(ref.f->createInstance(other, Vst::IComponent::iid, &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
  obj = reinterpret_cast<void*>(1);
  EXPECT_NE(ref.f->createInstance(cid, IPluginFactory::iid, &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
}

TEST(Factory, ModuleEntryAndExitAreCounted)
{
  // Exit succeeds only while an entry is still outstanding: two entries allow two exits, and a
  // third exit fails.
  EXPECT_FALSE(K3ModuleExit()) << "an exit without an entry";
  EXPECT_TRUE(K3ModuleEnter());
  EXPECT_TRUE(K3ModuleEnter());
  EXPECT_TRUE(K3ModuleExit());
  EXPECT_TRUE(K3ModuleExit());
  EXPECT_FALSE(K3ModuleExit());
}
