/*
 * Implements drawing, layout and mouse handling for the stock controls declared in the header.
 * Each vector control lays itself out in OnResize: MakeRects splits mRECT into the label, widget
 * and value rectangles that DrawWidget then draws into, and the call that follows it,
 * SetDirty(false), redraws the new layout without running the action. Value-showing controls
 * refresh their value text in OnInit and after each SetDirty, so the text follows the value. The
 * tab switch keeps one rectangle per state in mButtons, rebuilt on every resize; hit testing,
 * hover tracking and drawing all index that vector, and the radio buttons reuse it with their own
 * DrawWidget. The plain controls (text, toggle, corner resizer, LED, panel, bitmap) draw straight
 * into mRECT, and those that need the UI return early when GetUI gives none.
 */
#include "platform/igraphics/IControls.h"

#include <algorithm>
#include <cmath>

#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"

namespace iplug
{
namespace igraphics
{


// ---- IVSwitchControl ----

IVSwitchControl::IVSwitchControl(const IRECT& bounds, int paramIdx, const char* label, const IVStyle& style,
                                 bool valueInButton)
  : ISwitchControlBase(bounds, paramIdx, SplashClickActionFunc), IVectorBase(style, false, valueInButton)
{
  // Registers this control with the vector base under the label; mText then takes the style's
  // value text, so the value is drawn with that style.
  AttachIControl(this, label);
  mText = style.valueText;
  // Both the control's text and the style's copy are centred vertically, so the two stay in
  // agreement when the value sits inside the button.
  if (valueInButton)
    mText.mVAlign = mStyle.valueText.mVAlign = EVAlign::Middle;
}

// With no parameter, numStates alone sets how many states the switch steps through.
IVSwitchControl::IVSwitchControl(const IRECT& bounds, IActionFunction actionFunc, const char* label,
                                 const IVStyle& style, int numStates, bool valueInButton)
  : ISwitchControlBase(bounds, kNoParameter, std::move(actionFunc), numStates), IVectorBase(style, false, valueInButton)
{
  AttachIControl(this, label);
  mText = style.valueText;
  if (valueInButton)
    mText.mVAlign = mStyle.valueText.mVAlign = EVAlign::Middle;
}

void IVSwitchControl::Draw(IGraphics& g) { DrawVectorParts(g); }

// The button looks pressed only when the value is above 0.5; with three states (0, 0.5, 1) only
// the last one does, since 0.5 is not above 0.5.
void IVSwitchControl::DrawWidget(IGraphics& g) { DrawPressableWidget(g, GetValue() > 0.5); }

void IVSwitchControl::OnResize()
{
  // The rectangle MakeRects returns becomes the click target, so clicks follow the new layout.
  SetTargetRECT(MakeRects(mRECT));
  // Passing false redraws without firing the action, because only the layout changed.
  SetDirty(false);
}

void IVSwitchControl::OnInit()
{
  ISwitchControlBase::OnInit();
  UpdateValueStrFromParam();
}

void IVSwitchControl::SetDirty(bool triggerAction, int valIdx)
{
  // The value text is refreshed after the base has handled the change, so it never lags one value
  // behind.
  ISwitchControlBase::SetDirty(triggerAction, valIdx);
  UpdateValueStrFromParam();
}

// ---- IVButtonControl ----

IVButtonControl::IVButtonControl(const IRECT& bounds, IActionFunction actionFunc, const char* label,
                                 const IVStyle& style, bool labelInButton, bool valueInButton, EVShape shape)
  : IButtonControlBase(bounds, std::move(actionFunc)), IVectorBase(style, labelInButton, valueInButton)
{
  AttachIControl(this, label);
  mShape = shape;
  mText = style.valueText;
  // A label inside the button is centred vertically, like the value below it.
  if (labelInButton)
    mStyle.labelText.mVAlign = EVAlign::Middle;
  if (valueInButton)
    mText.mVAlign = mStyle.valueText.mVAlign = EVAlign::Middle;
}

void IVButtonControl::Draw(IGraphics& g) { DrawVectorParts(g); }

void IVButtonControl::DrawWidget(IGraphics& g) { DrawPressableWidget(g, GetValue() > 0.5); }

void IVButtonControl::OnResize()
{
  SetTargetRECT(MakeRects(mRECT, true));
  SetDirty(false);
}

// ---- IVKnobControl ----

IVKnobControl::IVKnobControl(const IRECT& bounds, int paramIdx, const char* label, const IVStyle& style,
                             bool valueIsEditable, bool valueInWidget, float a1, float a2, float aAnchor,
                             EDirection direction, double gearing, float trackSize)
  : IVTrackControlBase(style, valueInWidget, valueIsEditable, label, bounds, paramIdx, direction, gearing),
    mStartAngle(a1), mEndAngle(a2), mAnchorAngle(aAnchor)
{
  // mTrackSize is set in the body because it belongs to a base class and so cannot appear in this
  // constructor's member initialiser list.
  mTrackSize = trackSize;
}

void IVKnobControl::Draw(IGraphics& g) { DrawVectorParts(g, mValueMouseOver); }

float IVKnobControl::GetKnobRadius() const
{
  // For a 60 by 40 widget with a 2 px track: 0.5 * 40 - 1 = 19; the clamp keeps a track wider than
  // the widget from giving a negative radius.
  return std::max(0.f, 0.5f * std::min(mWidgetBounds.W(), mWidgetBounds.H()) - 0.5f * mTrackSize);
}

IRECT IVKnobControl::GetHandleBounds() const
{
  // Radius 19 with the default distance 4 gives a side of 30; the floor of 1 keeps a tiny knob
  // from getting an empty or inverted handle.
  const float side = std::max(1.f, 2.f * (GetKnobRadius() - mTrackToHandleDistance));
  return mWidgetBounds.GetCentredInside(side, side);
}

void IVKnobControl::DrawWidget(IGraphics& g)
{
  const float r = GetKnobRadius();
  const float cx = mWidgetBounds.MW(), cy = mWidgetBounds.MH();
  const IRECT handle = GetHandleBounds();
  // A linear map from value to angle: with the default -135 to 135, value 0.5 gives 0 degrees and
  // value 0.25 gives -67.5.
  const float angle = mStartAngle + static_cast<float>(GetValue()) * (mEndAngle - mStartAngle);
  // The drawing order puts the arc first, the handle over it and the pointer on top.
  DrawIndicatorTrack(g, angle, cx, cy, r);
  // The handle shows no hover while the pointer is over the value text, so only one part looks
  // hovered.
  DrawPressableShape(g, EVShape::Ellipse, handle, mMouseDown, mMouseIsOver && !mValueMouseOver, IsDisabled());
  // The pointer's length comes from the handle's half width, not the knob radius, so it stays on
  // the handle.
  DrawPointer(g, angle, cx, cy, 0.5f * handle.W());
}

void IVKnobControl::DrawIndicatorTrack(IGraphics& g, float angle, float cx, float cy, float radius)
{
  // A track size of zero or less turns the arc off.
  if (mTrackSize <= 0.f)
    return;
  // Ordering the two angles lets the arc run from the anchor in either direction; with anchor 0
  // and angle -60 it covers -60 to 0.
  const float a1 = std::min(mAnchorAngle, angle), a2 = std::max(mAnchorAngle, angle);
  // When the value sits exactly on the anchor, the arc has no length and nothing is drawn.
  if (a2 > a1)
    g.DrawArc(GetColor(kX1), cx, cy, radius, a1, a2, &mBlend, mTrackSize);
}

void IVKnobControl::DrawPointer(IGraphics& g, float angle, float cx, float cy, float radius)
{
  // With the default fractions, the pointer runs from 10% to 100% of the given radius.
  g.DrawRadialLine(GetColor(kFR), cx, cy, angle, mInnerPointerFrac * radius, mOuterPointerFrac * radius, &mBlend,
                   mPointerThickness);
}

void IVKnobControl::OnResize()
{
  SetTargetRECT(MakeRects(mRECT));
  SetDirty(false);
}

bool IVKnobControl::IsHit(float x, float y) const
{
  // The value area counts as a hit only under the same conditions as OverValue, so a click there
  // reaches OnMouseDown and opens text entry.
  return mWidgetBounds.Contains(x, y) || (mValueIsEditable && mStyle.showValue && mValueBounds.Contains(x, y));
}

// Falls back to the whole rectangle while the widget rectangle has no area, as before the first
// OnResize.
IRECT IVKnobControl::GetKnobDragBounds() { return mWidgetBounds.HasArea() ? mWidgetBounds : mRECT; }

// ---- IVSliderControl ----

IVSliderControl::IVSliderControl(const IRECT& bounds, int paramIdx, const char* label, const IVStyle& style,
                                 bool valueIsEditable, EDirection dir, double gearing, float handleSize,
                                 float trackSize, bool handleInsideTrack, float handleXOffset, float handleYOffset)
  : IVTrackControlBase(style, false, valueIsEditable, label, bounds, paramIdx, dir, gearing, handleSize),
    mHandleInsideTrack(handleInsideTrack), mHandleXOffset(handleXOffset), mHandleYOffset(handleYOffset)
{
  mTrackSize = trackSize;
}

void IVSliderControl::Draw(IGraphics& g) { DrawVectorParts(g, mValueMouseOver); }

IVec2 IVSliderControl::GetHandleCentre() const
{
  const float v = static_cast<float>(GetValue());
  const float half = 0.5f * mHandleSize;
  // The centre travels from half a handle in from one end to half a handle in from the other: with
  // a track from 0 to 100 and an 8 px handle, value 0 gives 4, 0.5 gives 50 and 1 gives 96.
  if (mDirection == EDirection::Horizontal)
    return IVec2(mTrack.L + half + v * (mTrack.W() - mHandleSize) + mHandleXOffset, mTrack.MH() + mHandleYOffset);
  // Vertically, value 0 is at the bottom, so the value is subtracted from B.
  return IVec2(mTrack.MW() + mHandleXOffset, mTrack.B - half - v * (mTrack.H() - mHandleSize) + mHandleYOffset);
}

void IVSliderControl::DrawWidget(IGraphics& g)
{
  const float half = 0.5f * mHandleSize;
  const bool horizontal = mDirection == EDirection::Horizontal;
  // The handle's centre travels the visible track; without handleInsideTrack the track ends where
  // the centre stops, with it the track runs the widget's length.
  const IRECT travel = horizontal ? IRECT(mTrack.L + half, mTrack.MH(), mTrack.R - half, mTrack.MH())
                                  : IRECT(mTrack.MW(), mTrack.T + half, mTrack.MW(), mTrack.B - half);
  // Without handleInsideTrack the drawn track is just the centre's travel line; with it, the track
  // is the whole widget length.
  const IRECT shown = mHandleInsideTrack ? mTrack : travel;
  const float t = 0.5f * mTrackSize;
  const IRECT track = horizontal ? IRECT(shown.L, shown.MH() - t, shown.R, shown.MH() + t)
                                 : IRECT(shown.MW() - t, shown.T, shown.MW() + t, shown.B);
  // The empty track: the face colour, faint.
  g.FillRect(GetColor(kFG).WithOpacity(0.3f * GetColor(kFG).A / 255.f), track, &mBlend);

  // A range across zero fills from zero, any other from its start.
  double from = 0.0;
  // For a linear range of -12 to 12, zero normalizes to 0.5, so the fill grows from the middle in
  // either direction.
  if (const IParam* p = GetParam(); p && p->GetMin() < 0.0 && p->GetMax() > 0.0)
    from = p->ToNormalized(0.0);
  const double v = GetValue();
  // Ordering the ends lets the fill also work when the value is below the zero point.
  const float f0 = static_cast<float>(std::min(from, v)), f1 = static_cast<float>(std::max(from, v));
  // The fill is measured along the travel line, so it ends under the handle's centre even when the
  // drawn track is longer; vertically it is flipped to grow upward.
  const IRECT fill = horizontal ? IRECT(travel.L + f0 * travel.W(), track.T, travel.L + f1 * travel.W(), track.B)
                                : IRECT(track.L, travel.B - f1 * travel.H(), track.R, travel.B - f0 * travel.H());
  // A fill of zero length, such as a value sitting at its start or a track size of 0, is skipped.
  if (fill.W() > 0.f && fill.H() > 0.f)
    g.FillRect(GetColor(kX1), fill, &mBlend);

  const IVec2 c = GetHandleCentre();
  const IRECT handle(c.x - half, c.y - half, c.x + half, c.y + half);
  // mShape is Ellipse, set by the track base, unless it has been changed since.
  DrawPressableShape(g, mShape, handle, mMouseDown, mMouseIsOver && !mValueMouseOver, IsDisabled());
}

void IVSliderControl::OnResize()
{
  SetTargetRECT(MakeRects(mRECT));
  // mTrack is copied from the freshly made widget rectangle before the redraw, because the handle
  // and fill geometry are read from it.
  mTrack = mWidgetBounds;
  SetDirty(false);
}

// ---- IVTabSwitchControl ----

IVTabSwitchControl::IVTabSwitchControl(const IRECT& bounds, int paramIdx, const std::vector<const char*>& options,
                                       const char* label, const IVStyle& style, EVShape shape, EDirection direction)
  : ISwitchControlBase(bounds, paramIdx, SplashClickActionFunc, std::max(1, static_cast<int>(options.size()))),
    IVectorBase(style, false, true), mDirection(direction)
{
  AttachIControl(this, label);
  mShape = shape;
  mText = style.valueText;
  // The tab texts are drawn centred in each button, both ways.
  mText.mAlign = mStyle.valueText.mAlign = EAlign::Center;
  mText.mVAlign = mStyle.valueText.mVAlign = EVAlign::Middle;
  // A null option becomes an empty string, so each label's index still matches its state; empty
  // labels are skipped when drawn.
  for (const char* o : options)
    mTabLabels.emplace_back(o ? o : "");
}

IVTabSwitchControl::IVTabSwitchControl(const IRECT& bounds, IActionFunction actionFunc,
                                       const std::vector<const char*>& options, const char* label,
                                       const IVStyle& style, EVShape shape, EDirection direction)
  : IVTabSwitchControl(bounds, kNoParameter, options, label, style, shape, direction)
{
  // Replaces the SplashClickActionFunc that the delegated constructor installed.
  SetActionFunction(std::move(actionFunc));
}

void IVTabSwitchControl::OnInit()
{
  ISwitchControlBase::OnInit();
  const IParam* p = GetParam();
  // Labels come from the parameter only when no options were given; an enum starting at 0 with
  // three states takes the display texts of 0, 1 and 2.
  if (p && mTabLabels.empty())
    for (int i = 0; i < mNumStates; ++i)
      mTabLabels.emplace_back(p->GetDisplayText(p->GetMin() + i));
}

void IVTabSwitchControl::OnResize()
{
  SetTargetRECT(MakeRects(mRECT));
  // The hover flag is cleared because the buttons under the pointer are about to be rebuilt.
  mMouseIsOver = false;
  mButtons.clear();
  // At least one button is made, even when mNumStates is 0.
  const int n = std::max(1, mNumStates);
  for (int i = 0; i < n; ++i)
    mButtons.push_back(mDirection == EDirection::Vertical ? mWidgetBounds.SubRectVertical(n, i)
                                                          : mWidgetBounds.SubRectHorizontal(n, i));
  SetDirty(false);
}

int IVTabSwitchControl::GetButtonForPoint(float x, float y) const
{
  // When rectangles overlap, the first match wins.
  for (size_t i = 0; i < mButtons.size(); ++i)
    if (mButtons[i].Contains(x, y))
      return static_cast<int>(i);
  return -1;
}

bool IVTabSwitchControl::IsHit(float x, float y) const { return GetButtonForPoint(x, y) >= 0; }

const char* IVTabSwitchControl::GetSelectedLabelStr() const
{
  const int s = GetSelectedIdx();
  // An out-of-range selection, or a state without a label, yields an empty string.
  return s >= 0 && s < static_cast<int>(mTabLabels.size()) ? mTabLabels[static_cast<size_t>(s)].c_str() : "";
}

void IVTabSwitchControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  const int hit = GetButtonForPoint(x, y);
  // The hit button's index is normalized: with 4 states, button 2 gives 2/3, and a single state
  // gives 0. A click off every button leaves the value alone but still presses and fires the
  // action.
  if (hit >= 0)
    SetValue(mNumStates < 2 ? 0.0 : static_cast<double>(hit) / (mNumStates - 1));
  mMouseDown = true;
  SetDirty(true);
}

void IVTabSwitchControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  const int over = GetButtonForPoint(x, y);
  // Redraws only when the hovered button changes, not on every move.
  if (over != mMouseOverButton)
  {
    mMouseOverButton = over;
    SetDirty(false);
  }
  ISwitchControlBase::OnMouseOver(x, y, mod);
}

