#pragma once
// Control bases of the editor: IControl (bounds, linked values, mouse handling, dirty marking),
// the vector mix-in IVectorBase with its layout rule, and the switch, button, knob, slider and
// bitmap bases the framework's and the plug-in's controls build on.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/igraphics/IGraphicsStructs.h"
#include "platform/igraphics/IPopupMenu.h"
#include "platform/iplug/IPlugConstants.h"
#include "platform/iplug/WDL_String.h"

namespace iplug
{
class IParam;

namespace igraphics
{

class IGraphics;
class IGEditorDelegate;
class IControl;

using IActionFunction = std::function<void(IControl*)>;
using IAnimationFunction = std::function<void(IControl*)>;

constexpr int kNoValIdx = -1;
constexpr int kNoTag = -1;
// Blend weight of a disabled control.
constexpr float GRAYED_ALPHA = 0.25f;
constexpr double DEFAULT_ANIMATION_DURATION_MS = 100.0;

// A short animation after which the control's OnEndAnimation runs (buttons spring back there).
void DefaultClickActionFunc(IControl* caller);
// A splash that grows from the click point of a vector control.
void SplashClickActionFunc(IControl* caller);
void EmptyClickActionFunc(IControl* caller);
void DefaultAnimationFunc(IControl* caller);
void SplashAnimationFunc(IControl* caller);

// Shown text (IControl::GetShownText) is built a part a line: part follows on a line of its own.
void AppendShownLine(std::string& shown, const std::string& part);
// A control's shown label (with the style's showLabel) and value text (with showValue, when not empty).
std::string ShownLabelAndValue(const IVStyle& style, const char* label, const std::string& value);

class IControl
{
public:
  IControl(const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction actionFunc = nullptr);
  IControl(const IRECT& bounds, std::initializer_list<int> params, IActionFunction actionFunc = nullptr);
  IControl(const IRECT& bounds, const std::vector<int>& params, IActionFunction actionFunc = nullptr);
  IControl(const IRECT& bounds, IActionFunction actionFunc);
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;
  virtual ~IControl() = default;

  // Mouse and keys, in editor coordinates. A double click that is not taken as a single click
  // resets the values under the pointer to their defaults.
  virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
  virtual void OnMouseUp(float x, float y, const IMouseMod& mod) {}
  virtual void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) {}
  virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  virtual void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) {}
  // Only while no button is held.
  virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
  virtual void OnMouseOut();
  virtual bool OnKeyDown(float x, float y, const IKeyPress& key) { return false; }
  // A file dropped on the control: true when the control took it.
  virtual bool OnDrop(const char* str) { return false; }
  // A drop on the control that ended before a file reached it; why says what was wrong.
  virtual void OnDropRefused(const char* why) {}

  // Attached: OnInit once, then OnAttached. OnResize after the bounds changed, OnRescale after the
  // editor's size or draw scale changed.
  virtual void OnInit() {}
  virtual void OnAttached() {}
  virtual void OnResize() {}
  virtual void OnRescale() {}

  // A popup shown for this control ended: the (sub)menu holding the chosen item, or null.
  virtual void OnPopupMenuSelection(IPopupMenu* selectedMenu, int valIdx);
  // The text entry shown for this control was confirmed.
  virtual void OnTextEntryCompletion(const char* str, int valIdx);
  virtual void OnMsgFromDelegate(int msgTag, int dataSize, const void* data) {}
  virtual void OnEndAnimation();

  virtual bool IsHit(float x, float y) const { return mTargetRECT.Contains(x, y); }
  virtual void Draw(IGraphics& g) = 0;
  // The text the control shows (label, value readout, button text), its parts one a line; empty
  // when it shows none. A vector control gives its shown label and value.
  virtual std::string GetShownText() const;

