#pragma once
// Editor value types: colours, rectangles, patterns, text styles and vector-control styles.
// Plain data, no drawing. Angles are degrees, 0 at twelve o'clock, growing clockwise.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace iplug
{
namespace igraphics
{

struct IColor
{
  int A = 255, R = 0, G = 0, B = 0;

  constexpr IColor() = default;
  constexpr IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}

  constexpr bool operator==(const IColor& o) const { return A == o.A && R == o.R && G == o.G && B == o.B; }
  constexpr bool operator!=(const IColor& o) const { return !(*this == o); }

  // Hue, saturation, lightness and alpha, each 0..1 (hue 1 is a full turn).
  static IColor FromHSLA(float h, float s, float l, float a = 1.f);
  // Each channel kept within 0..255.
  void Clamp()
  {
    A = std::clamp(A, 0, 255);
    R = std::clamp(R, 0, 255);
    G = std::clamp(G, 0, 255);
    B = std::clamp(B, 0, 255);
  }
  // The same colour with alpha a (0..1).
  IColor WithOpacity(float a) const
  {
    IColor c = *this;
    c.A = static_cast<int>(std::lround(std::clamp(a, 0.f, 1.f) * 255.f));
    return c;
  }
  // R, G and B moved by d (negative darkens), each kept within 0..255; alpha unchanged.
  IColor WithBrightness(int d) const
  {
    IColor c(A, R + d, G + d, B + d);
    c.Clamp();
    return c;
  }
  // Perceived brightness 0..255.
  int GetLuminosity() const { return (std::max({R, G, B}) + std::min({R, G, B})) / 2; }
  static IColor LinearInterpolateBetween(const IColor& a, const IColor& b, float f)
  {
    auto mix = [f](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * f)); };
    return IColor(mix(a.A, b.A), mix(a.R, b.R), mix(a.G, b.G), mix(a.B, b.B));
  }
};

inline IColor IColor::FromHSLA(float h, float s, float l, float a)
{
  h = h - std::floor(h);
  s = std::clamp(s, 0.f, 1.f);
  l = std::clamp(l, 0.f, 1.f);
  const float c = (1.f - std::fabs(2.f * l - 1.f)) * s;
  const float hp = h * 6.f;
  const float x = c * (1.f - std::fabs(std::fmod(hp, 2.f) - 1.f));
  float r = 0.f, g = 0.f, b = 0.f;
  if (hp < 1.f) { r = c; g = x; }
  else if (hp < 2.f) { r = x; g = c; }
  else if (hp < 3.f) { g = c; b = x; }
  else if (hp < 4.f) { g = x; b = c; }
  else if (hp < 5.f) { r = x; b = c; }
  else { r = c; b = x; }
  const float m = l - c / 2.f;
  auto to255 = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
  return IColor(to255(a), to255(r + m), to255(g + m), to255(b + m));
}

constexpr IColor COLOR_TRANSPARENT(0, 0, 0, 0);
constexpr IColor COLOR_BLACK(255, 0, 0, 0);
constexpr IColor COLOR_WHITE(255, 255, 255, 255);
constexpr IColor COLOR_GREEN(255, 0, 255, 0);
constexpr IColor COLOR_BLUE(255, 0, 0, 255);
constexpr IColor COLOR_RED(255, 255, 0, 0);
constexpr IColor COLOR_YELLOW(255, 255, 255, 0);
constexpr IColor COLOR_ORANGE(255, 255, 127, 0);
constexpr IColor COLOR_GRAY(255, 127, 127, 127);
constexpr IColor COLOR_LIGHT_GRAY(255, 240, 240, 240);
constexpr IColor COLOR_MID_GRAY(255, 200, 200, 200);
constexpr IColor COLOR_DARK_GRAY(255, 70, 70, 70);
// The faint wash under a hovered value.
constexpr IColor COLOR_TRANSLUCENT(10, 0, 0, 0);
constexpr IColor DEFAULT_BGCOLOR = COLOR_TRANSPARENT;

// A point or a 2D vector.
struct IVec2
{
  float x = 0.f, y = 0.f;
  constexpr IVec2() = default;
  constexpr IVec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr IVec2 operator+(const IVec2& o) const { return IVec2(x + o.x, y + o.y); }
  constexpr IVec2 operator-(const IVec2& o) const { return IVec2(x - o.x, y - o.y); }
  constexpr IVec2 operator*(float f) const { return IVec2(x * f, y * f); }
};

