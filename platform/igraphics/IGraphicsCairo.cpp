/*
 * Draws the editor with cairo: text through fontconfig-loaded cairo faces or a few hand-drawn icon
 * glyphs, SVGs through librsvg, bitmaps decoded by stb_image into premultiplied surfaces, and
 * paths, gradients, clips and layers on the context held in mCtx. PaintWindow points mCtx at the
 * window's context for one paint, clears and redraws each dirty area under its own clip, then sets
 * mCtx back to null. Each control's drawing starts from PrepareControlDraw, which resets the path,
 * the transform to mBaseMatrix and the region clip. Layers swap mCtx for a context on an offscreen
 * surface and keep the previous context, target, base matrix and clip on mLayerStack until
 * EndLayer restores them. Window coordinates arrive in window pixels and are divided by the total
 * scale before the base class sees them.
 */
#include "platform/igraphics/IGraphicsCairo.h"
#include "platform/igraphics/IGraphicsBackend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <stb_image.h>

#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/igraphics/IGraphicsUTF8.h"
#include "platform/igraphics/IMessageBoxControl.h"
#include "platform/igraphics/IPopupMenuControl.h"
#include "platform/igraphics/ITextEntryControl.h"
#include "platform/iplug/IParam.h"

namespace iplug
{
namespace igraphics
{

// Owns one reference to a cairo image surface and drops it on destruction. Copying is deleted so
// the reference is dropped once; bitmaps and layers share it through shared_ptr instead.
struct APIBitmap
{
  explicit APIBitmap(cairo_surface_t* s) : surface(s) {}
  ~APIBitmap()
  {
    if (surface)
      cairo_surface_destroy(surface);
  }
  APIBitmap(const APIBitmap&) = delete;
  APIBitmap& operator=(const APIBitmap&) = delete;
  cairo_surface_t* surface;
};

// Owns one reference to a librsvg handle, dropped with g_object_unref. It cannot be copied, so
// ISVG copies share it through mImpl.
struct APISVG
{
  explicit APISVG(RsvgHandle* h) : handle(h) {}
  ~APISVG()
  {
    if (handle)
      g_object_unref(handle);
  }
  APISVG(const APISVG&) = delete;
  APISVG& operator=(const APISVG&) = delete;
  RsvgHandle* handle;
};

// A loaded font: a cairo face, or one of the context's own icon sets.
struct IGraphicsCairo::Font
{
  // The name FindFont compares against IText::mFont.
  std::string id;
  // Owned by this entry and destroyed in the context's destructor; null for an icon set.
  cairo_font_face_t* face = nullptr;
  // Em size per unit of line height, and the ascent's share of the line.
  double emPerLine = 1.0;
  // Filled by LoadAPIFont from the face's extents. For example, ascent 80 and descent 20 at size
  // 100 give emPerLine 1.0 and ascentShare 0.8.
  double ascentShare = 0.8;
  // When set, the entry has no face: text is drawn by DrawIconGlyph, one square of the text size
  // per code point.
  bool icons = false;
};

namespace
{

constexpr double kPi = 3.14159265358979323846;

double Radians(double degrees) { return degrees * kPi / 180.0; }

// Our angles start at twelve o'clock; cairo's at three o'clock. Both grow clockwise on screen.
double CairoAngle(float degrees) { return Radians(degrees - 90.0); }

// Converts 0–255 channels to cairo's 0–1 range. The weight scales only alpha: A 255 with weight
// 0.5 gives alpha 0.5.
void SetColor(cairo_t* cr, const IColor& c, float weight)
{
  cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, (c.A / 255.0) * weight);
}

// The lines of a text as cairo is handed them: valid UTF-8 only.
std::vector<std::string> SplitLines(const char* str)
{
  std::vector<std::string> lines;
  // Invalid input is replaced by ValidUTF8's result; a null str on the valid branch becomes an
  // empty string.
  const std::string s = IsValidUTF8(str) ? std::string(str ? str : "") : ValidUTF8(str);
  size_t start = 0;
  // Always yields at least one line. "" gives one empty line, and "a\n" gives "a" and "", so a
  // trailing newline adds a line to MeasureText's height.
  for (;;)
  {
    const size_t nl = s.find('\n', start);
    lines.push_back(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos)
      break;
    start = nl + 1;
  }
  return lines;
}

// The icons drawn for the "fontaudio.ttf" glyphs the editor uses, in a unit square (y down).
void DrawIconGlyph(cairo_t* cr, unsigned cp)
{
  // The caller has scaled the context so that one unit is the text size, so the line widths below
  // are fractions of that square.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  switch (cp)
  {
    case 0xF172: // transfer curve: axes and a curve bending at the knee
      cairo_set_line_width(cr, 0.07);
      cairo_move_to(cr, 0.12, 0.1);
      cairo_line_to(cr, 0.12, 0.88);
      cairo_line_to(cr, 0.9, 0.88);
      cairo_stroke(cr);
      cairo_set_line_width(cr, 0.1);
      cairo_move_to(cr, 0.12, 0.88);
      cairo_line_to(cr, 0.5, 0.5);
      cairo_curve_to(cr, 0.6, 0.4, 0.7, 0.36, 0.9, 0.3);
      cairo_stroke(cr);
      break;
    case 0xF139: // distribution: bars of a histogram
    {
      // Five bars 0.12 wide step 0.165 from x 0.1, so the last one ends at 0.1 + 4 × 0.165 + 0.12
      // = 0.88; all of them stand on y 0.9.
      const double heights[5] = {0.25, 0.55, 0.78, 0.5, 0.3};
      for (int i = 0; i < 5; ++i)
      {
        const double x = 0.1 + i * 0.165;
        cairo_rectangle(cr, x, 0.9 - heights[i], 0.12, heights[i]);
      }
      cairo_fill(cr);
      break;
    }
    default: // a glyph we do not draw: an outlined square
      cairo_set_line_width(cr, 0.07);
      cairo_rectangle(cr, 0.15, 0.15, 0.7, 0.7);
      cairo_stroke(cr);
      break;
  }
}

// A null blend, Default and any unlisted method all draw with OVER.
cairo_operator_t OperatorFor(const IBlend* blend)
{
  if (!blend)
    return CAIRO_OPERATOR_OVER;
  switch (blend->mMethod)
  {
    case EBlend::Clobber: return CAIRO_OPERATOR_SOURCE;
    case EBlend::Add: return CAIRO_OPERATOR_ADD;
    case EBlend::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case EBlend::Default:
    default: return CAIRO_OPERATOR_OVER;
  }
}

} // namespace

IGraphicsCairo::IGraphicsCairo(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
  : IGraphics(dlg, w, h, fps, scale)
{
  // A 1×1 surface gives a context for measuring text outside any paint, when mCtx is null.
  mMeasureSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  mMeasureCtx = cairo_create(mMeasureSurface);
  mFontOptions = cairo_font_options_create();
  // Unhinted, greyscale text places and sizes glyphs the same at every scale.
  cairo_font_options_set_antialias(mFontOptions, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(mFontOptions, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(mFontOptions, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_subpixel_order(mFontOptions, CAIRO_SUBPIXEL_ORDER_DEFAULT);
  // Used to draw text for a Font without a face, such as SelectFont's built-in fallback.
  mFallbackFace = cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // Starts at identity; PaintWindow and BeginLayerFrame set it for their own targets.
  cairo_matrix_init_identity(&mBaseMatrix);
}

IGraphicsCairo::~IGraphicsCairo()
{
  // Controls may hold layers and images: they go before the fonts and the measuring context.
  RemoveAllControls();
  mCornerResizer.reset();
  mPopupControl.reset();
  mTextEntryControl.reset();
  mMessageBox.reset();
  // The caches hold surfaces and SVG handles, so they are released before the fonts and the
  // measuring context.
  mSVGCache.clear();
  mBitmapCache.clear();
  // Font has no destructor of its own, so the faces it holds are destroyed here.
  for (auto& f : mFonts)
    if (f->face)
      cairo_font_face_destroy(f->face);
  mFonts.clear();
  if (mFallbackFace)
    cairo_font_face_destroy(mFallbackFace);
  cairo_font_options_destroy(mFontOptions);
  cairo_destroy(mMeasureCtx);
  cairo_surface_destroy(mMeasureSurface);
}

// ---- IGraphics ----

void IGraphicsCairo::SetParameterValueFromDelegate(int paramIdx, double value, bool normalized)
{
  // Controls take normalized values, so a plain value is converted through its parameter. An
  // unknown index or a missing delegate drops the update.
  if (!normalized)
  {
    const IParam* p = mDelegate ? mDelegate->GetParam(paramIdx) : nullptr;
    if (!p)
      return;
    value = p->ToNormalized(value);
  }
  ForControlWithParam(paramIdx, [value](IControl* c, int valIdx) { c->SetValueFromDelegate(value, valIdx); });
}

void IGraphicsCairo::SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize, const void* data)
{
  // A tag no control has is ignored.
  if (IControl* c = GetControlWithTag(ctrlTag))
    c->OnMsgFromDelegate(msgTag, dataSize, data);
}

void IGraphicsCairo::EnableTooltips(bool enable)
{
  mEnableTooltips = enable;
  // Turning tooltips off while one shows repaints its area, so it goes away on the next paint.
  if (!enable && mShowingTooltip)
  {
    mShowingTooltip = false;
    InvalidateArea(mTooltipRECT);
  }
}

void IGraphicsCairo::CloseWindow()
{
  // Ends an open popup menu and text entry when the window closes.
  if (mPopupControl)
    mPopupControl->CloseSilently();
  if (mTextEntryControl)
    mTextEntryControl->DismissEdit();
}

void IGraphicsCairo::OnScaleChanged()
{
  // Both caches hold images made in window pixels at the old scale, so they are dropped. Every
  // control is then set dirty so it is drawn again.
  mGradientImages.clear();
  mSVGImages.clear();
  ForAllControlsFunc([](IControl* c) { c->SetDirty(false); });
}

// ---- Fonts and text ----

bool IGraphicsCairo::LoadAPIFont(const char* fontID, const std::string& path)
{
  // The pattern names the file and face index 0, and cairo-ft builds the face from it. Any failure
  // returns false and adds nothing.
  FcPattern* pattern = FcPatternCreate();
  if (!pattern)
    return false;
  FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(path.c_str()));
  FcPatternAddInteger(pattern, FC_INDEX, 0);
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
  FcPatternDestroy(pattern);
  if (!face || cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS)
  {
    if (face)
      cairo_font_face_destroy(face);
    return false;
  }
  // Line height of the face at em size 100.
  cairo_t* cr = MeasureContext();
  cairo_save(cr);
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, 100.0);
  cairo_set_font_options(cr, mFontOptions);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  // A face with zero line height is rejected, so the divisions below never divide by zero.
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS && fe.ascent + fe.descent > 0.0;
  cairo_restore(cr);
  if (!ok)
  {
    cairo_font_face_destroy(face);
    return false;
  }
  auto font = std::make_unique<Font>();
  font->id = fontID;
  font->face = face;
  // With ascent 93 and descent 23, the line is 116: emPerLine is 0.862 and ascentShare is 0.80. An
  // IText size of 20 then draws at em 17.2, so its line is 20 tall.
  font->emPerLine = 100.0 / (fe.ascent + fe.descent);
  font->ascentShare = fe.ascent / (fe.ascent + fe.descent);
  mFonts.push_back(std::move(font));
  return true;
}

bool IGraphicsCairo::LoadAPIIconFont(const char* fontID, const char* fileName)
{
  // Only this one file name is accepted. No file is read; the entry only marks the id as an icon
  // set.
  if (!fileName || std::strcmp(fileName, "fontaudio.ttf") != 0)
    return false;
  auto font = std::make_unique<Font>();
  font->id = fontID;
  font->icons = true;
  mFonts.push_back(std::move(font));
  return true;
}

const IGraphicsCairo::Font* IGraphicsCairo::FindFont(const char* fontID) const
{
  // The first entry with the id wins, so a later load with the same id is never found. A null id
  // finds nothing.
  for (const auto& f : mFonts)
    if (fontID && f->id == fontID)
      return f.get();
  return nullptr;
}

const IGraphicsCairo::Font* IGraphicsCairo::SelectFont(cairo_t* cr, const IText& text) const
{
  // Used when neither the requested font nor kDefaultFont is loaded; its null face makes the calls
  // below use mFallbackFace.
  static const Font kFallback = [] {
    Font f;
    f.emPerLine = 1.0 / 1.164; // DejaVu Sans, the system's sans-serif
    f.ascentShare = 0.928 / 1.164;
    return f;
  }();
  // The requested font is tried first, then kDefaultFont, then the built-in fallback.
  const Font* font = FindFont(text.mFont);
  if (!font)
    font = FindFont(kDefaultFont);
  // An icon set is used only when it was asked for by name. Falling back to a default that is an
  // icon set takes the built-in fallback instead.
  if (font && font->icons && FindFont(text.mFont) != font)
    font = nullptr;
  if (!font)
    font = &kFallback;
  // For an icon set nothing is set on cr; callers check icons and draw or measure the squares
  // themselves.
  if (!font->icons)
  {
    cairo_set_font_face(cr, font->face ? font->face : mFallbackFace);
    // The em size is chosen so that text.mSize is the line height. It is clamped to 0.01 so a zero
    // or negative size never reaches cairo.
    cairo_set_font_size(cr, std::max(0.01, text.mSize * font->emPerLine));
    cairo_set_font_options(cr, mFontOptions);
  }
  return font;
}

cairo_t* IGraphicsCairo::MeasureContext() const
{
  // A cairo context stays in its error state once something fails, so a broken one is replaced by
  // a fresh context on the same 1×1 surface.
  if (cairo_status(mMeasureCtx) != CAIRO_STATUS_SUCCESS)
  {
    cairo_destroy(mMeasureCtx);
    mMeasureCtx = cairo_create(mMeasureSurface);
  }
  return mMeasureCtx;
}

void IGraphicsCairo::ReplaceBrokenContext()
{
  // Does nothing when there is no context, the context is healthy, or there is no target to
  // rebuild it on.
  if (!mCtx || cairo_status(mCtx) == CAIRO_STATUS_SUCCESS || !mCtxTarget)
    return;
  // The window's own context is its owner's to destroy; the others are ours.
  if (mCtx != mWindowCtx)
    cairo_destroy(mCtx);
  // The new context loses the old one's source, operator and saved states. When the broken one was
  // the window's, mWindowCtx still names it, and PaintWindow destroys the replacement at its end.
  mCtx = cairo_create(mCtxTarget);
  // Where the control being drawn starts: the base transform and the paint's clip.
  cairo_set_matrix(mCtx, &mBaseMatrix);
  mTransformStack.clear();
  ApplyRegionClip();
}

// The width is the widest line's advance, and the height is the text size times the line count,
// whatever the font's metrics. In an icon set each code point is one size wide: size 12 and
// "ab\ncde" give 36 by 24.
float IGraphicsCairo::MeasureText(const IText& text, const char* str, IRECT& bounds) const
{
  const std::vector<std::string> lines = SplitLines(str);
  cairo_t* const measure = MeasureContext();
  // The save and restore keep the font set by SelectFont from staying on the shared measuring
  // context.
  cairo_save(measure);
  const Font* font = SelectFont(measure, text);
  double w = 0.0;
  for (const auto& line : lines)
  {
    double lw = 0.0;
    if (font->icons)
      lw = text.mSize * static_cast<double>(DecodeUTF8(line).size());
    else if (!line.empty())
    {
      cairo_text_extents_t te;
      cairo_text_extents(measure, line.c_str(), &te);
      lw = te.x_advance;
    }
    w = std::max(w, lw);
  }
  cairo_restore(measure);
  const float width = static_cast<float>(w);
  const float height = text.mSize * static_cast<float>(lines.size());
  IRECT r(0.f, 0.f, width, height);
  // Empty bounds return the size at the origin. Otherwise the box is placed by the alignment:
  // centred in L 0, R 100, a width of 40 starts at x 30.
  if (!bounds.Empty())
  {
    const float x = text.mAlign == EAlign::Near ? bounds.L
                    : text.mAlign == EAlign::Far ? bounds.R - width
                                                 : bounds.MW() - 0.5f * width;
    const float y = text.mVAlign == EVAlign::Top      ? bounds.T
                    : text.mVAlign == EVAlign::Bottom ? bounds.B - height
                                                      : bounds.MH() - 0.5f * height;
    r = IRECT(x, y, x + width, y + height);
  }
  bounds = r;
  return width;
}

void IGraphicsCairo::DrawIconText(const Font& font, const IText& text, const char* str, const IRECT& bounds,
                                  const IBlend* blend)
{
  // MeasureText places the box, and the glyphs then run left to right from its top-left corner,
  // one text-size square each.
  IRECT box = bounds;
  MeasureText(text, str, box);
  const std::vector<unsigned> cps = DecodeUTF8(str ? str : "");
  cairo_save(mCtx);
  ApplyBlendOperator(blend);
  SetColor(mCtx, text.mFGColor, BlendWeight(blend));
  for (size_t i = 0; i < cps.size(); ++i)
  {
    cairo_save(mCtx);
    cairo_translate(mCtx, box.L + text.mSize * static_cast<double>(i), box.T);
    cairo_scale(mCtx, text.mSize, text.mSize);
    DrawIconGlyph(mCtx, cps[i]);
    cairo_restore(mCtx);
  }
  cairo_restore(mCtx);
}

void IGraphicsCairo::DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend)
{
  // A null or empty string, or a size of zero or less, returns before anything is drawn.
  if (!mCtx || !str || !*str || text.mSize <= 0.f)
    return;
  ReplaceBrokenContext();
  // A font named as an icon set goes to the glyph drawing; any other font goes through
  // SelectFont's fallbacks below.
  if (const Font* f = FindFont(text.mFont); f && f->icons)
  {
    DrawIconText(*f, text, str, bounds, blend);
    return;
  }
  const std::vector<std::string> lines = SplitLines(str);
  cairo_save(mCtx);
  cairo_new_path(mCtx);
  const Font* font = SelectFont(mCtx, text);
  ApplyBlendOperator(blend);
  SetColor(mCtx, text.mFGColor, BlendWeight(blend));
  // Rotates by mAngle degrees about the centre of bounds, so alignment below works in the
  // unrotated box.
  if (text.mAngle != 0.f)
  {
    cairo_translate(mCtx, bounds.MW(), bounds.MH());
    cairo_rotate(mCtx, Radians(text.mAngle));
    cairo_translate(mCtx, -bounds.MW(), -bounds.MH());
  }
  const double lineH = text.mSize;
  const double total = lineH * static_cast<double>(lines.size());
  const double top = text.mVAlign == EVAlign::Top      ? bounds.T
                     : text.mVAlign == EVAlign::Bottom ? bounds.B - total
                                                       : bounds.MH() - 0.5 * total;
  for (size_t i = 0; i < lines.size(); ++i)
  {
    // An empty line draws nothing but keeps its slot, so the lines after it stay in place.
    if (lines[i].empty())
      continue;
    cairo_text_extents_t te;
    cairo_text_extents(mCtx, lines[i].c_str(), &te);
    const double x = text.mAlign == EAlign::Near ? bounds.L
                     : text.mAlign == EAlign::Far ? bounds.R - te.x_advance
                                                  : bounds.MW() - 0.5 * te.x_advance;
    // Each line is mSize tall, with its baseline at ascentShare of the line. With size 20,
    // ascentShare 0.8 and top 10, the baselines are 26 and 46.
    const double baseline = top + lineH * static_cast<double>(i) + lineH * font->ascentShare;
    cairo_move_to(mCtx, x, baseline);
    cairo_show_text(mCtx, lines[i].c_str());
  }
  cairo_restore(mCtx);
}

// ---- SVG and bitmaps ----

ISVG IGraphicsCairo::LoadAPISVG(const std::string& path, float dpi)
{
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
  // A file librsvg cannot read gives an empty ISVG.
  if (!handle)
  {
    if (error)
      g_error_free(error);
    return ISVG();
  }
  // The dpi converts physical units in the document to pixels.
  rsvg_handle_set_dpi(handle, dpi);
  gdouble w = 0.0, h = 0.0;
  // When the document gives no usable pixel size, the viewBox size is used. Without a viewBox
  // either, the size stays 0 by 0.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h))
  {
    gboolean hasW = FALSE, hasH = FALSE, hasViewBox = FALSE;
    RsvgLength lw, lh;
    RsvgRectangle viewBox;
    rsvg_handle_get_intrinsic_dimensions(handle, &hasW, &lw, &hasH, &lh, &hasViewBox, &viewBox);
    if (hasViewBox)
    {
      w = viewBox.width;
      h = viewBox.height;
    }
  }
  ISVG svg;
  svg.mImpl = std::make_shared<APISVG>(handle);
  svg.mWidth = static_cast<float>(w);
  svg.mHeight = static_cast<float>(h);
  return svg;
}

void IGraphicsCairo::DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend)
{
  if (!mCtx || !svg.IsValid() || !bounds.HasArea())
    return;
  const float weight = BlendWeight(blend);
  // A weight of zero or less draws nothing.
  if (weight <= 0.f)
    return;
  // A cached raster is used when DrawSVGImage accepts the transform and size; otherwise the
  // document is rendered directly below.
  if (DrawSVGImage(svg, bounds, blend))
    return;
  cairo_save(mCtx);
  cairo_new_path(mCtx);
  // librsvg draws a document in many pieces. A partial weight or another operator applied to each
  // piece would show overlaps, so the whole document is drawn into a group and composited once.
  const bool group = weight < 1.f || (blend && blend->mMethod != EBlend::Default);
  if (group)
    cairo_push_group(mCtx);
  RsvgRectangle viewport{bounds.L, bounds.T, bounds.W(), bounds.H()};
  GError* error = nullptr;
  // The error is freed only when librsvg set one.
  if (!rsvg_handle_render_document(svg.mImpl->handle, mCtx, &viewport, &error) && error)
    g_error_free(error);
  if (group)
  {
    cairo_pop_group_to_source(mCtx);
    cairo_set_operator(mCtx, OperatorFor(blend));
    cairo_paint_with_alpha(mCtx, weight);
  }
  cairo_restore(mCtx);
}

