/*
 * Shows one parameter's states as equal buttons in a row or column and maps each click to a
 * normalised value. In first-state-off mode state 0 gets no button: button i stands for state i +
 * 1, and clicking the lit button sends 0. OnResize builds mButtons from NButtons, and hit testing,
 * drawing and shown text all index buttons and labels from the same count. With paired labels,
 * each button has two entries in mTabLabels, and which one shows depends on whether the button is
 * pressed.
 */
#include "editor/IVTabSwitchControlZx.h"

#include <algorithm>

#include "editor/HitTest.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"

using namespace iplug::igraphics;

IVTabSwitchControlZx::IVTabSwitchControlZx(const IRECT& bounds, int paramIdx, const std::vector<const char*>& labels,
                                           const char* label, const IVStyle& style, EVShape shape, int direction,
                                           bool pairedLabels, bool firstStateIsOff)
  : ISwitchControlBase(bounds, paramIdx, SplashClickActionFunc, static_cast<int>(labels.size())),
    IVectorBase(style, false, false), mDirection(direction), mFirstStateIsOff(firstStateIsOff),
    mPairedLabels(pairedLabels)
{
  AttachIControl(this, label);
  mShape = shape;
  mText = style.valueText;
  mText.mAlign = mStyle.valueText.mAlign = EAlign::Center;
  mText.mVAlign = mStyle.valueText.mVAlign = EVAlign::Middle;
  for (const char* l : labels)
    mTabLabels.emplace_back(l ? l : "");
}

int IVTabSwitchControlZx::NButtons() const
{
  // With fewer than two states there is nothing besides state 0, so no buttons.
  if (mFirstStateIsOff)
    return mNumStates < 2 ? 0 : mNumStates - 1;
  return mNumStates;
}

int IVTabSwitchControlZx::SelectedState() const
{
  // Rounds to the nearest state: 5 states and value 0.5 give 4 * 0.5 + 0.5 = 2.5, which truncates
  // to 2.
  return static_cast<int>((mNumStates - 1) * GetValue() + 0.5);
}

double IVTabSwitchControlZx::ValueForButton(int i) const
{
  // A one-state switch has no span to divide by: it stays at 0.
  const double span = mNumStates > 1 ? mNumStates - 1 : 1.0;
  if (!mFirstStateIsOff)
    return mNumStates > 1 ? i / span : 0.0;
  // Example with 4 states (span 3): button 1 stands for state 2 and gives 2 / 3, but gives 0 if
  // state 2 is already selected.
  return i == SelectedState() - 1 ? 0.0 : (i + 1) / span;
}

int IVTabSwitchControlZx::GetButtonForPoint(float x, float y) const
{
  // Capped at mButtons.size(), so a state count that changed before the next OnResize cannot index
  // past the rectangles.
  const int n = std::min(NButtons(), static_cast<int>(mButtons.size()));
  for (int i = 0; i < n; ++i)
    if (HoldsPoint(mButtons[static_cast<size_t>(i)], x, y))
      return i;
  return -1;
}

// Only button rectangles count as a hit, so the label area takes no clicks.
bool IVTabSwitchControlZx::IsHit(float x, float y) const { return GetButtonForPoint(x, y) >= 0; }

void IVTabSwitchControlZx::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  const int i = GetButtonForPoint(x, y);
  if (i >= 0)
    SetValue(ValueForButton(i));
  SetDirty(true);
}

void IVTabSwitchControlZx::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  mMouseOverButton = GetButtonForPoint(x, y);
  ISwitchControlBase::OnMouseOver(x, y, mod);
  SetDirty(false);
}

void IVTabSwitchControlZx::OnMouseOut()
{
  mMouseOverButton = -1;
  ISwitchControlBase::OnMouseOut();
  SetDirty(false);
}