// A rectangle: left, top, right, bottom. Contains() counts the left and top edges in and the right
// and bottom edges out; an all-zero rectangle contains nothing.
struct IRECT
{
  float L = 0.f, T = 0.f, R = 0.f, B = 0.f;

  constexpr IRECT() = default;
  constexpr IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}
  static constexpr IRECT MakeXYWH(float x, float y, float w, float h) { return IRECT(x, y, x + w, y + h); }

  constexpr float W() const { return R - L; }
  constexpr float H() const { return B - T; }
  constexpr float MW() const { return 0.5f * (L + R); }
  constexpr float MH() const { return 0.5f * (T + B); }
  constexpr float Area() const { return W() * H(); }
  constexpr IVec2 Center() const { return IVec2(MW(), MH()); }

  // All four coordinates zero.
  constexpr bool Empty() const { return L == 0.f && T == 0.f && R == 0.f && B == 0.f; }
  constexpr bool HasArea() const { return W() > 0.f && H() > 0.f; }
  void Clear() { L = T = R = B = 0.f; }

  constexpr bool operator==(const IRECT& o) const { return L == o.L && T == o.T && R == o.R && B == o.B; }
  constexpr bool operator!=(const IRECT& o) const { return !(*this == o); }

  constexpr bool Contains(float x, float y) const
  {
    return !Empty() && x >= L && x < R && y >= T && y < B;
  }
  // The point lies inside or on an edge.
  constexpr bool ContainsEdge(float x, float y) const { return x >= L && x <= R && y >= T && y <= B; }
  constexpr bool Contains(const IRECT& o) const
  {
    return !Empty() && !o.Empty() && o.L >= L && o.R <= R && o.T >= T && o.B <= B;
  }
  constexpr bool Intersects(const IRECT& o) const
  {
    return !Empty() && !o.Empty() && o.L < R && L < o.R && o.T < B && T < o.B;
  }
  IRECT Intersect(const IRECT& o) const
  {
    if (!Intersects(o))
      return IRECT();
    return IRECT(std::max(L, o.L), std::max(T, o.T), std::min(R, o.R), std::min(B, o.B));
  }
  IRECT Union(const IRECT& o) const
  {
    if (Empty())
      return o;
    if (o.Empty())
      return *this;
    return IRECT(std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B));
  }

  // Padding: positive grows, negative shrinks.
  IRECT GetPadded(float p) const { return IRECT(L - p, T - p, R + p, B + p); }
  // Each edge moved by its own amount (positive: right or down).
  IRECT GetPadded(float l, float t, float r, float b) const { return IRECT(L + l, T + t, R + r, B + b); }
  IRECT GetHPadded(float p) const { return IRECT(L - p, T, R + p, B); }
  IRECT GetVPadded(float p) const { return IRECT(L, T - p, R, B + p); }
  void Pad(float p) { *this = GetPadded(p); }
  IRECT GetTranslated(float x, float y) const { return IRECT(L + x, T + y, R + x, B + y); }
  void Translate(float x, float y) { *this = GetTranslated(x, y); }
  IRECT GetHShifted(float x) const { return GetTranslated(x, 0.f); }
  IRECT GetVShifted(float y) const { return GetTranslated(0.f, y); }
  // Scaled about the centre: half-width and half-height times f.
  IRECT GetScaledAboutCentre(float f) const
  {
    const float hw = 0.5f * W() * f, hh = 0.5f * H() * f;
    return IRECT(MW() - hw, MH() - hh, MW() + hw, MH() + hh);
  }
  void ScaleAboutCentre(float f) { *this = GetScaledAboutCentre(f); }
  // Every coordinate times f (editor units to pixels).
  IRECT GetScaled(float f) const { return IRECT(L * f, T * f, R * f, B * f); }
  void Scale(float f) { *this = GetScaled(f); }
  // The smallest rectangle of whole units that holds this one.
  IRECT GetPixelAligned() const { return IRECT(std::floor(L), std::floor(T), std::ceil(R), std::ceil(B)); }
  IRECT GetPixelAligned(float scale) const { return GetScaled(scale).GetPixelAligned().GetScaled(1.f / scale); }

  // A w x h rectangle centred inside this one (h defaults to w).
  IRECT GetCentredInside(float w, float h = -1.f) const
  {
    if (h < 0.f)
      h = w;
    return IRECT(MW() - 0.5f * w, MH() - 0.5f * h, MW() + 0.5f * w, MH() + 0.5f * h);
  }
  // The largest square centred inside.
  IRECT GetCentredSquare() const { const float s = std::min(W(), H()); return GetCentredInside(s, s); }
  IRECT GetMidHPadded(float hw) const { return IRECT(MW() - hw, T, MW() + hw, B); }
  IRECT GetMidVPadded(float hh) const { return IRECT(L, MH() - hh, R, MH() + hh); }

  // Strips of the given size along one edge, and what is left without them.
  IRECT GetFromTop(float h) const { return IRECT(L, T, R, T + h); }
  IRECT GetFromBottom(float h) const { return IRECT(L, B - h, R, B); }
  IRECT GetFromLeft(float w) const { return IRECT(L, T, L + w, B); }
  IRECT GetFromRight(float w) const { return IRECT(R - w, T, R, B); }
  IRECT GetReducedFromTop(float h) const { return IRECT(L, T + h, R, B); }
  IRECT GetReducedFromBottom(float h) const { return IRECT(L, T, R, B - h); }
  IRECT GetReducedFromLeft(float w) const { return IRECT(L + w, T, R, B); }
  IRECT GetReducedFromRight(float w) const { return IRECT(L, T, R - w, B); }
  IRECT GetFromTLHC(float w, float h) const { return IRECT(L, T, L + w, T + h); }
  IRECT GetFromBRHC(float w, float h) const { return IRECT(R - w, B - h, R, B); }
  // Cuts a strip off this rectangle and returns it.
  IRECT ReduceFromTop(float h) { IRECT r = GetFromTop(h); T += h; return r; }
  IRECT ReduceFromBottom(float h) { IRECT r = GetFromBottom(h); B -= h; return r; }
  IRECT ReduceFromLeft(float w) { IRECT r = GetFromLeft(w); L += w; return r; }
  IRECT ReduceFromRight(float w) { IRECT r = GetFromRight(w); R -= w; return r; }

  // Cell (row, col) of an nRows x nCols grid over this rectangle.
  IRECT GetGridCell(int row, int col, int nRows, int nCols) const
  {
    if (nRows < 1 || nCols < 1)
      return *this;
    const float w = W() / static_cast<float>(nCols), h = H() / static_cast<float>(nRows);
    return IRECT(L + col * w, T + row * h, L + (col + 1) * w, T + (row + 1) * h);
  }
  // Part i of n equal parts, stacked (vertical) or side by side.
  IRECT SubRectVertical(int n, int i) const { return GetGridCell(i, 0, n, 1); }
  IRECT SubRectHorizontal(int n, int i) const { return GetGridCell(0, i, 1, n); }
  // The first fraction f of the width (from the left) or of the height (from the bottom).
  IRECT FracRectHorizontal(float f, bool fromRight = false) const
  {
    const float w = W() * f;
    return fromRight ? IRECT(R - w, T, R, B) : IRECT(L, T, L + w, B);
  }
  IRECT FracRectVertical(float f, bool fromTop = false) const
  {
    const float h = H() * f;
    return fromTop ? IRECT(L, T, R, T + h) : IRECT(L, B - h, R, B);
  }
  // The point is moved inside the rectangle.
  void Constrain(float& x, float& y) const
  {
    x = std::clamp(x, L, R);
    y = std::clamp(y, T, B);
  }
};

