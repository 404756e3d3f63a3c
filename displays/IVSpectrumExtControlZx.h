#pragma once
// The spectrum analyser: the two channels' average (and peak) spectra of the queued records, the
// response of the equaliser it edits with one handle per band, the grid, the axis labels and a
// readout under the pointer. Presses select a band (the band selector follows), drags move its
// frequency and gain, the wheel changes its Q, a double click switches it (with Control: back to
// its defaults). Main thread only.
//
// Value slots: 0-4 none, 5 the band selector, then per band b mode, type, frequency, Q and gain at
// 6 + NParamsPerBand * b + 0..4. Writes send only the parameters whose value changed; a press or a
// drag opens the host's edit gesture of each parameter it changes and closes them on release.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "displays/SpectrumAnalyser.h"
#include "displays/SpectrumBands.h"
#include "displays/SpectrumPoints.h"
#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"

namespace iplug
{
class IPlugVST3;

namespace igraphics
{

template <int NCh, int N, int NBands, int NParamsPerBand>
class IVSpectrumExtControlZx : public IControl, public IVectorBase
{
  static_assert(NParamsPerBand >= 5, "mode, type, frequency, Q and gain per band");

public:
  // (plug-in, frequency Hz, sample rate, band, mode: 0 evaluate, 1 begin a curve, 2 end it) -> dB
  using ResponseFunc = std::function<float(IPlugVST3*, float, float, int, int)>;
  // (plug-in, band type value) -> handle kind
  using TypeKindFunc = std::function<int(IPlugVST3*, int)>;
  using Analyser = CSpectrumAnalyser<NCh, N>;
  using Bands = CSpectrumBands<NBands>;
  using Record = typename Analyser::Record;

  enum EField { kMode = 0, kType, kFrequency, kQ, kGain };
  static constexpr int kSelectorSlot = 5;
  static constexpr int kNumSlots = NBands * NParamsPerBand + 6;
  static constexpr int Slot(int band, int field) { return 6 + NParamsPerBand * band + field; }
  static constexpr float kPlotInset = 4.f;
  static constexpr int kSmoothStep = 2;
  static constexpr int kBarCount = 39;

  IVSpectrumExtControlZx(const IRECT& bounds, const std::vector<int>& params, bool showBandHandles,
                         ResponseFunc responseFunc, TypeKindFunc typeKindFunc, IPlugVST3* plug, const char* label,
                         const IVStyle& style, bool showLabels, bool drawBackground, float sampleRate)
    : IControl(bounds, Padded(params)), IVectorBase(style), mAnalyser(std::make_unique<Analyser>(sampleRate)),
      mShowLabels(showLabels), mDrawBackground(drawBackground), mShowBandHandles(showBandHandles),
      mResponseFunc(std::move(responseFunc)), mTypeKindFunc(std::move(typeKindFunc)), mPlug(plug)
    {
    AttachIControl(this, label);
    SetTrackSize(0.6f);
    if (mTypeKindFunc && mPlug)
      mKindOfType = [this](int type) { return mTypeKindFunc(mPlug, type); };
    for (int c = 0; c < NCh; ++c)
    {
      mFillColor[c] = IColor(255, 70, 70, 70);
      mLineColor[c] = IColor(255, 240, 240, 240);
    }
    SetGesturesOnChange(true);
    UpdatePlot();
  }

  // ---- Settings (the GUI synchronisation writes them, then marks the control dirty) ----

  Analyser& GetAnalyser() { return *mAnalyser; }
  const Analyser& GetAnalyser() const { return *mAnalyser; }
  void SetShowChannel(int c, bool on)
  {
    if (c >= 0 && c < NCh)
      mAnalyser->mShowChannel[c] = on ? 1 : 0;
  }
  bool GetShowChannel(int c) const { return c >= 0 && c < NCh && mAnalyser->mShowChannel[c]; }
  void SetAverageTimes(float attackMs, float releaseMs) { mAnalyser->SetAverageTimes(attackMs, releaseMs); }

