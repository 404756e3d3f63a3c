// The transfer-curve display in its test layout, driven as a user drives it: point, bar and range
// drags, the wheel and double clicks, checked on the parameters and on the begin/value/end the host
// sees (only the parameters an edit changes), the readout, host values reaching the handles, and
// the display whose plot has no height.
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "XferGallery.h"
#include "core/Kelvane3.h"
#include "displays/IVXFERControlZx.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"
#include "state/support/StateTestSupport.h"

using namespace iplug::igraphics;
using namespace k3shot;

namespace k3test
{

class XferControlTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    home = std::make_unique<TempDataHome>();
    h = std::make_unique<EditorHarness>(std::string(K3_BUNDLE_PATH) + "/Contents/Resources");
    std::string error;
    ASSERT_TRUE(h->Create(error)) << error;
    // A known start: the -48 dB scale, threshold -24, ratio 2, no knee, no make-up.
    for (auto [p, v] : {std::pair<int, double>{kLevelDisplayMeterScale, 4}, {kThreshold_dBFS, -24}, {kRatio, 2},
                        {kKnee_dB, 0}, {kWetGain_dB, 0}, {kAutoWetGain, 0}, {kCompression_dB, 18},
                        {kSTsourcemin_dBFS, -36}, {kSTsourcemax_dBFS, -12}, {kSTtargetmin_dBFS, -30},
                        {kSTtargetmax_dBFS, -20}})
      ASSERT_TRUE(h->SetParamPlain(p, v));
    h->UseXferLayout();
    ASSERT_TRUE(h->Open(error)) << error;
    h->Tick(1);
    x = dynamic_cast<IVXFERControlZx*>(h->UI()->GetControlWithTag(kXferGalleryLarge));
    ASSERT_NE(x, nullptr);
    h->ClearHostEdits();
  }

  // Sets a parameter from outside the display (the engine follows); the display takes it at its
  // next draw. What the host heard of it is forgotten.
  void HostSet(int p, double plain)
  {
    ASSERT_TRUE(h->SetParamPlain(p, plain));
    h->ClearHostEdits();
  }
  // An idle tick and a paint: the display draws and takes the parameters' values.
  void Settle()
  {
    h->Tick(1);
    h->Paint();
  }
  void SetMode(int mode)
  {
    HostSet(kXFERMode, mode);
    Settle();
  }
  double Plain(int p) const { return h->Plug()->GetParam(p)->Value(); }
  // Host edits per parameter: "b", "p", "e" in order.
  std::map<int, std::string> Edits() const
  {
    std::map<int, std::string> m;
    for (const auto& e : h->HostEdits())
      m[e.id] += e.kind;
    return m;
  }
  // Pixels of the large display's plot: L 316, T 52, 472 wide and tall, -48..0 dB linear.
  float X(float db) const { return 316.f + (db + 48.f) / 48.f * 472.f; }
  float Y(float db) const { return 524.f - (db + 48.f) / 48.f * 472.f; }
  const XferHandle& Handle(int slot) const { return x->mXfer.mHandles[slot]; }

  std::unique_ptr<TempDataHome> home;
  std::unique_ptr<EditorHarness> h;
  IVXFERControlZx* x = nullptr;
};

TEST_F(XferControlTest, ConfiguredAsTheEditorDoes)
{
  EXPECT_FLOAT_EQ(x->mXfer.mAxis.mMinDb, -48.f);
  EXPECT_FLOAT_EQ(x->mXfer.mAxis.mMaxDb, 0.f);
  EXPECT_FALSE(x->mXfer.mAxis.mSquared);
  EXPECT_FLOAT_EQ(x->GetTrackSize(), 2.f);
  // The threshold point sits on the curve at the threshold, the 0 dB point at the curve's output
  // for 0 dB (2:1 above -24 dB: -12 dB).
  EXPECT_NEAR(Handle(kXferSlotThreshold).cx, X(-24.f), 0.01f);
  EXPECT_NEAR(Handle(kXferSlotThreshold).cy, Y(-24.f), 0.01f);
  EXPECT_NEAR(Handle(kXferSlotRatio).cx, X(0.f), 0.01f);
  EXPECT_NEAR(Handle(kXferSlotRatio).cy, Y(-12.f), 0.05f);
}