enum class EDirection { Vertical = 0, Horizontal = 1 };
enum class EVShape { Rectangle = 0, Ellipse = 1, Triangle = 2, EndsRounded = 3, AllRounded = 4 };
enum class EWinding { CW, CCW };
enum class EFillRule { Winding, EvenOdd };
enum class ELineCap { Butt, Round, Square };
enum class ELineJoin { Miter, Round, Bevel };
enum class EBlend { Default, Clobber, Add, Multiply };
// What a corner-resizer drag changes: the draw scale or the editor size.
enum class EUIResizerMode { Scale = 0, Size = 1 };
enum class ECursor { ARROW, IBEAM, HAND, SIZENWSE, SIZEWE, SIZENS, WAIT };
enum class EFileAction { Open, Save };
enum EMsgBoxType { kMB_OK = 0, kMB_OKCANCEL, kMB_YESNOCANCEL, kMB_YESNO, kMB_RETRYCANCEL };
enum EMsgBoxResult { kNoResult = 0, kOK, kCANCEL, kABORT, kRETRY, kIGNORE, kYES, kNO };

// How a draw mixes with what is below: the method and a weight 0..1 that scales the alpha.
struct IBlend
{
  EBlend mMethod = EBlend::Default;
  float mWeight = 1.f;
  constexpr IBlend() = default;
  constexpr IBlend(EBlend method, float weight = 1.f) : mMethod(method), mWeight(weight) {}
};