  IColor mFillColor[NCh];
  IColor mLineColor[NCh];
  IColor mResponseColor{255, 255, 196, 53};
  bool mShowResponse = false;
  float mTiltDbPerOct = 0.f;
  bool mShowPeak = true;
  bool mBarStyle = false;
  int mResponseBand = 0;
  // Grid, labels and readout.
  int mShowResponseScale = 1;
  int mShowLevelLabels = 1;
  int mShowFreqLabels = 1;
  int mShowFreqGrid = 1;
  int mFreqGridMode = 0; // 0 dense, 1 sparse
  int mShowLevelGrid = 1;
  bool mShowReadout = false;

  // ---- What the band editing and the drawing work on (read by tests) ----

  const SPlotRect& GetPlotRect() const { return mBands.mPlot; }
  const Bands& GetBands() const { return mBands; }
  const CSpectrumView& GetView() const { return mBands.mView; }
  bool GetShowBandHandles() const { return mShowBandHandles; }
  // Centre of band b's handle.
  void GetHandleCentre(int b, float& x, float& y) const
  {
    const SPlotRect& r = mBands.mHandleRects[b];
    x = 0.5f * (r.L + r.R);
    y = 0.5f * (r.T + r.B);
  }

  // The slot's parameter value: through the parameter's shape, on its step when stepped, in its
  // range. 0 for a slot without parameter.
  double GetRealValue(int valIdx) const
  {
    const IParam* p = valIdx >= 0 && valIdx < NVals() ? GetParam(valIdx) : nullptr;
    if (!p)
      return 0.0;
    double v = p->FromNormalized(GetValue(valIdx));
    if (p->GetStepped() && p->GetStep() > 0.0)
      v = std::round(v / p->GetStep()) * p->GetStep();
    return std::clamp(v, p->GetMin(), p->GetMax());
  }

  // Stores a plain value in a slot: clamped to the parameter's range (single precision first), on
  // its step when stepped. A value that is not finite is refused. True when the slot changed.
  bool SetParamRealValue(int valIdx, double value)
  {
    const IParam* p = valIdx >= 0 && valIdx < NVals() ? GetParam(valIdx) : nullptr;
    if (!p || !std::isfinite(value))
      return false;
    const float lo = static_cast<float>(p->GetMin()), hi = static_cast<float>(p->GetMax());
    double v = std::min(hi, std::max(lo, static_cast<float>(value)));
    if (p->GetStepped() && p->GetStep() > 0.0)
      v = std::round(v / p->GetStep()) * p->GetStep();
    v = std::min(p->GetMax(), std::max(p->GetMin(), v));
    const double n = std::clamp(p->ToNormalized(v), 0.0, 1.0);
    if (!std::isfinite(n) || n == GetValue(valIdx))
      return false;
    SetValue(n, valIdx);
    return true;
  }
  bool SetParamIntValue(int value, int valIdx) { return SetParamRealValue(valIdx, static_cast<double>(value)); }

  // Brings the selection and the cached band values up to date from the slots, then the handles.
  void SyncBandValues(bool force)
  {
    if (!mShowBandHandles)
      return;
    double values[NBands][Bands::kFields];
    for (int b = 0; b < NBands; ++b)
      for (int k = 0; k < Bands::kFields; ++k)
        values[b][k] = GetRealValue(Slot(b, k));
    const bool hasSelector = GetParam(kSelectorSlot) != nullptr;
    mBands.Sync(hasSelector, GetRealValue(kSelectorSlot), values, force, mKindOfType);
  }
  void UpdateBandHandles()
  {
    if (mShowBandHandles)
      mBands.UpdateHandles(mKindOfType);
  }

  // ---- IControl ----

  void OnResize() override
  {
    SetTargetRECT(MakeRects(mRECT));
    UpdatePlot();
    SetDirty(false);
  }

