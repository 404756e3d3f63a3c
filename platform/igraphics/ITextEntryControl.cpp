/*
 * Adapts stb_textedit to a single-line entry box whose text is kept as a vector of code points.
 * CreateTextEntry must come first: it stores the caller, loads the decoded text with everything
 * selected and gives the control its bounds. Draw, the mouse handlers and OnKeyDown then drive
 * stb_textedit. stb_textedit calls back through the static functions below to measure widths
 * (CharsWidth, through the UI's MeasureText) and to change the vector. CommitEdit or DismissEdit
 * ends the edit by clearing mCaller and emptying the rects, after which Draw and OnKeyDown do
 * nothing.
 */
#include "platform/igraphics/ITextEntryControl.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/IGraphicsUTF8.h"
#include "platform/igraphics/IMessageBoxControl.h"

// Characters are unsigned code points and positions are ints; the undo buffer keeps up to 64
// states and 512 characters.
#define STB_TEXTEDIT_CHARTYPE unsigned
#define STB_TEXTEDIT_POSITIONTYPE int
#define STB_TEXTEDIT_UNDOSTATECOUNT 64
#define STB_TEXTEDIT_UNDOCHARCOUNT 512
#include <stb_textedit.h>

namespace iplug
{
namespace igraphics
{

// The string type stb_textedit edits and hands back to the callbacks; owner lets the width
// callback reach the control's text measurement.
struct ITextEntryControl::Edit
{
  STB_TexteditState state;
  std::vector<unsigned> text;
  // Set in the constructor; while null, every width measures zero.
  const ITextEntryControl* owner = nullptr;
  IText style;
};

} // namespace igraphics
} // namespace iplug

// stb_textedit works on this string type through the macros below.
using TextEditString = iplug::igraphics::ITextEntryControl::Edit;

// Width of the first n characters; with no owner it is zero.
static float TextEditWidth(TextEditString* s, int n)
{
  return s->owner ? s->owner->CharsWidth(n) : 0.f;
}

// Every row runs from start to the end of the text, is as wide as the whole text and is one font
// size tall. For example, start 0 with 5 characters gives num_chars 5.
static void TextEditLayoutRow(StbTexteditRow* row, TextEditString* s, int start)
{
  const int n = static_cast<int>(s->text.size()) - start;
  row->x0 = 0.f;
  row->x1 = TextEditWidth(s, static_cast<int>(s->text.size()));
  row->baseline_y_delta = s->style.mSize;
  row->ymin = 0.f;
  row->ymax = s->style.mSize;
  row->num_chars = n;
}

// A character's width is the difference between two prefix widths. If the first 2 characters
// measure 14 and the first 3 measure 21, character 2 is 7 wide.
static float TextEditCharWidth(TextEditString* s, int lineStart, int i)
{
  return TextEditWidth(s, i + 1) - TextEditWidth(s, i);
}

// Returning 1 tells stb_textedit the change was made.
static int TextEditDelete(TextEditString* s, int pos, int n)
{
  s->text.erase(s->text.begin() + pos, s->text.begin() + pos + n);
  return 1;
}

static int TextEditInsert(TextEditString* s, int pos, const unsigned* chars, int n)
{
  s->text.insert(s->text.begin() + pos, chars, chars + n);
  return 1;
}

#define STB_TEXTEDIT_STRING TextEditString
#define STB_TEXTEDIT_STRINGLEN(obj) (static_cast<int>((obj)->text.size()))
#define STB_TEXTEDIT_LAYOUTROW(r, obj, n) TextEditLayoutRow(r, obj, n)
#define STB_TEXTEDIT_GETWIDTH(obj, n, i) TextEditCharWidth(obj, n, i)
// Codes with bit 0x40000000 set are the special keys below and yield no text (-1); any other code
// is inserted as that code point.
#define STB_TEXTEDIT_KEYTOTEXT(k) (((k) & 0x40000000) ? -1 : (k))
#define STB_TEXTEDIT_GETCHAR(obj, i) ((obj)->text[static_cast<size_t>(i)])
#define STB_TEXTEDIT_NEWLINE '\n'
#define STB_TEXTEDIT_IS_SPACE(c) ((c) == ' ')
#define STB_TEXTEDIT_DELETECHARS(obj, i, n) TextEditDelete(obj, i, n)
#define STB_TEXTEDIT_INSERTCHARS(obj, i, c, n) TextEditInsert(obj, i, c, n)
// Special keys take values from 0x40000001 up; shift is a separate bit that OnKeyDown ORs in.
#define STB_TEXTEDIT_K_SHIFT 0x20000000
#define STB_TEXTEDIT_K_LEFT 0x40000001
#define STB_TEXTEDIT_K_RIGHT 0x40000002
#define STB_TEXTEDIT_K_UP 0x40000003
#define STB_TEXTEDIT_K_DOWN 0x40000004
#define STB_TEXTEDIT_K_LINESTART 0x40000005
#define STB_TEXTEDIT_K_LINEEND 0x40000006
#define STB_TEXTEDIT_K_TEXTSTART 0x40000007
#define STB_TEXTEDIT_K_TEXTEND 0x40000008
#define STB_TEXTEDIT_K_DELETE 0x40000009
#define STB_TEXTEDIT_K_BACKSPACE 0x4000000A
#define STB_TEXTEDIT_K_UNDO 0x4000000B
#define STB_TEXTEDIT_K_REDO 0x4000000C
#define STB_TEXTEDIT_K_WORDLEFT 0x4000000D
#define STB_TEXTEDIT_K_WORDRIGHT 0x4000000E
#define STB_TEXTEDIT_K_PGUP 0x4000000F
#define STB_TEXTEDIT_K_PGDOWN 0x40000010
#define STB_TEXTEDIT_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_textedit.h>
#pragma GCC diagnostic pop

