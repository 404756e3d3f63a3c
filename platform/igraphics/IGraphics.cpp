/*
 * Holds the editor's controls and routes window events to them. Mouse, key, wheel and drop events
 * go first to whichever overlay is showing (text entry, message box, popup menu), and otherwise to
 * the topmost hit control found by GetMouseControl. A press opens host gestures for the pressed
 * control's parameters; they close on release, when a wheel burst goes quiet, or around a double
 * click. DoResize clamps the size and scale, asks the window for the new pixel size, rolls back if
 * refused, then rescales the controls and reruns the delegate's layout. Each frame, ProcessFrame
 * runs animations, ends stale gestures, places a tooltip once the pointer rests, and reports
 * whether any rectangle needs the repaint that DrawControls performs.
 */
#include "platform/igraphics/IGraphics.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <sys/stat.h>

#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/igraphics/IGraphicsDesktop.h"
#include "platform/igraphics/IGraphicsWindow.h"
#include "platform/igraphics/IMessageBoxControl.h"
#include "platform/igraphics/IPopupMenuControl.h"
#include "platform/igraphics/ITextEntryControl.h"
#include "platform/iplug/IParam.h"
#include "platform/iplug/ModuleFolder.h"

namespace iplug
{
namespace igraphics
{

namespace
{

// Strokes reach half their width past a control's rectangle: repaint a little around it.
constexpr float kDirtyMargin = 2.f;
constexpr float kPi = 3.14159265358979323846f;

// True only for an existing regular file; an empty path, a missing file or a directory gives
// false.
bool FileExists(const std::string& path)
{
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One override for the whole process, set by SetDefaultResourcePath. Being a function-local
// static, it is created on first use; empty means no override.
std::string& ResourcePathOverride()
{
  static std::string path;
  return path;
}

// Contents/Resources of the bundle holding this code (the library's folder is Contents/<arch>).
std::string DefaultResourcePath()
{
  // A non-empty override wins. Otherwise the folder above the module's folder, plus /Resources, is
  // used. If that folder can't be found, the result is empty and LocateResource then only accepts
  // absolute names.
  if (!ResourcePathOverride().empty())
    return ResourcePathOverride();
  const std::string contents = desktop::FolderOf(ModuleFolder());
  return contents.empty() ? std::string() : contents + "/Resources";
}

// Degrees to radians, e.g. 90 gives about 1.5708.
float ToRadians(float degrees) { return degrees * kPi / 180.f; }

// A shape stroked or filled in one colour: a fresh path, built, then drawn.
template <class Build>
void Stroked(IGraphics& g, const IColor& color, float thickness, const IBlend* blend, Build build,
             const IStrokeOptions& options = IStrokeOptions())
{
  // Clearing first keeps segments left over from an earlier path out of this shape; build must
  // only add to the path.
  g.PathClear();
  build();
  g.PathStroke(color, thickness, options, blend);
}

// Dash and gap are the same length, e.g. 2 gives 2 on and 2 off.
IStrokeOptions Dashed(float dashLen)
{
  IStrokeOptions options;
  options.SetDash({dashLen, dashLen});
  return options;
}

template <class Build>
void Filled(IGraphics& g, const IColor& color, const IBlend* blend, Build build)
{
  g.PathClear();
  build();
  g.PathFill(color, IFillOptions(), blend);
}

// Joins with newlines and adds no trailing one, e.g. {"a","b"} gives "a\nb"; an empty list gives
// an empty string.
std::string JoinLines(const std::vector<std::string>& lines)
{
  std::string s;
  for (size_t i = 0; i < lines.size(); ++i)
  {
    if (i)
      s += '\n';
    s += lines[i];
  }
  return s;
}

} // namespace

// The resource path is read once, here: a later SetDefaultResourcePath call does not reach
// instances already built.
IGraphics::IGraphics() : mResourcePath(DefaultResourcePath()) {}

// A null path clears the override, which returns the default to the bundle's Resources folder.
void IGraphics::SetDefaultResourcePath(const char* path) { ResourcePathOverride() = path ? path : ""; }

// The delegate is kept as a raw pointer and is called by DoResize and by the gesture methods, so
// it must outlive this object.
IGraphics::IGraphics(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
  : mDelegate(&dlg), mWidth(w), mHeight(h), mFPS(fps), mDrawScale(scale), mResourcePath(DefaultResourcePath())
{
}

// Releasing the controls here closes the overlays and ends open gestures, so every begin sent to
// the host gets its end.
IGraphics::~IGraphics() { ReleaseControls(); }

void IGraphics::ReleaseControls()
{
  // The popup and the text entry were opened for some control, so they are closed before mControls
  // destroys the controls.
  if (mPopupControl)
    mPopupControl->CloseSilently();
  if (mTextEntryControl)
    mTextEntryControl->DismissEdit();
  // Open gestures are ended while the delegate is still reachable.
  EndGestures();
  // These raw pointers would dangle once mControls frees the controls they point at.
  mMouseCapture = nullptr;
  mMouseOver = nullptr;
  mControls.clear();
}

// ---- Controls ----

IControl* IGraphics::AttachControl(IControl* control, int ctrlTag, const char* group)
{
  // A null control is ignored and gives null; otherwise mControls takes ownership. Controls
  // attached later are drawn after earlier ones and hit-tested before them.
  if (!control)
    return nullptr;
  control->SetGraphics(this);
  control->SetTag(ctrlTag);
  control->SetGroup(group);
  mControls.emplace_back(control);
  // A linked control starts at its parameter's value.
  for (int i = 0; i < control->NVals(); ++i)
    if (const IParam* p = control->GetParam(i))
      control->SetValue(p->GetNormalized(), i);
  // Init, resize and attach run in this order, after the graphics, tag, group and starting value
  // are set, so each step can use them.
  control->OnInit();
  control->OnResize();
  control->OnAttached();
  control->SetDirty(false);
  return control;
}

IControl* IGraphics::GetControl(int idx) const
{
  // Out-of-range indices, negative ones included, give null.
  return idx >= 0 && idx < static_cast<int>(mControls.size()) ? mControls[static_cast<size_t>(idx)].get() : nullptr;
}

IControl* IGraphics::GetControlWithTag(int ctrlTag) const
{
  // kNoTag never matches, so untagged controls can't be found by tag. When two controls share a
  // tag, the one attached first wins.
  if (ctrlTag == kNoTag)
    return nullptr;
  for (const auto& c : mControls)
    if (c->GetTag() == ctrlTag)
      return c.get();
  return nullptr;
}

int IGraphics::GetControlIdx(const IControl* control) const
{
  // Linear search by pointer. The result is the attach-order index, or -1 when the control isn't
  // attached.
  for (size_t i = 0; i < mControls.size(); ++i)
    if (mControls[i].get() == control)
      return static_cast<int>(i);
  return -1;
}

void IGraphics::RemoveAllControls()
{
  // After the controls are gone, the whole editor is invalidated so nothing of them stays on
  // screen.
  ReleaseControls();
  InvalidateArea(GetBounds());
}

// func must not attach or remove controls, because the loop walks mControls directly.
void IGraphics::ForAllControlsFunc(const std::function<void(IControl*)>& func) const
{
  for (const auto& c : mControls)
    func(c.get());
}

void IGraphics::ForControlWithParam(int paramIdx, const std::function<void(IControl*, int)>& func) const
{
  // A negative index stands for no parameter and matches nothing. A control that links the
  // parameter through several of its values is called once for each matching value.
  if (paramIdx < 0)
    return;
  for (const auto& c : mControls)
    for (int v = 0; v < c->NVals(); ++v)
      if (c->GetParamIdx(v) == paramIdx)
        func(c.get(), v);
}

void IGraphics::ForControlInGroup(const char* group, const std::function<void(IControl*)>& func) const
{
  // A null group matches the controls whose group is the empty string.
  for (const auto& c : mControls)
    if (std::strcmp(c->GetGroup(), group ? group : "") == 0)
      func(c.get());
}

void IGraphics::SetAllControlsDirty()
{
  // Every control and the resizer are marked, and the full bounds are invalidated; the overlays
  // are left as they are.
  for (const auto& c : mControls)
    c->SetDirty(false);
  if (mCornerResizer)
    mCornerResizer->SetDirty(false);
  InvalidateArea(GetBounds());
}

void IGraphics::SetAllControlsClean()
{
  for (const auto& c : mControls)
    c->SetClean();
  // The overlays are cleaned here too, because IsDirty counts them. Leaving one out would keep the
  // editor reporting dirty forever.
  for (IControl* c : {static_cast<IControl*>(mCornerResizer.get()), static_cast<IControl*>(mPopupControl.get()),
                      static_cast<IControl*>(mTextEntryControl.get()), static_cast<IControl*>(mMessageBox.get())})
    if (c)
      c->SetClean();
  // Clearing mWindowInvalidated lets the next InvalidateArea ask the window for another repaint.
  mInvalidAreas.clear();
  mWindowInvalidated = false;
}

void IGraphics::SetControlsDirtyForParam(int paramIdx)
{
  // Re-sending the value refreshes the value texts the controls build from the parameter.
  ForControlWithParam(paramIdx, [](IControl* c, int) { c->SetDirty(false); });
}

void IGraphics::SendControlValueFromDelegate(int ctrlTag, double normalizedValue)
{
  // Unknown tags are ignored.
  if (IControl* c = GetControlWithTag(ctrlTag))
    c->SetValueFromDelegate(normalizedValue);
}

void IGraphics::UpdatePeers(IControl* caller, int valIdx)
{
  // The caller's value goes to every other control linked to the same parameter, e.g. a knob and a
  // readout both linked to parameter 3. A value with a negative parameter index reaches no one.
  const int paramIdx = caller->GetParamIdx(valIdx);
  const double value = caller->GetValue(valIdx);
  ForControlWithParam(paramIdx, [&](IControl* c, int v) {
    if (c != caller)
      c->SetValueFromDelegate(value, v);
  });
}

// ---- Resizing ----

void IGraphics::AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode mode, bool layoutOnResize)
{
  // The previous resizer is destroyed. A null control removes the resizer, but the mode and the
  // layout flag are still stored.
  mCornerResizer.reset(control);
  mResizerMode = mode;
  mLayoutOnResize = layoutOnResize;
  if (!control)
    return;
  // Same setup order as AttachControl. The resizer is kept apart from mControls, so it is
  // hit-tested before all controls and drawn after them.
  control->SetGraphics(this);
  control->OnInit();
  control->OnResize();
  control->OnAttached();
  control->SetDirty(false);
}

void IGraphics::StartDragResize()
{
  // Starting size, scale and pointer are recorded so that OnMouseDrag can work from totals since
  // the press instead of summing deltas.
  mResizingInProcess = true;
  mResizeStartScale = GetDrawScale();
  mResizeStartW = Width();
  mResizeStartH = Height();
  mResizeStartMouseX = mMouseX;
  mResizeStartMouseY = mMouseY;
  // Window pixels of the press, from the window's top left corner.
  mResizeStartX = std::max(1.f, mMouseX * GetDrawScale());
  mResizeStartY = std::max(1.f, mMouseY * GetDrawScale());
}

void IGraphics::EndDragResize()
{
  // In scale mode every control, then the resizer, gets one more OnRescale after the drag ends,
  // once mResizingInProcess is already false.
  const bool rescaled = mResizerMode == EUIResizerMode::Scale;
  mResizingInProcess = false;
  if (mCornerResizer)
    mCornerResizer->SetDirty(false);
  if (rescaled)
  {
    ForAllControlsFunc([](IControl* c) { c->OnRescale(); });
    if (mCornerResizer)
      mCornerResizer->OnRescale();
  }
}

void IGraphics::SetSizeConstraints(int widthLo, int widthHi, int heightLo, int heightHi)
{
  // The bounds may come in either order, e.g. (800, 400) gives a minimum of 400 and a maximum of
  // 800.
  mMinWidth = std::min(widthLo, widthHi);
  mMaxWidth = std::max(widthLo, widthHi);
  mMinHeight = std::min(heightLo, heightHi);
  mMaxHeight = std::max(heightLo, heightHi);
}

void IGraphics::SetScaleConstraints(float lo, float hi)
{
  // Same ordering rule as the size limits; a maximum of 0 or less leaves the scale unlimited.
  mMinScale = std::min(lo, hi);
  mMaxScale = std::max(lo, hi);
}

void IGraphics::ConstrainSize(int& width, int& height) const
{
  // A maximum of 0 or less means that axis is unlimited. Either way each side ends up at least 1.
  // E.g. with widths 400..800, a width of 1200 becomes 800.
  if (mMaxWidth > 0)
    width = std::clamp(width, mMinWidth, mMaxWidth);
  if (mMaxHeight > 0)
    height = std::clamp(height, mMinHeight, mMaxHeight);
  width = std::max(1, width);
  height = std::max(1, height);
}

float IGraphics::ConstrainScale(float scale) const
{
  // NaN, infinite, zero and negative scales become 1 before clamping. E.g. with limits 0.5..2, a
  // scale of 3 becomes 2 and -1 becomes 1.
  if (!std::isfinite(scale) || scale <= 0.f)
    scale = 1.f;
  if (mMaxScale > 0.f)
    scale = std::clamp(scale, mMinScale, mMaxScale);
  return scale;
}

void IGraphics::DoResize(int width, int height, float scale, bool requestWindow)
{
  ConstrainSize(width, height);
  scale = ConstrainScale(scale);
  // Constraints apply first, so a request that clamps to the current size and scale does nothing
  // at all, layout included.
  if (width == mWidth && height == mHeight && scale == mDrawScale)
    return;

  // The new values are stored before the window is asked, since the host may answer from inside
  // the request. On refusal they are restored and OnScaleChanged is called again.
  const int oldW = mWidth, oldH = mHeight;
  const float oldScale = mDrawScale;
  mWidth = width;
  mHeight = height;
  mDrawScale = scale;
  OnScaleChanged();
  if (requestWindow && mWindow)
  {
    // The request is in window pixels, size times GetTotalScale(), e.g. 400x300 at a total scale
    // of 1.5 asks for 600x450.
    const float s = GetTotalScale();
    if (!RequestWindowSize(static_cast<int>(std::lround(width * s)), static_cast<int>(std::lround(height * s))))
    {
      // The host said no: the editor keeps the window's size.
      mWidth = oldW;
      mHeight = oldH;
      mDrawScale = oldScale;
      OnScaleChanged();
      return;
    }
  }

  if (mCornerResizer)
    mCornerResizer->OnResize();
  // OnRescale first: the resizer reports the new size or scale to the plug-in, whose layout then
  // places the controls for it.
  ForAllControlsFunc([](IControl* c) { c->OnRescale(); });
  if (mCornerResizer)
    mCornerResizer->OnRescale();
  // mInLayout blocks recursion: if the layout itself resizes the editor, the inner DoResize skips
  // the layout step. Without a delegate no layout runs.
  if (mLayoutOnResize && mDelegate && !mInLayout)
  {
    mInLayout = true;
    mDelegate->LayoutUI(this);
    mInLayout = false;
  }
  // The whole editor is repainted at the new size.
  SetAllControlsDirty();
}

bool IGraphics::RequestWindowSize(int width, int height)
{
  // Without a window nothing can be asked, and the request reports false.
  if (!mWindow)
    return false;
  // Remembered before asking: a host may answer from inside the request.
  const std::pair<int, int> size(width, height);
  // An earlier entry for the same size is removed so the size moves to the end. The list keeps at
  // most kAskedWindowSizesKept entries and drops the oldest first.
  mAskedWindowSizes.erase(std::remove(mAskedWindowSizes.begin(), mAskedWindowSizes.end(), size),
                          mAskedWindowSizes.end());
  if (mAskedWindowSizes.size() >= kAskedWindowSizesKept)
    mAskedWindowSizes.erase(mAskedWindowSizes.begin());
  mAskedWindowSizes.push_back(size);
  return mWindow->RequestWindowResize(width, height);
}

bool IGraphics::AskedForWindowSize(int width, int height) const
{
  // Exact match only: a size that differs by one pixel from a recent request is not found.
  return std::find(mAskedWindowSizes.begin(), mAskedWindowSizes.end(), std::make_pair(width, height)) !=
         mAskedWindowSizes.end();
}

// ---- Mouse and keys ----

IControl* IGraphics::GetMouseControl(float x, float y, bool mouseOver) const
{
  // During a resize drag the resizer gets every event, wherever the pointer is.
  if (mResizingInProcess)
    return mCornerResizer.get();
  // The resizer is tested before the controls, so it stays reachable even where a control covers
  // it.
  if (mCornerResizer && !mCornerResizer->IsHidden() && mCornerResizer->IsHit(x, y))
    return mCornerResizer.get();
  // Reverse attach order: the last attached control is on top, matching the draw order in
  // DrawControls.
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it)
  {
    IControl* c = it->get();
    if (c->IsHidden() || c->GetIgnoreMouse())
      continue;
    // Disabled controls are skipped unless they opt in. Hover uses GetMouseOverWhenDisabled and
    // every other event uses GetMouseEventsWhenDisabled.
    if (c->IsDisabled() && !(mouseOver ? c->GetMouseOverWhenDisabled() : c->GetMouseEventsWhenDisabled()))
      continue;
    if (c->IsHit(x, y))
      return c;
  }
  return nullptr;
}

void IGraphics::BeginGestures(IControl* control)
{
  // Any gestures still open are ended first, so gestures never stack across presses. Each linked
  // parameter is begun once even if several values share it. Indices at or below kNoParameter are
  // skipped.
  EndGestures();
  if (!mDelegate)
    return;
  for (int v = 0; v < control->NVals(); ++v)
  {
    const int p = control->GetParamIdx(v);
    if (p > kNoParameter && std::find(mGestureParams.begin(), mGestureParams.end(), p) == mGestureParams.end())
    {
      mDelegate->BeginInformHostOfParamChangeFromUI(p);
      mGestureParams.push_back(p);
    }
  }
}

void IGraphics::BeginGesture(int paramIdx)
{
  // Adds one parameter to the open set without ending the others. A parameter that is already
  // open, or one at or below kNoParameter, is not begun again.
  if (!mDelegate || paramIdx <= kNoParameter ||
      std::find(mGestureParams.begin(), mGestureParams.end(), paramIdx) != mGestureParams.end())
    return;
  mDelegate->BeginInformHostOfParamChangeFromUI(paramIdx);
  mGestureParams.push_back(paramIdx);
}

void IGraphics::EndGestures()
{
  // Ending gestures also ends any wheel burst, so the next notch starts a fresh one.
  mWheelControl = nullptr;
  // The list is taken first: what an end leads to never meets it half ended.
  std::vector<int> open;
  // After the swap mGestureParams is empty before the host hears anything, so a BeginGesture made
  // during an end call starts a new set instead of being closed with this one.
  open.swap(mGestureParams);
  if (mDelegate)
    for (int p : open)
      mDelegate->EndInformHostOfParamChangeFromUI(p);
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // Any press hides the tooltip and restarts the rest timer, so the tooltip does not come back
  // right after the click.
  mMouseX = x;
  mMouseY = y;
  if (mShowingTooltip)
  {
    mShowingTooltip = false;
    InvalidateArea(mTooltipRECT);
  }
  mMouseRestStartMs = GetTimeMs();

  // Order matters. A press inside the text entry goes to it. Otherwise an open message box takes
  // the press. Otherwise a running text entry is confirmed. Otherwise an open popup menu takes the
  // press wherever it lands.
  if (ShowingTextEntry() && mTextEntryControl->GetRECT().Contains(x, y))
  {
    mMouseCapture = mTextEntryControl.get();
    mTextEntryControl->OnMouseDown(x, y, mod);
    return;
  }
  if (ShowingMessageBox())
  {
    mMouseCapture = mMessageBox.get();
    mMessageBox->OnMouseDown(x, y, mod);
    return;
  }
  if (ShowingTextEntry())
  {
    // A click outside the entry confirms it, and does nothing else.
    mTextEntryControl->CommitEdit();
    return;
  }
  if (ShowingPopupMenu())
  {
    mMouseCapture = mPopupControl.get();
    mPopupControl->OnMouseDown(x, y, mod);
    return;
  }

  // A press on empty space captures nothing.
  IControl* c = GetMouseControl(x, y);
  if (!c)
    return;
  mMouseCapture = c;
  c->SetLastMousePosition(x, y);
  // The resizer and controls that report GetGesturesOnChange start with no open gestures. Any
  // other control gets gestures for all its parameters before its OnMouseDown, so the host sees
  // the begin before the first change.
  if (c == mCornerResizer.get() || c->GetGesturesOnChange())
    EndGestures();
  else
    BeginGestures(c);
  c->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  mMouseX = x;
  mMouseY = y;
  // A resize drag ends here whatever was captured, and no hover pass follows.
  if (mResizingInProcess)
  {
    if (mCornerResizer)
      mCornerResizer->OnMouseUp(x, y, mod);
    EndDragResize();
    mMouseCapture = nullptr;
    return;
  }
  if (IControl* c = mMouseCapture)
  {
    // Capture is cleared before the control's OnMouseUp. Gestures end after it, so a change made
    // on release still falls inside them.
    mMouseCapture = nullptr;
    c->OnMouseUp(x, y, mod);
    EndGestures();
  }
  // The hover pass after release uses the first two flags cleared and the S, C and A flags kept
  // from the release.
  OnMouseOver(x, y, IMouseMod(false, false, mod.S, mod.C, mod.A));
}

void IGraphics::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  mMouseX = x;
  mMouseY = y;
  if (mResizingInProcess)
  {
    if (mResizerMode == EUIResizerMode::Scale)
    {
      // Scale mode: the new scale is the starting scale times the smaller of the two pointer
      // ratios in window pixels. E.g. a press at (400, 300) dragged to (600, 360) gives ratios 1.5
      // and 1.2, so the scale grows by 1.2 while the editor size stays the same.
      const float px = std::max(1.f, x * GetDrawScale()), py = std::max(1.f, y * GetDrawScale());
      const float ratio = std::min(px / mResizeStartX, py / mResizeStartY);
      DoResize(Width(), Height(), mResizeStartScale * ratio, true);
    }
    else
    {
      // The corner keeps its distance to the pointer.
      const int w = mResizeStartW + static_cast<int>(std::lround(x - mResizeStartMouseX));
      const int h = mResizeStartH + static_cast<int>(std::lround(y - mResizeStartMouseY));
      DoResize(w, h, GetDrawScale(), true);
    }
    return;
  }
  // Zero-movement drags are dropped, and without a capture a drag does nothing.
  if (mMouseCapture && (dX != 0.f || dY != 0.f))
    mMouseCapture->OnMouseDrag(x, y, dX, dY, mod);
}

void IGraphics::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  // Compared before mMouseX and mMouseY are overwritten below.
  const bool moved = x != mMouseX || y != mMouseY;
  mMouseX = x;
  mMouseY = y;
  if (ShowingMessageBox() || ShowingPopupMenu())
  {
    // The pointer is over the box or the menu: the control under it is no longer hovered, and
    // its tooltip does not come back when the box or the menu closes elsewhere.
    if (mMouseOver)
    {
      mMouseOver->OnMouseOut();
      mMouseOver = nullptr;
    }
    if (mShowingTooltip)
    {
      mShowingTooltip = false;
      InvalidateArea(mTooltipRECT);
    }
    if (ShowingMessageBox())
      mMessageBox->OnMouseOver(x, y, mod);
    else
      mPopupControl->OnMouseOver(x, y, mod);
    return;
  }
  // With mouse-over disabled, hover, tooltips and rest timing stop here; only the overlay branch
  // above still runs.
  if (!mEnableMouseOver)
    return;