TEST_F(XferControlTest, GuiSynchronisationAndIdleWorkReachTheScopeDisplay)
{
  auto* scope = dynamic_cast<IVXFERControlZx*>(h->UI()->GetControlWithTag(kCtrlTagXFER));
  ASSERT_NE(scope, nullptr);
  // The meter scale sets both axes (-72 dB); the view selector shows and hides it.
  HostSet(kLevelDisplayMeterScale, 5);
  Settle();
  EXPECT_FLOAT_EQ(scope->mXfer.mAxis.mMinDb, -72.f);
  EXPECT_FLOAT_EQ(scope->mXfer.mAxis.mMaxDb, 0.f);
  EXPECT_FALSE(scope->mXfer.mAxis.mSquared);
  EXPECT_EQ(scope->mHandleColor, h->Plug()->mAccentColor);
  EXPECT_FALSE(scope->IsHidden());
  HostSet(kAddScopeView, 2);
  Settle();
  EXPECT_TRUE(scope->IsHidden());
  HostSet(kAddScopeView, 1);
  Settle();
  EXPECT_FALSE(scope->IsHidden());
  // Without audio the detector is silent: no level area (minus infinity), never NaN.
  EXPECT_TRUE(std::isinf(scope->mLevelA_dB) && scope->mLevelA_dB < 0.f);
  EXPECT_TRUE(std::isinf(scope->mLevelB_dB) && scope->mLevelB_dB < 0.f);
}

TEST_F(XferControlTest, ThresholdPointDragSendsOnlyWhatChanges)
{
  const struct
  {
    IMouseMod mod;
    bool autoWet;
    double threshold, wet;
    const char* what;
  } cases[] = {
    {IMouseMod(), false, -36.0, 6.0, "both follow the pointer"},
    {IMouseMod(false, false, true), false, -36.0, 0.0, "shift: threshold only"},
    {IMouseMod(false, false, false, true), false, -24.0, -6.0, "control: wet gain only"},
    {IMouseMod(), true, -36.0, 0.0, "auto wet gain: vertical movement ignored"},
  };
  for (const auto& c : cases)
  {
    HostSet(kThreshold_dBFS, -24);
    HostSet(kWetGain_dB, 0);
    HostSet(kAutoWetGain, c.autoWet ? 1 : 0);
    Settle();
    h->ClearHostEdits();
    // Grabbed at the centre, dropped at input -36, output -30.
    const float cx = Handle(kXferSlotThreshold).cx, cy = Handle(kXferSlotThreshold).cy;
    h->Drag(cx, cy, X(-36.f), Y(-30.f), c.mod);
    EXPECT_NEAR(Plain(kThreshold_dBFS), c.threshold, 0.15) << c.what;
    EXPECT_NEAR(Plain(kWetGain_dB), c.wet, 0.15) << c.what;

    std::map<int, std::string> expected;
    for (int p : {kThreshold_dBFS, kWetGain_dB})
      if (Plain(p) != (p == kThreshold_dBFS ? -24.0 : 0.0))
        expected[p] = "b";
    const std::map<int, std::string> edits = Edits();
    ASSERT_EQ(edits.size(), expected.size()) << c.what;
    for (const auto& [p, seq] : edits)
    {
      ASSERT_TRUE(expected.count(p)) << c.what << ": parameter " << p << " got " << seq;
      EXPECT_EQ(seq.front(), 'b') << c.what;
      EXPECT_EQ(seq.back(), 'e') << c.what;
      EXPECT_EQ(seq.find_first_not_of('p', 1), seq.size() - 1) << c.what << ": " << seq;
    }
    // Once the engine's new curve is published, the 0 dB point sits on it again.
    Settle();
    EXPECT_NEAR(Handle(kXferSlotRatio).cy, x->mXfer.Y(h->Plug()->mDisplayCurves.TransferCurveDb(0.f, false)), 0.01f)
      << c.what;
  }
}

TEST_F(XferControlTest, ZeroDbPointSetsTheRatioUpToLimit)
{
  const float cx = Handle(kXferSlotRatio).cx, cy = Handle(kXferSlotRatio).cy;
  // Output -18 at 0 dB with the threshold at -24: 24 / (24 - 18) = 4.
  h->Drag(cx, cy, cx, Y(-18.f), IMouseMod());
  EXPECT_NEAR(Plain(kRatio), 4.0, 0.05);
  EXPECT_EQ(Edits().size(), 1u);
  EXPECT_EQ(Edits()[kRatio].front(), 'b');
  Settle();
  // Down to the threshold and below: "Limit" (100).
  h->Drag(Handle(kXferSlotRatio).cx, Handle(kXferSlotRatio).cy, cx, Y(-30.f), IMouseMod());
  EXPECT_EQ(Plain(kRatio), 100.0);
}

