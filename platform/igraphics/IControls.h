#pragma once
// The framework's ready-made controls: vector knob, slider, switch, tab switch and radio buttons,
// text and text toggle, corner resizer, LED, panel, vector button and bitmap control.
#include <string>
#include <utility>
#include <vector>

#include "platform/igraphics/IControl.h"

namespace iplug
{
namespace igraphics
{

// A pressable vector button that steps through the states of its parameter (or of its own).
class IVSwitchControl : public ISwitchControlBase, public IVectorBase
{
public:
  IVSwitchControl(const IRECT& bounds, int paramIdx = kNoParameter, const char* label = "",
                  const IVStyle& style = DEFAULT_STYLE, bool valueInButton = true);
  IVSwitchControl(const IRECT& bounds, IActionFunction actionFunc, const char* label = "",
                  const IVStyle& style = DEFAULT_STYLE, int numStates = 2, bool valueInButton = true);

  void Draw(IGraphics& g) override;
  void DrawWidget(IGraphics& g) override;
  void OnResize() override;
  void OnInit() override;
  // Also refreshes the value text from the parameter.
  void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx) override;
};

// A momentary vector button: pressed while clicked, then the action runs.
class IVButtonControl : public IButtonControlBase, public IVectorBase
{
public:
  IVButtonControl(const IRECT& bounds, IActionFunction actionFunc = SplashClickActionFunc, const char* label = "",
                  const IVStyle& style = DEFAULT_STYLE, bool labelInButton = true, bool valueInButton = true,
                  EVShape shape = EVShape::Rectangle);

  void Draw(IGraphics& g) override;
  void DrawWidget(IGraphics& g) override;
  void OnResize() override;
};

// Knobs and sliders of the vector look: the value text follows the parameter and, when editable, a
// click on it opens the text entry (with a faint wash while the pointer is over it).
template <class Base>
class IVTrackControlBase : public Base, public IVectorBase
{
public:
  template <class... BaseArgs>
  IVTrackControlBase(const IVStyle& style, bool valueInWidget, bool valueIsEditable, const char* label,
                     BaseArgs&&... baseArgs)
    : Base(std::forward<BaseArgs>(baseArgs)...), IVectorBase(style, false, valueInWidget),
      mValueIsEditable(valueIsEditable)
  {
    AttachIControl(this, label);
    this->mText = style.valueText;
    mShape = EVShape::Ellipse;
    if (valueIsEditable)
      this->mDisablePrompt = false;
  }

  void OnMouseDown(float x, float y, const IMouseMod& mod) override
  {
    if (OverValue(x, y))
      this->PromptUserInput(mValueBounds);
    else
      Base::OnMouseDown(x, y, mod);
  }
  void OnMouseOver(float x, float y, const IMouseMod& mod) override
  {
    if (OverValue(x, y) != mValueMouseOver)
    {
      mValueMouseOver = !mValueMouseOver;
      this->SetDirty(false);
    }
    Base::OnMouseOver(x, y, mod);
  }
  void OnMouseOut() override
  {
    mValueMouseOver = false;
    Base::OnMouseOut();
    this->SetDirty(false);
  }
  void OnInit() override
  {
    Base::OnInit();
    UpdateValueStrFromParam();
  }
  void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx) override
  {
    Base::SetDirty(triggerAction, valIdx);
    UpdateValueStrFromParam();
  }

protected:
  bool OverValue(float x, float y) const { return mStyle.showValue && mValueIsEditable && mValueBounds.Contains(x, y); }

  bool mValueIsEditable;
  bool mValueMouseOver = false;
};

// A rotary knob: an arc from the anchor angle to the value, a pressable round handle and a pointer;
// the value text under it can be typed in when editable.
class IVKnobControl : public IVTrackControlBase<IKnobControlBase>
{
public:
  IVKnobControl(const IRECT& bounds, int paramIdx, const char* label = "", const IVStyle& style = DEFAULT_STYLE,
                bool valueIsEditable = false, bool valueInWidget = false, float a1 = -135.f, float a2 = 135.f,
                float aAnchor = -135.f, EDirection direction = EDirection::Vertical, double gearing = DEFAULT_GEARING,
                float trackSize = 2.f);

