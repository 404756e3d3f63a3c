// The compatibility class and the VST 2-compatible class id.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/Compat.h"
#include "core/PluginFactory.h"
#include "platform/support/FakeVST3Host.h"

using namespace Steinberg;

namespace
{

std::string Text(const FUID& id)
{
  // FUID::toString writes 32 hexadecimal characters and a terminating zero, hence 33 bytes.
  char t[33];
  id.toString(t);
  return t;
}

} // namespace

TEST(Compat, JSONTextByteForByte)
{
  // Created with no context, the object holds one reference; the queried interface's release and
  // then this pointer's release must bring the count to 0.
  auto* unknown = IPlugVST3_Compatibility::createInstance(nullptr);
  auto* compat = queryAs<IPluginCompatibility>(unknown);
  ASSERT_NE(compat, nullptr);
  k3test::MemoryStream stream;
  EXPECT_EQ(compat->getCompatibilityJSON(&stream), kResultOk);
  const std::string expected =
    "[{\"New\": \"F2AEE70D00DE4F4E5A4E54525A783739\", \"Old\" : [\"5653545A7837396B656C76616E653300\", ] , }]";
  // Compared as text, so the exact spacing, the trailing commas and the absence of a final zero
  // byte all count.
  EXPECT_EQ(std::string(stream.mData.begin(), stream.mData.end()), expected);
  EXPECT_EQ(stream.mWrites, 1) << "one write, no terminating zero";
  compat->release();
  EXPECT_EQ(unknown->release(), 0u);
}

TEST(Compat, CreatedThroughTheFactoryClass)
{
  IPluginFactory* f = GetKelvane3Factory();
  void* obj = nullptr;
  ASSERT_EQ(f->createInstance(MakeCompatibilityClassUID(), IPluginCompatibility::iid, &obj), kResultOk);
  auto* compat = static_cast<IPluginCompatibility*>(obj);
  k3test::MemoryStream stream;
  EXPECT_EQ(compat->getCompatibilityJSON(&stream), kResultOk);
  // 96 is the length of the text the previous test expects: 10 characters before the new id, 32
  // for it, 13 between, 32 for the old id and 9 closing.
  EXPECT_EQ(stream.mData.size(), 96u);
  // The factory hands out the instance with one reference, so this release destroys it.
  EXPECT_EQ(compat->release(), 0u);
  f->release();
}

TEST(Compat, VST2CompatibleIds)
{
  // The same four-byte value is passed as the id's fixed part in every case.
  const int zx79 = 0x5A783739;
  struct Case
  {
    const char* name;
    bool controller;
    const char* expected;
  };
  const Case cases[] = {
    {"Kelvane3", false, "5653545A7837396B656C76616E653300"},
    {"KELVANE3", false, "5653545A7837396B656C76616E653300"}, // upper case reads as lower case
    {"Kelvane3", true, "5653455A7837396B656C76616E653300"},  // controller: "VSE"
    {"Kelvane3 Extended", false, "5653545A7837396B656C76616E653320"}, // only nine characters count
    {"Ab", false, "5653545A783739616200000000000000"},       // padded with zero bytes
    {"", false, "5653545A783739000000000000000000"},
  };
  // Each case varies one input against the first: the name's case, the controller flag, the name's
  // length or an empty name.
  for (const Case& c : cases)
  {
    FUID id;
    MakeVST2CompatibleUID(id, zx79, c.name, c.controller);
    EXPECT_EQ(Text(id), c.expected) << c.name;
  }
  FUID id;
  // MakeCompatibilityUID fills the id passed in and returns it; it must equal the first case's id,
  // which is also the old id in the JSON text.
  EXPECT_EQ(Text(MakeCompatibilityUID(id)), "5653545A7837396B656C76616E653300");
}

TEST(Compat, InterfaceLookupAndTypeQueries)
{
  auto* unknown = IPlugVST3_Compatibility::createInstance(nullptr);
  auto* obj = static_cast<IPlugVST3_Compatibility*>(static_cast<IPluginCompatibility*>(unknown));
  // One reference from creation; the successful query adds one, seen as 2, and the release right
  // after takes it back.
  EXPECT_EQ(obj->GetRefCount(), 1u);
  void* out = nullptr;
  ASSERT_EQ(unknown->queryInterface(IPluginCompatibility::iid, &out), kResultOk);
  EXPECT_EQ(out, static_cast<IPluginCompatibility*>(obj));
  EXPECT_EQ(obj->GetRefCount(), 2u);
  static_cast<FUnknown*>(out)->release();

  ASSERT_EQ(unknown->queryInterface(FObject::iid, &out), kResultOk) << "the object's own identity";
  EXPECT_EQ(out, static_cast<FObject*>(obj));
  static_cast<FObject*>(out)->release();
  // An interface the class does not implement gives kNoInterface.
  EXPECT_EQ(unknown->queryInterface(Vst::IComponent::iid, &out), kNoInterface);

  EXPECT_STREQ(obj->isA(), "IPlugVST3_Compatibility");
  EXPECT_TRUE(obj->isTypeOf("IPlugVST3_Compatibility", false));
  EXPECT_TRUE(obj->isTypeOf("FObject", true));
  // Without asking the base class only the class's own name matches; with it FObject matches too,
  // and a null name never does.
  EXPECT_FALSE(obj->isTypeOf("FObject", false));
  EXPECT_FALSE(obj->isTypeOf(nullptr, true));
  EXPECT_FALSE(obj->isA("FObject")) << "isA does not ask the base";
  EXPECT_EQ(unknown->release(), 0u);
}
