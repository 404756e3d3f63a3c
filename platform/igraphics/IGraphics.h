#pragma once
// The editor's graphics context as the plug-in side sees it. A concrete editor implements it.

namespace iplug
{
namespace igraphics
{

class IGraphicsWindowClient;

class IGraphics
{
public:
  virtual ~IGraphics() = default;

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual float GetDrawScale() const = 0;
  virtual int FPS() const { return 60; }
  virtual void Resize(int width, int height, float scale) = 0;
  virtual int NControls() const = 0;

  // Updates every control linked to the parameter.
  virtual void SetParameterValueFromDelegate(int paramIdx, double value, bool normalized) = 0;
  // Hands a message to the control with the given tag.
  virtual void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize, const void* data) = 0;

  virtual void EnableTooltips(bool enable) {}
  virtual bool ShowingPopupOrTextEntry() const { return false; }

  // Native window attachment; the parent is the host's window id.
  virtual void* OpenWindow(void* parent) { return nullptr; }
  virtual void CloseWindow() {}
  // What a native window draws and sends events to; null for a context without one.
  virtual IGraphicsWindowClient* GetWindowClient() { return nullptr; }
};

} // namespace igraphics
} // namespace iplug
