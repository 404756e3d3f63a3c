/*
 * Implements the shared behaviour of the UI controls. Each control holds at least one value slot,
 * which pairs a normalised value with a parameter index. User changes go through SetValue and then
 * SetDirty(true), which sends the clamped values to the editor delegate inside host edit gestures,
 * updates peer controls and then runs the action function. Values arriving from the delegate only
 * redraw. Vector-drawn controls pair with an IVectorBase, which lays out the label, value and
 * widget rectangles, draws pressable shapes and animates a click splash through the control's
 * animation function. The switch, button, knob and slider bases turn mouse input into stepped,
 * momentary or dragged values.
 */
#include "platform/igraphics/IControl.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"

namespace iplug
{
namespace igraphics
{

namespace
{

// NaN and infinities map to 0 rather than to a bound, because std::clamp would pass a NaN through
// unchanged.
double Clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

// A parameter counts as stepped only if it also has a positive step, so the step code never moves
// by zero or backwards.
bool IsStepped(const IParam* p) { return p && p->GetStepped() && p->GetStep() > 0.0; }

// The normalised value on the parameter's step grid.
double SnapToStep(const IParam* p, double v)
{
  // Continuous values pass through untouched. A stepped value becomes whatever normalised value
  // the parameter gives back for its own plain value.
  return IsStepped(p) ? p->ToNormalized(p->FromNormalized(v)) : v;
}

// One wheel notch: a parameter step when stepped, else a fine or coarse share of the range.
double WheelValue(const IParam* p, double current, float d, bool fine)
{
  // Only the sign of d matters here: each notch moves exactly one step, and Constrain keeps the
  // plain value in range.
  if (IsStepped(p))
  {
    const double plain = p->FromNormalized(current);
    return p->ToNormalized(p->Constrain(plain + (d > 0.f ? p->GetStep() : -p->GetStep())));
  }
  // A continuous notch moves 1% of the range per unit of d, or 0.1% when fine. For example,
  // current 0.5 and d = 2 gives 0.52 (coarse) or 0.502 (fine).
  return Clamp01(current + (fine ? 0.001 : 0.01) * d);
}

} // namespace

// ---- Click and animation functions ----

void DefaultAnimationFunc(IControl* caller)
{
  // Progress is the elapsed time over the duration, so this only waits for it to reach 1 before
  // ending the animation.
  if (caller->GetAnimationProgress() >= 1.0)
    caller->OnEndAnimation();
}

void SplashAnimationFunc(IControl* caller)
{
  // Only vector controls get a splash, and its radius grows linearly with progress. For example,
  // progress 0.25 and a maximum radius of 40 give 10.
  const double progress = caller->GetAnimationProgress();
  if (progress >= 1.0)
  {
    caller->OnEndAnimation();
    return;
  }
  if (auto* vb = dynamic_cast<IVectorBase*>(caller))
    vb->SetSplashRadius(static_cast<float>(progress) * vb->GetMaxSplashRadius());
  // Each tick marks the control dirty so the growing splash is redrawn.
  caller->SetDirty(false);
}

void DefaultClickActionFunc(IControl* caller) { caller->SetAnimation(DefaultAnimationFunc, DEFAULT_ANIMATION_DURATION_MS); }

void SplashClickActionFunc(IControl* caller)
{
  if (auto* vb = dynamic_cast<IVectorBase*>(caller))
  {
    // The splash starts at the last mouse position with radius 0, which DrawSplash skips until the
    // first tick enlarges it.
    vb->SetSplashPoint(caller->GetLastMouseX(), caller->GetLastMouseY());
    vb->SetSplashRadius(0.f);
  }
  caller->SetAnimation(SplashAnimationFunc, DEFAULT_ANIMATION_DURATION_MS);
}

void EmptyClickActionFunc(IControl*) {}

// ---- IControl ----

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction actionFunc)
  : mRECT(bounds), mTargetRECT(bounds), mActionFunc(std::move(actionFunc))
{
  // This always creates exactly one slot, even for kNoParameter.
  mVals.push_back({paramIdx, 0.0});
}

IControl::IControl(const IRECT& bounds, std::initializer_list<int> params, IActionFunction actionFunc)
  : IControl(bounds, std::vector<int>(params), std::move(actionFunc))
{
}

IControl::IControl(const IRECT& bounds, const std::vector<int>& params, IActionFunction actionFunc)
  : mRECT(bounds), mTargetRECT(bounds), mActionFunc(std::move(actionFunc))
{
  for (int p : params)
    mVals.push_back({p, 0.0});
  // An empty list still yields one unlinked slot, so slot 0 always exists.
  if (mVals.empty())
    mVals.push_back({kNoParameter, 0.0});
}

IControl::IControl(const IRECT& bounds, IActionFunction actionFunc) : IControl(bounds, kNoParameter, std::move(actionFunc))
{
}

// Returns null until the control is attached to a graphics.
IGEditorDelegate* IControl::GetDelegate() const { return mGraphics ? mGraphics->GetDelegate() : nullptr; }

void IControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // A right click prompts for the slot under the pointer, or for slot 0 when there is none.
  if (mod.R)
    PromptUserInput(GetValIdxForPos(x, y) == kNoValIdx ? 0 : GetValIdxForPos(x, y));
}

