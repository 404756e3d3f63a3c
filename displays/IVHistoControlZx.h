#pragma once
// The loudness distribution: for input level, output level and gain, how much of the kept period
// each 1 dB band of the scale holds, drawn as smoothed profiles growing from the left edge.

#include <vector>

#include "displays/LoudnessDistModel.h"
#include "platform/igraphics/IControl.h"

class IVHistoControlZx : public iplug::igraphics::IControl, public iplug::igraphics::IVectorBase
{
public:
  static constexpr int kProfiles = CLoudnessDistModel::kValues;
  // Profile drawing: bars, polyline, or the smoothed curve the display uses.
  enum EMode { kBars = 0, kPolyline = 1, kSmooth = 2 };

  IVHistoControlZx(const iplug::igraphics::IRECT& bounds, int clickCommand, const char* label,
                   const iplug::igraphics::IVStyle& style, bool drawBackground);

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override {}
  void OnResize() override;
  void OnMsgFromDelegate(int msgTag, int dataSize, const void* data) override;
  void Draw(iplug::igraphics::IGraphics& g) override;
  void DrawWidget(iplug::igraphics::IGraphics& g) override;

  // Configuration from the GUI synchronisation (each redraws).
  void SetInfiniteMode(bool infinite);
  void SetScale(int index);
  void SetCurveStyle(int profile, bool enabled, const iplug::igraphics::IColor& line,
                     const iplug::igraphics::IColor& fill);
  void SetSquaredAxis(bool squared);
  // The level display's history length, so that both cover the same time; 0 is ignored.
  void SetRequestedLength(size_t length);
  void ClearHistories();

  const CLoudnessDistModel& Model() const { return mModel; }

  bool mDrawBackground;
  bool mShowGrid = true;
  bool mShowLabels = true;
  bool mCurveEnabled[kProfiles] = {false, false, false};
  iplug::igraphics::IColor mCurveLineColor[kProfiles];
  iplug::igraphics::IColor mCurveFillColor[kProfiles];
  int mClickCommand;

private:
  void DrawHistogram(iplug::igraphics::IGraphics& g, int profile, int mode, bool fill);
  void DrawScale(iplug::igraphics::IGraphics& g, int pass);

  CLoudnessDistModel mModel;
  // Profile points, reused between draws (grown only when the bin count grows).
  std::vector<float> mPx, mPy;
};