  void OnMsgFromDelegate(int msgTag, int dataSize, const void* data) override
  {
    if (msgTag != 0 || IsDisabled())
      return;
    if (mAnalyser->OnRecord(msgTag, dataSize, data))
      SetDirty(false);
  }

  void OnMouseOver(float x, float y, const IMouseMod& mod) override
  {
    IControl::OnMouseOver(x, y, mod);
    if (mShowBandHandles)
      mBands.MouseOver(x, y);
    else
      TrackPointer(x, y);
    SetDirty(false);
  }

  void OnMouseOut() override
  {
    IControl::OnMouseOut();
    if (mShowBandHandles)
      mBands.MouseOut();
    else
      mBands.mMouseOver = false;
    SetDirty(false);
  }

  // Marks the pressed bands; the band selector takes the highest of them.
  void OnMouseDown(float x, float y, const IMouseMod& mod) override
  {
    mBands.mMouseX = x;
    mBands.mMouseY = y;
    if (!GetParam(kSelectorSlot) || !mShowBandHandles)
      return;
    const int pressed = mBands.MouseDown(x, y);
    if (pressed < 0)
      return SetDirty(false);
    // The selection taken here is the selector's: the next draw keeps every band the press marked.
    mBands.mSelectedBand = pressed;
    if (SetParamIntValue(pressed, kSelectorSlot))
      SendChangedValue(kSelectorSlot);
    SetDirty(false);
  }

  // The hovered bands follow the pointer: frequency always, gain where their kind has one.
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override
  {
    mBands.mMouseX = x;
    mBands.mMouseY = y;
    float frequency = 0.f, gain = 0.f;
    if (!mShowBandHandles || !mBands.DragTarget(x, y, frequency, gain))
      return;
    for (int b = 0; b < NBands; ++b)
    {
      if (!mBands.mBandHovered[b])
        continue;
      if (mKindOfType && KindHasGain(mKindOfType(static_cast<int>(mBands.mBandValues[b][kType]))) &&
          SetParamRealValue(Slot(b, kGain), gain))
        SendChangedValue(Slot(b, kGain));
      if (SetParamRealValue(Slot(b, kFrequency), frequency))
        SendChangedValue(Slot(b, kFrequency));
    }
    SetDirty(false);
  }

  void OnMouseUp(float x, float y, const IMouseMod& mod) override { SetDirty(false); }

  // On/off of the hovered bands; with Control their type, frequency, Q and gain go to the defaults.
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override
  {
    if (!mShowBandHandles || mBands.mPlot.Collapsed())
      return;
    for (int b = 0; b < NBands; ++b)
    {
      if (!mBands.mBandHovered[b])
        continue;
      if (!mod.C)
      {
        const int mode = static_cast<int>(GetRealValue(Slot(b, kMode)));
        if (SetParamIntValue(mode <= 0 ? 1 : 0, Slot(b, kMode)))
          SendChangedValue(Slot(b, kMode));
      }
      else
        for (int k = kType; k <= kGain; ++k)
          if (const IParam* p = GetParam(Slot(b, k)); p && SetParamRealValue(Slot(b, k), p->GetDefault()))
            SendChangedValue(Slot(b, k));
    }
    SetDirty(false);
  }

  // Q of the hovered bands: 1/100 of its normalised travel per wheel unit, 1/1000 with Shift or
  // Control.
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override
  {
    if (!mShowBandHandles || mBands.mPlot.Collapsed())
      return;
    const bool fine = mod.S || mod.C;
    for (int b = 0; b < NBands; ++b)
    {
      const int q = Slot(b, kQ);
      const IParam* p = GetParam(q);
      if (!mBands.mBandHovered[b] || !p)
        continue;
      const double n = std::clamp(p->ToNormalized(static_cast<float>(GetRealValue(q))), 0.0, 1.0);
      const double v = p->FromNormalized(Bands::WheelQ(n, d, fine));
      if (SetParamRealValue(q, v))
        SendChangedValue(q);
    }
    SetDirty(false);
  }