// Passing kNoValIdx here makes SetValueToDefault reset every slot.
void IControl::OnMouseDblClick(float x, float y, const IMouseMod& mod) { SetValueToDefault(GetValIdxForPos(x, y)); }

void IControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  // Only the transition redraws; repeated hover events do nothing.
  if (!mMouseIsOver)
  {
    mMouseIsOver = true;
    SetDirty(false);
  }
}

std::string IControl::GetShownText() const
{
  // Controls without an IVectorBase report no text.
  const auto* vector = dynamic_cast<const IVectorBase*>(this);
  return vector ? vector->GetShownVectorText() : std::string();
}

void IControl::OnMouseOut()
{
  if (mMouseIsOver)
  {
    mMouseIsOver = false;
    SetDirty(false);
  }
}

void IControl::OnPopupMenuSelection(IPopupMenu* selectedMenu, int valIdx)
{
  const IParam* p = GetParam(valIdx);
  if (!selectedMenu || valIdx < 0 || !p)
    return;
  const int idx = selectedMenu->GetChosenItemIdx();
  if (idx < 0)
    return;
  // The chosen item maps to a plain value of min plus its index, for example 3 for item 3 of a
  // range starting at 0. Items that have a display text let that table supply the value instead.
  double plain = p->GetMin() + idx;
  if (idx < p->NDisplayTexts())
    p->GetDisplayTextAtIdx(idx, &plain);
  SetValueFromUserInput(p->ToNormalized(plain), valIdx);
}

void IControl::OnTextEntryCompletion(const char* str, int valIdx)
{
  const IParam* p = GetParam(valIdx);
  if (!p || !str)
    return;
  // The parameter parses the text into a plain value; an unchanged result sends nothing.
  SetValueFromUserInput(p->ToNormalized(p->StringToValue(str)), valIdx);
}

void IControl::OnEndAnimation()
{
  // Clearing the function ends the animation. GetAnimationProgress then returns 0, and DrawSplash
  // stops drawing.
  mAnimationFunc = nullptr;
  SetDirty(false);
}

int IControl::GetParamIdx(int valIdx) const
{
  // A slot index out of range reads as unlinked.
  return valIdx >= 0 && valIdx < NVals() ? mVals[static_cast<size_t>(valIdx)].paramIdx : kNoParameter;
}

void IControl::SetParamIdx(int paramIdx, int valIdx)
{
  if (valIdx >= 0 && valIdx < NVals())
    mVals[static_cast<size_t>(valIdx)].paramIdx = paramIdx;
}

int IControl::LinkedToParam(int paramIdx) const
{
  if (paramIdx < 0)
    return kNoValIdx;
  // When several slots link the same parameter, the first one wins.
  for (int i = 0; i < NVals(); ++i)
    if (mVals[static_cast<size_t>(i)].paramIdx == paramIdx)
      return i;
  return kNoValIdx;
}

const IParam* IControl::GetParam(int valIdx) const
{
  const int idx = GetParamIdx(valIdx);
  const IGEditorDelegate* dlg = GetDelegate();
  // A parameter is returned only for a linked slot on an attached control.
  return idx > kNoParameter && dlg ? dlg->GetParam(idx) : nullptr;
}

double IControl::GetValue(int valIdx) const
{
  return valIdx >= 0 && valIdx < NVals() ? mVals[static_cast<size_t>(valIdx)].value : 0.0;
}

void IControl::SetValue(double value, int valIdx)
{
  if (valIdx < 0 || valIdx >= NVals())
    return;
  // A one-value parameter normalises to 0/0: keep the slot finite.
  mVals[static_cast<size_t>(valIdx)].value = std::isfinite(value) ? value : 0.0;
}

// The delegate path stores the value and redraws only on change. It never sends or runs the
// action, so host updates are not echoed back.
void IControl::SetValueFromDelegate(double value, int valIdx)
{
  if (valIdx < 0 || valIdx >= NVals())
    return;
  if (GetValue(valIdx) != value)
  {
    SetValue(value, valIdx);
    SetDirty(false);
  }
}

void IControl::SetValueFromUserInput(double value, int valIdx)
{
  // An equal value is a no-op, so picking the same menu item or typing the same number sends
  // nothing.
  if (valIdx < 0 || valIdx >= NVals() || GetValue(valIdx) == value)
    return;
  SetValue(value, valIdx);
  SendChangedValue(valIdx);
}

void IControl::SetValueToDefault(int valIdx)
{
  auto reset = [this](int i) {
    if (const IParam* p = GetParam(i))
      SetValue(p->GetDefault(true), i);
  };
  // kNoValIdx resets every slot; unlinked slots keep their values.
  if (valIdx == kNoValIdx)
    for (int i = 0; i < NVals(); ++i)
      reset(i);
  else
    reset(valIdx);
  // This calls SetDirty directly rather than SendChangedValue, so whether it opens gestures of its
  // own depends on mOwnGestures as it stands.
  SetDirty(true, valIdx);
}

void IControl::SendChangedValue(int valIdx)
{
  // Outside this control's press, wheel burst or double click, SetDirty opens a gesture of its own
  // around the value and closes it after sending.
  const bool held = mGraphics && mGraphics->HoldsGesturesFor(this);
  // The outer flag is saved and restored so that nested sends, for example from an action
  // function, leave the caller's setting intact.
  const bool outer = mOwnGestures;
  mOwnGestures = !held;
  SetDirty(true, valIdx);
  mOwnGestures = outer;
}

