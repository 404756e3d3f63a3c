/*
 * Shows message boxes one at a time inside the editor. Show and ShowInput queue a Request, and
 * ShowNext takes the front one whenever none is showing, lays it out and, for an input box, opens
 * a text entry over its field. Layout wraps the text, sizes and centres the box, and stretches the
 * control over the whole editor. Close reads the entry's text on OK, clears the box, runs the
 * request's handler and then moves on to the next queued request.
 */
#include "platform/igraphics/IMessageBoxControl.h"

#include <algorithm>

#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/ITextEntryControl.h"

namespace iplug
{
namespace igraphics
{

namespace
{

// Box geometry in editor pixels: title bar, one wrapped text line, button row, input field row,
// margin, one button's width and the widest text before it wraps.
constexpr float kTitleH = 26.f;
constexpr float kLineH = 17.f;
constexpr float kButtonsH = 44.f;
constexpr float kFieldH = 28.f;
constexpr float kMargin = 16.f;
constexpr float kButtonW = 84.f;
constexpr float kMaxTextW = 460.f;

IText TitleText() { return IText(14.f, IColor(255, 240, 242, 244), "Roboto-Regular", EAlign::Near, EVAlign::Middle); }
IText BodyText() { return IText(kLineH - 3.f, IColor(255, 214, 216, 218), "Roboto-Regular", EAlign::Near, EVAlign::Top); }
IText ButtonText() { return IText(14.f, IColor(255, 240, 242, 244), "Roboto-Regular"); }
IText FieldText()
{
  return IText(14.f, COLOR_BLACK, "Roboto-Regular", EAlign::Near, EVAlign::Middle, 0.f, COLOR_WHITE, COLOR_BLACK);
}

// Buttons in list order. Layout puts the first at the right, so e.g. OK/Cancel shows Cancel left
// of OK. Any other type gets a single OK.
std::vector<std::pair<std::string, EMsgBoxResult>> ButtonsFor(EMsgBoxType type)
{
  switch (type)
  {
    case kMB_OKCANCEL: return {{"OK", kOK}, {"Cancel", kCANCEL}};
    case kMB_YESNOCANCEL: return {{"Yes", kYES}, {"No", kNO}, {"Cancel", kCANCEL}};
    case kMB_YESNO: return {{"Yes", kYES}, {"No", kNO}};
    case kMB_RETRYCANCEL: return {{"Retry", kRETRY}, {"Cancel", kCANCEL}};
    case kMB_OK:
    default: return {{"OK", kOK}};
  }
}

} // namespace

IMessageBoxControl::IMessageBoxControl() : IControl(IRECT()) {}

std::string IMessageBoxControl::GetShownText() const
{
  if (!mShowing)
    return {};
  std::string text = mCurrent.title;
  // The field's text joins the shown text only for an input box.
  for (const std::string* part : {&mCurrent.text, &mFieldText})
    if (!part->empty() && (part != &mFieldText || mCurrent.input))
      AppendShownLine(text, *part);
  return text;
}

void IMessageBoxControl::Show(const char* text, const char* title, EMsgBoxType type,
                              std::function<void(EMsgBoxResult)> handler)
{
  Request r;
  r.text = text ? text : "";
  r.title = title ? title : "";
  r.type = type;
  r.handler = std::move(handler);
  // Starts the box only when none shows; otherwise the request waits in the queue until Close
  // takes it.
  mQueue.push_back(std::move(r));
  if (!mShowing)
    ShowNext();
}

void IMessageBoxControl::ShowInput(const char* title, const char* prompt, const char* initialText, InputFunc handler)
{
  Request r;
  r.text = prompt ? prompt : "";
  r.title = title ? title : "";
  // An input box always gets OK and Cancel, so Return accepts the text and Escape cancels it.
  r.type = kMB_OKCANCEL;
  r.input = true;
  r.inputHandler = std::move(handler);
  r.initial = initialText ? initialText : "";
  mQueue.push_back(std::move(r));
  if (!mShowing)
    ShowNext();
}

void IMessageBoxControl::ShowNext()
{
  if (mQueue.empty())
    return;
  mCurrent = std::move(mQueue.front());
  mQueue.pop_front();
  mFieldText = mCurrent.initial;
  mButtons = ButtonsFor(mCurrent.type);
  mShowing = true;
  // A new box starts with no button hovered or pressed.
  mHover = mPressed = -1;
  Layout();
  if (mCurrent.input)
    OpenField();
}

std::vector<std::string> IMessageBoxControl::WrappedLines(const IText& text, float maxW) const
{
  // Without a UI the text stays one unwrapped line.
  return GetUI() ? GetUI()->WrapText(text, mCurrent.text, maxW) : std::vector<std::string>{mCurrent.text};
}

void IMessageBoxControl::Layout()
{
  IGraphics* g = GetUI();
  // Without a UI a 640 by 480 editor is assumed.
  const float editorW = g ? static_cast<float>(g->Width()) : 640.f;
  const float editorH = g ? static_cast<float>(g->Height()) : 480.f;
  // Wrap width is at most 460, less in a narrow editor; e.g. a 400-wide editor wraps at 400 - 4 *
  // 16 = 336.
  mLines = WrappedLines(BodyText(), std::min(kMaxTextW, editorW - 4.f * kMargin));
  const std::vector<std::string>& lines = mLines;
  float textW = 0.f;
  if (g)
    for (const auto& l : lines)
    {
      IRECT r;
      textW = std::max(textW, g->MeasureText(BodyText(), l.c_str(), r));
    }
  // Each button takes its width plus 8 of gap; e.g. three buttons need 3 * 92 = 276, so the box is
  // at least 276 + 32 = 308 wide.
  const float buttonsW = mButtons.size() * (kButtonW + 8.f);
  float w = std::max({280.f, textW + 2.f * kMargin, buttonsW + 2.f * kMargin});
  // An input box is at least 420 wide, but never wider than the editor.
  if (mCurrent.input)
    w = std::max(w, 420.f);
  w = std::min(w, editorW);
  const float textH = kLineH * static_cast<float>(lines.size());
  // E.g. two lines without a field: 26 + 16 + 34 + 44 = 120, capped at the editor's height.
  float h = kTitleH + kMargin + textH + (mCurrent.input ? kFieldH + 8.f : 0.f) + kButtonsH;
  h = std::min(h, editorH);
  mBox = IRECT(0.5f * (editorW - w), 0.5f * (editorH - h), 0.5f * (editorW + w), 0.5f * (editorH + h));
  mTextRect = IRECT(mBox.L + kMargin, mBox.T + kTitleH + kMargin, mBox.R - kMargin, mBox.T + kTitleH + kMargin + textH);
  const float fieldTop = mTextRect.B + 4.f;
  mField = mCurrent.input ? IRECT(mBox.L + kMargin, fieldTop, mBox.R - kMargin, fieldTop + kFieldH - 6.f) : IRECT();
  mButtonRects.clear();
  // Buttons are placed from the right margin leftwards, 8 apart, inset 8 from the row's top and 10
  // from the box's bottom.
  float x = mBox.R - kMargin - kButtonW;
  std::vector<IRECT> rects;
  for (size_t i = 0; i < mButtons.size(); ++i)
  {
    rects.emplace_back(x, mBox.B - kButtonsH + 8.f, x + kButtonW, mBox.B - 10.f);
    x -= kButtonW + 8.f;
  }
  // The first button is the rightmost.
  mButtonRects = rects;
  // The whole editor: the box dims what is under it.
  const IRECT all = g ? g->GetBounds() : mBox;
  // The control spans the editor so every click lands here while the box shows.
  SetRECT(all);
  SetTargetRECT(all);
  SetDirty(false);
}

void IMessageBoxControl::OpenField()
{
  // The entry's result comes back through OnTextEntryCompletion.
  if (GetUI())
    GetUI()->CreateTextEntry(*this, FieldText(), mField, mFieldText.c_str(), 0);
}

IRECT IMessageBoxControl::GetButtonRect(int i) const
{
  return i >= 0 && i < static_cast<int>(mButtonRects.size()) ? mButtonRects[static_cast<size_t>(i)] : IRECT();
}

void IMessageBoxControl::Close(EMsgBoxResult result)
{
  if (!mShowing)
    return;
  // An entry still open for this box is read only on OK and dismissed either way, so it cannot
  // complete into a box already closed.
  if (ITextEntryControl* entry = GetUI() ? GetUI()->GetTextEntryControl() : nullptr; entry && entry->GetCaller() == this)
  {
    if (result == kOK)
      mFieldText = entry->GetEditText();
    entry->DismissEdit();
  }
  mShowing = false;
  // The request is moved into a local before its handler runs, so the handler stays valid even if
  // it queues a box that replaces mCurrent.
  Request done = std::move(mCurrent);
  mCurrent = Request();
  mLines.clear();
  // Redraws the area the box covered and shrinks the control to nothing, so the editor below gets
  // the mouse again.
  if (!mRECT.Empty())
    InvalidateArea(mRECT);
  mRECT = mTargetRECT = IRECT();
  if (done.input)
  {
    if (done.inputHandler)
      done.inputHandler(result, mFieldText);
  }
  else if (done.handler)
    done.handler(result);
  ShowNext();
}

void IMessageBoxControl::OnTextEntryCompletion(const char* str, int valIdx)
{
  // Completing the entry counts as OK, with the entry's text.
  mFieldText = str ? str : "";
  Close(kOK);
}

void IMessageBoxControl::Draw(IGraphics& g)
{
  if (!mShowing)
    return;
  // Translucent black over the whole editor, then a shadow offset by 4 under the box.
  g.FillRect(IColor(110, 0, 0, 0), mRECT);
  g.FillRect(IColor(90, 0, 0, 0), mBox.GetTranslated(4.f, 4.f));
  g.FillRect(IColor(255, 46, 48, 52), mBox);
  const IRECT title = mBox.GetFromTop(kTitleH);
  g.FillRect(IColor(255, 30, 32, 34), title);
  g.DrawRect(IColor(255, 96, 98, 102), mBox.GetPadded(-0.5f));
  g.DrawText(TitleText(), mCurrent.title.c_str(), title.GetPadded(kMargin - 4.f, 0.f, -kMargin, 0.f));

  // The lines the box was laid out with: wrapped again at its width, one can break anew.
  float y = mTextRect.T;
  // Never under the input field or the buttons, whatever the text.
  g.PathClipRegion(IRECT(mBox.L, mBox.T, mBox.R, mBox.B - kButtonsH - (mCurrent.input ? kFieldH + 8.f : 0.f)));
  for (const auto& l : mLines)
  {
    g.DrawText(BodyText(), l.c_str(), IRECT(mBox.L + kMargin, y, mBox.R - kMargin, y + kLineH));
    y += kLineH;
  }
  g.PathClipRegion();
  if (mCurrent.input)
  {
    g.FillRect(COLOR_WHITE, mField);
    g.DrawText(FieldText(), mFieldText.c_str(), mField.GetPadded(3.f, 0.f, -3.f, 0.f));
  }
  for (size_t i = 0; i < mButtons.size(); ++i)
  {
    const IRECT& r = mButtonRects[i];
    // Pressed wins over hover.
    const IColor face = static_cast<int>(i) == mPressed ? IColor(255, 112, 116, 122)
                        : static_cast<int>(i) == mHover ? IColor(255, 90, 94, 100)
                                                        : IColor(255, 70, 72, 76);
    g.FillRoundRect(face, r, 3.f);
    g.DrawRoundRect(IColor(255, 110, 112, 116), r, 3.f);
    g.DrawText(ButtonText(), mButtons[i].first.c_str(), r);
  }
}

void IMessageBoxControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // A press on no button leaves -1, so the release closes nothing.
  mPressed = -1;
  for (size_t i = 0; i < mButtonRects.size(); ++i)
    if (mButtonRects[i].Contains(x, y))
      mPressed = static_cast<int>(i);
  // Clicking the field reopens the text entry only when it is not already editing for this box.
  if (mPressed < 0 && mCurrent.input && mField.Contains(x, y))
  {
    ITextEntryControl* entry = GetUI() ? GetUI()->GetTextEntryControl() : nullptr;
    if (!entry || entry->GetCaller() != this)
      OpenField();
  }
  SetDirty(false);
}

void IMessageBoxControl::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  const int pressed = mPressed;
  mPressed = -1;
  SetDirty(false);
  // A button closes the box only when released over the same button it was pressed on.
  if (pressed >= 0 && mButtonRects[static_cast<size_t>(pressed)].Contains(x, y))
    Close(mButtons[static_cast<size_t>(pressed)].second);
}

void IMessageBoxControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  int hover = -1;
  for (size_t i = 0; i < mButtonRects.size(); ++i)
    if (mButtonRects[i].Contains(x, y))
      hover = static_cast<int>(i);
  // Redraws only when the hovered button changes.
  if (hover != mHover)
  {
    mHover = hover;
    SetDirty(false);
  }
}

bool IMessageBoxControl::OnKeyDown(float x, float y, const IKeyPress& key)
{
  // Every key is taken while a box shows, so the editor below gets none.
  if (!mShowing || mButtons.empty())
    return false;
  if (key.VK == kVK_RETURN)
    Close(mButtons.front().second);
  else if (key.VK == kVK_ESCAPE)
    Close(mButtons.back().second);
  return true;
}

} // namespace igraphics
} // namespace iplug