TEST_F(XferControlTest, CompressionPointInVari)
{
  SetMode(2);
  HostSet(kWetGain_dB, 0);
  Settle();
  h->ClearHostEdits();
  const float cx = Handle(kXferSlotCompression).cx, cy = Handle(kXferSlotCompression).cy;
  EXPECT_NEAR(cx, X(-18.f), 0.01f);
  // Shift: only the compression follows the pointer's input level.
  h->Drag(cx, cy, X(-30.f), cy - 40.f, IMouseMod(false, false, true));
  EXPECT_NEAR(Plain(kCompression_dB), 30.0, 0.15);
  EXPECT_EQ(Plain(kWetGain_dB), 0.0);
  EXPECT_EQ(Edits().count(kWetGain_dB), 0u);
  EXPECT_EQ(Edits().count(kThreshold_dBFS), 0u);
}

TEST_F(XferControlTest, SourceAndTargetBarsAndRanges)
{
  SetMode(1);
  // The source minimum bar dragged onto the maximum stops short of it.
  const XferHandle& smin = Handle(kXferSlotSourceMin);
  h->Drag(smin.cx, smin.cy, X(-6.f), smin.cy, IMouseMod());
  EXPECT_LT(Plain(kSTsourcemin_dBFS), -12.0);
  EXPECT_GT(Plain(kSTsourcemin_dBFS), -13.0);
  std::map<int, std::string> edits = Edits();
  EXPECT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits.count(kSTsourcemin_dBFS), 1u);
  Settle();
  h->ClearHostEdits();

  // The target range moved up against the top of its parameters: the width stays 10 dB.
  const XferHandle& range = x->mXfer.mTargetRangeHandle;
  h->Drag(range.cx, range.cy, range.cx, Y(-48.f) - 520.f, IMouseMod());
  EXPECT_NEAR(Plain(kSTtargetmax_dBFS) - Plain(kSTtargetmin_dBFS), 10.0, 0.05);
  EXPECT_LE(Plain(kSTtargetmax_dBFS), 0.0);
  EXPECT_GT(Plain(kSTtargetmax_dBFS), -1.0);
  edits = Edits();
  EXPECT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits.count(kSTtargetmin_dBFS) + edits.count(kSTtargetmax_dBFS), 2u);
}

TEST_F(XferControlTest, DoubleClickRestoresDefaultsInOneGestureEach)
{
  const struct
  {
    int mode, slot;
    std::map<int, double> set;
    std::map<int, std::string> edits;
  } cases[] = {
    {0, kXferSlotThreshold, {{kThreshold_dBFS, -30}, {kWetGain_dB, 3}}, {{kThreshold_dBFS, "bpe"}, {kWetGain_dB, "bpe"}}},
    // Wet gain already at its default: only the threshold is restored.
    {0, kXferSlotThreshold, {{kThreshold_dBFS, -30}, {kWetGain_dB, 0}}, {{kThreshold_dBFS, "bpe"}}},
    {0, kXferSlotRatio, {{kRatio, 8}}, {{kRatio, "bpe"}}},
    {2, kXferSlotCompression, {{kCompression_dB, 30}, {kWetGain_dB, 3}},
     {{kCompression_dB, "bpe"}, {kWetGain_dB, "bpe"}}},
    {1, kXferSlotSourceMin, {{kSTsourcemin_dBFS, -40}}, {}},
  };
  for (const auto& c : cases)
  {
    SetMode(c.mode);
    for (const auto& [p, v] : c.set)
      HostSet(p, v);
    Settle();
    h->ClearHostEdits();
    const XferHandle& hd = Handle(c.slot);
    h->UI()->OnMouseDblClick(hd.cx, hd.cy, IMouseMod(true));
    EXPECT_EQ(Edits(), c.edits) << "mode " << c.mode << " slot " << c.slot;
    for (const auto& [p, seq] : c.edits)
    {
      EXPECT_NEAR(Plain(p), h->Plug()->GetParam(p)->GetDefault(), 1e-9) << p;
    }
    if (c.edits.empty())
    {
      EXPECT_EQ(Plain(kSTsourcemin_dBFS), -40.0);
    }
  }
}

