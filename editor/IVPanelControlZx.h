/*
 * Declares the panel, which holds as drawing state its fill pattern, frame colour, corner radius
 * and frame thickness. Fill and frame colour can be swapped later through setters; the radius,
 * thickness and whether to draw the frame are fixed at construction.
 */
#pragma once
// The editor's plain rectangle: a fill (colour or gradient), optional rounded corners and frame.
#include "platform/igraphics/IControl.h"

class IVPanelControlZx : public iplug::igraphics::IControl
{
public:
  IVPanelControlZx(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::IColor& fillColor, bool drawFrame,
                   const iplug::igraphics::IColor& frameColor, float cornerRadius, float frameThickness);

  void Draw(iplug::igraphics::IGraphics& g) override;

  void SetPattern(const iplug::igraphics::IPattern& pattern);
  const iplug::igraphics::IPattern& GetPattern() const { return mPattern; }
  void SetFrameColor(const iplug::igraphics::IColor& color);
  const iplug::igraphics::IColor& GetFrameColor() const { return mFrameColor; }

private:
  iplug::igraphics::IPattern mPattern;
  bool mDrawFrame;
  // A radius of zero or less gives square corners.
  float mCornerRadius;
  float mFrameThickness;
  iplug::igraphics::IColor mFrameColor;
};