void IVTabSwitchControl::OnMouseOut()
{
  // The hovered index is reset before the base runs, so no button stays highlighted.
  mMouseOverButton = -1;
  ISwitchControlBase::OnMouseOut();
  SetDirty(false);
}

void IVTabSwitchControl::Draw(IGraphics& g)
{
  // No separate value text is drawn, because each button carries its own label.
  DrawBackground(g, mRECT);
  DrawLabel(g);
  DrawWidget(g);
}

void IVTabSwitchControl::DrawButton(IGraphics& g, const IRECT& r, bool pressed, bool mouseOver, ETabSegment segment,
                                    bool disabled)
{
  const bool single = mButtons.size() == 1;
  // A lone button counts as both first and last, so every one of its outer corners is rounded.
  const bool first = segment == ETabSegment::Start || single, last = segment == ETabSegment::End || single;
  switch (mShape)
  {
    case EVShape::EndsRounded:
    {
      const float saved = mStyle.roundness;
      // Roundness is forced to 1 for the end caps and then restored, so later drawing with this
      // style is unaffected.
      mStyle.roundness = 1.f;
      // The four flags choose which corners are rounded: the outer ends of a row, or the top and
      // bottom of a column.
      if (mDirection == EDirection::Horizontal)
        DrawPressableRectangle(g, r, pressed, mouseOver, disabled, first, last, first, last);
      else
        DrawPressableRectangle(g, r, pressed, mouseOver, disabled, first, first, last, last);
      mStyle.roundness = saved;
      break;
    }
    case EVShape::AllRounded:
      DrawPressableRectangle(g, r, pressed, mouseOver, disabled, true, true, true, true);
      break;
    default: DrawPressableShape(g, mShape, r, pressed, mouseOver, disabled); break;
  }
}

