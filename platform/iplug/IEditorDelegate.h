#pragma once
// What the editor and the framework know of the plug-in: the parameters and the change hooks.
#include <vector>

#include "platform/iplug/IPlugConstants.h"

namespace iplug
{

class IParam;

class IEditorDelegate
{
public:
  IEditorDelegate() = default;
  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;
  virtual ~IEditorDelegate() = default;

  IParam* GetParam(int paramIdx) const
  {
    return paramIdx >= 0 && paramIdx < NParams() ? mParams[static_cast<size_t>(paramIdx)] : nullptr;
  }
  int NParams() const { return static_cast<int>(mParams.size()); }

  // The single entry for parameter changes; sampleOffset is -1 outside the audio thread.
  virtual void OnParamChange(int paramIdx, EParamSource source, int sampleOffset = -1) {}
  virtual void OnParentWindowResize(int width, int height) {}
  // Maps a value saved by an older version to the current meaning.
  virtual double ConvertLegacyParamValue(const char* storedVersion, const char* currentVersion, int paramIdx,
                                         double value)
  {
    return value;
  }
  virtual void OnUIOpen() {}
  virtual void OnUIClose() {}

  // Updates the editor's controls of a parameter; nothing while no editor is open.
  virtual void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) {}
  virtual void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize = 0, const void* data = nullptr) {}

  // Editor edits: gesture begin, value, gesture end (the host is told).
  virtual void BeginInformHostOfParamChangeFromUI(int paramIdx) {}
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue) {}
  virtual void EndInformHostOfParamChangeFromUI(int paramIdx) {}

  virtual void* OpenWindow(void* parent) { return nullptr; }
  virtual void CloseWindow() {}

protected:
  std::vector<IParam*> mParams;
};

} // namespace iplug
