#pragma once
// What the transfer-curve display keeps apart from drawing: the real values of its 20 value slots,
// the dB axes, the handles and their hover and drag state, the curve points and the editing maths.
// Every edit comes back as the slots it changes with their new real values; the control clamps them
// to the parameters and sends them. A collapsed plot takes no edit and shows no readout; no mapping
// gives NaN and no non-finite value is ever returned for a slot.

#include <functional>

#include "displays/DisplayScales.h"

enum EXferSlot
{
  kXferSlotMode = 0,
  kXferSlotCompression,
  kXferSlotThreshold,
  kXferSlotRatio,
  kXferSlotKnee,
  kXferSlotWetGain,
  kXferSlotAutoWetGain,
  kXferSlotDryGain,
  kXferSlotSourceMin,
  kXferSlotSourceMax,
  kXferSlotTargetMin,
  kXferSlotTargetMax,
  kXferSlotMaxGr,
  kXferSlotLimitMode,
  kXferSlotLimitCeiling,
  kXferSlotClipMode,
  kXferSlotClipCeiling,
  kXferSlotTensionKnee,
  kXferSlotTensionLow,
  kXferSlotTensionHigh,
  kXferNumSlots
};

// Hit rectangle and centre of a handle; an all-zero rectangle contains nothing.
struct XferHandle
{
  SPlotRect rect;
  float cx = 0.f, cy = 0.f;
  bool Contains(float x, float y) const
  {
    const bool zero = rect.L == 0.f && rect.T == 0.f && rect.R == 0.f && rect.B == 0.f;
    return !zero && rect.Contains(x, y);
  }
};

// Up to two slot writes of one edit, in the order they are sent.
struct SXferEdit
{
  int count = 0;
  int slot[2] = {-1, -1};
  float value[2] = {0.f, 0.f};
};

// Range and default of a slot's parameter, in real values.
struct SXferParamInfo
{
  float min = 0.f;
  float max = 1.f;
  float defaultValue = 0.f;
};

class CXferModel
{
public:
  // (input dB, make-up only) -> output dB, as the layout's curve callback computes it.
  using CurveFunc = std::function<float(float, bool)>;
  enum ERow { kRowClassic = 0, kRowSrcTrgt = 1, kRowVari = 2 };
  static constexpr float kPlotInset = 4.f;
  static constexpr float kHandleHalf = 5.f;

  CXferModel();

  void SetCurve(CurveFunc curve) { mCurve = std::move(curve); }
  void SetParamInfo(int slot, const SXferParamInfo& info);
  // Widget bounds: the plot is inset by 4; the handles follow.
  void SetBounds(const SPlotRect& widget);
  // Scale index of the shared table (the nearest row outside 0..6): both axes from its bottom to 0 dB.
  void SetScale(int index);
  void SetSquaredAxis(bool squared) { mAxis.mSquared = squared; }

  // The slots' current real values; entries that moved by more than 1e-5 are taken (non-finite
  // ones are not), and the handles follow. Returns true when anything was taken.
  bool RefreshValues(const float (&real)[kXferNumSlots]);
  void UpdateHandles();
  ERow Row() const;

  // The plotted output (dB) for an input level (dB): the curve plus the dry line in the linear domain.
  float CurveOutputDb(float inputDb) const;
  float DryGain() const;
  // Positions of a level on the two axes.
  float X(float db) const { return mAxis.X(mPlot, db); }
  float Y(float db) const { return mAxis.Y(mPlot, db); }

  // Pointer handlers (main thread). Drag, double click and wheel return the writes they make.
  void MouseDown(float x, float y);
  void MouseUp();
  SXferEdit MouseDrag(float x, float y, float dX, float dY, bool shift, bool control);
  SXferEdit DoubleClick(float x, float y);
  SXferEdit Wheel(float d, bool shift, bool control) const;
  void MouseOver(float x, float y);
  void MouseOut();
  // Input and output level under the pointer while the readout is shown.
  bool ReadoutValues(float& inputDb, float& outputDb) const;

  CDbAxis mAxis;
  int mScaleIdx = 4;
  SPlotRect mPlot;
  float mValues[kXferNumSlots] = {};
  SXferParamInfo mInfo[kXferNumSlots];
  XferHandle mHandles[kXferNumSlots];
  XferHandle mSourceRangeHandle, mTargetRangeHandle;
  bool mHover[kXferNumSlots] = {};
  bool mDrag[kXferNumSlots] = {};
  bool mHoverSourceRange = false, mHoverTargetRange = false;
  bool mDragSourceRange = false, mDragTargetRange = false;
  bool mReadoutActive = false;
  float mMouseX = 0.f, mMouseY = 0.f;
  float mGrabOffsetX = 0.f, mGrabOffsetY = 0.f;
  SharedScaleTicks mTicks;
  CurveFunc mCurve;

private:
  float Curve(float inputDb, bool makeUpOnly) const;
  float LevelAtX(float x) const { return mAxis.LevelAtX(mPlot, x); }
  float LevelAtY(float y) const { return mAxis.LevelAtY(mPlot, y); }
  // Adds a write when the value is finite and differs from the slot's current value.
  void Write(SXferEdit& e, int slot, float value) const;
  // Stores the writes in the values and moves the handles.
  SXferEdit Apply(const SXferEdit& e);
  bool Grab(int slot, float x, float y);
  float RatioFromOutput(float outDb, float thresholdDb) const;
  // A value within its slot's parameter range (unchanged while the slot has no range).
  float Limit(int slot, float v) const;
  // A bar of a range moves only while it stays on its side of the other bar.
  SXferEdit MoveBar(int lo, int hi, bool movingLo, float v);
  // A range moves whole, only while both ends stay inside their parameters' ranges.
  SXferEdit ShiftRange(int lo, int hi, float d);
};