inline float BlendWeight(const IBlend* blend) { return blend ? std::clamp(blend->mWeight, 0.f, 1.f) : 1.f; }

// Colour stops, at most kMaxStops, offsets 0..1 ascending.
struct IColorStop
{
  IColor mColor;
  float mOffset = 0.f;
  constexpr IColorStop() = default;
  constexpr IColorStop(const IColor& c, float offset) : mColor(c), mOffset(offset) {}
};

enum class EPatternType { Solid, Linear, Radial };
// (No "None": Xlib defines it as a macro.)
enum class EPatternExtend { NoExtend, Pad, Reflect, Repeat };

// What a path is filled or stroked with: a colour, or a linear or radial gradient in editor units.
struct IPattern
{
  static constexpr int kMaxStops = 16;

  EPatternType mType = EPatternType::Solid;
  EPatternExtend mExtend = EPatternExtend::Pad;
  std::array<IColorStop, kMaxStops> mStops{};
  int mNStops = 0;
  // Linear: from (mX1, mY1) to (mX2, mY2). Radial: centre (mX1, mY1), radius mR.
  float mX1 = 0.f, mY1 = 0.f, mX2 = 0.f, mY2 = 0.f, mR = 0.f;

  IPattern() = default;
  IPattern(const IColor& color) { AddStop(color, 0.f); }
  explicit IPattern(EPatternType type) : mType(type) {}

  static IPattern CreateLinearGradient(float x1, float y1, float x2, float y2,
                                       std::initializer_list<IColorStop> stops = {})
  {
    IPattern p(EPatternType::Linear);
    p.mX1 = x1;
    p.mY1 = y1;
    p.mX2 = x2;
    p.mY2 = y2;
    for (const auto& s : stops)
      p.AddStop(s.mColor, s.mOffset);
    return p;
  }
  // Across the rectangle: top to bottom (vertical) or left to right.
  static IPattern CreateLinearGradient(const IRECT& r, EDirection dir, std::initializer_list<IColorStop> stops = {})
  {
    return dir == EDirection::Vertical ? CreateLinearGradient(r.L, r.T, r.L, r.B, stops)
                                       : CreateLinearGradient(r.L, r.T, r.R, r.T, stops);
  }
  static IPattern CreateRadialGradient(float x, float y, float r, std::initializer_list<IColorStop> stops = {})
  {
    IPattern p(EPatternType::Radial);
    p.mX1 = x;
    p.mY1 = y;
    p.mR = r;
    for (const auto& s : stops)
      p.AddStop(s.mColor, s.mOffset);
    return p;
  }

  int NStops() const { return mNStops; }
  const IColorStop& GetStop(int i) const { return mStops[static_cast<size_t>(std::clamp(i, 0, kMaxStops - 1))]; }
  // Stops beyond kMaxStops are dropped.
  void AddStop(const IColor& color, float offset)
  {
    if (mNStops < kMaxStops)
      mStops[static_cast<size_t>(mNStops++)] = IColorStop(color, std::clamp(offset, 0.f, 1.f));
  }
  const IColor& GetStartColor() const { return GetStop(0).mColor; }
};

struct IStrokeOptions
{
  float mMiterLimit = 10.f;
  bool mPreserve = false;
  ELineCap mCapOption = ELineCap::Butt;
  ELineJoin mJoinOption = ELineJoin::Miter;
  // Dash lengths in editor units; none for a solid line.
  std::array<float, 8> mDash{};
  int mDashCount = 0;
  float mDashOffset = 0.f;

  void SetDash(std::initializer_list<float> dash, float offset = 0.f)
  {
    mDashCount = 0;
    for (float d : dash)
      if (mDashCount < static_cast<int>(mDash.size()))
        mDash[static_cast<size_t>(mDashCount++)] = d;
    mDashOffset = offset;
  }
};

struct IFillOptions
{
  EFillRule mFillRule = EFillRule::Winding;
  bool mPreserve = false;
  IFillOptions() = default;
  IFillOptions(EFillRule rule, bool preserve = false) : mFillRule(rule), mPreserve(preserve) {}
};

// Images loaded by the graphics context. The backend keeps the decoded data; these handles share it.
struct APIBitmap;
struct APISVG;

