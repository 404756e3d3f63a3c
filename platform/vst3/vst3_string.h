// UTF-8 and UTF-16 text helpers for String128 and the other char16 fields of the VST 3 records.
#pragma once

#include <algorithm>
#include <string>

#include "vst3_base.h"

namespace k3 {
namespace vst3 {

using Steinberg::char16;
using Steinberg::int32;

inline size_t strlen16(const char16* s)
{
    size_t n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}

// UTF-8 to code points; malformed bytes become U+FFFD.
inline std::u32string utf8ToCodepoints(const char* s, size_t len)
{
    std::u32string out;
    out.reserve(len);
    size_t i = 0;
    while (i < len) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0xFFFD;
        size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 || (c >> 4) == 14 || (c >> 3) == 30) {
            n = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
            uint32_t v = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
            bool ok = i + n <= len;
            for (size_t k = 1; ok && k < n; ++k) {
                const unsigned char cc = static_cast<unsigned char>(s[i + k]);
                ok = (cc >> 6) == 2;
                v = (v << 6) | (cc & 0x3F);
            }
            const uint32_t minimum = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
            if (ok && v >= minimum && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
                cp = v;
            else
                n = 1;
        }
        out.push_back(cp);
        i += n;
    }
    return out;
}

// Appends one code point as UTF-8 (surrogates and values past U+10FFFF as U+FFFD).
inline void appendUtf8(std::string& out, uint32_t cp)
{
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// UTF-8 to UTF-16; malformed bytes become U+FFFD.
inline std::u16string utf8ToUtf16(const char* s, size_t len)
{
    std::u16string out;
    out.reserve(len);
    for (uint32_t cp : utf8ToCodepoints(s, len)) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16>(cp));
        }
    }
    return out;
}

inline std::u16string utf8ToUtf16(const std::string& s) { return utf8ToUtf16(s.data(), s.size()); }

// UTF-16 (zero-terminated, or at most maxUnits units) to UTF-8; lone surrogates become U+FFFD.
inline std::string utf16ToUtf8(const char16* s, size_t maxUnits = static_cast<size_t>(-1))
{
    std::string out;
    if (!s) return out;
    for (size_t i = 0; i < maxUnits && s[i]; ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < maxUnits && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        appendUtf8(out, cp);
    }
    return out;
}

// Copies UTF-8 text into a fixed char16 field of `capacity` units, always zero-terminated;
// truncation never splits a surrogate pair.
inline void copyUtf8ToUtf16(char16* dst, size_t capacity, const char* src)
{
    if (!dst || capacity == 0) return;
    const std::u16string w = src ? utf8ToUtf16(src, std::strlen(src)) : std::u16string();
    size_t n = std::min(w.size(), capacity - 1);
    if (n > 0 && n < w.size() && w[n - 1] >= 0xD800 && w[n - 1] <= 0xDBFF) --n;
    std::memcpy(dst, w.data(), n * sizeof(char16));
    dst[n] = 0;
}

template <size_t N>
inline void copyUtf8ToUtf16(char16 (&dst)[N], const char* src)
{
    copyUtf8ToUtf16(dst, N, src);
}

// Copies 8-bit text into a fixed char8 field, always zero-terminated.
inline void copyString8(char* dst, size_t capacity, const char* src)
{
    if (!dst || capacity == 0) return;
    size_t n = src ? std::strlen(src) : 0;
    if (n > capacity - 1) n = capacity - 1;
    if (n) std::memcpy(dst, src, n);
    dst[n] = 0;
}

template <size_t N>
inline void copyString8(char (&dst)[N], const char* src)
{
    copyString8(dst, N, src);
}

// UTF-8 text of a fixed char16 field (stops at the terminator or the field end).
template <size_t N>
inline std::string toUtf8(const char16 (&field)[N])
{
    return utf16ToUtf8(field, N);
}

} // namespace vst3
} // namespace k3