  // Values: one normalised value (0..1) per slot, each slot optionally linked to a parameter.
  int NVals() const { return static_cast<int>(mVals.size()); }
  int GetParamIdx(int valIdx = 0) const;
  void SetParamIdx(int paramIdx, int valIdx = 0);
  // The slot linked to the parameter, or kNoValIdx.
  int LinkedToParam(int paramIdx) const;
  const IParam* GetParam(int valIdx = 0) const;
  double GetValue(int valIdx = 0) const;
  // Stores a value; a value that is not finite becomes 0. Nothing is sent.
  virtual void SetValue(double value, int valIdx = 0);
  // From the plug-in: stores and redraws when the value changed; nothing is sent back.
  virtual void SetValueFromDelegate(double value, int valIdx = 0);
  // A typed value or a menu choice: stores and sends it inside an edit gesture when it changed.
  virtual void SetValueFromUserInput(double value, int valIdx = 0);
  // The linked parameters' defaults (all slots for kNoValIdx), sent.
  virtual void SetValueToDefault(int valIdx = kNoValIdx);
  // Marks the control for redrawing. With triggerAction: values clamped to 0..1, every linked
  // parameter of the slot (all slots for kNoValIdx) sent to the plug-in (inside its gesture while
  // this control's press, wheel burst or double click is in progress), the other controls of those
  // parameters updated, and the action function run. The values sent are the slots' values before
  // any gesture opened, whatever the host set inside its beginEdit.
  virtual void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx);
  bool IsDirty() const { return mDirty; }
  void SetClean() { mDirty = false; }
  // The slot a double click at (x, y) resets (all slots: kNoValIdx).
  virtual int GetValIdxForPos(float x, float y) const { return NVals() == 1 ? 0 : kNoValIdx; }

  // Asks for a value: a menu of the display texts for a parameter that has them, else a text entry.
  void PromptUserInput(int valIdx = 0);
  void PromptUserInput(const IRECT& bounds, int valIdx = 0);

  // Geometry. The draw rectangle bounds the drawing; the target rectangle takes the mouse.
  const IRECT& GetRECT() const { return mRECT; }
  void SetRECT(const IRECT& bounds);
  const IRECT& GetTargetRECT() const { return mTargetRECT; }
  void SetTargetRECT(const IRECT& bounds);
  // Both rectangles, then OnResize.
  void SetTargetAndDrawRECTs(const IRECT& bounds);
  // Moves both rectangles so that the draw rectangle starts at (x, y), then OnResize.
  virtual void SetPosition(float x, float y);
  // Resizes both rectangles from their top left corner, then OnResize.
  virtual void SetSize(float w, float h);

  virtual void Hide(bool hide);
  bool IsHidden() const { return mHide; }
  // A disabled control is drawn at GRAYED_ALPHA and gets no mouse events (unless asked for).
  virtual void SetDisabled(bool disable);
  bool IsDisabled() const { return mDisabled; }
  void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
  bool GetIgnoreMouse() const { return mIgnoreMouse; }
  bool GetMouseIsOver() const { return mMouseIsOver; }
  // Files dragged over the window are offered only to controls that take them (OnDrop).
  void SetAcceptsDrops(bool accept) { mAcceptsDrops = accept; }
  bool AcceptsDrops() const { return mAcceptsDrops; }
  void SetMouseOverWhenDisabled(bool allow) { mMouseOverWhenDisabled = allow; }
  bool GetMouseOverWhenDisabled() const { return mMouseOverWhenDisabled; }
  void SetMouseEventsWhenDisabled(bool allow) { mMouseEventsWhenDisabled = allow; }
  bool GetMouseEventsWhenDisabled() const { return mMouseEventsWhenDisabled; }
  // A double click arrives as a second mouse down.
  void SetDblAsSingleClick(bool single) { mDblAsSingleClick = single; }
  bool GetMouseDblAsSingleClick() const { return mDblAsSingleClick; }
  // A control that opens the host's edit gestures itself, only for the parameters an edit changes
  // (SendChangedValue), gets none from the press.
  void SetGesturesOnChange(bool on) { mGesturesOnChange = on; }
  bool GetGesturesOnChange() const { return mGesturesOnChange; }
  // Sends slot valIdx's value to the host inside the edit gesture of its parameter: during this
  // control's press, wheel burst or double click the gesture opens at the first change and closes
  // when that input ends (IGraphics::BeginGesture); outside them it closes at once.
  void SendChangedValue(int valIdx);
  // With prompts disabled PromptUserInput does nothing.
  void SetPromptDisabled(bool disabled) { mDisablePrompt = disabled; }
  bool GetPromptDisabled() const { return mDisablePrompt; }
  void SetWantsMultiTouch(bool) {}

  int GetTag() const { return mTag; }
  void SetTag(int tag) { mTag = tag; }
  const char* GetGroup() const { return mGroup.c_str(); }
  void SetGroup(const char* group) { mGroup = group ? group : ""; }
  void SetTooltip(const char* str) { mTooltip.Set(str ? str : ""); }
  const char* GetTooltip() const { return mTooltip.Get(); }
  virtual void SetText(const IText& text) { mText = text; }
  const IText& GetText() const { return mText; }
  const IBlend* GetBlend() const { return &mBlend; }
  void SetBlend(const IBlend& blend) { mBlend = blend; }

  void SetActionFunction(IActionFunction func) { mActionFunc = std::move(func); }
  const IActionFunction& GetActionFunction() const { return mActionFunc; }
  // Runs func on every frame until OnEndAnimation clears it.
  void SetAnimation(IAnimationFunction func);
  void SetAnimation(IAnimationFunction func, double durationMs);
  const IAnimationFunction& GetAnimationFunction() const { return mAnimationFunc; }
  // 0 at the start of the animation, 1 at its end.
  double GetAnimationProgress() const;
  double GetAnimationDuration() const { return mAnimationDurationMs; }

  IGraphics* GetUI() const { return mGraphics; }
  IGEditorDelegate* GetDelegate() const;
  // Set by the graphics context when it takes the control.
  void SetGraphics(IGraphics* graphics) { mGraphics = graphics; }
  // Mouse position of the last press, in editor coordinates.
  float GetLastMouseX() const { return mLastX; }
  float GetLastMouseY() const { return mLastY; }
  void SetLastMousePosition(float x, float y) { mLastX = x; mLastY = y; }