  IControl* c = GetMouseControl(x, y, true);
  // When the hovered control changes, the old one gets OnMouseOut and the tooltip hides.
  if (c != mMouseOver)
  {
    if (mMouseOver)
      mMouseOver->OnMouseOut();
    mMouseOver = c;
    if (mShowingTooltip)
    {
      mShowingTooltip = false;
      InvalidateArea(mTooltipRECT);
    }
    // The rest timer restarts on entering a new control or leaving all controls. Moving within the
    // same control restarts it only while no tooltip shows, so a visible tooltip stays up as the
    // pointer moves.
    mMouseRestStartMs = GetTimeMs();
  }
  else if (moved && !mShowingTooltip)
    mMouseRestStartMs = GetTimeMs();
  // The hovered control gets every hover event, whether or not the pointer moved.
  if (c)
    c->OnMouseOver(x, y, mod);
}

void IGraphics::OnMouseOut()
{
  // The pointer left the editor: hover ends, the popup is told, and the tooltip hides.
  if (mMouseOver)
    mMouseOver->OnMouseOut();
  mMouseOver = nullptr;
  if (ShowingPopupMenu())
    mPopupControl->OnMouseOut();
  if (mShowingTooltip)
  {
    mShowingTooltip = false;
    InvalidateArea(mTooltipRECT);
  }
}

void IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  // A double click inside the text entry goes to it. With any overlay up, it instead acts as a
  // plain press that the overlays handle.
  if (ShowingTextEntry() && mTextEntryControl->GetRECT().Contains(x, y))
  {
    mTextEntryControl->OnMouseDblClick(x, y, mod);
    return;
  }
  if (ShowingTextEntry() || ShowingMessageBox() || ShowingPopupMenu())
  {
    OnMouseDown(x, y, mod);
    return;
  }
  IControl* c = GetMouseControl(x, y);
  if (!c)
    return;
  // Controls that ask for it get a second single press instead of a double click.
  if (c->GetMouseDblAsSingleClick())
  {
    OnMouseDown(x, y, mod);
    return;
  }
  mMouseX = x;
  mMouseY = y;
  c->SetLastMousePosition(x, y);
  // What the double click sets goes to the host inside gestures of its own, closed when it is done
  // (a wheel burst before it ends first).
  const bool pressed = mMouseCapture != nullptr;
  // Without a press in progress, open gestures such as a wheel burst end first. With a press, its
  // gestures stay open and take the double click's changes.
  if (!pressed)
    EndGestures();
  // mDblClickControl names the control only while its handler runs.
  mDblClickControl = c;
  c->OnMouseDblClick(x, y, mod);
  mDblClickControl = nullptr;
  if (!pressed)
    EndGestures();
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
{
  // Wheel events are dropped while a message box or text entry is up, and go to the popup menu
  // while one shows.
  if (ShowingMessageBox() || ShowingTextEntry())
    return;
  if (ShowingPopupMenu())
  {
    mPopupControl->OnMouseWheel(x, y, mod, d);
    return;
  }
  IControl* c = GetMouseControl(x, y);
  if (!c)
    return;
  // One gesture per burst of notches on one control: a notch on another control ends the burst
  // (during a press the notches join the press's gestures).
  if (c != mWheelControl && !mMouseCapture)
    EndGestures();
  // These two let ProcessFrame end the burst once kWheelGestureQuietMs passes without a notch.
  mWheelControl = c;
  mWheelLastMs = GetTimeMs();
  c->OnMouseWheel(x, y, mod, d);
}