  // ---- Drawing ----

  void Draw(IGraphics& g) override
  {
    if (mDrawBackground)
      DrawBackground(g, mWidgetBounds);
    if (mStyle.drawFrame)
      g.DrawRect(GetColor(kFR), mWidgetBounds, &mBlend, mStyle.frameThickness);
    DrawWidget(g);
    g.PathClipRegion();
    DrawLabel(g);
  }

  void DrawWidget(IGraphics& g) override
  {
    SyncBandValues(!mFirstSyncDone);
    mFirstSyncDone = true;
    const SPlotRect& plot = mBands.mPlot;
    if (plot.Collapsed())
      return;
    LayoutCursorReadout(g);
    if (mShowLabels)
      DrawGrid(g);
    for (int c = 0; c < NCh; ++c)
    {
      if (!mAnalyser->mShowChannel[c])
        continue;
      if (mShowPeak)
        DrawSpectrum(g, mAnalyser->mPeak, mFillColor[c], mLineColor[c], c, false, true);
      DrawSpectrum(g, mAnalyser->mAverage, mFillColor[c], mLineColor[c], c, true, false);
    }
    if (mShowResponse)
      DrawResponse(g);
    if (mShowBandHandles)
      DrawBandHandles(g);
    DrawCursorReadout(g);
  }