protected:
  struct ValueSlot
  {
    int paramIdx = kNoParameter;
    double value = 0.0;
  };

  // Sends slots first .. end - 1: their values are taken, the gestures opened, the values put back
  // and sent, the other controls of their parameters updated, and gestures of its own closed.
  void SendValues(int first, int end);

  // Tells the graphics context that this area needs painting (the control's old place after a move).
  void InvalidateArea(const IRECT& area);

  IGraphics* mGraphics = nullptr;
  IRECT mRECT;
  IRECT mTargetRECT;
  int mTag = kNoTag;
  std::string mGroup;
  IText mText;
  IBlend mBlend;
  WDL_String mTooltip;
  std::vector<ValueSlot> mVals;
  bool mDirty = true;
  bool mHide = false;
  bool mDisabled = false;
  bool mIgnoreMouse = false;
  bool mMouseIsOver = false;
  bool mAcceptsDrops = false;
  bool mMouseOverWhenDisabled = false;
  bool mMouseEventsWhenDisabled = false;
  bool mDblAsSingleClick = false;
  bool mDisablePrompt = true;
  bool mGesturesOnChange = false;
  // Set by SendChangedValue outside a held input: SetDirty brackets the values in gestures of its own.
  bool mOwnGestures = false;
  float mLastX = 0.f, mLastY = 0.f;
  IActionFunction mActionFunc;
  IAnimationFunction mAnimationFunc;
  double mAnimationStartMs = 0.0;
  double mAnimationDurationMs = 0.0;
};

// Mix-in of the vector controls: a style, a label, a value text, and the rule that splits the
// control's rectangle into label, value and widget rectangles.
class IVectorBase
{
public:
  IVectorBase(const IVStyle& style, bool labelInWidget = false, bool valueInWidget = false);
  virtual ~IVectorBase() = default;

  void AttachIControl(IControl* control, const char* label);

