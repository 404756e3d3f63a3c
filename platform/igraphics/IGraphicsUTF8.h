#pragma once
// UTF-8 text to code points and back, for glyph-by-glyph drawing and the text entry, and the text
// that cairo is handed in place of one that is not UTF-8.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace iplug
{
namespace igraphics
{

// A byte that does not decode, as a code point: a lone surrogate that no UTF-8 text decodes to,
// so that encoding gives the byte back.
constexpr unsigned kRawByteBase = 0xDC00;

// The length of the well-formed UTF-8 sequence at s[i] (cp its code point); 0 when the bytes there
// do not decode: a stray or missing continuation byte, an overlong form, a surrogate, a code point
// past U+10FFFF.
inline size_t UTF8SequenceAt(const char* s, size_t n, size_t i, unsigned* cp = nullptr)
{
  const unsigned char c = static_cast<unsigned char>(s[i]);
  const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > n)
    return 0;
  unsigned v = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
  for (size_t k = 1; k < len; ++k)
  {
    const unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80)
      return 0;
    v = (v << 6) | (t & 0x3Fu);
  }
  const unsigned least = len == 1 ? 0 : len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
  if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
    return 0;
  if (cp)
    *cp = v;
  return len;
}

// Code points cairo refuses although they are well formed: it puts its context in an error state.
inline bool IsNoncharacter(unsigned cp) { return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE; }

// True when cairo takes the text as it is.
inline bool IsValidUTF8(const char* s)
{
  const size_t n = s ? std::strlen(s) : 0;
  for (size_t i = 0; i < n;)
  {
    unsigned cp = 0;
    const size_t len = UTF8SequenceAt(s, n, i, &cp);
    if (len == 0 || IsNoncharacter(cp))
      return false;
    i += len;
  }
  return true;
}

// The text as it is drawn: each byte that does not decode, and each noncharacter, becomes U+FFFD.
inline std::string ValidUTF8(const char* s)
{
  const size_t n = s ? std::strlen(s) : 0;
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n;)
  {
    unsigned cp = 0;
    const size_t len = UTF8SequenceAt(s, n, i, &cp);
    if (len == 0 || IsNoncharacter(cp))
      out += "\xEF\xBF\xBD";
    else
      out.append(s + i, len);
    i += len ? len : 1;
  }
  return out;
}

// Where the character that starts at s[i] ends: a whole sequence, or one byte that does not decode.
inline size_t NextCharacter(const std::string& s, size_t i)
{
  const size_t len = i < s.size() ? UTF8SequenceAt(s.data(), s.size(), i) : 0;
  return i + (len ? len : 1);
}

// Where each character of s starts, in order (a byte that does not decode is one character).
inline std::vector<size_t> CharacterStarts(const std::string& s)
{
  std::vector<size_t> starts;
  for (size_t i = 0; i < s.size(); i = NextCharacter(s, i))
    starts.push_back(i);
  return starts;
}

// Code points of a UTF-8 string; each byte that does not decode becomes kRawByteBase + the byte,
// and with dropControls control characters are left out.
inline std::vector<unsigned> DecodeUTF8(const std::string& s, bool dropControls = false)
{
  std::vector<unsigned> cps;
  for (size_t i = 0; i < s.size();)
  {
    unsigned cp = 0;
    const size_t len = UTF8SequenceAt(s.data(), s.size(), i, &cp);
    if (len == 0)
      cp = kRawByteBase + static_cast<unsigned char>(s[i]);
    if (!dropControls || (cp >= 0x20 && cp != 0x7F))
      cps.push_back(cp);
    i += len ? len : 1;
  }
  return cps;
}

inline std::string EncodeUTF8(const unsigned* cps, size_t n)
{
  std::string s;
  for (size_t i = 0; i < n; ++i)
  {
    const unsigned c = cps[i];
    if (c >= kRawByteBase + 0x80 && c <= kRawByteBase + 0xFF)
      s += static_cast<char>(c - kRawByteBase);
    else if (c < 0x80)
      s += static_cast<char>(c);
    else if (c < 0x800)
    {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
      s += static_cast<char>(0xF0 | (c >> 18));
      s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return s;
}

} // namespace igraphics
} // namespace iplug
