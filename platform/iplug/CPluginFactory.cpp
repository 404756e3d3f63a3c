/*
 * Implements the VST3 class factory: a copy of the vendor record plus a vector of class entries in
 * registration order. registerClass appends entries, and the getClassInfo variants copy an entry
 * by index into the host's structure. createInstance finds the entry with the matching cid, calls
 * its create function and hands out only the interface the host asked for. The host context is
 * held with its own reference until it is replaced or the factory is destroyed.
 */
#include "platform/iplug/CPluginFactory.h"

#include <cstring>

namespace Steinberg
{

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : mInfo(info) {}

CPluginFactory::~CPluginFactory()
{
  // Drops the reference taken in setHostContext.
  if (mHostContext)
    mHostContext->release();
}

bool CPluginFactory::registerClass(const PClassInfo2* info, FCreateFunc createFunc, void* context)
{
  // Null arguments and a cid that is already registered are rejected; the info is copied by value.
  if (!info || !createFunc || isClassRegistered(FUID(info->cid)))
    return false;
  mClasses.push_back({*info, createFunc, context});
  return true;
}

bool CPluginFactory::isClassRegistered(const FUID& cid) const
{
  for (const ClassEntry& e : mClasses)
    if (iidEqual(e.info.cid, cid.data))
      return true;
  return false;
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  // All four factory ids are served by the same object through IPluginFactory3. addRef gives the
  // caller its own reference.
  if (iidEqual(iid, FUnknown::iid) || iidEqual(iid, IPluginFactory::iid) || iidEqual(iid, IPluginFactory2::iid) ||
      iidEqual(iid, IPluginFactory3::iid))
  {
    addRef();
    *obj = static_cast<IPluginFactory3*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
  if (!info)
    return kInvalidArgument;
  std::memcpy(info, &mInfo, sizeof(PFactoryInfo));
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
  if (!info || index < 0 || index >= countClasses())
    return kInvalidArgument;
  const PClassInfo2& c = mClasses[static_cast<size_t>(index)].info;
  // Zeroed first so every field not copied is zero; category and name are copied at their fixed
  // sizes.
  std::memset(info, 0, sizeof(PClassInfo));
  std::memcpy(info->cid, c.cid, sizeof(TUID));
  info->cardinality = c.cardinality;
  std::memcpy(info->category, c.category, sizeof(info->category));
  std::memcpy(info->name, c.name, sizeof(info->name));
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
  if (!info || index < 0 || index >= countClasses())
    return kInvalidArgument;
  std::memcpy(info, &mClasses[static_cast<size_t>(index)].info, sizeof(PClassInfo2));
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
  if (!info || index < 0 || index >= countClasses())
    return kInvalidArgument;
  const PClassInfo2& c = mClasses[static_cast<size_t>(index)].info;
  std::memset(info, 0, sizeof(PClassInfoW));
  std::memcpy(info->cid, c.cid, sizeof(TUID));
  info->cardinality = c.cardinality;
  std::memcpy(info->category, c.category, sizeof(info->category));
  // Strings are converted to UTF-16, while cid, category and subCategories are copied raw.
  k3::vst3::copyUtf8ToUtf16(info->name, c.name);
  info->classFlags = c.classFlags;
  std::memcpy(info->subCategories, c.subCategories, sizeof(info->subCategories));
  k3::vst3::copyUtf8ToUtf16(info->vendor, c.vendor);
  k3::vst3::copyUtf8ToUtf16(info->version, c.version);
  k3::vst3::copyUtf8ToUtf16(info->sdkVersion, c.sdkVersion);
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  *obj = nullptr;
  if (!cid || !iid)
    return kInvalidArgument;
  for (const ClassEntry& e : mClasses)
  {
    if (!iidEqual(e.info.cid, cid))
      continue;
    // An exception from the create function is treated like a null result and reported as
    // kOutOfMemory, so it does not reach the host.
    FUnknown* instance = nullptr;
    try
    {
      instance = e.createFunc(e.context);
    }
    catch (...)
    {
      instance = nullptr;
    }
    if (!instance)
      return kOutOfMemory;
    const tresult r = instance->queryInterface(iid, obj);
    // Drops the creation reference; the object stays alive only through the reference
    // queryInterface gave to obj.
    instance->release();
    if (r != kResultOk)
    {
      *obj = nullptr;
      return kNoInterface;
    }
    return kResultOk;
  }
  // No registered class has this cid.
  return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* context)
{
  // addRef comes before release, so setting the same context again never drops it to zero in
  // between.
  if (context)
    context->addRef();
  if (mHostContext)
    mHostContext->release();
  mHostContext = context;
  return kResultOk;
}

} // namespace Steinberg