bool IGraphics::OnKeyDown(float x, float y, const IKeyPress& key)
{
  // Keys go to the first overlay showing, in this order, and otherwise to the control under (x,
  // y). False means the key was not handled.
  if (ShowingTextEntry())
    return mTextEntryControl->OnKeyDown(x, y, key);
  if (ShowingMessageBox())
    return mMessageBox->OnKeyDown(x, y, key);
  if (ShowingPopupMenu())
    return mPopupControl->OnKeyDown(x, y, key);
  if (IControl* c = GetMouseControl(x, y))
    return c->OnKeyDown(x, y, key);
  return false;
}

bool IGraphics::TakesDrop(float x, float y) const
{
  // Drops are refused while any overlay is up. Otherwise only a control that accepts drops takes
  // one.
  if (ShowingMessageBox() || ShowingPopupMenu() || ShowingTextEntry())
    return false;
  const IControl* c = GetMouseControl(x, y);
  return c && c->AcceptsDrops();
}

bool IGraphics::OnDrop(const char* str, float x, float y)
{
  if (ShowingMessageBox() || ShowingPopupMenu())
    return false;
  // The control under the point gets the string, and its OnDrop result is returned; no control
  // means false.
  IControl* c = GetMouseControl(x, y);
  return c && c->OnDrop(str);
}

void IGraphics::OnDropRefused(const char* why, float x, float y)
{
  if (ShowingMessageBox() || ShowingPopupMenu())
    return;
  IControl* c = GetMouseControl(x, y);
  // Only a control that accepts drops hears why one was refused; a null reason becomes an empty
  // string.
  if (c && c->AcceptsDrops())
    c->OnDropRefused(why ? why : "");
}

// ---- Prompts and overlays ----

void IGraphics::AttachTextEntryControl()
{
  // Made on first use and reused; later calls do nothing.
  if (mTextEntryControl)
    return;
  mTextEntryControl = std::make_unique<ITextEntryControl>();
  mTextEntryControl->SetGraphics(this);
}

void IGraphics::AttachPopupMenuControl()
{
  // Made on first use and reused, like the text entry.
  if (mPopupControl)
    return;
  mPopupControl = std::make_unique<IPopupMenuControl>();
  mPopupControl->SetGraphics(this);
}

// An overlay that was never made counts as not showing.
bool IGraphics::ShowingPopupMenu() const { return mPopupControl && mPopupControl->IsShowing(); }
bool IGraphics::ShowingTextEntry() const { return mTextEntryControl && mTextEntryControl->EditInProgress(); }
bool IGraphics::ShowingMessageBox() const { return mMessageBox && mMessageBox->IsShowing(); }

void IGraphics::PromptUserInput(IControl& control, const IRECT& bounds, int valIdx)
{
  // No parameter, no prompt.
  const IParam* p = control.GetParam(valIdx);
  if (!p)
    return;
  // A non-double parameter with display texts gets a menu of those texts. Any other parameter gets
  // a text entry filled with the display string of the current value.
  if (p->NDisplayTexts() > 0 && p->Type() != IParam::kParamTypeDouble)
  {
    if (ShowingPopupMenu())
      mPopupControl->Dismiss();
    // The previous menu is kept alive in mRetiredMenus, not destroyed here, while the popup just
    // dismissed may still refer to it. It is freed in the next ProcessFrame.
    if (mPromptMenu)
      mRetiredMenus.push_back(std::move(mPromptMenu));
    mPromptMenu = std::make_unique<IPopupMenu>();
    const double current = p->FromNormalized(control.GetValue(valIdx));
    for (int i = 0; i < p->NDisplayTexts(); ++i)
    {
      double v = 0.0;
      const char* text = p->GetDisplayTextAtIdx(i, &v);
      IPopupMenu::Item* item = mPromptMenu->AddItem(text);
      // Exact comparison of real values, e.g. with texts for 0, 1 and 2 and a current value of 1,
      // only the second item is checked.
      item->SetChecked(v == current);
    }
    CreatePopupMenu(control, *mPromptMenu, bounds, valIdx);
    return;
  }
  WDL_String str;
  p->GetDisplay(control.GetValue(valIdx), true, str);
  CreateTextEntry(control, control.GetText(), bounds, str.Get(), valIdx);
}