void IControl::SetDirty(bool triggerAction, int valIdx)
{
  // Every call marks the control and notifies the graphics, whether or not an action follows.
  mDirty = true;
  if (mGraphics)
    mGraphics->NotifyDirty();
  if (!triggerAction)
    return;
  // kNoValIdx spans every slot. An index out of range sends nothing, yet the action still runs.
  // For example, valIdx 2 with two slots gives first 2 and end 3, which exceeds 2.
  const int first = valIdx == kNoValIdx ? 0 : valIdx;
  const int end = valIdx == kNoValIdx ? NVals() : valIdx + 1;
  if (first >= 0 && end <= NVals())
    SendValues(first, end);
  // The action runs only after the values have gone out.
  if (mActionFunc)
    mActionFunc(this);
}

void IControl::SendValues(int first, int end)
{
  // A host may set a parameter back to its own value inside beginEdit, and that value reaches this
  // control: the values are taken before any gesture opens and put back before they are sent.
  std::vector<double> given;
  // The values are captured clamped, so the host only ever receives values from 0 to 1, and NaN
  // becomes 0.
  for (int i = first; i < end; ++i)
    given.push_back(Clamp01(mVals[static_cast<size_t>(i)].value));
  IGEditorDelegate* dlg = GetDelegate();
  // Values sent by this control's own press, wheel burst or double click go inside their gestures.
  const bool inGesture = mGraphics && mGraphics->HoldsGesturesFor(this);
  std::vector<int> own;
  // Gestures the control opens itself are opened once per distinct parameter, even when several
  // slots share it. Without a delegate the loop does not run.
  for (int i = first; i < end && dlg; ++i)
  {
    const int p = mVals[static_cast<size_t>(i)].paramIdx;
    if (p <= kNoParameter)
      continue;
    if (inGesture)
      mGraphics->BeginGesture(p);
    else if (mOwnGestures && std::find(own.begin(), own.end(), p) == own.end())
    {
      dlg->BeginInformHostOfParamChangeFromUI(p);
      own.push_back(p);
    }
  }
  // Any value echoed into a slot while the gestures were opening is overwritten by the captured
  // one.
  for (int i = first; i < end; ++i)
    mVals[static_cast<size_t>(i)].value = given[static_cast<size_t>(i - first)];
  // Without a delegate the slots are still clamped, but nothing is sent.
  if (!dlg)
    return;
  for (int i = first; i < end; ++i)
  {
    const ValueSlot& slot = mVals[static_cast<size_t>(i)];
    if (slot.paramIdx <= kNoParameter)
      continue;
    // Each linked slot is sent, and then peer controls linked to the same parameter are updated.
    dlg->SendParameterValueFromUI(slot.paramIdx, slot.value);
    if (mGraphics)
      mGraphics->UpdatePeers(this, i);
  }
  // Gestures this call opened close only after every value has been sent.
  for (int p : own)
    dlg->EndInformHostOfParamChangeFromUI(p);
}

void IControl::PromptUserInput(int valIdx) { PromptUserInput(mRECT, valIdx); }

void IControl::PromptUserInput(const IRECT& bounds, int valIdx)
{
  // Prompting requires an enabled prompt, an attached graphics and a slot with a parameter.
  if (mDisablePrompt || !mGraphics || !GetParam(valIdx))
    return;
  mGraphics->PromptUserInput(*this, bounds, valIdx);
}

void IControl::InvalidateArea(const IRECT& area)
{
  if (mGraphics)
    mGraphics->InvalidateArea(area);
}

void IControl::SetRECT(const IRECT& bounds)
{
  if (bounds == mRECT)
    return;
  // The old area is invalidated before moving, so the region the control vacates is redrawn.
  InvalidateArea(mRECT);
  mRECT = bounds;
  SetDirty(false);
}

void IControl::SetTargetRECT(const IRECT& bounds) { mTargetRECT = bounds; }

void IControl::SetTargetAndDrawRECTs(const IRECT& bounds)
{
  SetRECT(bounds);
  SetTargetRECT(bounds);
  // Hover is reset because the pointer may no longer be over the new area. OnResize lets
  // subclasses redo their layout.
  mMouseIsOver = false;
  OnResize();
}

void IControl::SetPosition(float x, float y)
{
  // Both rectangles move by the offset of the draw rectangle's top-left corner, which keeps their
  // relative placement. For example, moving from (10, 20) to (30, 20) gives dx = 20 and dy = 0.
  const float dx = x - mRECT.L, dy = y - mRECT.T;
  SetRECT(mRECT.GetTranslated(dx, dy));
  SetTargetRECT(mTargetRECT.GetTranslated(dx, dy));
  OnResize();
}

void IControl::SetSize(float w, float h)
{
  // Both rectangles keep their own top-left corner and take the same width and height.
  SetRECT(IRECT(mRECT.L, mRECT.T, mRECT.L + w, mRECT.T + h));
  SetTargetRECT(IRECT(mTargetRECT.L, mTargetRECT.T, mTargetRECT.L + w, mTargetRECT.T + h));
  OnResize();
}

void IControl::Hide(bool hide)
{
  if (mHide == hide)
    return;
  mHide = hide;
  // A control that is shown or hidden loses its hover state.
  mMouseIsOver = false;
  SetDirty(false);
}