void IVTabSwitchControl::DrawWidget(IGraphics& g)
{
  const int selected = GetSelectedIdx();
  const int n = static_cast<int>(mButtons.size());
  for (int i = 0; i < n; ++i)
  {
    // The last button is tested first, so with n equal to 1 the single button is End; DrawButton
    // still treats it as single.
    const ETabSegment seg = i == n - 1 ? ETabSegment::End : i == 0 ? ETabSegment::Start : ETabSegment::Mid;
    // A button is disabled when the whole control is, or when its own state is.
    const bool disabled = IsDisabled() || GetStateDisabled(i);
    DrawButton(g, mButtons[static_cast<size_t>(i)], i == selected, i == mMouseOverButton, seg, disabled);
    if (i < static_cast<int>(mTabLabels.size()) && !mTabLabels[static_cast<size_t>(i)].empty())
      g.DrawText(mStyle.valueText, mTabLabels[static_cast<size_t>(i)].c_str(), mButtons[static_cast<size_t>(i)],
                 &mBlend);
  }
  // The splash covers the whole widget, not just the pressed button.
  DrawSplash(g, mWidgetBounds);
}

// ---- IVRadioButtonControl ----

IVRadioButtonControl::IVRadioButtonControl(const IRECT& bounds, int paramIdx, const std::vector<const char*>& options,
                                           const char* label, const IVStyle& style, EVShape shape,
                                           EDirection direction, float buttonSize)
  : IVTabSwitchControl(bounds, paramIdx, options, label, style, shape, direction), mButtonSize(buttonSize)
{
}

