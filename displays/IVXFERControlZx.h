#pragma once
// The transfer-curve display and editor: the compressor's static curve (output over input, dB) for
// the linked parameters, the live detector levels as shaded areas under it, the handles of the
// curve's parameters and a readout of the levels under the pointer. Dragging, the wheel and double
// clicks on the handles edit the parameters; an edit opens the host's gesture and sends a value only
// for the parameters it changes. A plot without area draws nothing and takes no edit.
#include <functional>
#include <initializer_list>
#include <vector>

#include "displays/XferModel.h"
#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphics.h"

namespace iplug
{
namespace igraphics
{
class IGEditorDelegate;
}
} // namespace iplug

class IVXFERControlZx : public iplug::igraphics::IControl, public iplug::igraphics::IVectorBase
{
public:
  // (plug-in, input dB, make-up only) -> output dB: the curve as the engine's display copy computes it.
  using CurveFunc = std::function<float(iplug::igraphics::IGEditorDelegate*, float, bool)>;

  // params: the 20 parameters in slot order (see EXferSlot).
  IVXFERControlZx(const iplug::igraphics::IRECT& bounds, std::initializer_list<int> params, CurveFunc curve,
                  iplug::igraphics::IGEditorDelegate* plug, const char* label, const iplug::igraphics::IVStyle& style,
                  bool drawBackground);

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const iplug::igraphics::IMouseMod& mod, float d) override;
  void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnInit() override;
  void OnResize() override;
  void Draw(iplug::igraphics::IGraphics& g) override;
  void DrawWidget(iplug::igraphics::IGraphics& g) override;

  // The handles follow the values, the curve callback and the axes.
  void UpdateHandles() { mXfer.UpdateHandles(); }
  // Takes the slots' real values (host automation, knobs, presets); the handles follow.
  void RefreshValues();
  // Stores a real value in a slot as its parameter takes it (clamped, on the step); sends nothing.
  void SetParamRealValue(int slot, float value);
  // The slot's value as its parameter's plain value.
  float RealValue(int slot) const;

  // Written by the GUI synchronisation: the scale (both axes from its bottom to 0 dB), the axis
  // mapping and the colour of the curve, the handles and the level areas.
  void SetScale(int scaleIdx);
  void SetSquaredAxis(bool squared);
  void SetHandleColor(const iplug::igraphics::IColor& color);
  // Written by the idle work every tick: the live detector levels in dB (minus infinity: none).
  void SetLevels(float levelA_dB, float levelB_dB);

  // Mapping, handles, values, hover and drag state, edit rules.
  CXferModel mXfer;
  bool mDrawBackground;
  bool mShowGrid = true;
  iplug::igraphics::IColor mHandleColor{255, 0, 255, 0};
  float mLevelA_dB = 0.f, mLevelB_dB = 0.f;
  CurveFunc mCurveFunc;
  iplug::igraphics::IGEditorDelegate* mPlug;

private:
  // Sends the writes of an edit whose clamped value differs from the slot's: inside the press's
  // gestures while this control holds the mouse, else each in a gesture of its own.
  void SendEdit(const SXferEdit& e);
  void DrawGrid(iplug::igraphics::IGraphics& g);
  void DrawLabels(iplug::igraphics::IGraphics& g);
  void DrawHandles(iplug::igraphics::IGraphics& g, CXferModel::ERow row);
  void DrawPoint(iplug::igraphics::IGraphics& g, int slot);
  // The curve points of the current range; false when there are fewer than two.
  bool ComputeCurve();
  void DrawCurve(iplug::igraphics::IGraphics& g);
  void DrawLevels(iplug::igraphics::IGraphics& g);
  void DrawReadout(iplug::igraphics::IGraphics& g);
  // Everything the grid, labels, handles and curve are drawn from, at draw scale s.
  std::vector<float> StaticKey(float s) const;
  // The curve points of the current range, in pixels (filled by ComputeCurve).
  std::vector<float> mCurveX, mCurveY;
  std::vector<float> mCurveInDb;
  // Grid, labels, handles and curve as last drawn, and what they were drawn from: only the level
  // areas over them change with every tick.
  iplug::igraphics::ILayerPtr mStaticLayer;
  std::vector<float> mStaticKey;
};
