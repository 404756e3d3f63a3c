#pragma once
// Editor delegate that owns a graphics context while the editor is open.
#include <functional>
#include <memory>

#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IEditorDelegate.h"

namespace iplug
{
namespace igraphics
{

class IGEditorDelegate : public IEditorDelegate
{
public:
  using MakeGraphicsFunc = std::function<IGraphics*()>;
  using LayoutFunc = std::function<void(IGraphics*)>;

  ~IGEditorDelegate() override { mGraphics.reset(); }

  IGraphics* GetUI() const { return mGraphics.get(); }

  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override
  {
    if (mGraphics)
      mGraphics->SetParameterValueFromDelegate(paramIdx, value, normalized);
  }

  void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize = 0, const void* data = nullptr) override
  {
    if (mGraphics)
      mGraphics->SendControlMsgFromDelegate(ctrlTag, msgTag, dataSize, data);
  }

  // Sets the value of the control with the tag (a control without a parameter, such as an LED).
  void SendControlValueFromDelegate(int ctrlTag, double normalizedValue)
  {
    if (mGraphics)
      mGraphics->SendControlValueFromDelegate(ctrlTag, normalizedValue);
  }

  // Runs the layout function on the context (again after a resize when the resizer asks for it).
  void LayoutUI(IGraphics* graphics)
  {
    if (mLayoutFunc && graphics)
      mLayoutFunc(graphics);
  }

  // Makes the graphics context, lays it out and tells the plug-in; a size kept from the last close wins.
  void* OpenWindow(void* parent) override
  {
    if (!mGraphics)
    {
      if (!mMakeGraphicsFunc)
        return nullptr;
      mGraphics.reset(mMakeGraphicsFunc());
      if (!mGraphics)
        return nullptr;
      if (mLastWidth > 0 && mLastHeight > 0)
        mGraphics->Resize(mLastWidth, mLastHeight, mLastScale);
      if (mLayoutFunc)
        mLayoutFunc(mGraphics.get());
    }
    void* view = mGraphics->OpenWindow(parent);
    OnUIOpen();
    return view;
  }

  void CloseWindow() override
  {
    if (!mGraphics)
      return;
    OnUIClose();
    mLastWidth = mGraphics->Width();
    mLastHeight = mGraphics->Height();
    mLastScale = mGraphics->GetDrawScale();
    mGraphics->CloseWindow();
    mGraphics.reset();
  }

  bool HasEditorFunctions() const { return static_cast<bool>(mMakeGraphicsFunc); }

  MakeGraphicsFunc mMakeGraphicsFunc;
  LayoutFunc mLayoutFunc;

protected:
  std::unique_ptr<IGraphics> mGraphics;
  int mLastWidth = 0;
  int mLastHeight = 0;
  float mLastScale = 1.f;
};

} // namespace igraphics
} // namespace iplug
