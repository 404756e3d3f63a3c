#pragma once
// UTF-8 text to code points and back, for glyph-by-glyph drawing and the text entry.
#include <string>
#include <vector>

namespace iplug
{
namespace igraphics
{

// Code points of a UTF-8 string; malformed bytes are skipped, and with dropControls so are
// control characters.
inline std::vector<unsigned> DecodeUTF8(const std::string& s, bool dropControls = false)
{
  std::vector<unsigned> cps;
  for (size_t i = 0; i < s.size();)
  {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size())
    {
      ++i;
      continue;
    }
    unsigned cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (size_t k = 1; k < n; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    if (!dropControls || (cp >= 0x20 && cp != 0x7F))
      cps.push_back(cp);
    i += n;
  }
  return cps;
}

inline std::string EncodeUTF8(const unsigned* cps, size_t n)
{
  std::string s;
  for (size_t i = 0; i < n; ++i)
  {
    const unsigned c = cps[i];
    if (c < 0x80)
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
