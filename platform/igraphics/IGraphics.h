#pragma once
// The editor's graphics context as the plug-in side sees it. A concrete editor implements it.
//
// Besides the operations the plug-in calls, the context keeps the control list and dispatches the
// mouse and keys (edit gestures around a press, hit testing, mouse-over, double clicks), tracks
// what must be repainted, shows the overlays drawn inside the editor (popup menus, text entry,
// message boxes, tooltips), starts the desktop's file dialogs and URL opener, loads fonts, SVG and
// bitmaps, and offers the drawing operations. Coordinates are editor units: the base-size pixels,
// multiplied by the draw scale on screen. The drawing operations do nothing here; a concrete
// context draws them.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphicsStructs.h"
#include "platform/igraphics/IPopupMenu.h"
#include "platform/iplug/IPlugExport.h"
#include "platform/iplug/WDL_String.h"

namespace iplug
{
namespace igraphics
{

class IGraphicsWindowClient;
class IGraphicsWindow;
class IGEditorDelegate;
class ICornerResizerControl;
class IPopupMenuControl;
class ITextEntryControl;
class IMessageBoxControl;

// A cached drawing of a control: drawn once between StartLayer and EndLayer, then painted with
// DrawLayer until it is invalidated or the draw scale changes.
class ILayer
{
public:
  ILayer(std::shared_ptr<APIBitmap> bitmap, const IRECT& bounds, IControl* control, float scale)
    : mBitmap(std::move(bitmap)), mRECT(bounds), mControl(control), mScale(scale)
  {
  }
  void Invalidate() { mInvalid = true; }
  bool IsInvalid() const { return mInvalid; }
  const IRECT& Bounds() const { return mRECT; }
  float Scale() const { return mScale; }
  const std::shared_ptr<APIBitmap>& Bitmap() const { return mBitmap; }
  IControl* GetControl() const { return mControl; }

private:
  std::shared_ptr<APIBitmap> mBitmap;
  IRECT mRECT;
  IControl* mControl;
  float mScale;
  bool mInvalid = false;
};

using ILayerPtr = std::unique_ptr<ILayer>;

// Called with the chosen file name (full path) and its folder; both empty when cancelled.
using IFileDialogCompletionHandlerFunc = std::function<void(const WDL_String& fileName, const WDL_String& path)>;
using IMsgBoxCompletionHandlerFunc = std::function<void(EMsgBoxResult result)>;
// Answers a file dialog in place of the desktop (test harnesses): true and a path, or false to cancel.
using IFileDialogAnswerFunc =
  std::function<bool(EFileAction action, const char* folder, const char* ext, std::string& path)>;
// Opens an address in place of the desktop's opener; true when it was opened.
using IOpenURLFunc = std::function<bool(const char* url)>;

class K3_BACKEND_API IGraphics
{
public:
  IGraphics();
  IGraphics(IGEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;
  virtual ~IGraphics();

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual float GetDrawScale() const = 0;
  virtual int FPS() const { return 60; }
  virtual void Resize(int width, int height, float scale) = 0;
  virtual int NControls() const = 0;

  // Updates every control linked to the parameter.
  virtual void SetParameterValueFromDelegate(int paramIdx, double value, bool normalized) = 0;
  // Hands a message to the control with the given tag.
  virtual void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize, const void* data) = 0;

  virtual void EnableTooltips(bool enable) {}
  virtual bool ShowingPopupOrTextEntry() const { return false; }

  // Native window attachment; the parent is the host's window id.
  virtual void* OpenWindow(void* parent) { return nullptr; }
  virtual void CloseWindow() {}
  // What a native window draws and sends events to; null for a context without one.
  virtual IGraphicsWindowClient* GetWindowClient() { return nullptr; }

  // ---- The framework ----

  IGEditorDelegate* GetDelegate() const { return mDelegate; }
  IRECT GetBounds() const { return IRECT(0.f, 0.f, static_cast<float>(Width()), static_cast<float>(Height())); }
  // The host's content scale (HiDPI factor); pixels per editor unit = draw scale x screen scale.
  float GetScreenScale() const { return mScreenScale; }
  float GetTotalScale() const { return GetDrawScale() * mScreenScale; }

