// A host that answers the editor's size requests late or out of order: its answers to the editor's
// own requests never turn a Control-drag of the corner (a rescale) into a resize, nor change the
// editor's size; a window left at an older size is asked for the editor's size again.
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGraphicsWindow.h"
#include "support/OwnControlsFixture.h"

using namespace iplug::igraphics;

namespace k3test
{

class ResizerReports : public OpenEditorTest
{
protected:
  IGraphics* G() const { return h->UI(); }
  IGraphicsWindowClient* Client() const { return G()->GetWindowClient(); }
  // Pointer motion with the button held, in window pixels.
  void MoveTo(float px, float py, const IMouseMod& mod) { Client()->OnWindowMouseMove(px, py, mod); }
  // The drag from the corner's middle (window pixels), n steps of (dx, dy), after each of which
  // `between` may deliver held answers; the button stays down.
  void DragCorner(const IMouseMod& held, int n, float dx, float dy, const std::function<void(int)>& between)
  {
    const IRECT corner = G()->GetCornerResizer()->GetRECT();
    const float s = G()->GetTotalScale();
    mStartX = corner.MW() * s;
    mStartY = corner.MH() * s;
    h->Move(corner.MW(), corner.MH());
    Client()->OnWindowMouseDown(mStartX, mStartY, held);
    for (int i = 1; i <= n; ++i)
    {
      MoveTo(mStartX + dx * i, mStartY + dy * i, held);
      if (between)
        between(i);
    }
    mEndX = mStartX + dx * n;
    mEndY = mStartY + dy * n;
  }
  void Release(const IMouseMod& held) { Client()->OnWindowMouseUp(mEndX, mEndY, held); }

  float mStartX = 0.f, mStartY = 0.f, mEndX = 0.f, mEndY = 0.f;
};

TEST_F(ResizerReports, LateAnswersToTheEditorsOwnRequestsChangeNeitherTheDragsModeNorTheSize)
{
  const IMouseMod ctrl(true, false, false, true), plain(true, false, false, false);
  struct Case
  {
    const char* name;
    bool sizeDragFirst;                                 // a plain drag before, whose answers come late too
    std::function<void(k3shot::EditorHarness&, int step)> during; // answers delivered after a Control-drag step
    bool reverseAfter;                                  // the answers still held come newest first
  };
  const Case cases[] = {
    {"each answer one step late", false,
     [](k3shot::EditorHarness& host, int step) {
       if (step >= 2)
         host.DeliverSizeReport(0);
     },
     false},
    {"the newest answer first, then the older ones", false, nullptr, true},
    {"the answers to the size drag before it arrive during the Control-drag", true,
     [](k3shot::EditorHarness& host, int step) {
       if (step % 2 == 0)
         host.DeliverSizeReport(0);
     },
     true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    G()->SetResizerMode(EUIResizerMode::Scale);
    h->HoldSizeReports(true);
    if (c.sizeDragFirst)
    {
      DragCorner(plain, 6, 4.f, 3.f, nullptr);
      Release(plain);
      ASSERT_EQ(G()->GetResizerMode(), EUIResizerMode::Size);
    }
    const int w = G()->Width(), hgt = G()->Height();
    const float startScale = G()->GetDrawScale();

    DragCorner(ctrl, 10, 8.f, 6.f, [&](int step) {
      if (c.during)
        c.during(*h, step);
      EXPECT_EQ(G()->GetResizerMode(), EUIResizerMode::Scale) << "step " << step;
      EXPECT_EQ(G()->Width(), w) << "step " << step;
      EXPECT_EQ(G()->Height(), hgt) << "step " << step;
    });
    const float scale = startScale * std::min(mEndX / mStartX, mEndY / mStartY);
    EXPECT_NEAR(G()->GetDrawScale(), scale, 1e-4f) << "the pointer alone sets the scale";
    // The rest comes after the release, in the case's order.
    Release(ctrl);
    while (!h->HeldSizeReports().empty())
      h->DeliverSizeReport(c.reverseAfter ? h->HeldSizeReports().size() - 1 : 0);
    h->HoldSizeReports(false);
    EXPECT_EQ(G()->GetResizerMode(), EUIResizerMode::Scale);
    EXPECT_EQ(G()->Width(), w);
    EXPECT_EQ(G()->Height(), hgt);
    EXPECT_NEAR(G()->GetDrawScale(), scale, 1e-4f);
    h->Tick(2);
    EXPECT_EQ(Plain(kGUIWidth), w);
    EXPECT_EQ(Plain(kGUIHeight), hgt);
    EXPECT_NEAR(Plain(kGUIScale), scale, 0.01);
    // A window the last answer left at an older size is asked for the editor's size again.
    ASSERT_FALSE(h->SizeRequests().empty());
    EXPECT_EQ(h->SizeRequests().back(), std::make_pair(Client()->WindowWidth(), Client()->WindowHeight()));
  }
}

// A size the editor did not ask for is the host's own: the editor takes it, as a size.
TEST_F(ResizerReports, AHostsOwnSizeIsStillTakenAsASize)
{
  G()->SetResizerMode(EUIResizerMode::Scale);
  Client()->OnWindowResized(1001, 701);
  h->Tick(1);
  EXPECT_EQ(G()->GetResizerMode(), EUIResizerMode::Size);
  EXPECT_EQ(G()->Width(), 1001);
  EXPECT_EQ(Plain(kGUIWidth), 1001.0);
}

} // namespace k3test