void IControl::SetDisabled(bool disable)
{
  // The blend weight is applied on every call; a redraw happens only when the state changes.
  mBlend.mWeight = disable ? GRAYED_ALPHA : 1.f;
  if (mDisabled == disable)
    return;
  mDisabled = disable;
  SetDirty(false);
}

void IControl::SetAnimation(IAnimationFunction func) { SetAnimation(std::move(func), DEFAULT_ANIMATION_DURATION_MS); }

void IControl::SetAnimation(IAnimationFunction func, double durationMs)
{
  mAnimationFunc = std::move(func);
  // Without a graphics the start time is 0, and GetAnimationProgress reports 1 at once.
  mAnimationStartMs = mGraphics ? mGraphics->GetTimeMs() : 0.0;
  mAnimationDurationMs = durationMs;
  SetDirty(false);
}

double IControl::GetAnimationProgress() const
{
  if (!mAnimationFunc)
    return 0.0;
  // A non-positive duration, or no graphics clock, finishes the animation on its next tick.
  if (mAnimationDurationMs <= 0.0 || !mGraphics)
    return 1.0;
  // For example, 50 ms into a 200 ms animation gives 0.25. The value can exceed 1, which is why
  // callers test for >= 1.
  return (mGraphics->GetTimeMs() - mAnimationStartMs) / mAnimationDurationMs;
}

// ---- IVectorBase ----

IVectorBase::IVectorBase(const IVStyle& style, bool labelInWidget, bool valueInWidget)
  : mStyle(style), mLabelInWidget(labelInWidget), mValueInWidget(valueInWidget)
{
}

void IVectorBase::AttachIControl(IControl* control, const char* label)
{
  mControl = control;
  // A null label is stored as an empty string.
  mLabelStr.Set(label ? label : "");
}

namespace
{
void Redraw(IControl* c)
{
  if (c)
    c->SetDirty(false);
}
} // namespace

void IVectorBase::SetStyle(const IVStyle& style)
{
  mStyle = style;
  Redraw(mControl);
}

void IVectorBase::SetColor(EVColor color, const IColor& c)
{
  mStyle.colorSpec.SetColor(color, c);
  Redraw(mControl);
}

void IVectorBase::SetColors(const IVColorSpec& spec)
{
  mStyle.colorSpec = spec;
  Redraw(mControl);
}

void IVectorBase::SetLabelStr(const char* str)
{
  // A null string compares as empty; unchanged text skips the redraw.
  if (std::string(str ? str : "") == mLabelStr.Get())
    return;
  mLabelStr.Set(str ? str : "");
  Redraw(mControl);
}

void IVectorBase::SetValueStr(const char* str)
{
  if (std::string(str ? str : "") == mValueStr.Get())
    return;
  mValueStr.Set(str ? str : "");
  Redraw(mControl);
}

void IVectorBase::UpdateValueStrFromParam()
{
  const IParam* p = mControl ? mControl->GetParam() : nullptr;
  if (!p)
    return;
  // The unit is left out where the value shows a display text.
  const double v = mControl->GetValue();
  WDL_String s;
  p->GetDisplay(v, true, s);
  // Both checks read the first character of a C string: the unit is appended only when it is
  // non-empty and the current value has no display text.
  if (*p->GetCustomUnit() && !*p->GetDisplayText(p->FromNormalized(v)))
  {
    s.Append(" ");
    s.Append(p->GetCustomUnit());
  }
  mValueStr.Set(s);
}

void IVectorBase::SetShape(EVShape shape)
{
  mShape = shape;
  Redraw(mControl);
}

// Roundness and the widget fraction are clamped to 0..1; the other style fields are stored as
// given.
void IVectorBase::SetRoundness(float r) { SetStyleField(&IVStyle::roundness, std::clamp(r, 0.f, 1.f)); }

void IVectorBase::SetFrameThickness(float t) { SetStyleField(&IVStyle::frameThickness, t); }

void IVectorBase::SetShadowOffset(float o) { SetStyleField(&IVStyle::shadowOffset, o); }

void IVectorBase::SetWidgetFrac(float f) { SetStyleField(&IVStyle::widgetFrac, std::clamp(f, 0.f, 1.f)); }

void IVectorBase::SetDrawFrame(bool on) { SetStyleField(&IVStyle::drawFrame, on); }

void IVectorBase::SetDrawShadows(bool on) { SetStyleField(&IVStyle::drawShadows, on); }

void IVectorBase::SetShowLabel(bool on) { SetStyleField(&IVStyle::showLabel, on); }

void IVectorBase::SetShowValue(bool on) { SetStyleField(&IVStyle::showValue, on); }

void IVectorBase::SetLabelPosition(int position) { SetStyleField(&IVStyle::labelPosition, position); }