namespace iplug
{
namespace igraphics
{

namespace
{
// Gap between the box edge and the text for Near and Far alignment.
constexpr float kTextPad = 3.f;
}

ITextEntryControl::ITextEntryControl() : IControl(IRECT()), mEdit(std::make_unique<Edit>())
{
  mEdit->owner = this;
  // The second argument 1 puts stb_textedit in single-line mode.
  stb_textedit_initialize_state(&mEdit->state, 1);
}

ITextEntryControl::~ITextEntryControl() = default;

void ITextEntryControl::CreateTextEntry(IControl& caller, const IText& text, const IRECT& bounds, const char* str,
                                        int valIdx)
{
  mCaller = &caller;
  mValIdx = valIdx;
  mEdit->style = text;
  // A null string starts the edit empty.
  mEdit->text = DecodeUTF8(str ? str : "", true);
  // Re-initialising clears the cursor and the undo history left by any earlier edit.
  stb_textedit_initialize_state(&mEdit->state, 1);
  // Everything selected: typing replaces the old value.
  mEdit->state.select_start = 0;
  mEdit->state.select_end = static_cast<int>(mEdit->text.size());
  mEdit->state.cursor = static_cast<int>(mEdit->text.size());
  // DismissEdit later empties both rects again.
  SetRECT(bounds);
  SetTargetRECT(bounds);
  SetDirty(false);
}

std::string ITextEntryControl::GetEditText() const
{
  return EncodeUTF8(mEdit->text.data(), mEdit->text.size());
}

float ITextEntryControl::CharsWidth(int n) const
{
  // Without a UI, or for n of zero or less, the width is zero. n is clamped to the text length, so
  // asking past the end measures the whole text.
  if (!GetUI() || n <= 0)
    return 0.f;
  n = std::min(n, static_cast<int>(mEdit->text.size()));
  IRECT r;
  // The prefix is encoded back to UTF-8 and measured; only the returned width is used, not r.
  return GetUI()->MeasureText(mEdit->style, EncodeUTF8(mEdit->text.data(), static_cast<size_t>(n)).c_str(), r);
}

void ITextEntryControl::CommitEdit()
{
  if (!mCaller)
    return;
  // Caller, index and text are copied first because DismissEdit clears mCaller, so the entry is
  // already closed when the caller gets the text.
  IControl* caller = mCaller;
  const int valIdx = mValIdx;
  const std::string text = GetEditText();
  DismissEdit();
  caller->OnTextEntryCompletion(text.c_str(), valIdx);
}

void ITextEntryControl::DismissEdit()
{
  mCaller = nullptr;
  // The old area is repainted before the rects are emptied, so the box is erased from the screen.
  if (!mRECT.Empty())
    InvalidateArea(mRECT);
  mRECT = mTargetRECT = IRECT();
}

namespace
{
// Where the text starts, by its alignment in the box.
float TextStartX(const IRECT& box, const IText& style, float width)
{
  // For a box from 100 to 200 and text 40 wide: Near starts at 103, Far at 157 and Center at 150 -
  // 20 = 130.
  switch (style.mAlign)
  {
    case EAlign::Near: return box.L + kTextPad;
    case EAlign::Far: return box.R - kTextPad - width;
    case EAlign::Center:
    default: return box.MW() - 0.5f * width;
  }
}
} // namespace

void ITextEntryControl::Draw(IGraphics& g)
{
  if (!mCaller)
    return;
  const IText& style = mEdit->style;
  const float width = CharsWidth(static_cast<int>(mEdit->text.size()));
  const float x0 = TextStartX(mRECT, style, width);
  // A strip centred vertically for the selection and the cursor, as tall as the smaller of the box
  // height and font size + 2. A 20-tall box with a 12-point font gives a 14-tall strip.
  const IRECT line = mRECT.GetMidVPadded(0.5f * std::min(mRECT.H(), style.mSize + 2.f));

  g.FillRect(style.mTextEntryBGColor, mRECT);
  g.DrawRect(COLOR_DARK_GRAY, mRECT.GetPadded(-0.5f));
  // Clips to the box so long text does not paint outside it.
  g.PathClipRegion(mRECT);
  const STB_TexteditState& st = mEdit->state;
  // select_start can exceed select_end after a leftward drag, so the bounds are put in order
  // first.
  const int s0 = std::min(st.select_start, st.select_end), s1 = std::max(st.select_start, st.select_end);
  if (s1 > s0)
    g.FillRect(IColor(255, 164, 200, 250), IRECT(x0 + CharsWidth(s0), line.T, x0 + CharsWidth(s1), line.B));
  // Drawn left-aligned at x0, because TextStartX has already applied the style's alignment.
  const IText drawn = style.WithFGColor(style.mTextEntryFGColor).WithAlign(EAlign::Near);
  g.DrawText(drawn, GetEditText().c_str(), IRECT(x0, mRECT.T, x0 + width + 1.f, mRECT.B));
  // The cursor is drawn only when nothing is selected.
  if (s1 == s0)
  {
    const float cx = x0 + CharsWidth(st.cursor);
    g.DrawLine(style.mTextEntryFGColor, cx, line.T, cx, line.B, nullptr, 1.f);
  }
  g.PathClipRegion();
}

void ITextEntryControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  const float x0 = TextStartX(mRECT, mEdit->style, CharsWidth(static_cast<int>(mEdit->text.size())));
  // The click is made relative to where the text starts; y is 0 because there is only one row.
  stb_textedit_click(mEdit.get(), &mEdit->state, x - x0, 0.f);
  SetDirty(false);
}

void ITextEntryControl::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  const float x0 = TextStartX(mRECT, mEdit->style, CharsWidth(static_cast<int>(mEdit->text.size())));
  stb_textedit_drag(mEdit.get(), &mEdit->state, x - x0, 0.f);
  SetDirty(false);
}