void IVRadioButtonControl::DrawWidget(IGraphics& g)
{
  const int selected = GetSelectedIdx();
  // A fixed 4 px gap sits before each button and again between the button and its text.
  const float pad = 4.f;
  for (int i = 0; i < static_cast<int>(mButtons.size()); ++i)
  {
    const IRECT& r = mButtons[static_cast<size_t>(i)];
    const bool pressed = i == selected;
    // The button is a square of mButtonSize at the row's left, centred vertically.
    const IRECT button(r.L + pad, r.MH() - 0.5f * mButtonSize, r.L + pad + mButtonSize, r.MH() + 0.5f * mButtonSize);
    DrawPressableShape(g, mShape, button, pressed, i == mMouseOverButton, IsDisabled() || GetStateDisabled(i));
    if (i < static_cast<int>(mTabLabels.size()) && !mTabLabels[static_cast<size_t>(i)].empty())
    {
      // The selected option keeps the value text colour; the others are drawn in the kX1 colour.
      const IText text = pressed ? mStyle.valueText : mStyle.valueText.WithFGColor(GetColor(kX1));
      // The text starts after pad, button and pad: with the defaults, 18 px in from the row's
      // left.
      g.DrawText(text, mTabLabels[static_cast<size_t>(i)].c_str(), r.GetReducedFromLeft(2.f * pad + mButtonSize),
                 &mBlend);
    }
  }
}