IRECT IVectorBase::MakeRects(const IRECT& parent, bool hasHandle)
{
  // The clickable area starts as the whole parent and loses the strip taken by the label.
  IRECT clickable = parent;
  const IGraphics* g = mControl ? mControl->GetUI() : nullptr;
  // Without a graphics, text measures 0 by 0, so the layout still runs with empty text boxes.
  auto measure = [g](const IText& text, const char* str, float& w, float& h) {
    IRECT r;
    w = h = 0.f;
    if (g)
    {
      g->MeasureText(text, str, r);
      w = r.W();
      h = r.H();
    }
  };

  if (!mLabelInWidget)
  {
    if (mStyle.showLabel && mLabelStr.GetLength())
    {
      float tw, th;
      measure(mStyle.labelText, mLabelStr.Get(), tw, th);
      // The label is at least 1 wide, and a zero measured height falls back to the width.
      const float w = std::max(1.f, tw);
      const float h = th > 0.f ? th : w;
      // Position 0 is top, 1 right, 2 bottom and 3 left. Any other value leaves the previous label
      // bounds in place.
      switch (mStyle.labelPosition)
      {
        case 0: mLabelBounds = parent.GetFromTop(th).GetCentredInside(w, h); break;
        case 1: mLabelBounds = parent.GetFromRight(tw).GetCentredInside(w, h); break;
        case 2: mLabelBounds = parent.GetFromBottom(th).GetCentredInside(w, h); break;
        case 3: mLabelBounds = parent.GetFromLeft(tw).GetCentredInside(w, h); break;
        default: break;
      }
    }
    else
      mLabelBounds = IRECT();

    // The clickable area shrinks by the label's height or width on the label's side.
    if (!mLabelBounds.Empty())
    {
      switch (mStyle.labelPosition)
      {
        case 0: clickable.T += mLabelBounds.H(); break;
        case 1: clickable.R -= mLabelBounds.W(); break;
        case 2: clickable.B -= mLabelBounds.H(); break;
        case 3: clickable.L += mLabelBounds.W(); break;
        default: break;
      }
    }
  }

  const float frac = mStyle.widgetFrac;
  if (mStyle.showValue && !mValueInWidget)
  {
    float vw, vh;
    // An empty value is sized as if it read "-99.9", so the layout does not jump once text
    // arrives.
    measure(mStyle.valueText, mValueStr.GetLength() ? mValueStr.Get() : "-99.9", vw, vh);
    const float cx = clickable.MW();
    // The value box takes the parent's full width, centred on the clickable area's centre.
    const float hw = parent.W() / 2.f;
    const IRECT& c = clickable;
    // Top and Bottom alignment take a value-height strip from the widget area, while Middle
    // overlays the value on the widget. Any other alignment leaves both rectangles unchanged.
    switch (mStyle.valueText.mVAlign)
    {
      case EVAlign::Top:
        mValueBounds = IRECT(cx - hw, c.T, cx + hw, c.T + vh);
        mWidgetBounds = IRECT(c.L, c.T + vh, c.R, c.B).GetScaledAboutCentre(frac);
        break;
      case EVAlign::Bottom:
        mValueBounds = IRECT(cx - hw, c.B - vh, cx + hw, c.B);
        mWidgetBounds = IRECT(c.L, c.T, c.R, c.B - vh).GetScaledAboutCentre(frac);
        break;
      case EVAlign::Middle:
        mValueBounds = IRECT(cx - hw, c.MH() - vh / 2.f, cx + hw, c.MH() + vh / 2.f);
        mWidgetBounds = c.GetScaledAboutCentre(frac);
        break;
      default: break;
    }
  }
  else
    mWidgetBounds = clickable.GetScaledAboutCentre(frac);

  // For handle widgets, the widget bounds are recomputed from the whole clickable area, which
  // discards the value strip above. They are inset by half the frame thickness and by the shadow
  // offset on the left, right and bottom. For example, a clickable width of 0..100 with frame 2
  // and shadow 3 becomes 1..99 and then 4..96.
  if (hasHandle)
  {
    IRECT w = clickable;
    if (mStyle.drawFrame)
      w = w.GetPadded(-0.5f * mStyle.frameThickness);
    if (mStyle.drawShadows)
      w = IRECT(w.L + mStyle.shadowOffset, w.T, w.R - mStyle.shadowOffset, w.B - mStyle.shadowOffset);
    mWidgetBounds = w.GetScaledAboutCentre(frac);
  }

  // A label or value drawn inside the widget shares the widget's bounds.
  if (mLabelInWidget)
    mLabelBounds = mWidgetBounds;
  if (mValueInWidget)
    mValueBounds = mWidgetBounds;
  return clickable;
}

void IVectorBase::DrawBackground(IGraphics& g, const IRECT& rect)
{
  // A fully transparent background is not drawn.
  if (GetColor(kBG).A > 0)
    g.FillRect(GetColor(kBG), rect, mControl ? mControl->GetBlend() : nullptr);
}

void IVectorBase::DrawVectorParts(IGraphics& g, bool valueHover)
{
  if (!mControl)
    return;
  // Drawing order matters: label and value paint over the widget, which paints over the
  // background.
  DrawBackground(g, mControl->GetRECT());
  DrawWidget(g);
  DrawLabel(g);
  DrawValue(g, valueHover);
}

void IVectorBase::DrawPressableWidget(IGraphics& g, bool pressed)
{
  if (!mControl)
    return;
  DrawPressableShape(g, mShape, mWidgetBounds, pressed, mControl->GetMouseIsOver(), mControl->IsDisabled());
  // The splash is drawn after the shape, clipped to the widget bounds.
  DrawSplash(g, mWidgetBounds);
}

void AppendShownLine(std::string& shown, const std::string& part)
{
  // Parts are joined by newlines, with no leading newline.
  if (!shown.empty())
    shown += '\n';
  shown += part;
}

