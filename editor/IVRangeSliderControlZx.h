#pragma once
// A pair of parameters forming a range (low, high) on one horizontal track: two round handles, a
// bar between them that moves both, and two value boxes that take typing, Control-click (default)
// and the wheel. The low handle never passes the high one on an edit.
#include <initializer_list>

#include "platform/igraphics/IControl.h"

class IVRangeSliderControlZx : public iplug::igraphics::IControl, public iplug::igraphics::IVectorBase
{
public:
  IVRangeSliderControlZx(const iplug::igraphics::IRECT& bounds, std::initializer_list<int> params, const char* label,
                         const iplug::igraphics::IVStyle& style, float handleRadius, float trackThickness);

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const iplug::igraphics::IMouseMod& mod, float d) override;
  void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnResize() override;
  void Draw(iplug::igraphics::IGraphics& g) override;
  void SetDirty(bool triggerAction = true, int valIdx = iplug::igraphics::kNoValIdx) override;
  void DrawWidget(iplug::igraphics::IGraphics& g) override;

  // Stores v (clamped, on the step) in slot k as a normalised value; sends nothing.
  void SetParamRealValue(double v, int k);
  // The handles follow the slots' values (host automation, presets).
  void SyncFromValues();
  void UpdateGeometry();
  void DrawHandle(iplug::igraphics::IGraphics& g, float cx, float cy, float r, bool pressed, bool hovered,
                  bool disabled);
  // The real value of slot k (on the step, within the range).
  double RealValueOf(int k) const;

  float mMin = -60.f, mMax = 0.f, mSpan = 60.f;
  float mHandleRadius, mTrackThickness;
  float mMouseX = 0.f, mMouseY = 0.f, mGrabDX = 0.f, mGrabDY = 0.f;
  iplug::igraphics::IRECT mTrack;
  float mLow = -60.f, mHigh = 0.f;
  iplug::igraphics::IRECT mLowHandle;
  iplug::igraphics::IVec2 mLowCentre;
  iplug::igraphics::IRECT mHighHandle;
  iplug::igraphics::IVec2 mHighCentre;
  bool mOverLow = false, mOverHigh = false, mDragLow = false, mDragHigh = false;
  iplug::igraphics::IRECT mLowBox, mHighBox;
  bool mOverLowBox = false, mOverHighBox = false;
  iplug::igraphics::IRECT mBar;
  iplug::igraphics::IVec2 mBarCentre;
  bool mOverBar = false, mDragBar = false;

private:
  // Store-and-send of the slots that changed: -1 both.
  void StoreAndSend(int k);
};