bool IGraphicsCairo::DrawSVGImage(const ISVG& svg, const IRECT& bounds, const IBlend* blend)
{
  cairo_matrix_t m;
  cairo_get_matrix(mCtx, &m);
  // Only scaled or translated transforms are cached. A rotated or skewed one returns false, and
  // DrawSVG renders the document directly.
  if (m.xy != 0.0 || m.yx != 0.0)
    return false;
  double l = bounds.L, t = bounds.T, r = bounds.R, b = bounds.B;
  cairo_user_to_device(mCtx, &l, &t);
  cairo_user_to_device(mCtx, &r, &b);
  // The box in device pixels is rounded outward. At scale 1, L 10.3 and R 30.6 give x 10 and w 21.
  const double x = std::floor(std::min(l, r)), y = std::floor(std::min(t, b));
  const double w = std::ceil(std::max(l, r)) - x, h = std::ceil(std::max(t, b)) - y;
  // Boxes under one pixel on a side, or over four million pixels, are not cached.
  if (!(w >= 1.0 && h >= 1.0 && w * h <= 4.0e6))
    return false;
  // The same picture at the same place within its pixels looks the same wherever it is drawn.
  const double key[4] = {l - x, t - y, r - l, b - t};
  SVGImage* found = nullptr;
  for (auto& i : mSVGImages)
    if (i->svg == svg.mImpl.get() && std::equal(key, key + 4, i->key))
      found = i.get();
  if (!found)
  {
    // The new entry takes a slot in mSVGImages through AddKeptImage, with kMaxSVGImages as the
    // limit.
    found = AddKeptImage(mSVGImages, kMaxSVGImages);
    found->svg = svg.mImpl.get();
    // Holding the shared handle keeps the pointer used as the key alive, so it cannot be reused by
    // another SVG while the entry exists.
    found->keep = svg.mImpl;
    std::copy(key, key + 4, found->key);
    found->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
    cairo_t* cr = cairo_create(found->surface);
    // The image's context maps user space through the current matrix, shifted so that device pixel
    // (x, y) is the image's origin.
    cairo_translate(cr, -x, -y);
    cairo_transform(cr, &m);
    RsvgRectangle viewport{bounds.L, bounds.T, bounds.W(), bounds.H()};
    GError* error = nullptr;
    if (!rsvg_handle_render_document(svg.mImpl->handle, cr, &viewport, &error) && error)
      g_error_free(error);
    cairo_destroy(cr);
  }
  // mGradientUse is one use counter shared by both caches, stamped on each entry as it is used.
  found->used = ++mGradientUse;
  cairo_save(mCtx);
  cairo_new_path(mCtx);
  // Painting at identity lays the image's pixels one to one on the device pixels it was rendered
  // for.
  cairo_identity_matrix(mCtx);
  cairo_set_source_surface(mCtx, found->surface, x, y);
  cairo_set_operator(mCtx, OperatorFor(blend));
  cairo_paint_with_alpha(mCtx, BlendWeight(blend));
  cairo_restore(mCtx);
  return true;
}