std::string ShownLabelAndValue(const IVStyle& style, const char* label, const std::string& value)
{
  std::string shown = style.showLabel ? label : "";
  if (style.showValue && !value.empty())
    AppendShownLine(shown, value);
  return shown;
}

std::string IVectorBase::GetShownVectorText() const
{
  std::string text;
  // The label counts only when it was laid out with positive height, matching DrawLabel, so the
  // text reflects what is drawn.
  if (mStyle.showLabel && mLabelStr.GetLength() && mLabelBounds.H() > 0.f)
    text = mLabelStr.Get();
  if (mStyle.showValue && mValueStr.GetLength())
    AppendShownLine(text, mValueStr.Get());
  return text;
}

void IVectorBase::DrawLabel(IGraphics& g)
{
  if (mStyle.showLabel && mLabelStr.GetLength() && mLabelBounds.H() > 0.f)
    g.DrawText(mStyle.labelText, mLabelStr.Get(), mLabelBounds, mControl ? mControl->GetBlend() : nullptr);
}

void IVectorBase::DrawValue(IGraphics& g, bool mouseOver)
{
  const IBlend* blend = mControl ? mControl->GetBlend() : nullptr;
  // The hover highlight is drawn even when the value itself is hidden.
  if (mouseOver)
    g.FillRect(COLOR_TRANSLUCENT, mValueBounds, blend);
  if (mStyle.showValue && mValueStr.GetLength())
    g.DrawText(mStyle.valueText, mValueStr.Get(), mValueBounds, blend);
}

float IVectorBase::GetRoundedCornerRadius(const IRECT& bounds) const
{
  const float half = 0.5f * std::min(bounds.W(), bounds.H());
  // The radius is the roundness times half the shorter side. For example, 40 by 20 at roundness
  // 0.5 gives 5.
  return std::max(0.f, half * std::clamp(mStyle.roundness, 0.f, 1.f));
}

IRECT IVectorBase::GetAdjustedHandleBounds(IRECT r) const
{
  if (mStyle.drawFrame)
    r = r.GetPadded(-0.5f * mStyle.frameThickness);
  // The shadow trims only the right and bottom edges, which leaves room for the offset shadow.
  if (mStyle.drawShadows)
    r = r.GetPadded(0.f, 0.f, -mStyle.shadowOffset, -mStyle.shadowOffset);
  return r;
}

IRECT IVectorBase::DrawPressableShape(IGraphics& g, EVShape shape, const IRECT& bounds, bool pressed, bool mouseOver,
                                      bool disabled)
{
  switch (shape)
  {
    case EVShape::Ellipse: return DrawPressableEllipse(g, bounds, pressed, mouseOver, disabled);
    case EVShape::Triangle: return DrawPressableTriangle(g, bounds, pressed, mouseOver, mStyle.angle, disabled);
    case EVShape::EndsRounded:
    case EVShape::AllRounded:
    {
      // Fully rounded ends whatever the style's roundness.
      const float saved = mStyle.roundness;
      // GetRoundedCornerRadius reads mStyle.roundness, so it is forced to 1 for this one draw and
      // then restored.
      mStyle.roundness = 1.f;
      const IRECT r = DrawPressableRectangle(g, bounds, pressed, mouseOver, disabled);
      mStyle.roundness = saved;
      return r;
    }
    case EVShape::Rectangle:
    default: return DrawPressableRectangle(g, bounds, pressed, mouseOver, disabled);
  }
}

IRECT IVectorBase::DrawPressableRectangle(IGraphics& g, const IRECT& bounds, bool pressed, bool mouseOver,
                                          bool disabled, bool rtl, bool rtr, bool rbl, bool rbr)
{
  const IBlend* blend = mControl ? mControl->GetBlend() : nullptr;
  const IRECT handle = GetAdjustedHandleBounds(bounds);
  const float cr = GetRoundedCornerRadius(handle);
  // The corner flags choose which corners are rounded; FillRoundRect takes them in the order tl,
  // tr, br, bl.
  const float tl = rtl ? cr : 0.f, tr = rtr ? cr : 0.f, bl = rbl ? cr : 0.f, br = rbr ? cr : 0.f;
  const float so = mStyle.drawShadows ? mStyle.shadowOffset : 0.f;

  // A pressed face sits where the shadow was: pushed in.
  const IRECT face = pressed ? handle.GetTranslated(so, so) : handle;
  if (!pressed && mStyle.drawShadows)
    g.FillRoundRect(GetColor(kSH), handle.GetTranslated(so, so), tl, tr, br, bl, blend);
  g.FillRoundRect(pressed ? GetColor(kPR) : GetColor(kFG), face, tl, tr, br, bl, blend);
  // The highlight, and then the frame, paint over the face.
  if (mouseOver)
    g.FillRoundRect(GetColor(kHL), face, tl, tr, br, bl, blend);
  if (mStyle.drawFrame && mStyle.frameThickness > 0.f)
    g.DrawRoundRect(GetColor(kFR), face, tl, tr, br, bl, blend, mStyle.frameThickness);
  return face;
}