// An SVG document; W and H are its size at 72 dots per inch.
struct ISVG
{
  std::shared_ptr<APISVG> mImpl;
  float mWidth = 0.f, mHeight = 0.f;
  bool IsValid() const { return mImpl != nullptr; }
  float W() const { return mWidth; }
  float H() const { return mHeight; }
};

// A bitmap with N frames laid side by side or stacked; W and H are the whole image in pixels.
struct IBitmap
{
  std::shared_ptr<APIBitmap> mImpl;
  int mW = 0, mH = 0;
  int mN = 1;
  bool mFramesAreHorizontal = false;
  float mScale = 1.f;
  bool IsValid() const { return mImpl != nullptr; }
  int W() const { return mW; }
  int H() const { return mH; }
  int N() const { return mN; }
  float FrameW() const { return mFramesAreHorizontal ? static_cast<float>(mW) / mN : static_cast<float>(mW); }
  float FrameH() const { return mFramesAreHorizontal ? static_cast<float>(mH) : static_cast<float>(mH) / mN; }
  bool GetFramesAreHorizontal() const { return mFramesAreHorizontal; }
};

enum class EAlign { Near, Center, Far };
enum class EVAlign { Top, Middle, Bottom };

constexpr const char* kDefaultFont = "Roboto-Regular";
constexpr int kMaxFontNameLength = 64;

struct IText
{
  float mSize = 14.f;
  IColor mFGColor = COLOR_BLACK;
  char mFont[kMaxFontNameLength] = {};
  EAlign mAlign = EAlign::Center;
  EVAlign mVAlign = EVAlign::Middle;
  float mAngle = 0.f;
  IColor mTextEntryBGColor = COLOR_WHITE;
  IColor mTextEntryFGColor = COLOR_BLACK;

  // A null font name selects the default font.
  IText(float size = 14.f, const IColor& color = COLOR_BLACK, const char* font = nullptr, EAlign align = EAlign::Center,
        EVAlign valign = EVAlign::Middle, float angle = 0.f, const IColor& teBG = COLOR_WHITE,
        const IColor& teFG = COLOR_BLACK)
    : mSize(size), mFGColor(color), mAlign(align), mVAlign(valign), mAngle(angle), mTextEntryBGColor(teBG),
      mTextEntryFGColor(teFG)
  {
    std::strncpy(mFont, font ? font : kDefaultFont, kMaxFontNameLength - 1);
  }

  IText WithFGColor(const IColor& c) const { IText t = *this; t.mFGColor = c; return t; }
  IText WithSize(float size) const { IText t = *this; t.mSize = size; return t; }
  IText WithAlign(EAlign a) const { IText t = *this; t.mAlign = a; return t; }
  IText WithVAlign(EVAlign v) const { IText t = *this; t.mVAlign = v; return t; }
  IText WithAngle(float angle) const { IText t = *this; t.mAngle = angle; return t; }
  IText WithFont(const char* font) const
  {
    IText t = *this;
    std::memset(t.mFont, 0, sizeof(t.mFont));
    std::strncpy(t.mFont, font ? font : kDefaultFont, kMaxFontNameLength - 1);
    return t;
  }
};

const IText DEFAULT_TEXT = IText();

enum EVColor
{
  kBG = 0, // background
  kFG,     // foreground
  kPR,     // pressed
  kFR,     // frame
  kHL,     // highlight
  kSH,     // shadow
  kX1,     // extra 1
  kX2,     // extra 2
  kX3,     // extra 3
  kNumVColors
};

struct IVColorSpec
{
  std::array<IColor, kNumVColors> mColors{};

  IVColorSpec() = default;
  IVColorSpec(std::initializer_list<IColor> colors)
  {
    int i = 0;
    for (const auto& c : colors)
      if (i < kNumVColors)
        mColors[static_cast<size_t>(i++)] = c;
  }

  const IColor& GetColor(EVColor c) const { return mColors[static_cast<size_t>(c)]; }
  void SetColor(EVColor c, const IColor& color) { mColors[static_cast<size_t>(c)] = color; }
};

struct IVStyle
{
  bool hideCursor = true;
  bool showLabel = true;
  bool showValue = true;
  bool drawFrame = true;
  bool drawShadows = true;
  bool emboss = false;
  float roundness = 0.f;
  float frameThickness = 1.f;
  float shadowOffset = 3.f;
  float widgetFrac = 1.f;
  float angle = 0.f;
  IVColorSpec colorSpec;
  IText labelText;
  IText valueText;
  // The side the label goes: 0 top, 1 right, 2 bottom, 3 left.
  int labelPosition = 0;