// ---- ITextControl ----

ITextControl::ITextControl(const IRECT& bounds, const char* str, const IText& text, const IColor& bgColor,
                           bool setBoundsBasedOnStr)
  : IControl(bounds), mStr(str ? str : ""), mBGColor(bgColor), mSetBoundsBasedOnStr(setBoundsBasedOnStr)
{
  mText = text;
  mIgnoreMouse = true;
}

void ITextControl::Draw(IGraphics& g)
{
  // A fully transparent background skips the fill.
  if (mBGColor.A > 0)
    g.FillRect(mBGColor, mRECT, &mBlend);
  if (mStr.GetLength())
    g.DrawText(mText, mStr.Get(), mRECT, &mBlend);
}

void ITextControl::OnInit()
{
  // Bounds are fitted at init, when a UI may be there to measure the text.
  if (mSetBoundsBasedOnStr)
    SetBoundsBasedOnStr();
}

std::string IVTabSwitchControl::GetShownText() const
{
  // The control label is included only when the style shows it.
  std::string text = mStyle.showLabel ? mLabelStr.Get() : "";
  for (const std::string& tab : mTabLabels)
    AppendShownLine(text, tab);
  return text;
}

void ITextControl::SetStr(const char* str)
{
  // An unchanged string returns early, with no refit and no redraw.
  if (std::string(str ? str : "") == mStr.Get())
    return;
  mStr.Set(str ? str : "");
  if (mSetBoundsBasedOnStr)
    SetBoundsBasedOnStr();
  SetDirty(false);
}

