/*
 * Declares the factory: one object implementing IPluginFactory3 with reference counting delegated
 * to RefCounted. Registered classes are kept in a vector whose order gives the indexes used by
 * countClasses and the getClassInfo calls.
 */
#pragma once
// The module's class factory: a vendor record and a list of registered classes with create functions.
#include <vector>

#include "platform/vst3/vst3.h"
#include "platform/vst3/vst3_refcount.h"

namespace Steinberg
{

using FCreateFunc = FUnknown* (*)(void* context);

class CPluginFactory : public IPluginFactory3, public k3::vst3::RefCounted
{
public:
  explicit CPluginFactory(const PFactoryInfo& info);
  virtual ~CPluginFactory();

  // Registers a class; false when the id is already registered.
  bool registerClass(const PClassInfo2* info, FCreateFunc createFunc, void* context = nullptr);
  bool isClassRegistered(const FUID& cid) const;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  // COM reference counting maps onto RefCounted's retain and drop.
  uint32 PLUGIN_API addRef() override { return retain(); }
  uint32 PLUGIN_API release() override { return drop(); }

  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override;
  int32 PLUGIN_API countClasses() override { return static_cast<int32>(mClasses.size()); }
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override;
  tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override;
  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override;
  tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override;
  tresult PLUGIN_API setHostContext(FUnknown* context) override;

private:
  // One registered class: its info copied at registration, its create function and the context
  // passed back on each createInstance.
  struct ClassEntry
  {
    PClassInfo2 info;
    FCreateFunc createFunc;
    void* context;
  };

  PFactoryInfo mInfo;
  std::vector<ClassEntry> mClasses;
  // An owned reference, released when it is replaced or when the factory is destroyed.
  FUnknown* mHostContext = nullptr;
};

} // namespace Steinberg