  // Controls, in attach order; the context owns them. The corner resizer and the overlays are not
  // in this list.
  IControl* AttachControl(IControl* control, int ctrlTag = kNoTag, const char* group = "");
  IControl* GetControl(int idx) const;
  IControl* GetControlWithTag(int ctrlTag) const;
  int GetControlIdx(const IControl* control) const;
  void RemoveAllControls();
  void ForAllControlsFunc(const std::function<void(IControl*)>& func) const;
  // Every control with a slot linked to the parameter, with that slot.
  void ForControlWithParam(int paramIdx, const std::function<void(IControl*, int valIdx)>& func) const;
  void ForControlInGroup(const char* group, const std::function<void(IControl*)>& func) const;
  void SetAllControlsDirty();
  void SetAllControlsClean();
  // Redraws the controls of the parameter (their texts follow a changed unit), without action.
  void SetControlsDirtyForParam(int paramIdx);
  // Sets the value of the control with the tag, as the plug-in does.
  void SendControlValueFromDelegate(int ctrlTag, double normalizedValue);
  // After caller sent a value: the other controls of the same parameters take it.
  void UpdatePeers(IControl* caller, int valIdx);

  // The corner resizer, drawn above the controls and tried first for the mouse. With
  // layoutOnResize every resize runs the editor's layout function again.
  void AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode mode = EUIResizerMode::Scale,
                           bool layoutOnResize = false);
  ICornerResizerControl* GetCornerResizer() const { return mCornerResizer.get(); }
  EUIResizerMode GetResizerMode() const { return mResizerMode; }
  void SetResizerMode(EUIResizerMode mode) { mResizerMode = mode; }
  bool GetLayoutOnResize() const { return mLayoutOnResize; }
  // The resizer's drag: the mouse resizes or rescales the editor until the button is released.
  void StartDragResize();
  bool GetResizingInProcess() const { return mResizingInProcess; }

  void SetSizeConstraints(int widthLo, int widthHi, int heightLo, int heightHi);
  void SetScaleConstraints(float lo, float hi);
  int GetMinWidth() const { return mMinWidth; }
  int GetMaxWidth() const { return mMaxWidth; }
  int GetMinHeight() const { return mMinHeight; }
  int GetMaxHeight() const { return mMaxHeight; }
  float GetMinScale() const { return mMinScale; }
  float GetMaxScale() const { return mMaxScale; }
  // The size and scale kept inside the constraints (unchanged while none are set).
  void ConstrainSize(int& width, int& height) const;
  float ConstrainScale(float scale) const;

  void AttachTextEntryControl();
  void AttachPopupMenuControl();
  void EnableMouseOver(bool enable) { mEnableMouseOver = enable; }
  bool MouseOverEnabled() const { return mEnableMouseOver; }
  void EnableMultiTouch(bool) {}
  bool TooltipsEnabled() const { return mEnableTooltips; }
  // The control whose tooltip shows; none while no tooltip shows.
  IControl* GetTooltipControl() const { return mShowingTooltip ? mMouseOver : nullptr; }
  // Tooltips show after the pointer rested this long over a control.
  void SetTooltipDelay(double ms) { mTooltipDelayMs = ms; }

  // Mouse and keys in editor coordinates; the window client converts from window pixels.
  void OnMouseDown(float x, float y, const IMouseMod& mod);
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  // Pointer motion without a button.
  void OnMouseOver(float x, float y, const IMouseMod& mod);
  // The pointer left the editor.
  void OnMouseOut();
  void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
  bool OnKeyDown(float x, float y, const IKeyPress& key);
  // True when the control under (x, y) took the file.
  bool OnDrop(const char* str, float x, float y);
  // A drop at (x, y) that ended without a file: the control there that takes drops hears why.
  void OnDropRefused(const char* why, float x, float y);
  // Whether a file dropped at (x, y) would reach a control that takes drops.
  bool TakesDrop(float x, float y) const;
  // The topmost control at (x, y) that takes the mouse: shown, enabled (or taking mouse events while
  // disabled), not ignoring the mouse, and hit; with mouseOver the disabled ones that want hover count.
  IControl* GetMouseControl(float x, float y, bool mouseOver = false) const;
  IControl* GetMouseOverControl() const { return mMouseOver; }
  IControl* GetCapturedControl() const { return mMouseCapture; }
  // Opens the host's edit gesture of one parameter for the input in progress (once per input): a
  // press closes it with the release, a burst of wheel notches after a quiet time (or when another
  // control is pressed or the editor closes), a double click when its handler returns.
  void BeginGesture(int paramIdx);
  // Whether the values the control sends now go inside gestures that the input in progress opens
  // and closes: its press, its wheel burst or its double click.
  bool HoldsGesturesFor(const IControl* control) const
  {
    return control && (control == mMouseCapture || control == mWheelControl || control == mDblClickControl);
  }
  // Wheel notches further apart than this start a new gesture.
  static constexpr double kWheelGestureQuietMs = 300.0;