IPopupMenu* IGraphics::CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx)
{
  // One transient prompt at a time: an open menu, a running text entry and a tooltip are all
  // closed before the new menu shows. The menu passed in is returned.
  AttachPopupMenuControl();
  if (mPopupControl->IsShowing())
    mPopupControl->Dismiss();
  if (ShowingTextEntry())
    mTextEntryControl->DismissEdit();
  if (mShowingTooltip)
  {
    mShowingTooltip = false;
    InvalidateArea(mTooltipRECT);
  }
  mPopupControl->ShowMenu(control, menu, bounds, valIdx);
  return &menu;
}

void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str, int valIdx)
{
  AttachTextEntryControl();
  // A running edit is dismissed, not confirmed, before the new one starts.
  if (mTextEntryControl->EditInProgress())
    mTextEntryControl->DismissEdit();
  mTextEntryControl->CreateTextEntry(control, text, bounds, str, valIdx);
}

bool IGraphics::FindPopupMenuItem(const char* text, IRECT& bounds, bool& final, float* wheel)
{
  // With no menu showing, nothing is found.
  return ShowingPopupMenu() && mPopupControl->FindItem(text, bounds, final, wheel);
}

EMsgBoxResult IGraphics::ShowMessageBox(const char* str, const char* title, EMsgBoxType type,
                                         IMsgBoxCompletionHandlerFunc completionHandler)
{
  // Made once and reused; an open popup is dismissed first. The return is always kNoResult, and
  // the answer arrives through completionHandler.
  if (!mMessageBox)
  {
    mMessageBox = std::make_unique<IMessageBoxControl>();
    mMessageBox->SetGraphics(this);
  }
  if (ShowingPopupMenu())
    mPopupControl->Dismiss();
  mMessageBox->Show(str, title, type, std::move(completionHandler));
  return kNoResult;
}

void IGraphics::PromptForFile(WDL_String& fileName, WDL_String& path, EFileAction action, const char* ext,
                              IFileDialogCompletionHandlerFunc completionHandler)
{
  // Folder and extension are copied first, because finish overwrites path; fileName is cleared up
  // front.
  const std::string folder = path.Get();
  const std::string extension = ext ? ext : "";
  fileName.Set("");
  // On success both the name and its folder are set; on cancel or an empty result both are
  // cleared. The handler then gets these same two strings.
  auto finish = [&](bool ok, const std::string& chosen) {
    if (ok && !chosen.empty())
    {
      fileName.Set(chosen.c_str());
      path.Set(desktop::FolderOf(chosen).c_str());
    }
    else
    {
      fileName.Set("");
      path.Set("");
    }
    if (completionHandler)
      completionHandler(fileName, path);
  };

  // mFileDialogAnswer, when set, answers directly and no dialog runs.
  if (mFileDialogAnswer)
  {
    std::string chosen;
    const bool ok = mFileDialogAnswer(action, folder.c_str(), extension.c_str(), chosen);
    finish(ok, chosen);
    return;
  }
  const std::string tool = desktop::FileDialogTool();
  if (!tool.empty())
  {
    const char* title = action == EFileAction::Save ? "Save file" : "Open file";
    std::string output;
    int status = -1;
    // Next an external dialog program is tried, when one is found; a nonzero exit status counts as
    // cancel. If there is no tool, or RunProgram returns false, the in-editor entry below is used.
    if (desktop::RunProgram(desktop::FileDialogArgs(tool, action, folder, extension, title), output, status))
    {
      // Only a zero status passes the tool's output through DialogResultPath.
      finish(status == 0, status == 0 ? desktop::DialogResultPath(output, action, extension) : std::string());
      return;
    }
  }
  // The in-editor entry reports through strings of its own, so the fileName and path passed here
  // stay empty.
  path.Set("");
  ShowInEditorFileEntry(action, folder.c_str(), extension.c_str(), std::move(completionHandler));
}

void IGraphics::PromptForDirectory(WDL_String& dir, IFileDialogCompletionHandlerFunc completionHandler)
{
  // Same order as PromptForFile. The handler receives dir for both of its arguments.
  const std::string folder = dir.Get();
  if (mFileDialogAnswer)
  {
    std::string chosen;
    // A refused answer clears the choice.
    if (!mFileDialogAnswer(EFileAction::Open, folder.c_str(), "", chosen))
      chosen.clear();
    dir.Set(chosen.c_str());
    if (completionHandler)
      completionHandler(dir, dir);
    return;
  }
  const std::string tool = desktop::FileDialogTool();
  std::string output;
  int status = -1;
  if (!tool.empty() && desktop::RunProgram(desktop::DirectoryDialogArgs(tool, folder, "Choose folder"), output, status))
  {
    dir.Set(status == 0 ? desktop::DialogResultPath(output, EFileAction::Open, "").c_str() : "");
    if (completionHandler)
      completionHandler(dir, dir);
    return;
  }
  // Cleared first; the in-editor entry later reports through its own strings, not through dir.
  dir.Set("");
  ShowInEditorFileEntry(EFileAction::Open, folder.c_str(), "", std::move(completionHandler));
}

void IGraphics::ShowInEditorFileEntry(EFileAction action, const char* folder, const char* ext,
                                      IFileDialogCompletionHandlerFunc completionHandler)
{
  if (!mMessageBox)
  {
    mMessageBox = std::make_unique<IMessageBoxControl>();
    mMessageBox->SetGraphics(this);
  }
  std::string start = folder ? folder : "";
  // The input starts at the folder with a trailing slash, e.g. /data becomes /data/.
  if (!start.empty() && start.back() != '/')
    start += '/';
  const std::string extension = ext ? ext : "";
  const char* title = action == EFileAction::Save ? "Save file" : "Open file";
  mMessageBox->ShowInput(title, "Path:", start.c_str(),
                         [completionHandler, action, extension](EMsgBoxResult result, const std::string& text) {
                           WDL_String file, dir;
                           // Text ending in '/' names a folder, not a file, and counts as no
                           // choice, as do a cancel and empty text. The handler then gets two
                           // empty strings.
                           if (result == kOK && !text.empty() && text.back() != '/')
                           {
                             const std::string chosen = desktop::DialogResultPath(text, action, extension);
                             file.Set(chosen.c_str());
                             dir.Set(desktop::FolderOf(chosen).c_str());
                           }
                           if (completionHandler)
                             completionHandler(file, dir);
                         });
}

bool IGraphics::OpenURL(const char* url, const char* msgWindowTitle, const char* confirmMsg, const char* errMsgOnFailure)
{
  // A null or empty URL fails without a message.
  if (!url || !*url)
    return false;
  // Neither an address nor a path starts with '-': the opener would read it as one of its options.
  const bool ok = url[0] != '-' && (mOpenURL ? mOpenURL(url) : desktop::StartProgram({"xdg-open", url}));
  // A failure shows errMsgOnFailure only when it is non-empty, with "Error" as the default title.
  // mOpenURL, when set, replaces xdg-open above.
  if (!ok && errMsgOnFailure && *errMsgOnFailure)
    ShowMessageBox(errMsgOnFailure, msgWindowTitle ? msgWindowTitle : "Error", kMB_OK);
  return ok;
}

bool IGraphics::RevealPathInExplorerOrFinder(WDL_String& path, bool select)
{
  std::string target = path.Get();
  // With select, the containing folder is opened instead of the path itself.
  if (select)
    target = desktop::FolderOf(target);
  return OpenURL(target.c_str());
}

void IGraphics::SetMouseCursor(ECursor cursor)
{
  // An unchanged cursor is not sent again. Without a window the choice is only stored.
  if (cursor == mCursor)
    return;
  mCursor = cursor;
  if (mWindow)
    mWindow->SetMouseCursor(cursor);
}

// ---- Resources ----

bool IGraphics::LocateResource(const char* name, std::string& path) const
{
  if (!name || !*name)
    return false;
  // Absolute names are used as given and must point at a regular file.
  if (name[0] == '/')
  {
    path = name;
    return FileExists(path);
  }
  if (mResourcePath.empty())
    return false;
  // Relative names are joined to mResourcePath, e.g. "knob.png" becomes <resources>/knob.png. path
  // is filled even when the file is missing; only the return value says whether it exists.
  path = mResourcePath + "/" + name;
  return FileExists(path);
}