void IGraphicsCairo::DrawRotatedSVG(const ISVG& svg, float destCtrX, float destCtrY, float width, float height,
                                    double angle, const IBlend* blend)
{
  if (!mCtx)
    return;
  cairo_save(mCtx);
  // Rotates by angle degrees about the destination centre, then draws into the unrotated box
  // centred there.
  cairo_translate(mCtx, destCtrX, destCtrY);
  cairo_rotate(mCtx, Radians(angle));
  cairo_translate(mCtx, -destCtrX, -destCtrY);
  DrawSVG(svg, IRECT(destCtrX - 0.5f * width, destCtrY - 0.5f * height, destCtrX + 0.5f * width,
                     destCtrY + 0.5f * height),
          blend);
  cairo_restore(mCtx);
}

IBitmap IGraphicsCairo::LoadAPIBitmap(const std::string& path, int nStates, bool framesAreHorizontal)
{
  int w = 0, h = 0, n = 0;
  // The last argument makes stb_image return four channels (RGBA) whatever the file holds.
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data || w <= 0 || h <= 0)
  {
    if (data)
      stbi_image_free(data);
    return IBitmap();
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // The surface is flushed before its pixels are written directly.
  cairo_surface_flush(surface);
  unsigned char* dst = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y)
  {
    auto* row = reinterpret_cast<uint32_t*>(dst + y * stride);
    for (int x = 0; x < w; ++x)
    {
      const unsigned char* p = data + (static_cast<size_t>(y) * w + x) * 4;
      const uint32_t a = p[3];
      // cairo wants premultiplied alpha
      const uint32_t r = (p[0] * a + 127) / 255, g = (p[1] * a + 127) / 255, b = (p[2] * a + 127) / 255;
      // ARGB32 stores each pixel as a native-endian 32-bit word, with alpha in the top byte.
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  // Marking the surface dirty tells cairo its pixels were changed outside cairo.
  cairo_surface_mark_dirty(surface);
  stbi_image_free(data);
  IBitmap bitmap;
  bitmap.mImpl = std::make_shared<APIBitmap>(surface);
  bitmap.mW = w;
  bitmap.mH = h;
  bitmap.mN = nStates;
  bitmap.mFramesAreHorizontal = framesAreHorizontal;
  return bitmap;
}

void IGraphicsCairo::DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame, const IBlend* blend)
{
  if (!mCtx || !bitmap.IsValid() || !bounds.HasArea())
    return;
  // Frames count from 1 and are clamped to the states there are: frame 0 draws frame 1, and frame
  // 5 of 3 draws frame 3.
  const int n = std::max(1, bitmap.N());
  const int f = std::clamp(frame - 1, 0, n - 1);
  const double fw = bitmap.FrameW(), fh = bitmap.FrameH();
  const double sx = bitmap.GetFramesAreHorizontal() ? f * fw : 0.0;
  const double sy = bitmap.GetFramesAreHorizontal() ? 0.0 : f * fh;
  cairo_save(mCtx);
  cairo_new_path(mCtx);
  // The clip keeps neighbouring frames of the strip from showing around the bounds.
  cairo_rectangle(mCtx, bounds.L, bounds.T, bounds.W(), bounds.H());
  cairo_clip(mCtx);
  cairo_translate(mCtx, bounds.L, bounds.T);
  // Scaled so that one frame fills the bounds; the source is then offset to the chosen frame.
  cairo_scale(mCtx, bounds.W() / fw, bounds.H() / fh);
  cairo_set_source_surface(mCtx, bitmap.mImpl->surface, -sx, -sy);
  cairo_pattern_set_filter(cairo_get_source(mCtx), CAIRO_FILTER_GOOD);
  cairo_set_operator(mCtx, OperatorFor(blend));
  cairo_paint_with_alpha(mCtx, BlendWeight(blend));
  cairo_restore(mCtx);
}

