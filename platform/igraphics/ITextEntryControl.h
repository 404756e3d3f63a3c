#pragma once
// The in-editor text entry: one line edited with stb_textedit (cursor keys, selection, Home/End,
// Backspace/Delete), drawn in the text style's entry colours. Return or Tab confirms, Escape
// cancels; a click outside confirms.
#include <memory>
#include <string>

#include "platform/igraphics/IControl.h"
#include "platform/iplug/IPlugExport.h"

namespace iplug
{
namespace igraphics
{

class ITextEntryControl : public IControl
{
public:
  ITextEntryControl();
  ~ITextEntryControl() override;

  void CreateTextEntry(IControl& caller, const IText& text, const IRECT& bounds, const char* str, int valIdx);
  bool EditInProgress() const { return mCaller != nullptr; }
  // Hands the text to the caller and closes.
  void CommitEdit();
  // Closes; the caller hears nothing.
  K3_BACKEND_API void DismissEdit();
  IControl* GetCaller() const { return mCaller; }
  // The text being edited, UTF-8.
  std::string GetEditText() const;
  std::string GetShownText() const override { return GetEditText(); }

  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  bool OnKeyDown(float x, float y, const IKeyPress& key) override;
  void OnEndAnimation() override {}

  // The width of the first n characters of the edited text (stb_textedit's layout).
  float CharsWidth(int n) const;
  struct Edit;

private:
  std::unique_ptr<Edit> mEdit;
  IControl* mCaller = nullptr;
  int mValIdx = 0;
};

} // namespace igraphics
} // namespace iplug