IRECT IVectorBase::DrawPressableEllipse(IGraphics& g, const IRECT& bounds, bool pressed, bool mouseOver, bool disabled)
{
  const IBlend* blend = mControl ? mControl->GetBlend() : nullptr;
  const IRECT handle = GetAdjustedHandleBounds(bounds);
  const float so = mStyle.drawShadows ? mStyle.shadowOffset : 0.f;
  const IRECT face = pressed ? handle.GetTranslated(so, so) : handle;
  if (!pressed && mStyle.drawShadows)
    g.FillEllipse(GetColor(kSH), handle.GetTranslated(so, so), blend);
  g.FillEllipse(pressed ? GetColor(kPR) : GetColor(kFG), face, blend);
  if (mouseOver)
    g.FillEllipse(GetColor(kHL), face, blend);
  if (mStyle.drawFrame && mStyle.frameThickness > 0.f)
    g.DrawEllipse(GetColor(kFR), face, blend, mStyle.frameThickness);
  return face;
}

IRECT IVectorBase::DrawPressableTriangle(IGraphics& g, const IRECT& bounds, bool pressed, bool mouseOver, float angle,
                                         bool disabled)
{
  const IBlend* blend = mControl ? mControl->GetBlend() : nullptr;
  const IRECT handle = GetAdjustedHandleBounds(bounds);
  const float so = mStyle.drawShadows ? mStyle.shadowOffset : 0.f;
  const IRECT face = pressed ? handle.GetTranslated(so, so) : handle;
  // Points up at angle 0, turned clockwise by the angle about the face's centre.
  auto corners = [angle](const IRECT& r, float* x, float* y) {
    const float a = angle * static_cast<float>(M_PI) / 180.f;
    const float px[3] = {r.MW(), r.R, r.L}, py[3] = {r.T, r.B, r.B};
    for (int i = 0; i < 3; ++i)
    {
      const float dx = px[i] - r.MW(), dy = py[i] - r.MH();
      // This is a rotation about the centre. At 90 degrees the apex (MW, T) moves to (MW + H/2,
      // MH), pointing right.
      x[i] = r.MW() + dx * std::cos(a) - dy * std::sin(a);
      y[i] = r.MH() + dx * std::sin(a) + dy * std::cos(a);
    }
  };
  float x[3], y[3];
  if (!pressed && mStyle.drawShadows)
  {
    corners(handle.GetTranslated(so, so), x, y);
    g.FillConvexPolygon(GetColor(kSH), x, y, 3, blend);
  }
  corners(face, x, y);
  g.FillConvexPolygon(pressed ? GetColor(kPR) : GetColor(kFG), x, y, 3, blend);
  if (mouseOver)
    g.FillConvexPolygon(GetColor(kHL), x, y, 3, blend);
  if (mStyle.drawFrame && mStyle.frameThickness > 0.f)
    g.DrawConvexPolygon(GetColor(kFR), x, y, 3, blend, mStyle.frameThickness);
  return face;
}

void IVectorBase::DrawSplash(IGraphics& g, const IRECT& clip)
{
  // The splash is drawn only while an animation runs with a positive radius. Calling
  // PathClipRegion without arguments then resets the clip.
  if (!mControl || !mControl->GetAnimationFunction() || mSplashRadius <= 0.f)
    return;
  g.PathClipRegion(clip);
  g.FillCircle(GetColor(kHL), mSplashPoint.x, mSplashPoint.y, mSplashRadius, mControl->GetBlend());
  g.PathClipRegion();
}

// ---- ISwitchControlBase ----

ISwitchControlBase::ISwitchControlBase(const IRECT& bounds, int paramIdx, IActionFunction actionFunc, int numStates)
  : IControl(bounds, paramIdx, std::move(actionFunc)), mNumStates(std::max(1, numStates))
{
  // There is one disabled flag per state, and every state starts enabled.
  mDisabledState.assign(static_cast<size_t>(mNumStates), false);
}

void ISwitchControlBase::OnInit()
{
  if (const IParam* p = GetParam())
    mNumStates = std::max(1, static_cast<int>(std::lround(p->GetRange())) + 1);
  mDisabledState.resize(static_cast<size_t>(mNumStates), false);
}

int ISwitchControlBase::GetSelectedIdx() const
{
  if (mNumStates < 2)
    return 0;
  // Values round to the nearest state. For example, 4 states and value 0.7 give 2.1 + 0.5, which
  // truncates to 2.
  return std::clamp(static_cast<int>(GetValue() * (mNumStates - 1) + 0.5), 0, mNumStates - 1);
}

void ISwitchControlBase::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // Two states toggle around 0.5.
  if (mNumStates == 2)
    SetValue(GetValue() < 0.5 ? 1.0 : 0.0);
  else if (mNumStates > 2)
  {
    // More states step by 1/(n - 1) and wrap to 0 past the top. The 1.001 margin absorbs rounding
    // error: with 4 states, 0.6667 steps to 1.0 and is kept, while 1.0 steps to 1.333 and wraps.
    double v = GetValue() + 1.0 / (mNumStates - 1);
    if (v > 1.001)
      v = 0.0;
    SetValue(v);
  }
  else
    SetValue(0.0); // one state: nothing to step to
  mMouseDown = true;
  // This sends the new value and runs the action.
  SetDirty(true);
}

void ISwitchControlBase::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  mMouseDown = false;
  SetDirty(false);
}

void ISwitchControlBase::SetStateDisabled(int stateIdx, bool disabled)
{
  if (stateIdx < 0 || stateIdx >= mNumStates)
    return;
  // The resize keeps the index valid even if the state count grew.
  mDisabledState.resize(static_cast<size_t>(mNumStates), false);
  mDisabledState[static_cast<size_t>(stateIdx)] = disabled;
  SetDirty(false);
}