// ---- Paths ----

void IGraphicsCairo::PathClear()
{
  if (mCtx)
    cairo_new_path(mCtx);
}

void IGraphicsCairo::PathClose()
{
  if (mCtx)
    cairo_close_path(mCtx);
}

void IGraphicsCairo::PathMoveTo(float x, float y)
{
  if (mCtx)
    cairo_move_to(mCtx, x, y);
}

void IGraphicsCairo::PathLineTo(float x, float y)
{
  if (mCtx)
    cairo_line_to(mCtx, x, y);
}

void IGraphicsCairo::PathCubicBezierTo(float c1x, float c1y, float c2x, float c2y, float x2, float y2)
{
  if (mCtx)
    cairo_curve_to(mCtx, c1x, c1y, c2x, c2y, x2, y2);
}

void IGraphicsCairo::PathQuadraticBezierTo(float cx, float cy, float x2, float y2)
{
  if (!mCtx)
    return;
  double x0 = 0.0, y0 = 0.0;
  if (cairo_has_current_point(mCtx))
    cairo_get_current_point(mCtx, &x0, &y0);
  else
    x0 = x2, y0 = y2;
  // Raises the quadratic to a cubic whose control points lie two thirds of the way from each end
  // to cx, cy. From (0,0) with control (3,3) to (6,0), they are (2,2) and (4,2). Without a current
  // point the curve starts at its end point.
  cairo_curve_to(mCtx, x0 + 2.0 / 3.0 * (cx - x0), y0 + 2.0 / 3.0 * (cy - y0), x2 + 2.0 / 3.0 * (cx - x2),
                 y2 + 2.0 / 3.0 * (cy - y2), x2, y2);
}