bool IGraphics::FontLoaded(const char* fontID) const
{
  return fontID && std::find(mFontIDs.begin(), mFontIDs.end(), std::string(fontID)) != mFontIDs.end();
}

bool IGraphics::HasFont(const char* fontID) const { return FontLoaded(fontID); }

bool IGraphics::LoadFont(const char* fontID, const char* fileNameOrResID)
{
  // A null ID fails. An ID already loaded succeeds without loading anything, whatever file is
  // named.
  if (!fontID || FontLoaded(fontID))
    return fontID != nullptr;
  std::string path;
  // The located file is tried first, then LoadAPIIconFont with the raw name. Only a success
  // records the ID, so a failed load can be tried again.
  if ((LocateResource(fileNameOrResID, path) && LoadAPIFont(fontID, path)) || LoadAPIIconFont(fontID, fileNameOrResID))
  {
    mFontIDs.emplace_back(fontID);
    return true;
  }
  return false;
}

ISVG IGraphics::LoadSVG(const char* fileNameOrResID, const char* units, float dpi)
{
  // Cached by name alone, so a later call with another dpi returns the first result. Invalid
  // results are not cached and are retried next time. A dpi of zero or less becomes 72.
  const std::string key = fileNameOrResID ? fileNameOrResID : "";
  auto it = mSVGCache.find(key);
  if (it != mSVGCache.end())
    return it->second;
  std::string path;
  ISVG svg;
  if (LocateResource(fileNameOrResID, path))
    svg = LoadAPISVG(path, dpi > 0.f ? dpi : 72.f);
  if (svg.IsValid())
    mSVGCache[key] = svg;
  return svg;
}

IBitmap IGraphics::LoadBitmap(const char* fileNameOrResID, int nStates, bool framesAreHorizontal, int targetScale)
{
  // Key of name, frame count and layout, e.g. "knob.png" with 60 vertical frames gives
  // "knob.png#60v".
  const std::string key = std::string(fileNameOrResID ? fileNameOrResID : "") + "#" + std::to_string(nStates) +
                          (framesAreHorizontal ? "h" : "v");
  auto it = mBitmapCache.find(key);
  if (it != mBitmapCache.end())
    return it->second;
  std::string path;
  IBitmap bitmap;
  if (LocateResource(fileNameOrResID, path))
    bitmap = LoadAPIBitmap(path, std::max(1, nStates), framesAreHorizontal);
  if (bitmap.IsValid())
    mBitmapCache[key] = bitmap;
  return bitmap;
}

size_t IGraphics::FittingPrefix(const IText& text, const std::string& word, float maxW) const
{
  // The ends of the word's starts one character and longer, never inside a UTF-8 sequence.
  std::vector<size_t> ends;
  // A position is an end only if its byte does not continue a UTF-8 sequence, so a cut never
  // splits a character.
  for (size_t i = 1; i < word.size(); ++i)
    if ((static_cast<unsigned char>(word[i]) & 0xC0) != 0x80)
      ends.push_back(i);
  // A word of a single character can't be cut and is returned whole.
  if (ends.empty())
    return word.size();
  // How many of them fit (the widths grow with the length).
  size_t lo = 0, hi = ends.size();
  IRECT r;
  while (lo < hi)
  {
    const size_t mid = (lo + hi) / 2;
    if (MeasureText(text, word.substr(0, ends[mid]).c_str(), r) <= maxW)
      lo = mid + 1;
    else
      hi = mid;
  }
  // When nothing fits, the first character is still taken, so wrapping always moves forward.
  const size_t fit = ends[lo == 0 ? 0 : lo - 1];
  const size_t slash = word.rfind('/', fit - 1);
  // The cut moves back to just after the last '/' in the fitting prefix, if one lies past the
  // first byte. E.g. "/usr/local/lib" fitting up to "/usr/loc" is cut after "/usr/".
  return slash != std::string::npos && slash > 0 ? slash + 1 : fit;
}

std::vector<std::string> IGraphics::WrapText(const IText& text, const std::string& str, float maxW) const
{
  // Splits on '\n' into paragraphs and each paragraph on single spaces. A word joins the line
  // while the line fits, and a word too wide on its own is cut with FittingPrefix. An empty string
  // gives one empty line, and repeated spaces give empty words that stay as extra spaces.
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;)
  {
    const size_t nl = str.find('\n', start);
    const std::string para = str.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    std::string line;
    size_t p = 0;
    for (;;)
    {
      const size_t sp = para.find(' ', p);
      const std::string word = para.substr(p, sp == std::string::npos ? std::string::npos : sp - p);
      const std::string candidate = line.empty() ? word : line + " " + word;
      IRECT r;
      // The first word of a line is always taken, even when too wide; the loop below cuts it.
      if (!line.empty() && MeasureText(text, candidate.c_str(), r) > maxW)
      {
        lines.push_back(line);
        line = word;
      }
      else
        line = candidate;
      // Only a word at the line's start can be too wide here.
      while (line.size() > 1 && MeasureText(text, line.c_str(), r) > maxW)
      {
        const size_t cut = FittingPrefix(text, line, maxW);
        lines.push_back(line.substr(0, cut));
        line.erase(0, cut);
      }
      if (sp == std::string::npos)
        break;
      p = sp + 1;
    }
    // Each paragraph gives at least one line, an empty one included.
    lines.push_back(line);
    if (nl == std::string::npos)
      break;
    start = nl + 1;
  }
  return lines;
}

float IGraphics::MeasureText(const IText& text, const char* str, IRECT& bounds) const
{
  // Without a backend: an estimate of half the size per character.
  const std::string s = str ? str : "";
  // Counts bytes, so a multi-byte character adds more than one. E.g. size 14 and "ab\ncde" give
  // width 21 and height 28; the width is returned.
  int lines = 1;
  size_t longest = 0, cur = 0;
  for (char ch : s)
  {
    if (ch == '\n')
    {
      ++lines;
      cur = 0;
      continue;
    }
    longest = std::max(longest, ++cur);
  }
  const float w = 0.5f * text.mSize * static_cast<float>(longest);
  const float h = text.mSize * static_cast<float>(lines);
  bounds = IRECT(0.f, 0.f, w, h);
  return w;
}

// ---- Paths and shapes ----

void IGraphics::PathRect(const IRECT& r)
{
  PathMoveTo(r.L, r.T);
  PathLineTo(r.R, r.T);
  PathLineTo(r.R, r.B);
  PathLineTo(r.L, r.B);
  PathClose();
}

void IGraphics::PathRoundRect(const IRECT& r, float cr) { PathRoundRect(r, cr, cr, cr, cr); }

void IGraphics::PathRoundRect(const IRECT& r, float tl, float tr, float br, float bl)
{
  // Radii are limited to half the shorter side, so opposite corners never overlap, and negative
  // radii become 0. E.g. a 40x20 rectangle with radius 15 uses 10.
  const float lim = 0.5f * std::max(0.f, std::min(r.W(), r.H()));
  tl = std::clamp(tl, 0.f, lim);
  tr = std::clamp(tr, 0.f, lim);
  br = std::clamp(br, 0.f, lim);
  bl = std::clamp(bl, 0.f, lim);
  // With every radius zero, a plain rectangle is added instead.
  if (tl == 0.f && tr == 0.f && br == 0.f && bl == 0.f)
  {
    PathRect(r);
    return;
  }
  // Each arc starts where the previous edge ends, e.g. the top-right arc around (R-tr, T+tr) from
  // 0 to 90 degrees joins the top edge to the right edge.
  PathMoveTo(r.L + tl, r.T);
  PathLineTo(r.R - tr, r.T);
  if (tr > 0.f)
    PathArc(r.R - tr, r.T + tr, tr, 0.f, 90.f);
  PathLineTo(r.R, r.B - br);
  if (br > 0.f)
    PathArc(r.R - br, r.B - br, br, 90.f, 180.f);
  PathLineTo(r.L + bl, r.B);
  if (bl > 0.f)
    PathArc(r.L + bl, r.B - bl, bl, 180.f, 270.f);
  PathLineTo(r.L, r.T + tl);
  if (tl > 0.f)
    PathArc(r.L + tl, r.T + tl, tl, 270.f, 360.f);
  PathClose();
}