  virtual void SetStyle(const IVStyle& style);
  const IVStyle& GetStyle() const { return mStyle; }
  void SetColor(EVColor color, const IColor& c);
  const IColor& GetColor(EVColor color) const { return mStyle.colorSpec.GetColor(color); }
  void SetColors(const IVColorSpec& spec);
  void SetLabelStr(const char* str);
  const char* GetLabelStr() const { return mLabelStr.Get(); }
  void SetValueStr(const char* str);
  // The value text becomes the linked parameter's display of the control's value, with its unit.
  void UpdateValueStrFromParam();
  const char* GetValueStr() const { return mValueStr.Get(); }
  // The label and the value text as the style shows them, one a line.
  std::string GetShownVectorText() const;
  void SetShape(EVShape shape);
  EVShape GetShape() const { return mShape; }
  void SetRoundness(float r);
  void SetFrameThickness(float t);
  void SetShadowOffset(float o);
  void SetWidgetFrac(float f);
  void SetDrawFrame(bool on);
  void SetDrawShadows(bool on);
  void SetShowLabel(bool on);
  void SetShowValue(bool on);
  void SetLabelPosition(int position);
  // The width of the lines a control strokes its value with (knob arcs, slider tracks, traces).
  void SetTrackSize(float size) { mTrackSize = size; }
  float GetTrackSize() const { return mTrackSize; }
  bool GetLabelInWidget() const { return mLabelInWidget; }
  bool GetValueInWidget() const { return mValueInWidget; }

  const IRECT& GetWidgetBounds() const { return mWidgetBounds; }
  const IRECT& GetLabelBounds() const { return mLabelBounds; }
  const IRECT& GetValueBounds() const { return mValueBounds; }

  // Splits parent into the label rectangle, the value rectangle and the widget rectangle (members)
  // and returns the clickable rectangle.
  IRECT MakeRects(const IRECT& parent, bool hasHandle = false);

  void DrawBackground(IGraphics& g, const IRECT& rect);
  // Background over the control's rectangle, widget, label and value, in this order.
  void DrawVectorParts(IGraphics& g, bool valueHover = false);
  // The pressable face of the style's shape over the widget, hovered and greyed as the control is,
  // with the click splash.
  void DrawPressableWidget(IGraphics& g, bool pressed);
  virtual void DrawWidget(IGraphics& g) {}
  void DrawLabel(IGraphics& g);
  virtual void DrawValue(IGraphics& g, bool mouseOver);

  // The pressable look: shadow, face, hover wash and frame. Returns the face's rectangle.
  IRECT DrawPressableShape(IGraphics& g, EVShape shape, const IRECT& bounds, bool pressed, bool mouseOver,
                           bool disabled);
  // Corner flags: top left, top right, bottom left, bottom right are rounded.
  IRECT DrawPressableRectangle(IGraphics& g, const IRECT& bounds, bool pressed, bool mouseOver, bool disabled,
                               bool rtl = true, bool rtr = true, bool rbl = true, bool rbr = true);
  IRECT DrawPressableEllipse(IGraphics& g, const IRECT& bounds, bool pressed, bool mouseOver, bool disabled);
  IRECT DrawPressableTriangle(IGraphics& g, const IRECT& bounds, bool pressed, bool mouseOver, float angle,
                              bool disabled);

  float GetRoundedCornerRadius(const IRECT& bounds) const;
  // The face of a handle: inside the frame, with room for the shadow.
  IRECT GetAdjustedHandleBounds(IRECT handleBounds) const;

  // The splash of SplashClickActionFunc, clipped to the given area.
  void SetSplashPoint(float x, float y) { mSplashPoint = IVec2(x, y); }
  void SetSplashRadius(float r) { mSplashRadius = r; }
  float GetMaxSplashRadius() const { return mMaxSplashRadius; }
  void DrawSplash(IGraphics& g, const IRECT& clip);

protected:
  // Sets one field of the style and redraws.
  template <class T, class V>
  void SetStyleField(T IVStyle::*field, V value)
  {
    mStyle.*field = static_cast<T>(value);
    if (mControl)
      mControl->SetDirty(false);
  }

