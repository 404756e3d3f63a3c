#pragma once
// Three small controls drawn from a pair of SVG images with one look: a faint rounded highlight
// under the mouse, then one of the two images. The switch toggles a two-state parameter, the click
// button and the update button send an editor command.
#include "platform/igraphics/IControl.h"

// The shared look and hover of the three: two images, the hover wash (alpha 16, white) and the
// control's own mouse-over flag.
class IBSVGPairLook
{
public:
  IBSVGPairLook(const iplug::igraphics::ISVG& offImage, const iplug::igraphics::ISVG& onImage, bool hoverHighlight)
    : mOffImage(offImage), mOnImage(onImage), mHoverHighlight(hoverHighlight)
  {
  }
  // The wash under the mouse, then the on or the off image scaled into the rectangle.
  void DrawLook(iplug::igraphics::IGraphics& g, const iplug::igraphics::IControl& c, bool on) const;
  // Sets or clears the mouse-over flag and redraws.
  void SetMouseOver(iplug::igraphics::IControl& c, bool over);

  iplug::igraphics::ISVG mOffImage, mOnImage;
  bool mHoverHighlight;
  iplug::igraphics::IColor mHoverColor{16, 255, 255, 255};
  bool mMouseOver = false;
};

// Switch bound to a parameter: off image, or on image while the value rounds to 1.
class IBSwitchControlZx : public iplug::igraphics::ISwitchControlBase,
                          public iplug::igraphics::IBitmapBase,
                          public IBSVGPairLook
{
public:
  IBSwitchControlZx(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::ISVG& offImage,
                    const iplug::igraphics::ISVG& onImage, int paramIdx, bool draw, bool hoverHighlight);

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOut() override;
  void Draw(iplug::igraphics::IGraphics& g) override;

  bool mDraw;
};

// Momentary button sending a command; pressed image while held (with the show-pressed flag).
class IBClickButtonControlZx : public iplug::igraphics::IButtonControlBase,
                               public iplug::igraphics::IBitmapBase,
                               public IBSVGPairLook
{
public:
  IBClickButtonControlZx(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::ISVG& normalImage,
                         const iplug::igraphics::ISVG& pressedImage, int commandId, bool showPressed,
                         bool hoverHighlight);

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const iplug::igraphics::IMouseMod& mod) override {}
  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override {}
  void OnMouseWheel(float x, float y, const iplug::igraphics::IMouseMod& mod, float d) override {}
  void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOut() override;
  void Draw(iplug::igraphics::IGraphics& g) override;

  int mCommandId;
  bool mShowPressed;
};

// The update button: sends its command on click; the idle work sets its value to 1 while an update
// is available, which shows the on image and the tooltip "Update available".
class IBUpdateControlZx : public iplug::igraphics::IControl,
                          public iplug::igraphics::IBitmapBase,
                          public IBSVGPairLook
{
public:
  IBUpdateControlZx(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::ISVG& offImage,
                    const iplug::igraphics::ISVG& onImage, int commandId, bool hoverHighlight);

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const iplug::igraphics::IMouseMod& mod) override {}
  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override {}
  void OnMouseWheel(float x, float y, const iplug::igraphics::IMouseMod& mod, float d) override {}
  void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOut() override;
  void Draw(iplug::igraphics::IGraphics& g) override;

  int mCommandId;
};