void IGraphics::PathEllipse(const IRECT& r) { PathEllipse(r.MW(), r.MH(), 0.5f * r.W(), 0.5f * r.H()); }

void IGraphics::PathEllipse(float x, float y, float rx, float ry)
{
  // Four cubic quarters; 0.5523 places the control points of a circle's quarter.
  const float k = 0.5522847498f;
  const float ox = rx * k, oy = ry * k;
  // Starts at the top and runs through the right, bottom and left points, back to the top.
  PathMoveTo(x, y - ry);
  PathCubicBezierTo(x + ox, y - ry, x + rx, y - oy, x + rx, y);
  PathCubicBezierTo(x + rx, y + oy, x + ox, y + ry, x, y + ry);
  PathCubicBezierTo(x - ox, y + ry, x - rx, y + oy, x - rx, y);
  PathCubicBezierTo(x - rx, y - oy, x - ox, y - ry, x, y - ry);
  PathClose();
}

void IGraphics::PathCircle(float cx, float cy, float r) { PathEllipse(cx, cy, r, r); }

void IGraphics::PathConvexPolygon(const float* x, const float* y, int n)
{
  // n below 1 adds nothing. Each array must hold n values; one or two points give a closed path
  // with no area.
  if (n < 1)
    return;
  PathMoveTo(x[0], y[0]);
  for (int i = 1; i < n; ++i)
    PathLineTo(x[i], y[i]);
  PathClose();
}

void IGraphics::PathLine(float x1, float y1, float x2, float y2)
{
  // Adds to the current path without clearing it, so DrawGrid can gather many lines into one
  // stroke.
  PathMoveTo(x1, y1);
  PathLineTo(x2, y2);
}

void IGraphics::DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend,
                         float thickness)
{
  Stroked(*this, color, thickness, blend, [&] { PathLine(x1, y1, x2, y2); });
}

void IGraphics::DrawDottedLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend,
                               float thickness, float dashLen)
{
  Stroked(*this, color, thickness, blend, [&] { PathLine(x1, y1, x2, y2); }, Dashed(dashLen));
}

void IGraphics::DrawHorizontalLine(const IColor& color, const IRECT& bounds, float yFrac, const IBlend* blend,
                                   float thickness)
{
  // yFrac 0 is the bottom and 1 the top, clamped. E.g. bounds from 100 to 200 with 0.25 give y
  // 175.
  const float y = bounds.B - std::clamp(yFrac, 0.f, 1.f) * bounds.H();
  DrawLine(color, bounds.L, y, bounds.R, y, blend, thickness);
}

void IGraphics::DrawVerticalLine(const IColor& color, const IRECT& bounds, float xFrac, const IBlend* blend,
                                 float thickness)
{
  // xFrac 0 is the left edge, clamped. E.g. L 50, width 200 and 0.5 give x 150.
  const float x = bounds.L + std::clamp(xFrac, 0.f, 1.f) * bounds.W();
  DrawLine(color, x, bounds.T, x, bounds.B, blend, thickness);
}

void IGraphics::DrawHorizontalLine(const IColor& color, float yi, float xLo, float xHi, const IBlend* blend,
                                   float thickness)
{
  DrawLine(color, xLo, yi, xHi, yi, blend, thickness);
}

void IGraphics::DrawVerticalLine(const IColor& color, float xi, float yLo, float yHi, const IBlend* blend,
                                 float thickness)
{
  DrawLine(color, xi, yLo, xi, yHi, blend, thickness);
}

void IGraphics::DrawRadialLine(const IColor& color, float cx, float cy, float angle, float rMin, float rMax,
                               const IBlend* blend, float thickness)
{
  // Degrees from straight up, growing clockwise on screen. E.g. centre (100,100), angle 90 and
  // radii 10..40 draw from (110,100) to (140,100).
  const float a = ToRadians(angle);
  const float s = std::sin(a), c = std::cos(a);
  DrawLine(color, cx + rMin * s, cy - rMin * c, cx + rMax * s, cy - rMax * c, blend, thickness);
}

void IGraphics::DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend, float thickness)
{
  Stroked(*this, color, thickness, blend, [&] { PathRect(bounds); });
}

void IGraphics::FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend)
{
  Filled(*this, color, blend, [&] { PathRect(bounds); });
}

void IGraphics::DrawRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius, const IBlend* blend,
                              float thickness)
{
  DrawRoundRect(color, bounds, cornerRadius, cornerRadius, cornerRadius, cornerRadius, blend, thickness);
}

void IGraphics::DrawRoundRect(const IColor& color, const IRECT& bounds, float tl, float tr, float br, float bl,
                              const IBlend* blend, float thickness)
{
  Stroked(*this, color, thickness, blend, [&] { PathRoundRect(bounds, tl, tr, br, bl); });
}

void IGraphics::FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius, const IBlend* blend)
{
  FillRoundRect(color, bounds, cornerRadius, cornerRadius, cornerRadius, cornerRadius, blend);
}

void IGraphics::FillRoundRect(const IColor& color, const IRECT& bounds, float tl, float tr, float br, float bl,
                              const IBlend* blend)
{
  Filled(*this, color, blend, [&] { PathRoundRect(bounds, tl, tr, br, bl); });
}

void IGraphics::DrawEllipse(const IColor& color, const IRECT& bounds, const IBlend* blend, float thickness)
{
  Stroked(*this, color, thickness, blend, [&] { PathEllipse(bounds); });
}

void IGraphics::FillEllipse(const IColor& color, const IRECT& bounds, const IBlend* blend)
{
  Filled(*this, color, blend, [&] { PathEllipse(bounds); });
}

void IGraphics::DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend, float thickness)
{
  Stroked(*this, color, thickness, blend, [&] { PathCircle(cx, cy, r); });
}

void IGraphics::FillCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend)
{
  Filled(*this, color, blend, [&] { PathCircle(cx, cy, r); });
}

void IGraphics::DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2, const IBlend* blend,
                        float thickness)
{
  Stroked(*this, color, thickness, blend, [&] { PathArc(cx, cy, r, a1, a2); });
}

void IGraphics::FillArc(const IColor& color, float cx, float cy, float r, float a1, float a2, const IBlend* blend)
{
  // A pie slice: the path starts at the centre, so closing it joins the arc's end back to the
  // centre.
  Filled(*this, color, blend, [&] { PathMoveTo(cx, cy); PathArc(cx, cy, r, a1, a2); PathClose(); });
}

void IGraphics::DrawTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                             const IBlend* blend, float thickness)
{
  const float x[3] = {x1, x2, x3}, y[3] = {y1, y2, y3};
  DrawConvexPolygon(color, x, y, 3, blend, thickness);
}

void IGraphics::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                             const IBlend* blend)
{
  const float x[3] = {x1, x2, x3}, y[3] = {y1, y2, y3};
  FillConvexPolygon(color, x, y, 3, blend);
}

void IGraphics::DrawConvexPolygon(const IColor& color, const float* x, const float* y, int n, const IBlend* blend,
                                  float thickness)
{
  Stroked(*this, color, thickness, blend, [&] { PathConvexPolygon(x, y, n); });
}

void IGraphics::FillConvexPolygon(const IColor& color, const float* x, const float* y, int n, const IBlend* blend)
{
  Filled(*this, color, blend, [&] { PathConvexPolygon(x, y, n); });
}

