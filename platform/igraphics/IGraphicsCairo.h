#pragma once
// The concrete graphics context: draws with cairo (text through cairo's FreeType fonts, SVG through
// librsvg, bitmaps decoded by stb_image) and is the window client that a native window, or a
// headless harness with an image surface, paints and feeds with events.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>

#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/IGraphicsWindow.h"

namespace iplug
{
namespace igraphics
{

class IGraphicsCairo : public IGraphics, public IGraphicsWindowClient
{
public:
  IGraphicsCairo(IGEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);
  ~IGraphicsCairo() override;

  // IGraphics
  int Width() const override { return mWidth; }
  int Height() const override { return mHeight; }
  float GetDrawScale() const override { return mDrawScale; }
  int FPS() const override { return mFPS; }
  void Resize(int width, int height, float scale) override { DoResize(width, height, scale, true); }
  int NControls() const override { return static_cast<int>(mControls.size()); }
  void SetParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;
  void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize, const void* data) override;
  void EnableTooltips(bool enable) override;
  bool ShowingPopupOrTextEntry() const override { return ShowingPopupMenu() || ShowingTextEntry(); }
  void CloseWindow() override;
  IGraphicsWindowClient* GetWindowClient() override { return this; }

  void DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend = nullptr) override;
  float MeasureText(const IText& text, const char* str, IRECT& bounds) const override;
  void DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend = nullptr) override;
  void DrawRotatedSVG(const ISVG& svg, float destCtrX, float destCtrY, float width, float height, double angle,
                      const IBlend* blend = nullptr) override;
  void DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame = 1, const IBlend* blend = nullptr) override;

  void PathClear() override;
  void PathClose() override;
  void PathMoveTo(float x, float y) override;
  void PathLineTo(float x, float y) override;
  void PathCubicBezierTo(float c1x, float c1y, float c2x, float c2y, float x2, float y2) override;
  void PathQuadraticBezierTo(float cx, float cy, float x2, float y2) override;
  void PathArc(float cx, float cy, float r, float a1, float a2, EWinding winding = EWinding::CW) override;
  void PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options = IStrokeOptions(),
                  const IBlend* blend = nullptr) override;
  void PathFill(const IPattern& pattern, const IFillOptions& options = IFillOptions(),
                const IBlend* blend = nullptr) override;
  void PathClipRegion(const IRECT& r = IRECT()) override;
  void PathFastAntialias(bool fast) override;
  void PathTransformSave() override;
  void PathTransformRestore() override;
  void PathTransformTranslate(float x, float y) override;
  void PathTransformScale(float x, float y) override;
  void PathTransformRotate(float angle) override;

  void StartLayer(IControl* control, const IRECT& r, bool cacheable = false) override;
  ILayerPtr EndLayer() override;
  void DrawLayer(const ILayerPtr& layer, const IBlend* blend = nullptr) override;
  bool ResumeLayer(ILayerPtr& layer) override;
  void ScrollLayer(const ILayerPtr& layer, int dxPx) override;

  // IGraphicsWindowClient
  int WindowWidth() const override;
  int WindowHeight() const override;
  bool PaintWindow(cairo_t* cr, bool full) override;
  bool PaintedArea(int& x, int& y, int& w, int& h) const override;
  void OnWindowMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnWindowMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnWindowMouseMove(float x, float y, const IMouseMod& mod) override;
  void OnWindowMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnWindowMouseWheel(float x, float y, const IMouseMod& mod, float delta) override;
  void OnWindowMouseOut() override;
  bool OnWindowKeyDown(float x, float y, const IKeyPress& key) override;
  bool WindowTakesDrop(float x, float y) override;
  bool OnWindowDrop(const char* path, float x, float y) override;
  void OnWindowDropRefused(const char* why, float x, float y) override;
  bool OnWindowFrame() override;
  void OnWindowResized(int width, int height) override;
  void OnWindowContentScale(float scale) override;
  void ConstrainWindowSize(int& width, int& height) const override;
  void SetWindow(IGraphicsWindow* window) override;

  struct Font;

protected:
  void OnScaleChanged() override;
  void PrepareControlDraw() override;
  bool LoadAPIFont(const char* fontID, const std::string& path) override;
  bool LoadAPIIconFont(const char* fontID, const char* fileName) override;
  ISVG LoadAPISVG(const std::string& path, float dpi) override;
  IBitmap LoadAPIBitmap(const std::string& path, int nStates, bool framesAreHorizontal) override;

