#pragma once
// Editor value types: colours, text styles and vector-control styles. Plain data, no drawing.
#include <array>
#include <cstring>
#include <initializer_list>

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
};

constexpr IColor COLOR_TRANSPARENT(0, 0, 0, 0);
constexpr IColor COLOR_BLACK(255, 0, 0, 0);
constexpr IColor COLOR_WHITE(255, 255, 255, 255);
constexpr IColor COLOR_GREEN(255, 0, 255, 0);
constexpr IColor COLOR_BLUE(255, 0, 0, 255);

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
};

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
};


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