// Selects all of the text and puts the cursor at its end.
void ITextEntryControl::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  mEdit->state.select_start = 0;
  mEdit->state.select_end = static_cast<int>(mEdit->text.size());
  mEdit->state.cursor = mEdit->state.select_end;
  SetDirty(false);
}

bool ITextEntryControl::OnKeyDown(float x, float y, const IKeyPress& key)
{
  if (!mCaller)
    return false;
  // The shift bit is ORed into movement keys so that stb_textedit extends the selection.
  const int shift = key.S ? STB_TEXTEDIT_K_SHIFT : 0;
  auto press = [&](int k) {
    stb_textedit_key(mEdit.get(), &mEdit->state, k);
    SetDirty(false);
  };
  switch (key.VK)
  {
    case kVK_RETURN:
    case kVK_TAB: CommitEdit(); return true;
    case kVK_ESCAPE:
    {
      // The caller is kept because DismissEdit clears mCaller before the message box check.
      IControl* caller = mCaller;
      DismissEdit();
      // The path entry of a file dialog: Escape cancels the whole box.
      if (auto* box = dynamic_cast<IMessageBoxControl*>(caller))
        box->Close(kCANCEL);
      return true;
    }
    // With Ctrl held, the cursor moves by words.
    case kVK_LEFT: press((key.C ? STB_TEXTEDIT_K_WORDLEFT : STB_TEXTEDIT_K_LEFT) | shift); return true;
    case kVK_RIGHT: press((key.C ? STB_TEXTEDIT_K_WORDRIGHT : STB_TEXTEDIT_K_RIGHT) | shift); return true;
    case kVK_HOME: press(STB_TEXTEDIT_K_LINESTART | shift); return true;
    case kVK_END: press(STB_TEXTEDIT_K_LINEEND | shift); return true;
    case kVK_BACK: press(STB_TEXTEDIT_K_BACKSPACE); return true;
    case kVK_DELETE: press(STB_TEXTEDIT_K_DELETE); return true;
    default: break;
  }
  // Ctrl+A reuses the double-click select-all.
  if (key.C && (key.utf8[0] == 'a' || key.utf8[0] == 'A'))
  {
    OnMouseDblClick(x, y, IMouseMod());
    return true;
  }
  // Ctrl+Z undoes and Ctrl+Shift+Z redoes.
  if (key.C && (key.utf8[0] == 'z' || key.utf8[0] == 'Z'))
  {
    press(key.S ? STB_TEXTEDIT_K_REDO : STB_TEXTEDIT_K_UNDO);
    return true;
  }
  // Any other key inserts each code point of its UTF-8 text, replacing any selection.
  for (unsigned cp : DecodeUTF8(key.utf8, true))
    press(static_cast<int>(cp));
  // A space key that reports no text still inserts a space.
  if (key.VK == kVK_SPACE && !key.utf8[0])
    press(' ');
  // Every key is consumed while an edit is open.
  return true;
}

} // namespace igraphics
} // namespace iplug
