/*
 * Wraps a std::string. Set and Append copy C text with an optional character limit, the formatted
 * setters measure with vsnprintf before writing, and the edit helpers clamp or ignore out-of-range
 * positions.
 */
#pragma once
// Growable text, the framework's string type.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

class WDL_String
{
public:
  WDL_String() = default;
  WDL_String(const char* text, int maxLen = 0) { Set(text, maxLen); }
  WDL_String(const WDL_String&) = default;
  WDL_String& operator=(const WDL_String&) = default;

  const char* Get() const { return mStr.c_str(); }
  char* GetWritable() { return mStr.data(); }
  int GetLength() const { return static_cast<int>(mStr.size()); }
  bool IsEmpty() const { return mStr.empty(); }
  const std::string& Str() const { return mStr; }

  // maxLen > 0 copies at most maxLen characters.
  void Set(const char* text, int maxLen = 0)
  {
    mStr.clear();
    Append(text, maxLen);
  }
  void Set(const WDL_String& other) { mStr = other.mStr; }

  void Append(const char* text, int maxLen = 0)
  {
    if (!text)
      return;
    size_t n = std::strlen(text);
    // Example: Append("hello", 3) adds "hel"; a maxLen of 0 or less means no limit.
    if (maxLen > 0 && n > static_cast<size_t>(maxLen))
      n = static_cast<size_t>(maxLen);
    mStr.append(text, n);
  }
  void Append(const WDL_String& other) { mStr += other.mStr; }

  void SetFormatted(int maxLen, const char* fmt, ...)
  {
    va_list args;
    va_start(args, fmt);
    mStr.clear();
    AppendV(maxLen, fmt, args);
    va_end(args);
  }

  void AppendFormatted(int maxLen, const char* fmt, ...)
  {
    va_list args;
    va_start(args, fmt);
    AppendV(maxLen, fmt, args);
    va_end(args);
  }

  // Truncates, or pads with blanks.
  void SetLen(int len)
  {
    if (len < 0)
      len = 0;
    mStr.resize(static_cast<size_t>(len), ' ');
  }

  void DeleteSub(int pos, int len)
  {
    if (pos < 0 || pos >= GetLength() || len <= 0)
      return;
    // A len running past the end erases only up to the end.
    mStr.erase(static_cast<size_t>(pos), static_cast<size_t>(len));
  }

  void Insert(const char* text, int pos)
  {
    if (!text)
      return;
    if (pos < 0)
      pos = 0;
    if (pos > GetLength())
      pos = GetLength();
    mStr.insert(static_cast<size_t>(pos), text);
  }

  // Removes the last path component (and its separator).
  void remove_filepart()
  {
    size_t p = mStr.find_last_of('/');
    // Example: "a/b/c" becomes "a/b"; text with no slash becomes empty.
    mStr.resize(p == std::string::npos ? 0 : p);
  }

  bool operator==(const WDL_String& o) const { return mStr == o.mStr; }
  bool operator!=(const WDL_String& o) const { return mStr != o.mStr; }

private:
  void AppendV(int maxLen, const char* fmt, va_list args)
  {
    va_list copy;
    // The first vsnprintf consumes its va_list, so it gets a copy and args stays usable for the
    // second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // An empty result or a format error (a negative count) appends nothing.
    if (n <= 0)
      return;
    std::string buf(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(buf.data(), buf.size(), fmt, args);
    buf.resize(static_cast<size_t>(n));
    // Unlike Set, this keeps at most maxLen - 1 characters, as a buffer of maxLen with its
    // terminator would: maxLen 64 allows 63.
    if (maxLen > 0 && buf.size() > static_cast<size_t>(maxLen) - 1)
      buf.resize(static_cast<size_t>(maxLen) - 1);
    mStr += buf;
  }

  std::string mStr;
};