bool ISwitchControlBase::GetStateDisabled(int stateIdx) const
{
  // Unknown states read as enabled.
  return stateIdx >= 0 && stateIdx < static_cast<int>(mDisabledState.size()) && mDisabledState[static_cast<size_t>(stateIdx)];
}

// ---- IButtonControlBase ----

IButtonControlBase::IButtonControlBase(const IRECT& bounds, IActionFunction actionFunc)
  : IControl(bounds, kNoParameter, std::move(actionFunc))
{
}

void IButtonControlBase::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  SetValue(1.0);
  // SetDirty runs the action before the check below, so an action that starts an animation, such
  // as SplashClickActionFunc, keeps it.
  SetDirty(true);
  // An action without an animation of its own still lets the button spring back.
  if (!mAnimationFunc)
    SetAnimation(DefaultAnimationFunc, DEFAULT_ANIMATION_DURATION_MS);
}

void IButtonControlBase::OnEndAnimation()
{
  // The button returns to 0 locally; this is not sent to the delegate.
  SetValue(0.0);
  IControl::OnEndAnimation();
}

// ---- IKnobControlBase ----

IKnobControlBase::IKnobControlBase(const IRECT& bounds, int paramIdx, EDirection direction, double gearing)
  : IControl(bounds, paramIdx), mDirection(direction), mGearing(gearing)
{
}

void IKnobControlBase::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  mMouseDown = true;
  // The drag accumulates in its own value, apart from the snapped one, so small moves on a stepped
  // parameter still add up.
  mMouseDragValue = GetValue();
  SetDirty(false);
}

void IKnobControlBase::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  mMouseDown = false;
  SetDirty(false);
}

void IKnobControlBase::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  const IRECT drag = GetKnobDragBounds();
  float span = mDirection == EDirection::Vertical ? drag.H() : drag.W();
  // A zero, negative or NaN span falls back to 1.
  if (!(span > 0.f))
    span = 1.f;
  const double gearing = std::max(1e-6, mGearing) * (IsFineControl(mod, false) ? 10.0 : 1.0);
  // The change is pixels over span times gearing, and fine control multiplies the gearing by 10.
  // For example, a 100-pixel vertical span at gearing 1 dragged up 25 pixels adds 0.25, or 0.025
  // with fine control.
  const double delta = (mDirection == EDirection::Vertical ? -dY : dX) / (span * gearing);
  mMouseDragValue = Clamp01(mMouseDragValue + delta);
  UpdateValue(mMouseDragValue);
}

void IKnobControlBase::OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
{
  if (d == 0.f)
    return;
  // The wheel changes the stored value directly rather than the drag accumulator.
  UpdateValue(WheelValue(GetParam(), GetValue(), d, IsFineControl(mod, true)));
}

void IKnobControlBase::UpdateValue(double normalized)
{
  // The value is clamped, snapped and clamped again; an unchanged result sends nothing.
  const double v = Clamp01(SnapToStep(GetParam(), Clamp01(normalized)));
  if (v == GetValue())
    return;
  SetValue(v);
  SetDirty(true);
}

// ---- ISliderControlBase ----

ISliderControlBase::ISliderControlBase(const IRECT& bounds, int paramIdx, EDirection dir, double gearing,
                                       float handleSize)
  : IKnobControlBase(bounds, paramIdx, dir, gearing), mHandleSize(handleSize), mTrack(bounds)
{
}

void ISliderControlBase::OnResize()
{
  // The track follows the draw rectangle.
  mTrack = mRECT;
  SetDirty(false);
}

IRECT ISliderControlBase::GetKnobDragBounds()
{
  // The handle's centre travels the track less half a handle at either end.
  const float h = 0.5f * mHandleSize;
  // For example, a horizontal track from 0 to 100 with a 20-wide handle gives 10 to 90.
  return mDirection == EDirection::Horizontal ? mTrack.GetPadded(h, 0.f, -h, 0.f) : mTrack.GetPadded(0.f, h, 0.f, -h);
}

double ISliderControlBase::ValueForPosition(float x, float y) const
{
  const float h = 0.5f * mHandleSize;
  if (mDirection == EDirection::Horizontal)
  {
    const float len = mTrack.W() - mHandleSize;
    // For example, on that same track, x = 50 gives (50 - 10) / 80 = 0.5. When the track is no
    // longer than the handle, the current value is kept.
    return len > 0.f ? Clamp01((x - mTrack.L - h) / len) : GetValue();
  }
  const float len = mTrack.H() - mHandleSize;
  // Vertical values are measured up from the bottom, so the top of the travel is 1.
  return len > 0.f ? Clamp01((mTrack.B - h - y) / len) : GetValue();
}

void ISliderControlBase::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // A click on the track jumps there unless only the handle is active. The base handler then
  // starts the drag from the new value.
  if (!mOnlyHandle)
    UpdateValue(ValueForPosition(x, y));
  IKnobControlBase::OnMouseDown(x, y, mod);
}

// ---- IBitmapBase ----

void IBitmapBase::GrayOut(bool gray)
{
  // Greying out sets the blend weight rather than redrawing the bitmap.
  if (mControl)
    mControl->SetBlend(IBlend(EBlend::Default, gray ? GRAYED_ALPHA : 1.f));
}

} // namespace igraphics
} // namespace iplug
