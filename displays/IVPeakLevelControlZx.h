#pragma once
// The scrolling level display: one history point per plot column for output level, input level
// and gain (and two unused values), drawn as traces over the dB scale, the threshold marker line,
// and a readout of the level and age under the pointer while it is pressed.

#include "displays/LevelDisplayModel.h"
#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphics.h"

class IVPeakLevelControlZx : public iplug::igraphics::IControl, public iplug::igraphics::IVectorBase
{
public:
  static constexpr int kTraces = CLevelDisplayModel::kValues;

  IVPeakLevelControlZx(const iplug::igraphics::IRECT& bounds, const char* label, const iplug::igraphics::IVStyle& style,
                       bool drawBackground, bool reserveLabelSpace);

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const iplug::igraphics::IMouseMod& mod, float d) override {}
  void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override {}
  void OnMouseOut() override;
  void OnResize() override;
  void OnMsgFromDelegate(int msgTag, int dataSize, const void* data) override;
  void Draw(iplug::igraphics::IGraphics& g) override;
  void DrawWidget(iplug::igraphics::IGraphics& g) override;

  // Configuration from the GUI synchronisation (each redraws).
  void SetScale(int index);
  void SetInfiniteMode(bool infinite);
  void SetPointDuration(float ms);
  void SetTraceStyle(int trace, bool enabled, const iplug::igraphics::IColor& line,
                     const iplug::igraphics::IColor& fill, bool filled);
  void SetMarkerLine(int marker, bool enabled, const iplug::igraphics::IColor& color);
  void SetSquaredAxis(bool squared);
  size_t GetHistoryLength() const { return mModel.GetHistoryLength(); }
  // Marker 0 is the threshold line; the idle work sets its linear level every tick.
  void SetMarkerLevel(int marker, float level);
  void ClearHistories();

  const CLevelDisplayModel& Model() const { return mModel; }

  bool mDrawBackground;
  bool mShowGrid = true;
  bool mTraceEnabled[kTraces] = {true, true, true, true, true};
  iplug::igraphics::IColor mTraceLineColor[kTraces] = {
    {255, 69, 148, 200}, {255, 66, 90, 173}, {255, 206, 56, 125}, {223, 127, 127, 127}, {255, 200, 200, 200}};
  iplug::igraphics::IColor mTraceFillColor[kTraces] = {
    {127, 69, 148, 200}, {127, 66, 90, 173}, {127, 206, 56, 125}, {95, 127, 127, 127}, {127, 200, 200, 200}};
  bool mTraceFilled[kTraces] = {true, true, true, true, false};
  iplug::igraphics::IColor mMarkerColor[2] = {{255, 0, 0, 0}, {255, 0, 0, 0}};
  float mMarkerThickness = 1.f;

private:
  // What a drawing of the traces depends on besides the histories.
  struct STraceLook
  {
    bool enabled[kTraces], filled[kTraces];
    iplug::igraphics::IColor line[kTraces], fill[kTraces];
    CDbAxis axis;
    SPlotRect plot;
    float thickness, scale;
    iplug::igraphics::IBlend blend;
    bool operator==(const STraceLook& o) const;
  };
  STraceLook TraceLook(float scale) const;
  void DrawTraces(iplug::igraphics::IGraphics& g, size_t n);
  // Points first..n-1 of a trace, clipped to clip.
  void DrawTrace(iplug::igraphics::IGraphics& g, int trace, size_t first, size_t n,
                 const iplug::igraphics::IRECT& clip);
  void DrawMarkerLine(iplug::igraphics::IGraphics& g, int marker);
  void DrawCursorReadout(iplug::igraphics::IGraphics& g);

  CLevelDisplayModel mModel;
  // The traces as last drawn, with the look, point count and history counts they were drawn at.
  iplug::igraphics::ILayerPtr mTracesLayer;
  STraceLook mLayerLook{};
  size_t mLayerPoints = 0, mLayerAppended = 0, mLayerClears = 0;
};