  // Prompts and overlays.
  void PromptUserInput(IControl& control, const IRECT& bounds, int valIdx);
  // Shows the menu for the control; the menu must live until the selection is reported.
  IPopupMenu* CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx = 0);
  void CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str = "",
                       int valIdx = 0);
  bool ShowingPopupMenu() const;
  bool ShowingTextEntry() const;
  bool ShowingMessageBox() const;
  IPopupMenuControl* GetPopupMenuControl() const { return mPopupControl.get(); }
  ITextEntryControl* GetTextEntryControl() const { return mTextEntryControl.get(); }
  // The message box control (null before the first box).
  IMessageBoxControl* GetMessageBoxControl() const { return mMessageBox.get(); }
  // The bounds of a popup-menu item to click to reach the item with this text: the item itself
  // (final; a submenu's own entry opens it) or the entry that opens the submenu holding it. False
  // when no open menu leads to it.
  // With wheel given, an entry scrolled out of view gives the wheel step (+1 or -1) to send at
  // bounds to bring it nearer.
  bool FindPopupMenuItem(const char* text, IRECT& bounds, bool& final, float* wheel = nullptr);
  // A message box inside the editor; the result arrives through the completion handler.
  EMsgBoxResult ShowMessageBox(const char* str, const char* title, EMsgBoxType type = kMB_OK,
                               IMsgBoxCompletionHandlerFunc completionHandler = nullptr);
  // A file dialog. The desktop's own dialog (zenity or kdialog) blocks until it closes and fills
  // fileName and path before the handler runs; without one an in-editor path entry opens and this
  // returns at once with both empty, the handler running when the entry is confirmed or cancelled.
  void PromptForFile(WDL_String& fileName, WDL_String& path, EFileAction action = EFileAction::Open,
                     const char* ext = "", IFileDialogCompletionHandlerFunc completionHandler = nullptr);
  void PromptForDirectory(WDL_String& dir, IFileDialogCompletionHandlerFunc completionHandler = nullptr);
  void SetFileDialogAnswerFunc(IFileDialogAnswerFunc func) { mFileDialogAnswer = std::move(func); }
  // Opens an address or a path with the desktop's opener (xdg-open, given as one argument).
  bool OpenURL(const char* url, const char* msgWindowTitle = nullptr, const char* confirmMsg = nullptr,
               const char* errMsgOnFailure = nullptr);
  bool RevealPathInExplorerOrFinder(WDL_String& path, bool select = false);
  void SetOpenURLFunc(IOpenURLFunc func) { mOpenURL = std::move(func); }
  void SetMouseCursor(ECursor cursor);
  ECursor GetMouseCursor() const { return mCursor; }
  void HideMouseCursor(bool hide = true, bool lock = true) {}

  // Resources, found by file name in the resource folder (the bundle's Contents/Resources).
  // "fontaudio.ttf" is not shipped: its few glyphs are drawn as the context's own vector icons.
  bool LoadFont(const char* fontID, const char* fileNameOrResID);
  ISVG LoadSVG(const char* fileNameOrResID, const char* units = "px", float dpi = 72.f);
  IBitmap LoadBitmap(const char* fileNameOrResID, int nStates = 1, bool framesAreHorizontal = false,
                     int targetScale = 0);
  void SetResourcePath(const char* path) { mResourcePath = path ? path : ""; }
  // The folder new contexts look in; by default the Contents/Resources of the bundle that holds
  // this code. A harness that links the plug-in into its own program names the bundle's folder.
  static void SetDefaultResourcePath(const char* path);
  const char* GetResourcePath() const { return mResourcePath.c_str(); }
  // The full path of a resource; false when it does not exist.
  bool LocateResource(const char* name, std::string& path) const;
  bool HasFont(const char* fontID) const;

  // ---- Drawing (no-ops in this class) ----
  // Text: the size is the font's line height (ascender to descender); "\n" breaks lines.
  virtual void DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend = nullptr) {}
  // Returns the width; bounds becomes the text's box placed in bounds by the text's alignment.
  virtual float MeasureText(const IText& text, const char* str, IRECT& bounds) const;
  // The text broken into lines at its "\n" and between words so that no line is wider than maxW; a
  // word wider than that alone (a long path) is broken after its last "/" that fits, else where it
  // stops fitting.
  std::vector<std::string> WrapText(const IText& text, const std::string& str, float maxW) const;
  // The length of word's longest start that fits maxW (at least one character), ended after its
  // last "/" when it has one.
  size_t FittingPrefix(const IText& text, const std::string& word, float maxW) const;
  virtual void DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend = nullptr) {}
  virtual void DrawRotatedSVG(const ISVG& svg, float destCtrX, float destCtrY, float width, float height,
                              double angle, const IBlend* blend = nullptr)
  {
  }
  // Frame `frame` (1-based for multi-frame bitmaps, 0 or 1 for one frame) scaled into bounds.
  virtual void DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame = 1, const IBlend* blend = nullptr) {}
  void DrawFittedBitmap(const IBitmap& bitmap, const IRECT& bounds, const IBlend* blend = nullptr)
  {
    DrawBitmap(bitmap, bounds, 1, blend);
  }

  virtual void PathClear() {}
  virtual void PathClose() {}
  virtual void PathMoveTo(float x, float y) {}
  virtual void PathLineTo(float x, float y) {}
  virtual void PathCubicBezierTo(float c1x, float c1y, float c2x, float c2y, float x2, float y2) {}
  virtual void PathQuadraticBezierTo(float cx, float cy, float x2, float y2) {}
  // An arc around (cx, cy) from angle a1 to a2 (degrees, 0 up, clockwise).
  virtual void PathArc(float cx, float cy, float r, float a1, float a2, EWinding winding = EWinding::CW) {}
  virtual void PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options = IStrokeOptions(),
                          const IBlend* blend = nullptr)
  {
  }
  virtual void PathFill(const IPattern& pattern, const IFillOptions& options = IFillOptions(),
                        const IBlend* blend = nullptr)
  {
  }
  // Clips all further drawing of the current control to r (an empty rectangle: no clip).
  virtual void PathClipRegion(const IRECT& r = IRECT()) {}
  // Coarser edge smoothing for the current control's long paths (traces of many points): much
  // cheaper to rasterise, nearly the same look. Every control starts with the full smoothing.
  virtual void PathFastAntialias(bool fast) {}
  virtual void PathTransformSave() {}
  virtual void PathTransformRestore() {}
  virtual void PathTransformTranslate(float x, float y) {}
  virtual void PathTransformScale(float x, float y) {}
  virtual void PathTransformRotate(float angle) {}

  void PathRect(const IRECT& r);
  void PathRoundRect(const IRECT& r, float cr);
  void PathRoundRect(const IRECT& r, float tl, float tr, float br, float bl);
  void PathEllipse(const IRECT& r);
  void PathEllipse(float x, float y, float rx, float ry);
  void PathCircle(float cx, float cy, float r);
  void PathConvexPolygon(const float* x, const float* y, int n);
  void PathLine(float x1, float y1, float x2, float y2);

  void DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend = nullptr,
                float thickness = 1.f);
  void DrawDottedLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend = nullptr,
                      float thickness = 1.f, float dashLen = 2.f);
  // A line across bounds at the fraction yFrac of its height from the bottom (clamped to 0..1).
  void DrawHorizontalLine(const IColor& color, const IRECT& bounds, float yFrac, const IBlend* blend = nullptr,
                          float thickness = 1.f);
  // A line down bounds at the fraction xFrac of its width from the left (clamped to 0..1).
  void DrawVerticalLine(const IColor& color, const IRECT& bounds, float xFrac, const IBlend* blend = nullptr,
                        float thickness = 1.f);
  void DrawHorizontalLine(const IColor& color, float yi, float xLo, float xHi, const IBlend* blend = nullptr,
                          float thickness = 1.f);
  void DrawVerticalLine(const IColor& color, float xi, float yLo, float yHi, const IBlend* blend = nullptr,
                        float thickness = 1.f);
  // A line on the ray from (cx, cy) at the angle, from radius rMin to rMax.
  void DrawRadialLine(const IColor& color, float cx, float cy, float angle, float rMin, float rMax,
                      const IBlend* blend = nullptr, float thickness = 1.f);
  void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr, float thickness = 1.f);
  void FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr);
  void DrawRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius = 5.f, const IBlend* blend = nullptr,
                     float thickness = 1.f);
  void DrawRoundRect(const IColor& color, const IRECT& bounds, float tl, float tr, float br, float bl,
                     const IBlend* blend = nullptr, float thickness = 1.f);
  void FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius = 5.f, const IBlend* blend = nullptr);
  void FillRoundRect(const IColor& color, const IRECT& bounds, float tl, float tr, float br, float bl,
                     const IBlend* blend = nullptr);
  void DrawEllipse(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr, float thickness = 1.f);
  void FillEllipse(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr);
  void DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend = nullptr,
                  float thickness = 1.f);
  void FillCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend = nullptr);
  void DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2, const IBlend* blend = nullptr,
               float thickness = 1.f);
  // A pie slice from the centre.
  void FillArc(const IColor& color, float cx, float cy, float r, float a1, float a2, const IBlend* blend = nullptr);
  void DrawTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                    const IBlend* blend = nullptr, float thickness = 1.f);
  void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                    const IBlend* blend = nullptr);
  void DrawConvexPolygon(const IColor& color, const float* x, const float* y, int n, const IBlend* blend = nullptr,
                         float thickness = 1.f);
  void FillConvexPolygon(const IColor& color, const float* x, const float* y, int n, const IBlend* blend = nullptr);
  // A polyline through n values (0..1, bottom to top) spread across bounds.
  void DrawData(const IColor& color, const IRECT& bounds, const float* normYPoints, int n,
                const IBlend* blend = nullptr, float thickness = 1.f);
  void DrawGrid(const IColor& color, const IRECT& bounds, float gridSizeH, float gridSizeV,
                const IBlend* blend = nullptr, float thickness = 1.f);
  void DrawDottedRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr,
                      float thickness = 1.f, float dashLen = 2.f);

  // Layers: StartLayer, draw, EndLayer gives the layer; CheckLayer says whether it can still be
  // painted (not invalidated, same scale); DrawLayer paints it.
  virtual void StartLayer(IControl* control, const IRECT& r, bool cacheable = false) {}
  virtual ILayerPtr EndLayer() { return nullptr; }
  bool CheckLayer(const ILayerPtr& layer) const;
  virtual void DrawLayer(const ILayerPtr& layer, const IBlend* blend = nullptr) {}
  // Draws into a kept layer again (its pixels stay), up to the next EndLayer, which gives it back;
  // false (and the layer untouched) when it cannot be painted any more.
  virtual bool ResumeLayer(ILayerPtr& layer) { return false; }
  // Moves a layer's pixels dxPx whole pixels right (left when negative); what moves in is
  // transparent.
  virtual void ScrollLayer(const ILayerPtr& layer, int dxPx) {}

  // ---- Frames ----

  // The rectangles that changed since the last paint (dirty controls and areas left by moved or
  // hidden ones); false when nothing did.
  bool IsDirty(std::vector<IRECT>& rects) const;
  // Draws every shown control that meets the region, then the resizer, the overlays and the
  // tooltip. The concrete context sets up the target first and marks all clean after.
  void DrawControls(const IRECT& region);
  // One frame: animations, the tooltip timer, finished child processes. True when a paint is due.
  bool ProcessFrame();
  // Milliseconds of the context's clock (steady clock unless a harness sets its own).
  double GetTimeMs() const;
  void SetClock(std::function<double()> msClock) { mClock = std::move(msClock); }
  // The area needs painting.
  void InvalidateArea(const IRECT& area);
  // A control became dirty: the window is asked to paint at its next frame.
  void NotifyDirty();
  // The window that shows this context, or null.
  IGraphicsWindow* GetWindow() const { return mWindow; }