void ITextControl::SetBGColor(const IColor& color)
{
  mBGColor = color;
  SetDirty(false);
}

void ITextControl::SetBoundsBasedOnStr()
{
  // With no UI there is nothing to measure, and the bounds stay as they are.
  if (!GetUI())
    return;
  IRECT r;
  GetUI()->MeasureText(mText, mStr.Get(), r);
  // The measured size is centred on the current rectangle.
  const IRECT bounds = mRECT.GetCentredInside(r.W(), r.H());
  SetRECT(bounds);
  // The target is updated as well, so the click area matches the new bounds.
  SetTargetRECT(bounds);
}

// ---- ITextToggleControl ----

ITextToggleControl::ITextToggleControl(const IRECT& bounds, int paramIdx, const char* offText, const char* onText,
                                       const IText& text, const IColor& bgColor)
  : ITextControl(bounds, offText, text, bgColor), mOffText(offText ? offText : ""), mOnText(onText ? onText : "")
{
  SetParamIdx(paramIdx);
  // The base constructor sets mIgnoreMouse; the toggle turns it back off so clicks reach
  // OnMouseDown.
  mIgnoreMouse = false;
}

ITextToggleControl::ITextToggleControl(const IRECT& bounds, IActionFunction actionFunc, const char* offText,
                                       const char* onText, const IText& text, const IColor& bgColor)
  : ITextToggleControl(bounds, kNoParameter, offText, onText, text, bgColor)
{
  SetActionFunction(std::move(actionFunc));
}

void ITextToggleControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // Flips around 0.5: 0.3 becomes 1 and 0.7 becomes 0.
  SetValue(GetValue() > 0.5 ? 0.0 : 1.0);
  SetDirty(true);
}

// The shown string is picked from the value that holds at init.
void ITextToggleControl::OnInit() { mStr.Set(GetValue() > 0.5 ? mOnText : mOffText); }

void ITextToggleControl::SetDirty(bool triggerAction, int valIdx)
{
  // The string is chosen before the base redraw so the new text is drawn. It bypasses SetStr, so
  // the bounds are never refitted here.
  mStr.Set(GetValue() > 0.5 ? mOnText : mOffText);
  ITextControl::SetDirty(triggerAction, valIdx);
}

// ---- ICornerResizerControl ----

ICornerResizerControl::ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color,
                                             const IColor& mouseOverColor, const IColor& dragColor)
  : IControl(graphicsBounds.GetFromBRHC(size, size)), mSize(size), mColor(color), mMouseOverColor(mouseOverColor),
    mDragColor(dragColor)
{
}

void ICornerResizerControl::Draw(IGraphics& g)
{
  // The drag colour shows while a resize is in progress, else the hover colour, else the normal
  // one.
  const IColor& c = g.GetResizingInProcess() ? mDragColor : mMouseIsOver ? mMouseOverColor : mColor;
  // A triangle with its right angle in the bottom-right corner.
  g.FillTriangle(c, mRECT.R, mRECT.T, mRECT.R, mRECT.B, mRECT.L, mRECT.B, &mBlend);
}

void ICornerResizerControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  if (GetUI())
    GetUI()->StartDragResize();
  SetDirty(false);
}

void ICornerResizerControl::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  if (GetUI())
    GetUI()->Resize(GetUI()->Width(), GetUI()->Height(), 1.f);
}

void ICornerResizerControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  if (GetUI())
    GetUI()->SetMouseCursor(ECursor::SIZENWSE);
  IControl::OnMouseOver(x, y, mod);
}

void ICornerResizerControl::OnMouseOut()
{
  // The cursor is left alone during a drag resize, since the pointer can leave the small corner
  // mid-drag.
  if (GetUI() && !GetUI()->GetResizingInProcess())
    GetUI()->SetMouseCursor(ECursor::ARROW);
  IControl::OnMouseOut();
}

void ICornerResizerControl::OnResize()
{
  if (!GetUI())
    return;
  // Re-anchors an mSize square to the bottom-right of the UI's current bounds.
  const IRECT r = GetUI()->GetBounds().GetFromBRHC(mSize, mSize);
  SetRECT(r);
  SetTargetRECT(r);
}

// A rescale moves the corner just as a resize does, so it reuses the same code.
void ICornerResizerControl::OnRescale() { OnResize(); }

// ---- ILEDControl ----