  // Level lines every 12 dB, level labels every 24 dB, the dotted 0 dB line and labels of the
  // response axis, the frequency lines and labels.
  void DrawGrid(IGraphics& g)
  {
    const SPlotRect& p = mBands.mPlot;
    const CSpectrumView& v = mBands.mView;
    const IRECT plot = PlotIRECT();
    const IColor& fg = GetColor(kFG);
    const float t = mStyle.frameThickness;
    const IText label = mStyle.labelText;
    char str[256];
    g.PathClipRegion(plot);
    if (mShowLevelGrid > 0)
      for (float db = v.mLevelMaxDb; db >= v.mLevelMinDb; db -= 12.f)
        if (db >= v.mLevelMinDb && db <= v.mLevelMaxDb)
          g.DrawHorizontalLine(fg, plot, v.LevelFraction(db), &mBlend, t);
    // A label at the plot's top or bottom edge moves inside it, above the frequency labels.
    const float labelBottom = p.B - (mShowFreqLabels > 0 ? 18.f : 6.f);
    auto labelY = [&](float y) { return std::max(p.T + 6.f, std::min(y, labelBottom)); };
    if (mShowLevelLabels > 0)
      for (float db = v.mLevelMaxDb; db >= v.mLevelMinDb; db -= 24.f)
      {
        const float yc = labelY(p.B - p.H() * v.LevelFraction(db));
        std::snprintf(str, sizeof(str), "%.f", db);
        const IRECT r(p.L + 12.f, yc - 6.f, p.L + 18.f, yc + 6.f);
        if (!UnderReadout(g, label.WithAlign(EAlign::Far), str, r))
          g.DrawText(label.WithAlign(EAlign::Far), str, r, &mBlend);
      }
    if (mShowResponseScale > 0 && mShowResponse)
    {
      const float y0 = p.B - p.H() * v.ResponseFraction(0.f);
      g.DrawDottedLine(mResponseColor, p.L, y0, p.R, y0, &mBlend, t, 2.f);
      for (float db = v.mResponseMaxDb; db >= v.mResponseMinDb; db -= 24.f)
      {
        const float yc = labelY(p.B - p.H() * v.ResponseFraction(db));
        std::snprintf(str, sizeof(str), "%.f", db);
        const IRECT r(p.R - 24.f, yc - 6.f, p.R, yc + 6.f);
        if (!UnderReadout(g, label, str, r))
          g.DrawText(label, str, r, &mBlend);
      }
    }
    if (mShowFreqGrid > 0)
    {
      static const float kDense[] = {20,   30,   40,   50,   60,   70,   80,   90,   100,  200,  300,  400,  500, 600,
                                     700,  800,  900,  1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000};
      static const float kSparse[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
      const float* lines = mFreqGridMode == 0 ? kDense : (mFreqGridMode == 1 ? kSparse : nullptr);
      const int n = mFreqGridMode == 0 ? 27 : (mFreqGridMode == 1 ? 9 : 0);
      for (int i = 0; lines && i < n; ++i)
      {
        const float frac = v.FreqFraction(lines[i]);
        if (frac > 0.f && frac < 1.f)
          g.DrawVerticalLine(fg, plot, frac, &mBlend, t);
      }
    }
    if (mShowFreqLabels > 0)
    {
      static const float kLabels[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
      for (float f : kLabels)
      {
        const float x = p.L + std::trunc(p.W() * v.FreqFraction(f));
        if (f < 1000.f)
          std::snprintf(str, sizeof(str), "%.f", f);
        else
          std::snprintf(str, sizeof(str), "%.fk", f / 1000.f);
        const IRECT r(x - 6.f, p.B - 12.f, x + 6.f, p.B);
        if (!UnderReadout(g, label.WithAlign(EAlign::Center), str, r))
          g.DrawText(label.WithAlign(EAlign::Center), str, r, &mBlend);
      }
    }
  }

  // Frequency, spectrum level and response gain under the pointer, as laid out for this draw.
  void DrawCursorReadout(IGraphics& g)
  {
    if (!mReadoutShown)
      return;
    g.PathClipRegion(PlotIRECT());
    for (const SReadoutText& r : mReadoutTexts)
      g.DrawText(r.text, r.str, r.bounds, &mBlend);
  }

  // The cursor readout's texts and the boxes they cover. A level or response readout at the plot's
  // top or bottom edge stays whole inside it.
  void LayoutCursorReadout(IGraphics& g)
  {
    mReadoutShown = false;
    if (!(mBands.mMouseOver && mShowReadout))
      return;
    const SPlotRect& p = mBands.mPlot;
    const CSpectrumView& v = mBands.mView;
    float hz = 0.f, level = 0.f, response = 0.f;
    const float mx = mBands.mMouseX, my = mBands.mMouseY;
    if (!v.FreqAt(p, mx, hz) || !v.LevelAt(p, my, level) || !v.ResponseAt(p, my, response))
      return;
    const float x = std::clamp(mx, p.L, p.R), y = std::clamp(my, p.T + 6.f, std::max(p.T + 6.f, p.B - 6.f));
    const IColor& hl = GetColor(kHL);
    const IText label = mStyle.labelText;
    SReadoutText* r = mReadoutTexts;
    r[0] = {label.WithAlign(EAlign::Center).WithFGColor(hl), {}, IRECT(x - 12.f, p.B - 12.f, x + 12.f, p.B), {}};
    std::snprintf(r[0].str, sizeof(r[0].str), "%.f", hz);
    r[1] = {label.WithAlign(EAlign::Far).WithFGColor(hl), {}, IRECT(p.L, y - 6.f, p.L + 18.f, y + 6.f), {}};
    std::snprintf(r[1].str, sizeof(r[1].str), "%.f", level);
    r[2] = {label.WithAlign(EAlign::Far).WithFGColor(mResponseColor), {}, IRECT(p.R - 12.f, y - 6.f, p.R - 6.f, y + 6.f),
            {}};
    std::snprintf(r[2].str, sizeof(r[2].str), "%.f", response);
    for (SReadoutText& t : mReadoutTexts)
    {
      t.box = t.bounds;
      g.MeasureText(t.text, t.str, t.box);
    }
    mReadoutShown = true;
  }

  // An axis label that the cursor readout would cover is left out while the readout shows.
  bool UnderReadout(IGraphics& g, const IText& text, const char* str, const IRECT& bounds) const
  {
    if (!mReadoutShown)
      return false;
    IRECT box = bounds;
    g.MeasureText(text, str, box);
    for (const SReadoutText& r : mReadoutTexts)
      if (box.Intersects(r.box.GetPadded(2.f)))
        return true;
    return false;
  }

  // One curve of a channel: smooth (every kSmoothStep pixels) or bars, filled with a gradient or
  // only outlined.
  void DrawSpectrum(IGraphics& g, const Record& curve, const IColor& fill, const IColor& line, int channel,
                    bool filled, bool peakMode)
  {
    const SPlotRect& p = mBands.mPlot;
    const IRECT plot = PlotIRECT();
    g.PathClipRegion(plot);
    const float* values = curve.vals[channel];
    const float rate = mAnalyser->mSampleRate;
    const IPattern stroke(line);
    if (mBarStyle)
    {
      const int m = mPoints.Bars(values, N, rate, mTiltDbPerOct, p, mBands.mView, kBarCount);
      const float bw = p.W() / static_cast<float>(kBarCount), hw = (bw - 2.f) * 0.5f;
      const IPattern gradient = Gradient(fill, 229);
      for (int i = 0; i < m; ++i)
      {
        const float x = mPoints.mX[i], y = mPoints.mY[i];
        if (filled && !peakMode)
        {
          g.PathClear();
          g.PathRect(IRECT(x - hw, y, x + hw, p.B));
          g.PathFill(gradient, IFillOptions(), &mBlend);
        }
        g.DrawLine(line, x - hw, y, x + hw, y, &mBlend, GetTrackSize());
      }
      return;
    }
    const int m = mPoints.Smooth(values, N, rate, mTiltDbPerOct, p, mBands.mView, kSmoothStep);
    if (m < 2)
      return;
    if (filled)
    {
      SmoothPath(g, m);
      g.PathLineTo(p.R, p.B + 1.f);
      g.PathLineTo(p.L, p.B + 1.f);
      g.PathClose();
      g.PathFill(Gradient(fill, 76), IFillOptions(), &mBlend);
    }
    SmoothPath(g, m);
    g.PathStroke(stroke, GetTrackSize(), IStrokeOptions(), &mBlend);
  }

  // The equaliser's response, one point per pixel column, from one snapshot taken at its start.
  void DrawResponse(IGraphics& g)
  {
    if (!mResponseFunc)
      return;
    const SPlotRect& p = mBands.mPlot;
    const CSpectrumView& v = mBands.mView;
    const float sr = mAnalyser->mSampleRate;
    g.PathClipRegion(PlotIRECT());
    mResponseFunc(mPlug, -1.f, sr, 0, 1);
    mResponseFunc(mPlug, -1.f, sr, 0, 0);
    const int n = static_cast<int>(p.W());
    g.PathClear();
    for (int x = 0; x < n; ++x)
    {
      const float f = std::pow(10.f, static_cast<float>(x) / p.W() * v.mLogFreqSpan + v.mLogFreqMin);
      float r = mResponseFunc(mPlug, f, sr, mResponseBand, 0);
      // Far beyond the plot is as good as any point there; never a point that is not a number.
      r = std::isfinite(r) ? std::clamp(r, -1000.f, 1000.f) : 0.f;
      const float y = p.B - v.ResponseFraction(r) * p.H();
      if (x == 0)
        g.PathMoveTo(p.L + static_cast<float>(x), y);
      else
        g.PathLineTo(p.L + static_cast<float>(x), y);
    }
    g.PathStroke(IPattern(mResponseColor), 2.f, IStrokeOptions(), &mBlend);
    mResponseFunc(mPlug, -1.f, sr, 0, 2);
  }

  // A disc per band (darkened while the band is off, brighter while hovered), its number on the
  // detector EQ's analyser, and a ring around the selected band.
  void DrawBandHandles(IGraphics& g)
  {
    const IColor& rc = mResponseColor;
    g.PathClipRegion(PlotIRECT());
    for (int b = 0; b < NBands; ++b)
    {
      const SPlotRect& h = mBands.mHandleRects[b];
      const float r = 0.5f * (h.R - h.L), cx = 0.5f * (h.L + h.R), cy = 0.5f * (h.T + h.B);
      if (!(r > 0.f) || !std::isfinite(cx) || !std::isfinite(cy))
        continue;
      const bool on = GetRealValue(Slot(b, kMode)) > 0.0;
      const IColor face = on ? IColor(mBands.mBandHovered[b] ? 229 : 127, rc.R, rc.G, rc.B)
                             : IColor(rc.A, std::max(0, rc.R - 127), std::max(0, rc.G - 127), std::max(0, rc.B - 127));
      g.FillCircle(face, cx, cy, r, &mBlend);
      if (NBands > 1)
      {
        char str[16];
        std::snprintf(str, sizeof(str), "%d", b + 1);
        const IText& t = mStyle.labelText;
        g.DrawText(t.WithSize(t.mSize + 1.f).WithFGColor(IColor(255, 200, 200, 200)).WithAlign(EAlign::Center), str,
                   IRECT(h.L, h.T, h.R, h.B), &mBlend);
      }
      if (mBands.mBandSelected[b])
        g.DrawCircle(IColor(127, rc.R, rc.G, rc.B), cx, cy, r + 2.f, &mBlend, 1.f);
    }
  }

private:
  static std::vector<int> Padded(std::vector<int> params)
  {
    params.resize(kNumSlots, kNoParameter);
    return params;
  }

  IRECT PlotIRECT() const
  {
    const SPlotRect& p = mBands.mPlot;
    return IRECT(p.L, p.T, p.R, p.B);
  }

  void UpdatePlot()
  {
    const IRECT& w = mWidgetBounds;
    SPlotRect plot{w.L + kPlotInset, w.T + kPlotInset, w.R - kPlotInset, w.B - kPlotInset};
    mBands.SetPlot(plot, mShowBandHandles ? mKindOfType : typename Bands::KindFunc());
    mPoints.Resize(std::max(kBarCount + 1, plot.Collapsed() ? 0 : static_cast<int>(plot.W())));
  }

  void TrackPointer(float x, float y)
  {
    mBands.mMouseX = x;
    mBands.mMouseY = y;
    mBands.mMouseOver = true;
  }

  IPattern Gradient(const IColor& fill, int topAlpha) const
  {
    const SPlotRect& p = mBands.mPlot;
    return IPattern::CreateLinearGradient(p.L, p.B, p.L, p.T,
                                          {{IColor(25, fill.R, fill.G, fill.B), 0.f},
                                           {IColor(topAlpha, fill.R, fill.G, fill.B), 1.f}});
  }

  // Cubic segments through the reduced points, each leaning on its neighbours but never beyond its
  // own two points, so that a narrow peak is drawn at its level.
  void SmoothPath(IGraphics& g, int m)
  {
    const float* x = mPoints.mX.data();
    const float* y = mPoints.mY.data();
    g.PathClear();
    g.PathMoveTo(x[0], y[0]);
    for (int i = 1; i < m; ++i)
    {
      float c1x, c1y, c2x, c2y;
      CurveControlsWithin(x, y, m, i, 0.25f, c1x, c1y, c2x, c2y);
      g.PathCubicBezierTo(c1x, c1y, c2x, c2y, x[i], y[i]);
    }
  }

  std::unique_ptr<Analyser> mAnalyser;
  Bands mBands;
  CSpectrumPoints mPoints;
  struct SReadoutText
  {
    IText text;
    char str[32];
    IRECT bounds, box;
  };
  SReadoutText mReadoutTexts[3];
  bool mReadoutShown = false;
  bool mShowLabels;
  bool mDrawBackground;
  bool mShowBandHandles;
  bool mFirstSyncDone = false;
  ResponseFunc mResponseFunc;
  TypeKindFunc mTypeKindFunc;
  IPlugVST3* mPlug;
  typename Bands::KindFunc mKindOfType;
};

} // namespace igraphics
} // namespace iplug