  void Draw(IGraphics& g) override;
  void DrawWidget(IGraphics& g) override;
  void OnResize() override;
  bool IsHit(float x, float y) const override;
  IRECT GetKnobDragBounds() override;

  // Half the smaller side of the widget less half the track.
  float GetKnobRadius() const;
  // The value arc from the anchor angle to angle.
  void DrawIndicatorTrack(IGraphics& g, float angle, float cx, float cy, float radius);
  void DrawPointer(IGraphics& g, float angle, float cx, float cy, float radius);

  float GetStartAngle() const { return mStartAngle; }
  float GetEndAngle() const { return mEndAngle; }
  float GetAnchorAngle() const { return mAnchorAngle; }
  void SetTrackToHandleDistance(float d) { mTrackToHandleDistance = d; }
  float GetTrackToHandleDistance() const { return mTrackToHandleDistance; }
  void SetPointerThickness(float t) { mPointerThickness = t; }
  // The handle's square: side max(1, 2 (radius - track-to-handle distance)) around the centre.
  IRECT GetHandleBounds() const;

protected:
  float mStartAngle, mEndAngle, mAnchorAngle;
  float mTrackToHandleDistance = 4.f;
  float mInnerPointerFrac = 0.1f;
  float mOuterPointerFrac = 1.f;
  float mPointerThickness = 2.f;
};

// A linear slider: a track filled up to the value and a pressable round handle.
class IVSliderControl : public IVTrackControlBase<ISliderControlBase>
{
public:
  IVSliderControl(const IRECT& bounds, int paramIdx = kNoParameter, const char* label = "",
                  const IVStyle& style = DEFAULT_STYLE, bool valueIsEditable = false,
                  EDirection dir = EDirection::Vertical, double gearing = DEFAULT_GEARING, float handleSize = 8.f,
                  float trackSize = 2.f, bool handleInsideTrack = false, float handleXOffset = 0.f,
                  float handleYOffset = 0.f);

  void Draw(IGraphics& g) override;
  void DrawWidget(IGraphics& g) override;
  void OnResize() override;

  // The handle's centre for the current value.
  IVec2 GetHandleCentre() const;

protected:
  bool mHandleInsideTrack;
  float mHandleXOffset, mHandleYOffset;
};

// Buttons, one per state, in a row or a column; the selected state's button is pressed.
class IVTabSwitchControl : public ISwitchControlBase, public IVectorBase
{
public:
  enum class ETabSegment { Start, Mid, End };

  IVTabSwitchControl(const IRECT& bounds, int paramIdx = kNoParameter, const std::vector<const char*>& options = {},
                     const char* label = "", const IVStyle& style = DEFAULT_STYLE, EVShape shape = EVShape::Rectangle,
                     EDirection direction = EDirection::Horizontal);
  IVTabSwitchControl(const IRECT& bounds, IActionFunction actionFunc, const std::vector<const char*>& options,
                     const char* label = "", const IVStyle& style = DEFAULT_STYLE, EVShape shape = EVShape::Rectangle,
                     EDirection direction = EDirection::Horizontal);

  void Draw(IGraphics& g) override;
  void DrawWidget(IGraphics& g) override;
  virtual void DrawButton(IGraphics& g, const IRECT& bounds, bool pressed, bool mouseOver, ETabSegment segment,
                          bool disabled);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnResize() override;
  void OnInit() override;
  bool IsHit(float x, float y) const override;

  // The first button containing the point, or -1.
  int GetButtonForPoint(float x, float y) const;
  int NButtons() const { return static_cast<int>(mButtons.size()); }
  const IRECT& GetButton(int i) const { return mButtons[static_cast<size_t>(i)]; }
  const char* GetSelectedLabelStr() const;
  int GetMouseOverButton() const { return mMouseOverButton; }
  // The label, then each button's text.
  std::string GetShownText() const override;

protected:
  std::vector<IRECT> mButtons;
  std::vector<std::string> mTabLabels;
  EDirection mDirection;
  int mMouseOverButton = -1;
};