private:
  const Font* FindFont(const char* fontID) const;
  // Selects the font at the text's size on cr; returns the font used.
  const Font* SelectFont(cairo_t* cr, const IText& text) const;
  void SetSource(const IPattern& pattern, const IBlend* blend);
  void ApplyBlendOperator(const IBlend* blend);
  void ApplyRegionClip();
  void DrawIconText(const Font& font, const IText& text, const char* str, const IRECT& bounds, const IBlend* blend);
  // cairo keeps a context in an error state for good (an invalid font size, say): such a context is
  // replaced by a new one on its surface, never drawn or measured with again.
  void ReplaceBrokenContext();
  cairo_t* MeasureContext() const;

  // The window was left at a size the editor asked for earlier: the next frame asks again for the
  // editor's own size (never from inside the host's report).
  bool mWindowSizeBehind = false;
  cairo_t* mCtx = nullptr;
  // The surface mCtx draws on, and the window's context of the paint under way (not ours to destroy).
  cairo_surface_t* mCtxTarget = nullptr;
  cairo_t* mWindowCtx = nullptr;
  // A context on a tiny surface, for measuring outside a paint.
  mutable cairo_t* mMeasureCtx = nullptr;
  cairo_surface_t* mMeasureSurface = nullptr;
  cairo_matrix_t mBaseMatrix;
  std::vector<cairo_matrix_t> mTransformStack;
  // The paint's clip in window pixels.
  std::vector<IRECT> mRegionPx;

  struct LayerFrame
  {
    cairo_t* previous;
    cairo_surface_t* previousTarget;
    cairo_surface_t* surface;
    IRECT bounds;
    IControl* control;
    cairo_matrix_t baseMatrix;
    std::vector<IRECT> regionPx;
  };
  std::vector<LayerFrame> mLayerStack;
  // Window pixels of the last paint.
  IRECT mPaintedPx;
  // Draws into surface (owned by the frame) for the layer of r, up to EndLayer.
  void BeginLayerFrame(IControl* control, const IRECT& r, cairo_surface_t* surface);
  // Replaces the gradient source (pattern at weight) of the fill about to be made by an image of
  // it over the fill's window pixels, kept for the next fills of the same gradient: cairo fills
  // with a gradient one pixel row or box at a time, slowly, but copies image pixels fast. The
  // pixels come out the same (edge pixels to within one step).
  void UseGradientImage(const IPattern& pattern, float weight);
  // An image kept between frames, the least recently used going first when there are many.
  struct KeptImage
  {
    cairo_surface_t* surface = nullptr;
    uint64_t used = 0;
    KeptImage() = default;
    KeptImage(const KeptImage&) = delete;
    KeptImage& operator=(const KeptImage&) = delete;
    ~KeptImage();
  };
  // A new entry in images, making room when it holds max.
  template <class T>
  static T* AddKeptImage(std::vector<std::unique_ptr<T>>& images, size_t max)
  {
    if (images.size() >= max)
      images.erase(std::min_element(images.begin(), images.end(),
                                    [](const auto& a, const auto& b) { return a->used < b->used; }));
    images.push_back(std::make_unique<T>());
    return images.back().get();
  }
  struct GradientImage : KeptImage
  {
    IPattern pattern;
    float weight = 1.f;
    cairo_matrix_t matrix{};
    IRECT rect; // window pixels
  };
  static constexpr size_t kMaxGradientImages = 32;
  // Draws the picture from an image of it made at its first draw at this size and place within
  // the window's pixels (rsvg draws a picture slowly); false when it is drawn turned.
  bool DrawSVGImage(const ISVG& svg, const IRECT& bounds, const IBlend* blend);
  struct SVGImage : KeptImage
  {
    const APISVG* svg = nullptr;
    std::shared_ptr<APISVG> keep; // the picture lives as long as its image
    double key[4] = {}; // offset within the first pixel, size, in window pixels
  };
  static constexpr size_t kMaxSVGImages = 64;
  std::vector<std::unique_ptr<SVGImage>> mSVGImages;
  std::vector<std::unique_ptr<GradientImage>> mGradientImages;
  uint64_t mGradientUse = 0;

  std::vector<std::unique_ptr<Font>> mFonts;
  cairo_font_face_t* mFallbackFace = nullptr;
  cairo_font_options_t* mFontOptions = nullptr;

  float mLastWindowX = 0.f, mLastWindowY = 0.f;
};

} // namespace igraphics
} // namespace iplug