  IControl* mControl = nullptr;
  IVStyle mStyle;
  bool mLabelInWidget = false;
  bool mValueInWidget = false;
  EVShape mShape = EVShape::Rectangle;
  WDL_String mLabelStr;
  WDL_String mValueStr;
  IRECT mWidgetBounds;
  IRECT mLabelBounds;
  IRECT mValueBounds;
  IVec2 mSplashPoint;
  float mSplashRadius = 0.f;
  float mMaxSplashRadius = 50.f;
  float mTrackSize = 2.f;
};

// A control that steps through N states; the state count comes from the linked parameter.
class ISwitchControlBase : public IControl
{
public:
  ISwitchControlBase(const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction actionFunc = nullptr,
                     int numStates = 2);

  void OnInit() override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;

  int GetNumStates() const { return mNumStates; }
  // The state a value stands for (nearest of the N states).
  int GetSelectedIdx() const;
  void SetStateDisabled(int stateIdx, bool disabled);
  bool GetStateDisabled(int stateIdx) const;

protected:
  int mNumStates;
  std::vector<bool> mDisabledState;
  bool mMouseDown = false;
};

// A momentary button: value 1 while clicked, back to 0 when the click action's animation ends.
class IButtonControlBase : public IControl
{
public:
  explicit IButtonControlBase(const IRECT& bounds, IActionFunction actionFunc = DefaultClickActionFunc);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnEndAnimation() override;
};

// The shared drag and wheel handling of knobs and sliders: relative drags with gearing (pixels for
// the whole range = the drag bounds' size times the gearing), fine mode with Control or Shift (ten
// times finer), wheel steps, and the parameter's step. A value is sent only when it changed.
class IKnobControlBase : public IControl
{
public:
  IKnobControlBase(const IRECT& bounds, int paramIdx = kNoParameter, EDirection direction = EDirection::Vertical,
                   double gearing = DEFAULT_GEARING);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;

  void SetGearing(double gearing) { mGearing = gearing; }
  double GetGearing() const { return mGearing; }
  bool IsFineControl(const IMouseMod& mod, bool wheel) const { return mod.C || mod.S; }
  virtual IRECT GetKnobDragBounds() { return mRECT; }

protected:
  // Snaps to the parameter's step, stores and sends only when the value changed.
  void UpdateValue(double normalized);

  EDirection mDirection;
  double mGearing;
  double mMouseDragValue = 0.0;
  bool mMouseDown = false;
  bool mHideCursorOnDrag = true;
};

// A knob's handling on a straight track: a press on the track jumps to the pointer (unless only the
// handle may be grabbed), then the drag goes on as the knob's over the handle's travel.
class ISliderControlBase : public IKnobControlBase
{
public:
  ISliderControlBase(const IRECT& bounds, int paramIdx = kNoParameter, EDirection dir = EDirection::Vertical,
                     double gearing = DEFAULT_GEARING, float handleSize = 0.f);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnResize() override;
  IRECT GetKnobDragBounds() override;

  // With only-handle set, a press beside the handle does not move it.
  void SetOnlyHandle(bool only) { mOnlyHandle = only; }
  const IRECT& GetTrackBounds() const { return mTrack; }
  // The value at a pointer position on the track.
  double ValueForPosition(float x, float y) const;

protected:
  float mHandleSize;
  IRECT mTrack;
  bool mOnlyHandle = false;
};

// Mix-in of controls that can show a bitmap; a disabled one is drawn greyed by its blend.
class IBitmapBase
{
public:
  explicit IBitmapBase(const IBitmap& bitmap) : mBitmap(bitmap) {}
  virtual ~IBitmapBase() = default;
  void AttachIControl(IControl* control) { mControl = control; }
  void GrayOut(bool gray);
  const IBitmap& GetBitmap() const { return mBitmap; }
  void SetBitmap(const IBitmap& bitmap) { mBitmap = bitmap; }

protected:
  IControl* mControl = nullptr;
  IBitmap mBitmap;
};

} // namespace igraphics
} // namespace iplug