protected:
  // Size and scale change; with requestWindow the native window is asked to follow. A change to
  // the same size and scale does nothing. Runs the layout again when the resizer asked for it.
  void DoResize(int width, int height, float scale, bool requestWindow);
  virtual void OnScaleChanged() {}
  // The tooltip bubble, drawn last.
  void DrawTooltip();
  // Resets the clip, the transform and the path before each control draws.
  virtual void PrepareControlDraw() {}
  // Backend hooks for loading; false / invalid when the file cannot be read.
  virtual bool LoadAPIFont(const char* fontID, const std::string& path) { return false; }
  virtual bool LoadAPIIconFont(const char* fontID, const char* fileName) { return false; }
  virtual ISVG LoadAPISVG(const std::string& path, float dpi) { return ISVG(); }
  virtual IBitmap LoadAPIBitmap(const std::string& path, int nStates, bool framesAreHorizontal) { return IBitmap(); }
  bool FontLoaded(const char* fontID) const;
  void EndDragResize();
  void ShowInEditorFileEntry(EFileAction action, const char* folder, const char* ext,
                             IFileDialogCompletionHandlerFunc completionHandler);
  void BeginGestures(IControl* control);
  void EndGestures();
  // Asks the window for a size in pixels, which is remembered: the host may answer late, after
  // later requests, or out of order, and such an answer is not a size the host chose.
  bool RequestWindowSize(int width, int height);
  // Whether the editor asked for this window size lately.
  bool AskedForWindowSize(int width, int height) const;
  // Closes the overlays, ends open gestures and destroys the controls.
  void ReleaseControls();

  IGEditorDelegate* mDelegate = nullptr;
  IGraphicsWindow* mWindow = nullptr;
  int mWidth = 0;
  int mHeight = 0;
  int mFPS = 60;
  float mDrawScale = 1.f;
  float mScreenScale = 1.f;

  std::vector<std::unique_ptr<IControl>> mControls;
  std::unique_ptr<ICornerResizerControl> mCornerResizer;
  std::unique_ptr<IPopupMenuControl> mPopupControl;
  std::unique_ptr<ITextEntryControl> mTextEntryControl;
  std::unique_ptr<IMessageBoxControl> mMessageBox;
  // The menu of a value prompt (the display texts of a parameter).
  std::unique_ptr<IPopupMenu> mPromptMenu;

  IControl* mMouseCapture = nullptr;
  IControl* mMouseOver = nullptr;
  std::vector<int> mGestureParams;
  // The control of the wheel burst whose gestures are open, and the time of its last notch.
  IControl* mWheelControl = nullptr;
  double mWheelLastMs = 0.0;
  // The control whose double click is being handled.
  IControl* mDblClickControl = nullptr;
  float mMouseX = 0.f, mMouseY = 0.f;
  bool mEnableMouseOver = false;
  bool mEnableTooltips = false;
  double mTooltipDelayMs = 500.0;
  double mMouseRestStartMs = 0.0;
  bool mShowingTooltip = false;
  IRECT mTooltipRECT;

  EUIResizerMode mResizerMode = EUIResizerMode::Scale;
  bool mLayoutOnResize = false;
  bool mResizingInProcess = false;
  float mResizeStartScale = 1.f;
  float mResizeStartX = 0.f, mResizeStartY = 0.f;
  float mResizeStartMouseX = 0.f, mResizeStartMouseY = 0.f;
  int mResizeStartW = 0, mResizeStartH = 0;
  int mMinWidth = 0, mMaxWidth = 0, mMinHeight = 0, mMaxHeight = 0;
  float mMinScale = 0.f, mMaxScale = 0.f;
  bool mInLayout = false;
  // The window sizes asked for lately, the newest last.
  static constexpr size_t kAskedWindowSizesKept = 64;
  std::vector<std::pair<int, int>> mAskedWindowSizes;

  std::vector<IRECT> mInvalidAreas;
  bool mWindowInvalidated = false;
  ECursor mCursor = ECursor::ARROW;
  std::string mResourcePath;
  std::vector<std::string> mFontIDs;
  std::map<std::string, ISVG> mSVGCache;
  std::map<std::string, IBitmap> mBitmapCache;
  // Prompt menus replaced while their selection was being reported; freed at the next frame.
  std::vector<std::unique_ptr<IPopupMenu>> mRetiredMenus;
  std::function<double()> mClock;
  IFileDialogAnswerFunc mFileDialogAnswer;
  IOpenURLFunc mOpenURL;
};

// The platform's graphics context for an editor of width x height at the draw scale, redrawn fps
// times a second (60 when 0).
IGraphics* MakeGraphics(IGEditorDelegate& dlg, int width, int height, int fps = 0, float scale = 1.f);

} // namespace igraphics
} // namespace iplug
