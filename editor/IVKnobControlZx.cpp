/*
 * Draws the knob with its arc and pointer driven apart. The arc ends at mLevel when mShowLevel is
 * set, while the pointer always follows the parameter value.
 */
#include "editor/IVKnobControlZx.h"

#include "platform/igraphics/IGraphics.h"

using namespace iplug::igraphics;

float IVKnobControlZx::GetTrackAngle() const
{
  const float v = mShowLevel ? mLevel : static_cast<float>(GetValue());
  // A value of 0.5 lands halfway between the start and end angles.
  return mStartAngle + v * (mEndAngle - mStartAngle);
}

void IVKnobControlZx::DrawWidget(IGraphics& g)
{
  const float r = GetKnobRadius();
  const float cx = mWidgetBounds.MW(), cy = mWidgetBounds.MH();
  const IRECT handle = GetHandleBounds();
  const float valueAngle = mStartAngle + static_cast<float>(GetValue()) * (mEndAngle - mStartAngle);
  DrawIndicatorTrack(g, GetTrackAngle(), cx, cy, r);
  DrawPressableShape(g, EVShape::Ellipse, handle, mMouseDown, mMouseIsOver && !mValueMouseOver, IsDisabled());
  DrawPointer(g, valueAngle, cx, cy, 0.5f * handle.W());
}