void IVTabSwitchControlZx::OnResize()
{
  SetTargetRECT(MakeRects(mRECT));
  mMouseIsOver = false;
  mButtons.clear();
  const int n = NButtons();
  const IRECT& w = mWidgetBounds;
  for (int i = 0; i < n; ++i)
  {
    if (mDirection == 0)
    {
      // Example: a widget 90 px high with 3 buttons gives rows of 30 px. With no buttons the loop
      // does not run, so nothing divides by zero.
      const float h = w.H() / n;
      mButtons.emplace_back(w.L, w.T + i * h, w.R, w.T + (i + 1) * h);
    }
    else
    {
      const float bw = w.W() / n;
      mButtons.emplace_back(w.L + i * bw, w.T, w.L + (i + 1) * bw, w.B);
    }
  }
  SetDirty(false);
}

void IVTabSwitchControlZx::OnInit()
{
  ISwitchControlBase::OnInit();
  const iplug::IParam* p = GetParam();
  if (!p)
    return;
  // Labels fall back to the parameter's display text for each shown state, starting at state 1 in
  // first-state-off mode.
  if (mTabLabels.empty())
    for (int s = mFirstStateIsOff ? 1 : 0; s < mNumStates; ++s)
      mTabLabels.emplace_back(p->GetDisplayText(p->GetMin() + s));
  if (!*GetLabelStr())
    SetLabelStr(p->GetName());
}

void IVTabSwitchControlZx::Draw(IGraphics& g)
{
  DrawBackground(g, mRECT);
  DrawLabel(g);
  DrawWidget(g);
}

void IVTabSwitchControlZx::DrawWidget(IGraphics& g)
{
  const int s = SelectedState();
  const int n = std::min(NButtons(), static_cast<int>(mButtons.size()));
  for (int i = 0; i < n; ++i)
  {
    // Last is tested first, so a single button is drawn as Last.
    const ESegment seg = i == n - 1 ? ESegment::Last : i == 0 ? ESegment::First : ESegment::Middle;
    const int state = mFirstStateIsOff ? i + 1 : i;
    const bool pressed = state == s;
    const bool disabled = IsDisabled() || GetStateDisabled(state);
    const IRECT& r = mButtons[static_cast<size_t>(i)];
    DrawButton(g, r, pressed, i == mMouseOverButton, seg, disabled);
    // Paired labels use entry 2i when pressed and 2i + 1 otherwise: button 1 pressed reads entry
    // 2, unpressed entry 3.
    const size_t li = mPairedLabels ? static_cast<size_t>(2 * i + (pressed ? 0 : 1)) : static_cast<size_t>(i);
    if (li < mTabLabels.size() && !mTabLabels[li].empty())
      g.DrawText(mStyle.valueText, mTabLabels[li].c_str(), r, &mBlend);
  }
}

std::string IVTabSwitchControlZx::GetShownText() const
{
  std::string shown = mStyle.showLabel ? mLabelStr.Get() : "";
  const int s = SelectedState();
  for (int i = 0; i < NButtons(); ++i)
  {
    const bool pressed = (mFirstStateIsOff ? i + 1 : i) == s;
    const size_t li = mPairedLabels ? static_cast<size_t>(2 * i + (pressed ? 0 : 1)) : static_cast<size_t>(i);
    if (li < mTabLabels.size() && !mTabLabels[li].empty())
      AppendShownLine(shown, mTabLabels[li]);
  }
  return shown;
}

void IVTabSwitchControlZx::DrawButton(IGraphics& g, const IRECT& r, bool pressed, bool hovered, ESegment segment,
                                      bool disabled)
{
  const bool first = segment == ESegment::First, last = segment == ESegment::Last;
  const bool sideBySide = mDirection == 1;
  // The rounded shapes pass first and last into the corner flags, placed differently for rows and
  // columns; other shapes ignore the segment.
  switch (mShape)
  {
  case EVShape::EndsRounded:
    if (sideBySide)
      DrawPressableRectangle(g, r, pressed, hovered, disabled, first, last, false, false);
    else
      DrawPressableRectangle(g, r, pressed, hovered, disabled, false, first, false, last);
    break;
  case EVShape::AllRounded:
    if (sideBySide)
      DrawPressableRectangle(g, r, pressed, hovered, disabled, true, true, false, false);
    else
      DrawPressableRectangle(g, r, pressed, hovered, disabled, false, true, false, true);
    break;
  default: DrawPressableShape(g, mShape, r, pressed, hovered, disabled); break;
  }
}