void IGraphicsCairo::PathArc(float cx, float cy, float r, float a1, float a2, EWinding winding)
{
  // A zero, negative or NaN radius adds nothing to the path.
  if (!mCtx || !(r > 0.f))
    return;
  // CW uses cairo's increasing angles. An angle of 0 maps to −π/2, the top of the circle.
  if (winding == EWinding::CW)
    cairo_arc(mCtx, cx, cy, r, CairoAngle(a1), CairoAngle(a2));
  else
    cairo_arc_negative(mCtx, cx, cy, r, CairoAngle(a1), CairoAngle(a2));
}

void IGraphicsCairo::ApplyBlendOperator(const IBlend* blend) { cairo_set_operator(mCtx, OperatorFor(blend)); }

void IGraphicsCairo::SetSource(const IPattern& pattern, const IBlend* blend)
{
  const float weight = BlendWeight(blend);
  ApplyBlendOperator(blend);
  // A solid pattern, or one with fewer than two stops, becomes a single colour; with no stops it
  // is transparent.
  if (pattern.mType == EPatternType::Solid || pattern.NStops() < 2)
  {
    SetColor(mCtx, pattern.NStops() ? pattern.GetStartColor() : COLOR_TRANSPARENT, weight);
    return;
  }
  // A radial gradient runs from a point at (mX1, mY1) out to radius mR, kept at least 0.001.
  cairo_pattern_t* p = pattern.mType == EPatternType::Linear
                         ? cairo_pattern_create_linear(pattern.mX1, pattern.mY1, pattern.mX2, pattern.mY2)
                         : cairo_pattern_create_radial(pattern.mX1, pattern.mY1, 0.0, pattern.mX1, pattern.mY1,
                                                       std::max(0.001f, pattern.mR));
  for (int i = 0; i < pattern.NStops(); ++i)
  {
    const IColorStop& s = pattern.GetStop(i);
    cairo_pattern_add_color_stop_rgba(p, s.mOffset, s.mColor.R / 255.0, s.mColor.G / 255.0, s.mColor.B / 255.0,
                                      (s.mColor.A / 255.0) * weight);
  }
  switch (pattern.mExtend)
  {
    case EPatternExtend::NoExtend: cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE); break;
    case EPatternExtend::Reflect: cairo_pattern_set_extend(p, CAIRO_EXTEND_REFLECT); break;
    case EPatternExtend::Repeat: cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT); break;
    case EPatternExtend::Pad:
    default: cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD); break;
  }
  cairo_set_source(mCtx, p);
  // cairo_set_source takes its own reference, so the local one is dropped here.
  cairo_pattern_destroy(p);
}