ILEDControl::ILEDControl(const IRECT& bounds, float hue) : IControl(bounds), mHue(hue) { mIgnoreMouse = true; }

// Only the hue is kept; the colour's saturation and lightness are dropped.
ILEDControl::ILEDControl(const IRECT& bounds, const IColor& color) : ILEDControl(bounds, HueOf(color)) {}

float ILEDControl::HueOf(const IColor& color)
{
  const float r = color.R / 255.f, g = color.G / 255.f, b = color.B / 255.f;
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  // A grey has no hue, and without this check d would be zero in the divisions below.
  if (mx == mn)
    return 0.f;
  const float d = mx - mn;
  float h = 0.f;
  // The checks are not exclusive, so on a tie a later branch wins; tied branches give the same
  // hue. Magenta (255, 0, 255) gives -60 here, and the blue branch then gives 300, which is 300 /
  // 360, about 0.833.
  if (mx == r)
    h = 60.f * (g - b) / d;
  if (mx == g)
    h = 60.f * (b - r) / d + 120.f;
  if (mx == b)
    h = 60.f * (r - g) / d + 240.f;
  // Only the red branch can go negative, when blue exceeds green, for example -60 becomes 300.
  if (h < 0.f)
    h += 360.f;
  return h / 360.f;
}

void ILEDControl::Draw(IGraphics& g)
{
  // Values outside 0..1 are clamped, so the lightness stays in range.
  const float v = static_cast<float>(std::clamp(GetValue(), 0.0, 1.0));
  // Inset by 1 px so the outline is not clipped at the edges.
  const IRECT body = mRECT.GetCentredSquare().GetPadded(-1.f);
  // Full saturation, with lightness from 0.08 at value 0 to 0.58 at value 1.
  g.FillEllipse(IColor::FromHSLA(mHue, 1.f, 0.08f + 0.5f * v), body, &mBlend);
  g.DrawEllipse(COLOR_GRAY, body, &mBlend);
}

// ---- IPanelControl ----

IPanelControl::IPanelControl(const IRECT& bounds, const IPattern& pattern, bool drawFrame)
  : IControl(bounds), mPattern(pattern), mDrawFrame(drawFrame)
{
  mIgnoreMouse = true;
}

void IPanelControl::Draw(IGraphics& g)
{
  // The path is cleared first so no earlier path is filled along with the rectangle.
  g.PathClear();
  g.PathRect(mRECT);
  g.PathFill(mPattern, IFillOptions(), &mBlend);
  if (mDrawFrame)
    g.DrawRect(COLOR_LIGHT_GRAY, mRECT, &mBlend);
}

void IPanelControl::SetPattern(const IPattern& pattern)
{
  mPattern = pattern;
  SetDirty(false);
}

// ---- IBitmapControl ----

IBitmapControl::IBitmapControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx)
  : IControl(bounds, paramIdx), IBitmapBase(bitmap)
{
  AttachIControl(this);
}

void IBitmapControl::Draw(IGraphics& g)
{
  // Frames are counted from 1: with 5 frames, value 0.5 rounds 2 to frame 3; treating N as at
  // least 1 keeps n - 1 from going negative.
  const int n = std::max(1, mBitmap.N());
  const int frame = 1 + static_cast<int>(std::lround(GetValue() * (n - 1)));
  g.DrawBitmap(mBitmap, mRECT, frame, &mBlend);
}

void IBitmapControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  const int n = std::max(1, mBitmap.N());
  // A single-frame bitmap has nothing to step through, so a click does nothing.
  if (n < 2)
    return;
  // Steps one frame and wraps to 0 past the end: with 5 frames, 0.75 goes to 1.0 and 1.0 goes to
  // 1.25, which becomes 0. The 1.001 tolerance keeps a sum that lands just above 1 on the last
  // frame.
  double v = GetValue() + 1.0 / (n - 1);
  if (v > 1.001)
    v = 0.0;
  SetValue(v);
  // Passing true runs the action for the new value.
  SetDirty(true);
}

} // namespace igraphics
} // namespace iplug