TEST_F(XferControlTest, WheelActsOnAHoveredPointOnly)
{
  const XferHandle& t = Handle(kXferSlotThreshold);
  h->Wheel(t.cx, t.cy, 1.f);
  h->Wheel(t.cx, t.cy, 1.f);
  EXPECT_NEAR(Plain(kKnee_dB), 2.0, 1e-6);
  // One gesture for the burst, ended after a quiet time.
  EXPECT_EQ(Edits(), (std::map<int, std::string>{{kKnee_dB, "bpp"}}));
  h->Tick(static_cast<int>(IGraphics::kWheelGestureQuietMs / 20.0) + 2);
  EXPECT_EQ(Edits(), (std::map<int, std::string>{{kKnee_dB, "bppe"}}));
  h->ClearHostEdits();
  // Off the handle, and in "SRC/TRGT": nothing.
  h->Wheel(X(-40.f), Y(-10.f), 1.f);
  SetMode(1);
  h->Wheel(Handle(kXferSlotSourceMin).cx, Handle(kXferSlotSourceMin).cy, 1.f);
  EXPECT_TRUE(Edits().empty());
  EXPECT_NEAR(Plain(kKnee_dB), 2.0, 1e-6);

  SetMode(2);
  const double tension = Plain(kXFERTensionKnee);
  const XferHandle& c = Handle(kXferSlotCompression);
  h->Move(c.cx, c.cy);
  h->UI()->OnMouseWheel(c.cx, c.cy, IMouseMod(false, false, false, true), 1.f);
  EXPECT_NEAR(Plain(kXFERTensionKnee), tension + 10.0, 1e-6);
}

TEST_F(XferControlTest, ReadoutFollowsAPressOnAnEmptySpotAndEditsNothing)
{
  const float px = X(-40.f), py = Y(-10.f);
  h->Move(px, py);
  h->Press(px, py, IMouseMod(true));
  EXPECT_TRUE(x->mXfer.mReadoutActive);
  h->UI()->OnMouseDrag(X(-30.f), Y(-20.f), 1.f, 1.f, IMouseMod(true));
  float in = 0.f, out = 0.f;
  ASSERT_TRUE(x->mXfer.ReadoutValues(in, out));
  EXPECT_NEAR(in, -30.f, 0.01f);
  EXPECT_NEAR(out, -20.f, 0.01f);
  h->Paint();
  h->Release(X(-30.f), Y(-20.f), IMouseMod(true));
  EXPECT_FALSE(x->mXfer.mReadoutActive);
  EXPECT_TRUE(h->HostEdits().empty());
}

TEST_F(XferControlTest, HostValuesMoveTheHandlesAtTheNextDraw)
{
  HostSet(kThreshold_dBFS, -12);
  EXPECT_NEAR(Handle(kXferSlotThreshold).cx, X(-24.f), 0.01f);
  h->Paint();
  EXPECT_NEAR(Handle(kXferSlotThreshold).cx, X(-12.f), 0.01f);
}

TEST_F(XferControlTest, CollapsedPlotDrawsNothingAndTakesNoEdit)
{
  auto* c = dynamic_cast<IVXFERControlZx*>(h->UI()->GetControlWithTag(kXferGalleryCollapsed));
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->mXfer.mPlot.Collapsed());
  // Its pixels are the panel's, with or without the display.
  auto pixels = [&] {
    h->Paint(true);
    cairo_surface_t* s = h->Surface();
    cairo_surface_flush(s);
    const unsigned char* d = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    return std::string(reinterpret_cast<const char*>(d) + 320 * stride, static_cast<size_t>(8 * stride));
  };
  const std::string with = pixels();
  c->Hide(true);
  const std::string without = pixels();
  c->Hide(false);
  EXPECT_EQ(with, without);

  // Presses, drags, wheel and double clicks over it: no edit, no readout.
  const float cy = 324.f;
  for (float px : {40.f, 152.f, 260.f})
  {
    h->Drag(px, cy, px + 30.f, cy + 2.f, IMouseMod());
    h->Wheel(px, cy, 1.f);
    h->UI()->OnMouseDblClick(px, cy, IMouseMod(true));
  }
  h->Press(152.f, cy, IMouseMod(true));
  EXPECT_FALSE(c->mXfer.mReadoutActive);
  h->Release(152.f, cy, IMouseMod(true));
  EXPECT_TRUE(h->HostEdits().empty());
}

TEST_F(XferControlTest, NoNonFiniteValueReachesAParameter)
{
  const double before = Plain(kThreshold_dBFS);
  x->SetParamRealValue(kXferSlotThreshold, NAN);
  x->SetParamRealValue(kXferSlotThreshold, INFINITY);
  EXPECT_EQ(x->RealValue(kXferSlotThreshold), static_cast<float>(before));
  // Drags far outside the plot stop at the parameters' ends.
  const float cx = Handle(kXferSlotThreshold).cx, cy = Handle(kXferSlotThreshold).cy;
  h->Drag(cx, cy, -5000.f, 9000.f, IMouseMod());
  for (int p : {kThreshold_dBFS, kWetGain_dB})
  {
    EXPECT_TRUE(std::isfinite(Plain(p)));
    EXPECT_GE(Plain(p), h->Plug()->GetParam(p)->GetMin());
  }
  for (const auto& e : h->HostEdits())
    EXPECT_TRUE(std::isfinite(e.value));
}

} // namespace k3test
