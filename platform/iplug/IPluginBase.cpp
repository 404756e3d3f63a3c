/*
 * Owns the configured parameters and presets for the plug-in's lifetime and provides the default
 * state hooks. Each parameter value goes into a chunk as one double, in index order, and is read
 * back the same way. RestorePreset reads a copy of a slot's chunk, then notifies parameters,
 * editor and host in that order.
 */
#include "platform/iplug/IPluginBase.h"

#include <cstring>

#include "platform/iplug/IParam.h"

namespace iplug
{

IPluginBase::IPluginBase(const Config& config)
  : mPluginName(config.pluginName), mProductName(config.productName), mMfrName(config.mfrName),
    mChannelIOStr(config.channelIOStr), mVersion(config.vendorVersion), mUniqueID(config.uniqueID),
    mMfrID(config.mfrID), mStateChunks(config.plugDoesChunks), mHasUI(config.plugHasUI),
    mEditorWidth(config.plugWidth), mEditorHeight(config.plugHeight), mHostResize(config.plugHostResize),
    mMinWidth(config.plugMinWidth), mMaxWidth(config.plugMaxWidth), mMinHeight(config.plugMinHeight),
    mMaxHeight(config.plugMaxHeight), mBundleID(config.bundleID), mAppGroupID(config.appGroupID)
{
  // If a throw happens part-way, the destructor does not run, so the catch frees what was already
  // made before rethrowing.
  try
  {
    // A negative nParams makes no parameters.
    mParams.reserve(static_cast<size_t>(config.nParams > 0 ? config.nParams : 0));
    for (int i = 0; i < config.nParams; ++i)
      mParams.push_back(new IParam());
    for (int i = 0; i < config.nPresets; ++i)
      mPresets.Add(new IPreset());
  }
  catch (...)
  {
    for (IParam* p : mParams)
      delete p;
    mParams.clear();
    mPresets.Empty(true);
    throw;
  }
}

IPluginBase::~IPluginBase()
{
  mPresets.Empty(true);
  for (IParam* p : mParams)
    delete p;
  mParams.clear();
}

int IPluginBase::GetPluginVersion(bool decimal) const
{
  if (!decimal)
    return mVersion;
  // Example: 0x00010203 gives 1, 2 and 3, so 10203 here and v1.2.3 in the string form below.
  const int major = (mVersion >> 16) & 0xFFFF, minor = (mVersion >> 8) & 0xFF, patch = mVersion & 0xFF;
  return major * 10000 + minor * 100 + patch;
}

void IPluginBase::GetPluginVersionStr(WDL_String& str) const
{
  str.SetFormatted(64, "v%d.%d.%d", (mVersion >> 16) & 0xFFFF, (mVersion >> 8) & 0xFF, mVersion & 0xFF);
}

void IPluginBase::SetHost(const char* name, int version)
{
  // A null name is stored as empty.
  mHostName.Set(name ? name : "");
  mHost = LookUpHostCode(mHostName.Get());
  mHostVersion = version;
}

bool IPluginBase::SerializeState(IByteChunk& chunk) { return SerializeParams(chunk); }

int IPluginBase::UnserializeState(const IByteChunk& chunk, int startPos) { return UnserializeParams(chunk, startPos); }

bool IPluginBase::SerializeParams(IByteChunk& chunk)
{
  for (IParam* p : mParams)
  {
    const double v = p->Value();
    chunk.Put(&v);
  }
  return true;
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int startPos)
{
  // All or nothing: a short chunk changes no parameter.
  if (startPos < 0 || static_cast<int64_t>(startPos) + static_cast<int64_t>(mParams.size()) * 8 > chunk.Size())
    return startPos;
  // The check above assumes 8 bytes per value: three parameters read from position 4 need a chunk
  // of at least 28 bytes.
  int pos = startPos;
  for (IParam* p : mParams)
  {
    double v = 0.0;
    pos = chunk.Get(&v, pos);
    p->Set(v);
  }
  // Runs only once every value is set, so handlers see the full new state.
  OnParamReset(kPresetRecall);
  return pos;
}

void IPluginBase::OnParamReset(EParamSource source)
{
  for (int i = 0; i < NParams(); ++i)
    OnParamChange(i, source, -1);
}

void IPluginBase::OnRestoreState()
{
  for (int i = 0; i < NParams(); ++i)
    SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
}

void IPluginBase::ModifyCurrentPreset(const char* name)
{
  IPreset* preset = mPresets.Get(mCurrentPresetIdx);
  if (!preset)
    return;
  IByteChunk chunk;
  if (SerializeState(chunk))
  {
    preset->mChunk.Clear();
    preset->mChunk.PutChunk(&chunk);
    preset->mInitialized = true;
  }
  if (name && *name)
  {
    // Longer names are cut to kMaxPresetNameLen - 1 characters; an empty name keeps the old one.
    std::strncpy(preset->mName, name, kMaxPresetNameLen - 1);
    preset->mName[kMaxPresetNameLen - 1] = 0;
  }
}

bool IPluginBase::RestorePreset(int idx)
{
  IPreset* preset = mPresets.Get(idx);
  if (!preset || !preset->mInitialized)
    return false;
  // Read from a copy: the reader may rename or rewrite the slot.
  IByteChunk chunk;
  chunk.PutChunk(&preset->mChunk);
  // With no parameters the default reader returns 0, which also counts as failure here; the
  // current index changes only after a successful read.
  if (UnserializeState(chunk, 0) <= 0)
    return false;
  mCurrentPresetIdx = idx;
  OnRestoreState();
  InformHostOfPresetChange();
  return true;
}

} // namespace iplug