void IGraphics::DrawData(const IColor& color, const IRECT& bounds, const float* normYPoints, int n,
                         const IBlend* blend, float thickness)
{
  // Fewer than two points draw nothing. The points are spread evenly across the width, with 0 at
  // the bottom and 1 at the top. E.g. 5 points over a width of 100 sit 25 apart.
  if (n < 2)
    return;
  PathClear();
  const float dx = bounds.W() / static_cast<float>(n - 1);
  PathMoveTo(bounds.L, bounds.B - bounds.H() * normYPoints[0]);
  for (int i = 1; i < n; ++i)
    PathLineTo(bounds.L + dx * i, bounds.B - bounds.H() * normYPoints[i]);
  PathStroke(color, thickness, IStrokeOptions(), blend);
}

void IGraphics::DrawGrid(const IColor& color, const IRECT& bounds, float gridSizeH, float gridSizeV,
                         const IBlend* blend, float thickness)
{
  // gridSizeH spaces the vertical lines and gridSizeV the horizontal ones; a step of zero or less
  // skips that direction. Lines start one step in and stop short of the far edge, so the border
  // isn't drawn. E.g. width 100 with step 30 gives x at L+30, 60 and 90.
  PathClear();
  if (gridSizeH > 0.f)
    for (float x = bounds.L + gridSizeH; x < bounds.R; x += gridSizeH)
      PathLine(x, bounds.T, x, bounds.B);
  if (gridSizeV > 0.f)
    for (float y = bounds.T + gridSizeV; y < bounds.B; y += gridSizeV)
      PathLine(bounds.L, y, bounds.R, y);
  PathStroke(color, thickness, IStrokeOptions(), blend);
}

void IGraphics::DrawDottedRect(const IColor& color, const IRECT& bounds, const IBlend* blend, float thickness,
                               float dashLen)
{
  Stroked(*this, color, thickness, blend, [&] { PathRect(bounds); }, Dashed(dashLen));
}

bool IGraphics::CheckLayer(const ILayerPtr& layer) const
{
  // A layer is usable only when present, valid, and made at the current total scale; any change of
  // scale forces a redraw.
  return layer && !layer->IsInvalid() && layer->Scale() == GetTotalScale();
}

// ---- Frames ----

double IGraphics::GetTimeMs() const
{
  // mClock, when set, replaces the steady clock. steady_clock never jumps with wall-clock changes,
  // so rest and quiet-time differences stay correct.
  if (mClock)
    return mClock();
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void IGraphics::NotifyDirty()
{
  // Only the first invalidation since SetAllControlsClean asks the window to repaint; later ones
  // just add rectangles.
  if (!mWindowInvalidated && mWindow)
  {
    mWindowInvalidated = true;
    mWindow->InvalidateWindow();
  }
}

void IGraphics::InvalidateArea(const IRECT& area)
{
  // Empty areas are dropped; others are padded by kDirtyMargin on each side.
  if (area.Empty())
    return;
  mInvalidAreas.push_back(area.GetPadded(kDirtyMargin));
  NotifyDirty();
}

bool IGraphics::IsDirty(std::vector<IRECT>& rects) const
{
  // The queued areas plus every dirty, non-empty control, the resizer and the overlays included,
  // each padded. Overlapping rectangles are not merged.
  rects = mInvalidAreas;
  auto add = [&](const IControl* c) {
    if (c && c->IsDirty() && !c->GetRECT().Empty())
      rects.push_back(c->GetRECT().GetPadded(kDirtyMargin));
  };
  for (const auto& c : mControls)
    add(c.get());
  add(mCornerResizer.get());
  add(mPopupControl.get());
  add(mTextEntryControl.get());
  add(mMessageBox.get());
  return !rects.empty();
}

void IGraphics::DrawControls(const IRECT& region)
{
  // Order: controls in attach order, then the resizer, menu, message box, text entry and finally
  // the tooltip, so each later one covers the ones before it. PrepareControlDraw runs before each
  // and once more at the end.
  auto draw = [&](IControl* c) {
    // The padded rectangle is tested, so a stroke reaching past the control's edge is redrawn too.
    if (!c || c->IsHidden() || !c->GetRECT().GetPadded(kDirtyMargin).Intersects(region))
      return;
    PrepareControlDraw();
    c->Draw(*this);
  };
  // A control placed with no area (pulled to nothing by a small editor) draws nothing.
  for (const auto& c : mControls)
    if (c->GetRECT().HasArea())
      draw(c.get());
  draw(mCornerResizer.get());
  if (ShowingPopupMenu())
    draw(mPopupControl.get());
  if (ShowingMessageBox())
    draw(mMessageBox.get());
  if (ShowingTextEntry())
    draw(mTextEntryControl.get());
  PrepareControlDraw();
  if (mShowingTooltip && mTooltipRECT.Intersects(region))
    DrawTooltip();
  PrepareControlDraw();
}

namespace
{
IText TooltipText() { return IText(13.f, IColor(255, 230, 232, 234), "Roboto-Regular", EAlign::Near, EVAlign::Top); }
constexpr float kTooltipPad = 6.f;
constexpr float kTooltipMaxW = 320.f;
} // namespace

void IGraphics::DrawTooltip()
{
  // The text is wrapped with the same font, width and padding that ProcessFrame used to size
  // mTooltipRECT, so it fits the box that was measured.
  if (!mMouseOver)
    return;
  const IText text = TooltipText();
  const std::string str = JoinLines(WrapText(text, mMouseOver->GetTooltip(), kTooltipMaxW));
  FillRoundRect(IColor(240, 28, 30, 32), mTooltipRECT, 3.f);
  DrawRoundRect(IColor(255, 90, 92, 96), mTooltipRECT, 3.f);
  DrawText(text, str.c_str(), mTooltipRECT.GetPadded(-kTooltipPad));
}

bool IGraphics::ProcessFrame()
{
  // Animating controls are collected first, and each function is read again just before its call,
  // so one cleared in the meantime is not run.
  std::vector<IControl*> animating;
  for (const auto& c : mControls)
    if (c->GetAnimationFunction())
      animating.push_back(c.get());
  if (mCornerResizer && mCornerResizer->GetAnimationFunction())
    animating.push_back(mCornerResizer.get());
  for (IControl* c : animating)
    if (const IAnimationFunction func = c->GetAnimationFunction())
      func(c);
  // Menus retired by PromptUserInput are freed here, one frame after they were replaced.
  mRetiredMenus.clear();
  desktop::ReapFinishedPrograms();
  // A wheel burst ends after a quiet time.
  if (mWheelControl && !mMouseCapture && GetTimeMs() - mWheelLastMs >= kWheelGestureQuietMs)
    EndGestures();

  const bool overlays = ShowingPopupMenu() || ShowingTextEntry() || ShowingMessageBox();
  // A tooltip appears only when tooltips are enabled, none is showing, the hovered control has
  // non-empty tooltip text, nothing is pressed and no overlay is up, after mTooltipDelayMs of
  // rest.
  if (mEnableTooltips && !mShowingTooltip && mMouseOver && !mMouseCapture && !overlays && *mMouseOver->GetTooltip() &&
      GetTimeMs() - mMouseRestStartMs >= mTooltipDelayMs)
  {
    const IText text = TooltipText();
    const std::string str = JoinLines(WrapText(text, mMouseOver->GetTooltip(), kTooltipMaxW));
    IRECT box;
    MeasureText(text, str.c_str(), box);
    const float w = box.W() + 2.f * kTooltipPad, h = box.H() + 2.f * kTooltipPad;
    // Placed 12 to the right of and 18 below the pointer. Past the right edge it is pushed left,
    // never below 0; past the bottom it flips above the pointer. E.g. width 400, box width 150 and
    // pointer x 300 give x 250.
    float x = mMouseX + 12.f, y = mMouseY + 18.f;
    if (x + w > Width())
      x = std::max(0.f, Width() - w);
    if (y + h > Height())
      y = std::max(0.f, mMouseY - 6.f - h);
    mTooltipRECT = IRECT(x, y, x + w, y + h);
    mShowingTooltip = true;
    InvalidateArea(mTooltipRECT);
  }

  // Only whether anything needs painting is returned; the rectangles are dropped here.
  std::vector<IRECT> rects;
  return IsDirty(rects);
}

} // namespace igraphics
} // namespace iplug