// Radio buttons: a small pressable shape at the left of each option with its text beside it.
class IVRadioButtonControl : public IVTabSwitchControl
{
public:
  IVRadioButtonControl(const IRECT& bounds, int paramIdx = kNoParameter, const std::vector<const char*>& options = {},
                       const char* label = "", const IVStyle& style = DEFAULT_STYLE, EVShape shape = EVShape::Ellipse,
                       EDirection direction = EDirection::Vertical, float buttonSize = 10.f);

  void DrawWidget(IGraphics& g) override;

protected:
  float mButtonSize;
};

// A text in a rectangle; it ignores the mouse.
class ITextControl : public IControl
{
public:
  ITextControl(const IRECT& bounds, const char* str = "", const IText& text = DEFAULT_TEXT,
               const IColor& bgColor = DEFAULT_BGCOLOR, bool setBoundsBasedOnStr = false);

  void Draw(IGraphics& g) override;
  void OnInit() override;
  // Redraws only when the text changed.
  virtual void SetStr(const char* str);
  const char* GetStr() const { return mStr.Get(); }
  std::string GetShownText() const override { return mStr.Get(); }
  void SetBGColor(const IColor& color);
  // Shrinks the bounds to the text's size (about their centre).
  void SetBoundsBasedOnStr();

protected:
  WDL_String mStr;
  IColor mBGColor;
  bool mSetBoundsBasedOnStr;
};

// A text that shows one of two strings by its value and flips it on click (a checkbox with icon glyphs).
class ITextToggleControl : public ITextControl
{
public:
  ITextToggleControl(const IRECT& bounds, int paramIdx = kNoParameter, const char* offText = "OFF",
                     const char* onText = "ON", const IText& text = DEFAULT_TEXT,
                     const IColor& bgColor = DEFAULT_BGCOLOR);
  ITextToggleControl(const IRECT& bounds, IActionFunction actionFunc, const char* offText = "OFF",
                     const char* onText = "ON", const IText& text = DEFAULT_TEXT,
                     const IColor& bgColor = DEFAULT_BGCOLOR);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnInit() override;
  void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx) override;

protected:
  WDL_String mOffText;
  WDL_String mOnText;
};

// The handle in the bottom-right corner: a drag resizes or rescales the editor (the context's
// resizer mode), a double click returns to scale 1.
class ICornerResizerControl : public IControl
{
public:
  ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color = IColor(255, 127, 127, 127),
                        const IColor& mouseOverColor = IColor(255, 200, 200, 200),
                        const IColor& dragColor = IColor(255, 240, 240, 240));

  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  // Follows the editor's corner.
  void OnResize() override;
  void OnRescale() override;
  float GetSize() const { return mSize; }

protected:
  float mSize;
  IColor mColor, mMouseOverColor, mDragColor;
};

// A round LED whose glow follows its value (0..1); only the hue of its colour is kept.
class ILEDControl : public IControl
{
public:
  explicit ILEDControl(const IRECT& bounds, float hue = 0.f);
  ILEDControl(const IRECT& bounds, const IColor& color);

  void Draw(IGraphics& g) override;
  // The hue of a colour, 0..1 (0 for a grey).
  static float HueOf(const IColor& color);

  float mHue;
};

// A filled rectangle that ignores the mouse.
class IPanelControl : public IControl
{
public:
  IPanelControl(const IRECT& bounds, const IPattern& pattern, bool drawFrame = false);

  void Draw(IGraphics& g) override;
  void SetPattern(const IPattern& pattern);

protected:
  IPattern mPattern;
  bool mDrawFrame;
};

// A bitmap whose frame follows the value (one frame per state of the parameter).
class IBitmapControl : public IControl, public IBitmapBase
{
public:
  IBitmapControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx = kNoParameter);

  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
};

} // namespace igraphics
} // namespace iplug
