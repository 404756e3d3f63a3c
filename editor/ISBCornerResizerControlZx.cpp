/*
 * Handles the corner handle's input and reporting. A press picks Size or Scale through ChooseMode
 * and starts the drag. After the framework rescales, OnRescale sends the matching command, and
 * after a resize OnResize pins the control to the bottom-right corner. A double click sends the
 * restore or reset command for the current mode.
 */
#include "editor/ISBCornerResizerControlZx.h"

#include "editor/EditorCommand.h"
#include "platform/igraphics/IGraphics.h"

using namespace iplug::igraphics;

ISBCornerResizerControlZx::ISBCornerResizerControlZx(const IRECT& editorBounds, float size, const ISVG& offImage,
                                                     const ISVG& onImage, const std::array<int, 4>& commandTags,
                                                     int mode, bool invert)
  : ICornerResizerControl(editorBounds, size), IBitmapBase(IBitmap()), mCommandTags(commandTags), mMode(mode),
    mInvert(invert), mOffImage(offImage), mOnImage(onImage)
{
  AttachIControl(this);
}

bool ISBCornerResizerControlZx::ChooseMode(const IMouseMod& mod, EUIResizerMode& choice) const
{
  bool resize;
  switch (mMode)
  {
    // In mode 0 a press with Control resizes, unless mInvert is set, in which case Control
    // rescales.
    case 0: resize = mod.C == mInvert; break;
    case 1: resize = !mInvert; break;
    case 2: resize = mInvert; break;
    // Any other mode returns false, so the caller leaves the context's resizer mode unchanged.
    default: return false;
  }
  choice = resize ? EUIResizerMode::Size : EUIResizerMode::Scale;
  return true;
}

void ISBCornerResizerControlZx::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  IGraphics* g = GetUI();
  if (!g)
    return;
  EUIResizerMode choice;
  if (ChooseMode(mod, choice))
    g->SetResizerMode(choice);
  g->StartDragResize();
  SetDirty(false);
}

void ISBCornerResizerControlZx::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  IGraphics* g = GetUI();
  if (!g || mMode < 0)
    return;
  EUIResizerMode choice;
  if (ChooseMode(mod, choice))
    g->SetResizerMode(choice);
  // Index 1 (size restore) or 3 (scale reset) is chosen by whichever mode is now in effect,
  // whether it was just set or kept.
  SendEditorCommand(*this, g->GetResizerMode() == EUIResizerMode::Size ? mCommandTags[1] : mCommandTags[3]);
}

void ISBCornerResizerControlZx::OnRescale()
{
  IGraphics* g = GetUI();
  if (!g || mMode < 0)
    return;
  SendEditorCommand(*this, g->GetResizerMode() == EUIResizerMode::Size ? mCommandTags[0] : mCommandTags[2]);
}

void ISBCornerResizerControlZx::OnResize()
{
  IGraphics* g = GetUI();
  if (!g)
    return;
  // The 16-wide image square sets the side. For a 400 by 300 editor the control spans 384,284 to
  // 400,300, flush with the corner.
  const float s = mImageRect.W();
  const float w = static_cast<float>(g->Width()), h = static_cast<float>(g->Height());
  SetRECT(IRECT(w - s, h - s, w, h));
  SetTargetRECT(IRECT(w - s, h - s, w, h));
}

void ISBCornerResizerControlZx::Draw(IGraphics& g)
{
  const bool lit = mMouseIsOver || g.GetResizingInProcess();
  g.DrawSVG(lit ? mOnImage : mOffImage, mRECT.GetTranslated(mOffsetX, mOffsetY), &mBlend);
}
