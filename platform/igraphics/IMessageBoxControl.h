#pragma once
// Message boxes drawn inside the editor: a title, text lines and buttons by the box type; the
// editor below takes no mouse while one shows. Return picks the first button, Escape the last.
// With an input field the box asks for a line of text (the path entry of a file dialog without a
// desktop dialog program).
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/igraphics/IControl.h"

namespace iplug
{
namespace igraphics
{

class IMessageBoxControl : public IControl
{
public:
  using InputFunc = std::function<void(EMsgBoxResult result, const std::string& text)>;

  IMessageBoxControl();

  // Boxes asked for while one shows wait their turn.
  void Show(const char* text, const char* title, EMsgBoxType type, std::function<void(EMsgBoxResult)> handler);
  void ShowInput(const char* title, const char* prompt, const char* initialText, InputFunc handler);
  bool IsShowing() const { return mShowing; }
  // The current box's title and text.
  const std::string& Title() const { return mCurrent.title; }
  const std::string& Text() const { return mCurrent.text; }
  // Closes the current box with a result (its handler runs).
  void Close(EMsgBoxResult result);
  // The rectangle of button i of the current box.
  IRECT GetButtonRect(int i) const;
  int NButtons() const { return static_cast<int>(mButtons.size()); }
  const IRECT& GetFieldRect() const { return mField; }
  // The current box, and the part of it its text lines take.
  const IRECT& GetBoxRect() const { return mBox; }
  const IRECT& GetTextRect() const { return mTextRect; }

  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  bool OnKeyDown(float x, float y, const IKeyPress& key) override;
  void OnTextEntryCompletion(const char* str, int valIdx) override;
  bool IsHit(float x, float y) const override { return mShowing; }
  // While a box shows: its title, its text and its input field's text, one a line.
  std::string GetShownText() const override;

private:
  struct Request
  {
    std::string text, title, initial;
    EMsgBoxType type = kMB_OK;
    bool input = false;
    std::function<void(EMsgBoxResult)> handler;
    InputFunc inputHandler;
  };

  void ShowNext();
  void Layout();
  void OpenField();
  std::vector<std::string> WrappedLines(const IText& text, float maxW) const;

  std::deque<Request> mQueue;
  Request mCurrent;
  bool mShowing = false;
  std::vector<std::pair<std::string, EMsgBoxResult>> mButtons;
  std::vector<IRECT> mButtonRects;
  IRECT mBox;
  std::vector<std::string> mLines; // the text wrapped for the box
  IRECT mTextRect;
  IRECT mField;
  std::string mFieldText;
  int mHover = -1;
  int mPressed = -1;
};

} // namespace igraphics
} // namespace iplug
