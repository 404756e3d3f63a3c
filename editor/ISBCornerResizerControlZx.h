#pragma once
// The editor's corner handle: a drag resizes the editor or changes its draw scale (by the mode and
// the Control key), a double click restores the size or resets the scale, and every change of size
// or scale is reported to the plug-in as an editor command so that it lands in the parameters.
#include <array>

#include "platform/igraphics/IControls.h"

class ISBCornerResizerControlZx : public iplug::igraphics::ICornerResizerControl, public iplug::igraphics::IBitmapBase
{
public:
  // commandTags: size from editor, size restore, scale from editor, scale reset.
  ISBCornerResizerControlZx(const iplug::igraphics::IRECT& editorBounds, float size,
                            const iplug::igraphics::ISVG& offImage, const iplug::igraphics::ISVG& onImage,
                            const std::array<int, 4>& commandTags, int mode = 0, bool invert = false);

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnRescale() override;
  void OnResize() override;
  void Draw(iplug::igraphics::IGraphics& g) override;

  // The choice a press makes: resize (Size) or rescale (Scale); false for a mode that keeps the
  // context's current choice.
  bool ChooseMode(const iplug::igraphics::IMouseMod& mod, iplug::igraphics::EUIResizerMode& choice) const;

  std::array<int, 4> mCommandTags;
  // 0 the Control key chooses, 1 resize, 2 rescale, others keep the context's choice; negative
  // values also silence the commands.
  int mMode;
  float mOffsetX = 1.f, mOffsetY = 1.f;
  bool mInvert;

private:
  iplug::igraphics::ISVG mOffImage, mOnImage;
  iplug::igraphics::IRECT mImageRect{0.f, 0.f, 16.f, 16.f};
};