void IGraphicsCairo::PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options,
                                const IBlend* blend)
{
  if (!mCtx)
    return;
  // A zero or negative thickness, or a zero weight, draws nothing but still clears the path unless
  // mPreserve is set.
  if (!(thickness > 0.f) || BlendWeight(blend) <= 0.f)
  {
    if (!options.mPreserve)
      cairo_new_path(mCtx);
    return;
  }
  SetSource(pattern, blend);
  cairo_set_line_width(mCtx, thickness);
  cairo_set_miter_limit(mCtx, options.mMiterLimit);
  cairo_set_line_cap(mCtx, options.mCapOption == ELineCap::Round    ? CAIRO_LINE_CAP_ROUND
                           : options.mCapOption == ELineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                     : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(mCtx, options.mJoinOption == ELineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                            : options.mJoinOption == ELineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                       : CAIRO_LINE_JOIN_MITER);
  if (options.mDashCount > 0)
  {
    double dash[8];
    for (int i = 0; i < options.mDashCount; ++i)
      dash[i] = options.mDash[static_cast<size_t>(i)];
    cairo_set_dash(mCtx, dash, options.mDashCount, options.mDashOffset);
  }
  else
    cairo_set_dash(mCtx, nullptr, 0, 0.0);
  if (options.mPreserve)
    cairo_stroke_preserve(mCtx);
  else
    cairo_stroke(mCtx);
  // The dash and operator go back to none and OVER, so the next drawing on the context starts
  // plain.
  cairo_set_dash(mCtx, nullptr, 0, 0.0);
  cairo_set_operator(mCtx, CAIRO_OPERATOR_OVER);
}

namespace
{
bool SamePattern(const IPattern& a, const IPattern& b)
{
  // Fields are compared exactly, floats included, so any change in a stop, point or radius makes a
  // new cache entry.
  if (a.mType != b.mType || a.mExtend != b.mExtend || a.NStops() != b.NStops() || a.mX1 != b.mX1 || a.mY1 != b.mY1 ||
      a.mX2 != b.mX2 || a.mY2 != b.mY2 || a.mR != b.mR)
    return false;
  for (int i = 0; i < a.NStops(); ++i)
    if (!(a.GetStop(i).mColor == b.GetStop(i).mColor) || a.GetStop(i).mOffset != b.GetStop(i).mOffset)
      return false;
  return true;
}

bool SameMatrix(const cairo_matrix_t& a, const cairo_matrix_t& b)
{
  return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy && a.x0 == b.x0 && a.y0 == b.y0;
}
} // namespace

// Each kept image owns its surface.
IGraphicsCairo::KeptImage::~KeptImage()
{
  if (surface)
    cairo_surface_destroy(surface);
}

void IGraphicsCairo::UseGradientImage(const IPattern& pattern, float weight)
{
  cairo_matrix_t m;
  cairo_get_matrix(mCtx, &m);
  // Only scaled or translated transforms are cached; otherwise the live gradient set by SetSource
  // stays as the source.
  if (m.xy != 0.0 || m.yx != 0.0)
    return;
  // Window pixels the fill can touch, and those of the whole fill (what an image is made for, so
  // that the next frames' fills of the same shape find it).
  double x1, y1, x2, y2, cx1, cy1, cx2, cy2;
  cairo_path_extents(mCtx, &x1, &y1, &x2, &y2);
  cairo_clip_extents(mCtx, &cx1, &cy1, &cx2, &cy2);
  auto toPixels = [&](double l, double t, double r, double b) {
    cairo_user_to_device(mCtx, &l, &t);
    cairo_user_to_device(mCtx, &r, &b);
    return IRECT(static_cast<float>(std::floor(std::min(l, r))), static_cast<float>(std::floor(std::min(t, b))),
                 static_cast<float>(std::ceil(std::max(l, r))), static_cast<float>(std::ceil(std::max(t, b))));
  };
  const IRECT whole = toPixels(x1, y1, x2, y2);
  const IRECT needed = whole.Intersect(toPixels(cx1, cy1, cx2, cy2));
  // Nothing visible, or a whole fill over sixteen million pixels, keeps the live gradient.
  if (!needed.HasArea() || whole.W() * whole.H() > 16.0e6f)
    return;
  ++mGradientUse;
  GradientImage* found = nullptr;
  for (auto& g : mGradientImages)
    if (g->weight == weight && SameMatrix(g->matrix, m) && SamePattern(g->pattern, pattern))
      found = g.get();
  // A cached image is reused when it covers the visible pixels. Otherwise it is made again over
  // the union of its old rectangle and the whole fill, so it grows to cover every placement seen.
  if (!found || !found->rect.Contains(needed))
  {
    const IRECT rect = found ? found->rect.Union(whole) : whole;
    if (!found)
    {
      found = AddKeptImage(mGradientImages, kMaxGradientImages);
      found->pattern = pattern;
      found->weight = weight;
      found->matrix = m;
    }
    if (found->surface)
      cairo_surface_destroy(found->surface);
    found->rect = rect;
    // toPixels rounds outward, so the rectangle's edges are whole pixels and its size converts to
    // int exactly.
    found->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(rect.W()), static_cast<int>(rect.H()));
    cairo_t* cr = cairo_create(found->surface);
    cairo_translate(cr, -rect.L, -rect.T);
    cairo_transform(cr, &m);
    // The gradient that SetSource just set is painted into the image through the same matrix,
    // replacing every pixel.
    cairo_set_source(cr, cairo_get_source(mCtx));
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  found->used = mGradientUse;
  // Locked to window pixels: the image's pixels land on the ones the gradient was computed for.
  cairo_identity_matrix(mCtx);
  cairo_set_source_surface(mCtx, found->surface, found->rect.L, found->rect.T);
  // The matrix goes back for the fill itself, because the path stays in user space.
  cairo_set_matrix(mCtx, &m);
}

void IGraphicsCairo::PathFill(const IPattern& pattern, const IFillOptions& options, const IBlend* blend)
{
  if (!mCtx)
    return;
  if (BlendWeight(blend) <= 0.f)
  {
    if (!options.mPreserve)
      cairo_new_path(mCtx);
    return;
  }
  SetSource(pattern, blend);
  cairo_set_fill_rule(mCtx, options.mFillRule == EFillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                    : CAIRO_FILL_RULE_WINDING);
  if (pattern.mType != EPatternType::Solid && pattern.NStops() >= 2)
    UseGradientImage(pattern, BlendWeight(blend));
  if (options.mPreserve)
    cairo_fill_preserve(mCtx);
  else
    cairo_fill(mCtx);
  // The operator goes back to OVER for the next drawing.
  cairo_set_operator(mCtx, CAIRO_OPERATOR_OVER);
}

void IGraphicsCairo::ApplyRegionClip()
{
  // Clears the current path as well. An empty region leaves the context unclipped.
  cairo_reset_clip(mCtx);
  if (mRegionPx.empty())
    return;
  cairo_matrix_t m;
  cairo_get_matrix(mCtx, &m);
  // mRegionPx is in device pixels, so the rectangles are added at identity and the matrix is
  // restored afterwards.
  cairo_identity_matrix(mCtx);
  cairo_new_path(mCtx);
  for (const IRECT& r : mRegionPx)
    cairo_rectangle(mCtx, r.L, r.T, r.W(), r.H());
  cairo_clip(mCtx);
  cairo_set_matrix(mCtx, &m);
}

void IGraphicsCairo::PathClipRegion(const IRECT& r)
{
  if (!mCtx)
    return;
  // Going back to the region clip first means clip rectangles never accumulate; an empty r leaves
  // only the region clip.
  ApplyRegionClip();
  if (r.Empty())
    return;
  cairo_matrix_t m;
  cairo_get_matrix(mCtx, &m);
  // r is in base-matrix units, the control's coordinates, whatever transforms the control has
  // applied since.
  cairo_set_matrix(mCtx, &mBaseMatrix);
  cairo_new_path(mCtx);
  cairo_rectangle(mCtx, r.L, r.T, r.W(), r.H());
  cairo_clip(mCtx);
  cairo_set_matrix(mCtx, &m);
}

void IGraphicsCairo::PathFastAntialias(bool fast)
{
  if (mCtx)
    cairo_set_antialias(mCtx, fast ? CAIRO_ANTIALIAS_FAST : CAIRO_ANTIALIAS_DEFAULT);
}

// Saves only the matrix. A restore with an empty stack is ignored.
void IGraphicsCairo::PathTransformSave()
{
  if (!mCtx)
    return;
  cairo_matrix_t m;
  cairo_get_matrix(mCtx, &m);
  mTransformStack.push_back(m);
}

void IGraphicsCairo::PathTransformRestore()
{
  if (!mCtx || mTransformStack.empty())
    return;
  cairo_set_matrix(mCtx, &mTransformStack.back());
  mTransformStack.pop_back();
}

void IGraphicsCairo::PathTransformTranslate(float x, float y)
{
  if (mCtx)
    cairo_translate(mCtx, x, y);
}

void IGraphicsCairo::PathTransformScale(float x, float y)
{
  if (mCtx)
    cairo_scale(mCtx, x, y);
}

void IGraphicsCairo::PathTransformRotate(float angle)
{
  if (mCtx)
    cairo_rotate(mCtx, Radians(angle));
}

void IGraphicsCairo::PrepareControlDraw()
{
  if (!mCtx)
    return;
  // Each control starts from a fresh path, the base transform, the region clip, OVER and default
  // antialiasing, whatever the previous control left.
  ReplaceBrokenContext();
  cairo_new_path(mCtx);
  cairo_set_matrix(mCtx, &mBaseMatrix);
  mTransformStack.clear();
  ApplyRegionClip();
  cairo_set_operator(mCtx, CAIRO_OPERATOR_OVER);
  cairo_set_antialias(mCtx, CAIRO_ANTIALIAS_DEFAULT);
}

// ---- Layers ----

void IGraphicsCairo::StartLayer(IControl* control, const IRECT& r, bool cacheable)
{
  if (!mCtx || !r.HasArea())
    return;
  const float s = GetTotalScale();
  // The surface is sized in pixels at the total scale, rounded up and at least 1: a width of 100.5
  // at scale 2 gives 201.
  const int w = std::max(1, static_cast<int>(std::ceil(r.W() * s)));
  const int h = std::max(1, static_cast<int>(std::ceil(r.H() * s)));
  BeginLayerFrame(control, r, cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
}

void IGraphicsCairo::BeginLayerFrame(IControl* control, const IRECT& r, cairo_surface_t* surface)
{
  const float s = GetTotalScale();
  // The frame keeps the context, target, base matrix and region to restore in EndLayer, and holds
  // the surface's reference until then.
  LayerFrame frame{mCtx, mCtxTarget, surface, r, control, mBaseMatrix, mRegionPx};
  mLayerStack.push_back(frame);
  mCtx = cairo_create(surface);
  mCtxTarget = surface;
  // The base matrix scales by s and moves r's corner to the surface's origin. A layer has no
  // region clip.
  cairo_scale(mCtx, s, s);
  cairo_translate(mCtx, -r.L, -r.T);
  cairo_get_matrix(mCtx, &mBaseMatrix);
  mRegionPx.clear();
  mTransformStack.clear();
}

bool IGraphicsCairo::ResumeLayer(ILayerPtr& layer)
{
  // Drawing resumes on the layer's own surface, so new drawing lands over what it already holds.
  if (!mCtx || !CheckLayer(layer) || !layer->Bitmap() || !layer->Bitmap()->surface)
    return false;
  // The frame holds its own reference: the layer goes, EndLayer makes a new one of the surface.
  BeginLayerFrame(layer->GetControl(), layer->Bounds(), cairo_surface_reference(layer->Bitmap()->surface));
  // The caller's layer is released; EndLayer returns a new one for the same surface.
  layer.reset();
  return true;
}

void IGraphicsCairo::ScrollLayer(const ILayerPtr& layer, int dxPx)
{
  if (!layer || !layer->Bitmap() || !layer->Bitmap()->surface || dxPx == 0)
    return;
  cairo_surface_t* surface = layer->Bitmap()->surface;
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Shifts each row by dxPx pixels, with positive values moving right, and clears the columns left
  // behind. With width 100 and dx 30, 70 pixels move to column 30 and columns 0–29 become
  // transparent. A shift of the full width or more clears everything.
  const int n = std::min(std::abs(dxPx), w);
  const size_t kept = static_cast<size_t>(w - n) * 4, moved = static_cast<size_t>(n) * 4;
  for (int y = 0; data && y < h; ++y)
  {
    unsigned char* row = data + static_cast<ptrdiff_t>(y) * stride;
    if (dxPx > 0)
    {
      std::memmove(row + moved, row, kept);
      std::memset(row, 0, moved);
    }
    else
    {
      std::memmove(row, row + moved, kept);
      std::memset(row + kept, 0, moved);
    }
  }
  cairo_surface_mark_dirty(surface);
}

ILayerPtr IGraphicsCairo::EndLayer()
{
  if (mLayerStack.empty())
    return nullptr;
  LayerFrame frame = mLayerStack.back();
  mLayerStack.pop_back();
  // The layer's context is destroyed and the previous one restored. The frame's surface reference
  // passes to the new APIBitmap.
  cairo_destroy(mCtx);
  mCtx = frame.previous;
  mCtxTarget = frame.previousTarget;
  mBaseMatrix = frame.baseMatrix;
  mRegionPx = frame.regionPx;
  cairo_surface_flush(frame.surface);
  auto bitmap = std::make_shared<APIBitmap>(frame.surface);
  // The layer records the total scale its pixels were made at.
  return std::make_unique<ILayer>(bitmap, frame.bounds, frame.control, GetTotalScale());
}

void IGraphicsCairo::DrawLayer(const ILayerPtr& layer, const IBlend* blend)
{
  if (!mCtx || !layer || !layer->Bitmap())
    return;
  const IRECT& r = layer->Bounds();
  cairo_save(mCtx);
  cairo_new_path(mCtx);
  cairo_translate(mCtx, r.L, r.T);
  // Layer pixels are at the scale they were made at: at scale 2, 200 pixels cover 100 units. A
  // layer made at an older scale still fills its bounds.
  cairo_scale(mCtx, 1.0 / layer->Scale(), 1.0 / layer->Scale());
  cairo_set_source_surface(mCtx, layer->Bitmap()->surface, 0.0, 0.0);
  cairo_set_operator(mCtx, OperatorFor(blend));
  cairo_paint_with_alpha(mCtx, BlendWeight(blend));
  cairo_restore(mCtx);
}

// ---- Window client ----

int IGraphicsCairo::WindowWidth() const { return static_cast<int>(std::lround(mWidth * GetTotalScale())); }
// The window size is the editor size times the total scale, rounded.
int IGraphicsCairo::WindowHeight() const { return static_cast<int>(std::lround(mHeight * GetTotalScale())); }

// Returns true when something was painted. Without full, only dirty areas are painted.
bool IGraphicsCairo::PaintWindow(cairo_t* cr, bool full)
{
  if (!cr)
    return false;
  std::vector<IRECT> rects;
  const bool dirty = IsDirty(rects);
  if (!full && !dirty)
    return false;

  const float s = GetTotalScale();
  const IRECT window(0.f, 0.f, static_cast<float>(WindowWidth()), static_cast<float>(WindowHeight()));
  std::vector<IRECT> areas;
  if (full)
    areas.push_back(window);
  else
    for (const IRECT& r : rects)
    {
      // Each dirty rectangle is converted to window pixels, aligned to whole pixels and cut to the
      // window.
      const IRECT px = r.GetScaled(s).GetPixelAligned().Intersect(window);
      if (px.HasArea())
        areas.push_back(px);
    }
  // An area inside another is drawn with that one (a display over a larger display).
  for (size_t i = 0; i < areas.size();)
  {
    bool inside = false;
    for (size_t j = 0; j < areas.size() && !inside; ++j)
      inside = j != i && areas[j].Contains(areas[i]) && (areas[i] != areas[j] || j < i);
    if (inside)
      areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
  // Many small areas: one box around them is cheaper than drawing the controls again for each.
  if (areas.size() > 8)
  {
    IRECT all;
    for (const IRECT& r : areas)
      all = all.Union(r);
    areas.assign(1, all);
  }
  // When no dirty area is visible, the controls are still marked clean so they are not reported
  // dirty again.
  if (areas.empty())
  {
    SetAllControlsClean();
    return false;
  }

  // The union of the painted areas is kept for PaintedArea.
  mPaintedPx = IRECT();
  for (const IRECT& area : areas)
    mPaintedPx = mPaintedPx.Empty() ? area : mPaintedPx.Union(area);
  cairo_save(cr);
  // mWindowCtx lets ReplaceBrokenContext tell the window's context, which it must not destroy,
  // from its own replacements.
  mCtx = mWindowCtx = cr;
  mCtxTarget = cairo_get_target(cr);
  cairo_matrix_init_scale(&mBaseMatrix, s, s);
  // One rectangular clip at a time: the pixels come out exactly as a full paint draws them.
  for (const IRECT& area : areas)
  {
    mRegionPx.assign(1, area);
    ReplaceBrokenContext();
    cairo_identity_matrix(mCtx);
    ApplyRegionClip();
    // Start from opaque black: the window never shows what was under it.
    cairo_set_operator(mCtx, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(mCtx, 0.0, 0.0, 0.0, 1.0);
    cairo_paint(mCtx);
    cairo_set_operator(mCtx, CAIRO_OPERATOR_OVER);
    // DrawControls gets the area back in editor units.
    DrawControls(area.GetScaled(1.f / s));
  }
  cairo_restore(cr);
  // When ReplaceBrokenContext replaced the window's context during the paint, the replacement is
  // destroyed here.
  if (mCtx != cr)
    cairo_destroy(mCtx);
  mCtx = mWindowCtx = nullptr;
  mCtxTarget = nullptr;
  mRegionPx.clear();
  SetAllControlsClean();
  return true;
}

// Returns the last paint's area in whole pixels, rounded outward, or false when nothing has been
// painted.
bool IGraphicsCairo::PaintedArea(int& x, int& y, int& w, int& h) const
{
  if (mPaintedPx.Empty())
    return false;
  x = static_cast<int>(std::floor(mPaintedPx.L));
  y = static_cast<int>(std::floor(mPaintedPx.T));
  w = static_cast<int>(std::ceil(mPaintedPx.R)) - x;
  h = static_cast<int>(std::ceil(mPaintedPx.B)) - y;
  return true;
}

void IGraphicsCairo::OnWindowMouseDown(float x, float y, const IMouseMod& mod)
{
  const float s = GetTotalScale();
  // The last position is kept so that move events can report drag distances.
  mLastWindowX = x;
  mLastWindowY = y;
  OnMouseDown(x / s, y / s, mod);
}

void IGraphicsCairo::OnWindowMouseUp(float x, float y, const IMouseMod& mod)
{
  const float s = GetTotalScale();
  mLastWindowX = x;
  mLastWindowY = y;
  OnMouseUp(x / s, y / s, mod);
}

void IGraphicsCairo::OnWindowMouseMove(float x, float y, const IMouseMod& mod)
{
  const float s = GetTotalScale();
  // Deltas are in editor units since the last event: a 10-pixel move at scale 2 gives 5.
  const float dX = (x - mLastWindowX) / s, dY = (y - mLastWindowY) / s;
  mLastWindowX = x;
  mLastWindowY = y;
  if (mod.L || mod.R)
    OnMouseDrag(x / s, y / s, dX, dY, mod);
  else
    OnMouseOver(x / s, y / s, mod);
}

void IGraphicsCairo::OnWindowMouseDblClick(float x, float y, const IMouseMod& mod)
{
  const float s = GetTotalScale();
  mLastWindowX = x;
  mLastWindowY = y;
  OnMouseDblClick(x / s, y / s, mod);
}

void IGraphicsCairo::OnWindowMouseWheel(float x, float y, const IMouseMod& mod, float delta)
{
  const float s = GetTotalScale();
  OnMouseWheel(x / s, y / s, mod, delta);
}

void IGraphicsCairo::OnWindowMouseOut() { OnMouseOut(); }

bool IGraphicsCairo::OnWindowKeyDown(float x, float y, const IKeyPress& key)
{
  const float s = GetTotalScale();
  return OnKeyDown(x / s, y / s, key);
}

bool IGraphicsCairo::WindowTakesDrop(float x, float y)
{
  const float s = GetTotalScale();
  return TakesDrop(x / s, y / s);
}

bool IGraphicsCairo::OnWindowDrop(const char* path, float x, float y)
{
  const float s = GetTotalScale();
  return OnDrop(path, x / s, y / s);
}

void IGraphicsCairo::OnWindowDropRefused(const char* why, float x, float y)
{
  const float s = GetTotalScale();
  OnDropRefused(why, x / s, y / s);
}

bool IGraphicsCairo::OnWindowFrame()
{
  // A size request left pending by OnWindowResized is made again once no resize is in progress.
  if (mWindowSizeBehind && !GetResizingInProcess())
  {
    mWindowSizeBehind = false;
    RequestWindowSize(WindowWidth(), WindowHeight());
  }
  return ProcessFrame();
}

void IGraphicsCairo::OnWindowResized(int width, int height)
{
  // A size that matches the editor's own clears any pending request.
  mWindowSizeBehind = false;
  if (width == WindowWidth() && height == WindowHeight())
    return;
  // The host's late answer to one of the editor's own earlier requests (during a drag, or after
  // it): it changes neither the size nor the resizer's mode; should no newer answer follow, the
  // next frame asks for the editor's size again.
  if (AskedForWindowSize(width, height))
  {
    mWindowSizeBehind = true;
    return;
  }
  const float s = GetTotalScale();
  // The host changed the size: what the resizer reports from now on is a size.
  SetResizerMode(EUIResizerMode::Size);
  // The host's size is converted to editor units at the current draw scale.
  DoResize(static_cast<int>(std::lround(width / s)), static_cast<int>(std::lround(height / s)), mDrawScale, false);
}

void IGraphicsCairo::OnWindowContentScale(float scale)
{
  // A non-finite, zero, negative or unchanged scale is ignored. A new one drops the caches,
  // dirties every control and asks for the window size at the new scale.
  if (!std::isfinite(scale) || scale <= 0.f || scale == mScreenScale)
    return;
  mScreenScale = scale;
  OnScaleChanged();
  SetAllControlsDirty();
  if (mWindow)
    RequestWindowSize(WindowWidth(), WindowHeight());
}

void IGraphicsCairo::ConstrainWindowSize(int& width, int& height) const
{
  const float s = GetTotalScale();
  // The size is constrained in editor units and converted back. At scale 2, a width of 801 becomes
  // 401 units (lround rounds the half up) and so 802 pixels.
  int w = static_cast<int>(std::lround(width / s)), h = static_cast<int>(std::lround(height / s));
  ConstrainSize(w, h);
  width = static_cast<int>(std::lround(w * s));
  height = static_cast<int>(std::lround(h * s));
}

void IGraphicsCairo::SetWindow(IGraphicsWindow* window)
{
  mWindow = window;
  mWindowInvalidated = false;
  // A null window detaches. A new one gets a full repaint and the current cursor when it is not
  // the arrow.
  if (window)
  {
    SetAllControlsDirty();
    if (mCursor != ECursor::ARROW)
      window->SetMouseCursor(mCursor);
  }
}

IGraphics* MakeGraphics(IGEditorDelegate& dlg, int width, int height, int fps, float scale)
{
  // A frame rate of zero or less becomes 60. The caller receives the new object.
  return new IGraphicsCairo(dlg, width, height, fps > 0 ? fps : 60, scale);
}

// Linked in, the backend is always there.
bool GraphicsBackendAvailable() { return true; }

} // namespace igraphics
} // namespace iplug