  IVStyle() = default;
  IVStyle(bool hideCursor_, bool showLabel_, bool showValue_, bool drawFrame_, bool drawShadows_, bool emboss_,
          float roundness_, float frameThickness_, float shadowOffset_, float widgetFrac_, float angle_,
          const IVColorSpec& colors, const IText& label, const IText& value)
    : hideCursor(hideCursor_), showLabel(showLabel_), showValue(showValue_), drawFrame(drawFrame_),
      drawShadows(drawShadows_), emboss(emboss_), roundness(roundness_), frameThickness(frameThickness_),
      shadowOffset(shadowOffset_), widgetFrac(widgetFrac_), angle(angle_), colorSpec(colors), labelText(label),
      valueText(value)
  {
  }

  IVStyle WithColor(EVColor c, const IColor& color) const { IVStyle s = *this; s.colorSpec.SetColor(c, color); return s; }
  IVStyle WithColors(const IVColorSpec& spec) const { IVStyle s = *this; s.colorSpec = spec; return s; }
  IVStyle WithLabelText(const IText& t) const { IVStyle s = *this; s.labelText = t; return s; }
  IVStyle WithValueText(const IText& t) const { IVStyle s = *this; s.valueText = t; return s; }
  IVStyle WithShowLabel(bool v = true) const { IVStyle s = *this; s.showLabel = v; return s; }
  IVStyle WithShowValue(bool v = true) const { IVStyle s = *this; s.showValue = v; return s; }
  IVStyle WithDrawFrame(bool v = true) const { IVStyle s = *this; s.drawFrame = v; return s; }
  IVStyle WithDrawShadows(bool v = true) const { IVStyle s = *this; s.drawShadows = v; return s; }
  IVStyle WithEmboss(bool v = true) const { IVStyle s = *this; s.emboss = v; return s; }
  IVStyle WithRoundness(float v) const { IVStyle s = *this; s.roundness = v; return s; }
  IVStyle WithFrameThickness(float v) const { IVStyle s = *this; s.frameThickness = v; return s; }
  IVStyle WithShadowOffset(float v) const { IVStyle s = *this; s.shadowOffset = v; return s; }
  IVStyle WithWidgetFrac(float v) const { IVStyle s = *this; s.widgetFrac = v; return s; }
  IVStyle WithLabelPosition(int v) const { IVStyle s = *this; s.labelPosition = v; return s; }
};

// A neutral grey palette for controls built without a style of their own.
const IVColorSpec DEFAULT_COLOR_SPEC{IColor(0, 0, 0, 0),       IColor(255, 200, 200, 200), IColor(255, 240, 240, 240),
                                     IColor(255, 0, 0, 0),     IColor(10, 0, 0, 0),        IColor(60, 0, 0, 0),
                                     IColor(255, 166, 117, 216), IColor(255, 0, 255, 0),   IColor(255, 0, 0, 255)};
const IVStyle DEFAULT_STYLE = IVStyle().WithColors(DEFAULT_COLOR_SPEC);
constexpr double DEFAULT_GEARING = 4.0;


// Buttons and modifier keys held during a pointer event.
struct IMouseMod
{
  bool L = false, R = false, S = false, C = false, A = false;

  IMouseMod(bool l = false, bool r = false, bool s = false, bool c = false, bool a = false)
    : L(l), R(r), S(s), C(c), A(a)
  {
  }
};

// Virtual key codes the editor reacts to; printable keys arrive as text in IKeyPress::utf8.
enum EVirtualKey
{
  kVK_NONE = 0,
  kVK_BACK = 0x08,
  kVK_TAB = 0x09,
  kVK_RETURN = 0x0D,
  kVK_ESCAPE = 0x1B,
  kVK_SPACE = 0x20,
  kVK_LEFT = 0x25,
  kVK_UP = 0x26,
  kVK_RIGHT = 0x27,
  kVK_DOWN = 0x28,
  kVK_DELETE = 0x2E,
  kVK_HOME = 0x24,
  kVK_END = 0x23
};

struct IKeyPress
{
  int VK = kVK_NONE;
  char utf8[5] = {};
  bool S = false, C = false, A = false;

  IKeyPress(const char* text = nullptr, int vk = kVK_NONE, bool s = false, bool c = false, bool a = false)
    : VK(vk), S(s), C(c), A(a)
  {
    if (text)
      std::strncpy(utf8, text, sizeof(utf8) - 1);
  }
};

} // namespace igraphics
} // namespace iplug
