#pragma once
#include <string>
#include <vector>
// The six-bar meter (input, gain reduction, output; left and right each): striped bars with a peak
// layer and a loudness layer, each with a marker stripe, and readouts of the held maxima. Its value
// is the meter scale parameter: the wheel steps it, a press sends the reset command.

#include "displays/MeterModel.h"
#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphics.h"

class IVMeterControlZx : public iplug::igraphics::IControl, public iplug::igraphics::IVectorBase
{
public:
  static constexpr int kBars = CMeterModel::kBars;

  IVMeterControlZx(const iplug::igraphics::IRECT& bounds, int scaleParam, int clickCommand, const char* label,
                   const iplug::igraphics::IVStyle& style, bool drawBackground, bool reserveLabelSpace);

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override {}
  void OnMouseWheel(float x, float y, const iplug::igraphics::IMouseMod& mod, float d) override;
  void OnResize() override;
  void Draw(iplug::igraphics::IGraphics& g) override;
  void DrawWidget(iplug::igraphics::IGraphics& g) override;

  // Values in dB from the idle work (each redraws).
  void WritePeakValues(int bar, float levelDb, float markerDb, float maxDb);
  void WriteLoudnessValues(int bar, float levelDb, float markerDb, float maxDb);

  // Configuration from the GUI synchronisation (each redraws).
  void SetShowTickLines(bool show);
  // The meter layout of the spectrum area: horizontal bars with tick labels in the top row.
  void SetLayoutMode(bool meterLayout);
  void SetBarStyle(int bar, bool enabled, const iplug::igraphics::IColor& peak,
                   const iplug::igraphics::IColor& peakMarker, const iplug::igraphics::IColor& loudness,
                   const iplug::igraphics::IColor& loudnessMarker, bool hanging);
  void SetReadoutEnabled(int readout, bool enabled);
  // The readouts drawn, one a line.
  std::string GetShownText() const override;
  void SetSquaredAxis(bool squared);
  void MakeMeterRects();

  // The scale follows the linked parameter (first step of every draw).
  void SyncScaleToParam();
  // Sets the slot's parameter to a real value: clamped, stepped, normalised.
  void SetParamRealValue(double value, int valIdx = 0);

  const CMeterModel& Model() const { return mModel; }

  bool mDrawBackground;
  bool mReserveLabelSpace;
  bool mShowTickLines = true;
  bool mShowLabels = false;
  bool mBarEnabled[kBars] = {};
  bool mReadoutEnabled[kBars] = {};
  bool mHanging[kBars] = {};
  iplug::igraphics::IColor mPeakColor[kBars], mPeakMarkerColor[kBars];
  iplug::igraphics::IColor mLoudnessColor[kBars], mLoudnessMarkerColor[kBars];
  int mClickCommand;

private:
  void DrawScale(iplug::igraphics::IGraphics& g);
  // The bar's unlit stripes.
  void DrawUnlit(iplug::igraphics::IGraphics& g, int bar);
  // The bar's lit peak and loudness layers.
  void DrawChannel(iplug::igraphics::IGraphics& g, int bar);
  // Everything the scale and the unlit stripes are drawn from, at draw scale s.
  std::vector<float> StaticKey(float s) const;
  // One layer of a bar: lit stripes from the origin up to the level and the marker stripe.
  void DrawLayer(iplug::igraphics::IGraphics& g, int bar, float levelDb, float markerDb,
                 const iplug::igraphics::IColor& color, const iplug::igraphics::IColor& markerColor, int litAlpha);
  void DrawReadout(iplug::igraphics::IGraphics& g, float valueDb, const SPlotRect& box,
                   const iplug::igraphics::IColor& color);

  CMeterModel mModel;
  // Scale and unlit stripes as last drawn, and what they were drawn from: only the lit stripes
  // and readouts over them change with the levels.
  iplug::igraphics::ILayerPtr mStaticLayer;
  std::vector<float> mStaticKey;
};
