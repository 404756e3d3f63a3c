#pragma once
// Plug-in base: configuration, parameters, host identity, state hooks and the preset slot.
#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/iplug/IByteChunk.h"
#include "platform/iplug/IPlugPreset.h"
#include "platform/iplug/IPlugStructs.h"
#include "platform/iplug/WDL_PtrList.h"
#include "platform/iplug/WDL_String.h"

namespace iplug
{

class IPluginBase : public igraphics::IGEditorDelegate
{
public:
  explicit IPluginBase(const Config& config);
  ~IPluginBase() override;

  const char* GetPluginName() const { return mPluginName.Get(); }
  const char* GetProductName() const { return mProductName.Get(); }
  const char* GetMfrName() const { return mMfrName.Get(); }
  // 0xMMMMmmpp, or decimal MMMMmmpp when asked.
  int GetPluginVersion(bool decimal) const;
  // "v%d.%d.%d"
  void GetPluginVersionStr(WDL_String& str) const;
  int GetUniqueID() const { return mUniqueID; }
  int GetMfrID() const { return mMfrID; }
  bool DoesStateChunks() const { return mStateChunks; }
  const char* GetChannelIOStr() const { return mChannelIOStr.Get(); }

  // Host identity: code -1 until SetHost runs.
  int GetHost() const { return mHost; }
  int GetHostVersion() const { return mHostVersion; }
  const char* GetHostName() const { return mHostName.Get(); }
  void SetHost(const char* name, int version);

  // State hooks. The defaults store every parameter value as a double.
  virtual bool SerializeState(IByteChunk& chunk);
  // Returns the position behind what was read; the start position (or less) when nothing was.
  virtual int UnserializeState(const IByteChunk& chunk, int startPos);
  bool SerializeParams(IByteChunk& chunk);
  int UnserializeParams(const IByteChunk& chunk, int startPos);

  // Every parameter through OnParamChange, in index order.
  void OnParamReset(EParamSource source);
  // Sends every parameter's value to the editor.
  virtual void OnRestoreState();

  // Preset list (a single slot here).
  int NPresets() const { return mPresets.GetSize(); }
  IPreset* GetPreset(int idx) const { return mPresets.Get(idx); }
  int GetCurrentPresetIdx() const { return mCurrentPresetIdx; }
  // Serialises the current state into the current slot and renames it when a name is given.
  void ModifyCurrentPreset(const char* name = nullptr);
  // Reads the slot's chunk; on success it becomes current, the editor follows and the host is told
  // that the values changed.
  bool RestorePreset(int idx);
  // Values changed by the plug-in itself, not by the host: the format wrapper tells the host.
  virtual void InformHostOfPresetChange() {}
  virtual void OnPresetsModified() {}

protected:
  // Turns a host name into a host code; the plug-in supplies its table.
  virtual int LookUpHostCode(const char* name) const { return 0; }

  int mHost = kHostNotIdentified;
  int mHostVersion = 0;
  WDL_String mHostName;

  WDL_String mPluginName;
  WDL_String mProductName;
  WDL_String mMfrName;
  WDL_String mChannelIOStr;
  int mVersion = 0;
  int mUniqueID = 0;
  int mMfrID = 0;
  bool mStateChunks = true;
  bool mHasUI = false;
  int mEditorWidth = 0;
  int mEditorHeight = 0;
  bool mHostResize = false;
  int mMinWidth = 0, mMaxWidth = 0, mMinHeight = 0, mMaxHeight = 0;
  WDL_String mBundleID;
  WDL_String mAppGroupID;

  WDL_PtrList<IPreset> mPresets;
  int mCurrentPresetIdx = 0;
};

} // namespace iplug
