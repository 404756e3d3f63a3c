#include "state/PresetXMLTree.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "state/XMLText.h"

namespace k3state
{

namespace
{

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Text of an element's first text child; "" when there is none.
const char* ElementText(const TiXmlElement* e)
{
  const char* t = e ? e->GetText() : nullptr;
  return t ? t : "";
}

// The first child of parent named name, as an element; null when missing or not an element.
const TiXmlElement* ChildElement(const TiXmlNode* parent, const char* name)
{
  const TiXmlNode* n = parent ? parent->FirstChild(name) : nullptr;
  return n ? n->ToElement() : nullptr;
}

bool ParseDocument(const std::string& text, TiXmlEncoding encoding, const char* vendor, const char* plugName,
                   PresetXMLDoc& out)
{
  if (text.empty() || text.size() > kMaxXMLBytes || !XMLDepthWithin(text.data(), text.size(), kMaxXMLDepth))
    return false;

  TiXmlDocument doc;
  ParseXMLText(doc, text.data(), text.size(), encoding);
  if (doc.Error())
    return false;

  const TiXmlElement* root = doc.FirstChildElement("PresetXMLTree");
  if (!root)
    return false;

  const TiXmlElement* vendorElem = ChildElement(root, "PluginVendor");
  if (!vendorElem || std::strcmp(ElementText(vendorElem), vendor ? vendor : "") != 0)
    return false;
  const TiXmlElement* nameElem = ChildElement(root, "PluginName");
  if (!nameElem || std::strcmp(ElementText(nameElem), plugName ? plugName : "") != 0)
    return false;
  const TiXmlElement* versionElem = ChildElement(root, "PluginVersion");
  if (!versionElem)
    return false;

  const TiXmlElement* preset = ChildElement(root, "Preset");
  if (!preset)
    return false;
  const TiXmlAttribute* first = preset->FirstAttribute();
  if (!first || std::strcmp(first->Name(), "name") != 0)
    return false;

  const TiXmlNode* parameter = preset->FirstChild("Parameter");
  if (!parameter || !parameter->FirstChild() || !parameter->FirstChild()->ToElement())
    return false;

  PresetXMLDoc doc_out;
  doc_out.versionText = ElementText(versionElem);
  doc_out.presetName = first->Value() ? first->Value() : "";
  for (const TiXmlNode* n = parameter->FirstChild(); n; n = n->NextSibling())
  {
    const TiXmlElement* e = n->ToElement();
    if (!e)
      continue; // text and comments between the values
    if (std::strcmp(e->Value(), "Param") != 0)
      return false;
    const char* name = e->Attribute("name");
    if (!name || !*name)
      continue;
    XMLParamValue v;
    v.name = name;
    if (!ParsePlainValue(e->Attribute("val"), v.value))
      v.value = 0.0;
    doc_out.params.push_back(std::move(v));
  }
  out = std::move(doc_out);
  return true;
}

uint32_t ReadU32(const uint8_t* p)
{
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

void ParseXMLText(TiXmlDocument& doc, const char* text, size_t len, TiXmlEncoding encoding)
{
  constexpr size_t kZeroTail = 16;
  std::string padded;
  padded.reserve(len + kZeroTail);
  padded.assign(text, len);
  padded.append(kZeroTail, '\0');
  doc.Parse(padded.c_str(), nullptr, encoding);
}

std::string FormatPlainValue(double v)
{
  if (!std::isfinite(v))
    v = 0.0;
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, 6);
  if (res.ec != std::errc())
    return "0.000000";
  return std::string(buf, res.ptr);
}

bool ParsePlainValue(const char* text, double& out)
{
  if (!text)
    return false;
  const char* p = text;
  while (*p && IsBlank(*p))
    ++p;
  bool neg = false;
  if (*p == '+' || *p == '-')
  {
    neg = *p == '-';
    ++p;
    if (*p == '+' || *p == '-')
      return false;
  }
  double v = 0.0;
  const char* end = p + std::strlen(p);
  const auto res = std::from_chars(p, end, v, std::chars_format::general);
  if (res.ec != std::errc() || res.ptr == p || !std::isfinite(v))
    return false;
  out = neg ? -v : v;
  return true;
}

std::string PrintPresetXML(const char* vendor, const char* plugName, const char* versionText, const char* presetName,
                           const std::vector<XMLParamValue>& params)
{
  TiXmlDocument doc;
  doc.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
  auto* root = new TiXmlElement("PresetXMLTree");
  root->SetAttribute("version", "1");
  doc.LinkEndChild(root);

  auto addText = [root](const char* tag, const char* text) {
    auto* e = new TiXmlElement(tag);
    e->LinkEndChild(new TiXmlText(text ? text : ""));
    root->LinkEndChild(e);
  };
  addText("PluginVendor", vendor);
  addText("PluginName", plugName);
  addText("PluginVersion", versionText);

  auto* preset = new TiXmlElement("Preset");
  preset->SetAttribute("name", presetName ? presetName : "");
  root->LinkEndChild(preset);
  auto* parameter = new TiXmlElement("Parameter");
  preset->LinkEndChild(parameter);
  for (const XMLParamValue& p : params)
  {
    auto* e = new TiXmlElement("Param");
    e->SetAttribute("name", p.name);
    e->SetAttribute("val", FormatPlainValue(p.value));
    parameter->LinkEndChild(e);
  }

  TiXmlPrinter printer;
  printer.SetIndent("    ");
  printer.SetLineBreak("\n");
  doc.Accept(&printer);
  return printer.Str();
}

bool AppendXMLText(iplug::IByteChunk& chunk, const std::string& text)
{
  if (text.empty() || text.size() > kMaxXMLBytes)
    return false;
  const uint32_t len = static_cast<uint32_t>(text.size());
  const uint8_t le[4] = {static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len >> 16),
                         static_cast<uint8_t>(len >> 24)};
  chunk.PutBytes(le, 4);
  chunk.PutBytes(text.data(), static_cast<int>(text.size()));
  return true;
}

bool GetChunkText(const iplug::IByteChunk& chunk, int64_t pos, int64_t limit, std::string& text, int64_t& end)
{
  const int64_t n = chunk.Size();
  const int64_t bound = limit >= 0 && limit < n ? limit : n;
  if (pos < 0 || pos + 4 > bound)
    return false;
  const uint8_t* data = chunk.GetData();
  const int64_t len = ReadU32(data + pos);
  if (pos + 4 + len > bound)
    return false;
  const char* begin = reinterpret_cast<const char*>(data + pos + 4);
  const void* nul = std::memchr(begin, 0, static_cast<size_t>(len));
  const size_t used = nul ? static_cast<size_t>(static_cast<const char*>(nul) - begin) : static_cast<size_t>(len);
  text.assign(begin, used);
  end = pos + 4 + len;
  return true;
}

bool XMLDepthWithin(const char* text, size_t len, int maxDepth)
{
  int depth = 0;
  size_t i = 0;
  auto skipTo = [&](const char* marker) {
    const size_t m = std::strlen(marker);
    while (i < len && !(i + m <= len && std::memcmp(text + i, marker, m) == 0))
      ++i;
    i = i + m <= len ? i + m : len;
  };
  while (i < len)
  {
    if (text[i] != '<')
    {
      ++i;
      continue;
    }
    if (i + 1 < len && text[i + 1] == '/')
    {
      if (depth > 0)
        --depth;
      skipTo(">");
    }
    else if (i + 4 <= len && std::memcmp(text + i, "<!--", 4) == 0)
      skipTo("-->");
    else if (i + 9 <= len && std::memcmp(text + i, "<![CDATA[", 9) == 0)
      skipTo("]]>");
    else if (i + 1 < len && (text[i + 1] == '!' || text[i + 1] == '?'))
      skipTo(">");
    else
    {
      // An element's start tag: up to its '>' outside quotes; "/>" closes it at once.
      ++i;
      char quote = 0;
      char prev = 0;
      bool closed = false;
      while (i < len)
      {
        const char c = text[i++];
        if (quote)
        {
          if (c == quote)
            quote = 0;
        }
        else if (c == '"' || c == '\'')
          quote = c;
        else if (c == '>')
        {
          closed = prev == '/';
          break;
        }
        prev = c;
      }
      if (!closed && ++depth > maxDepth)
        return false;
    }
  }
  return true;
}

bool ParsePresetXML(const char* text, size_t len, const char* vendor, const char* plugName, PresetXMLDoc& out)
{
  if (!text || len == 0 || len > kMaxXMLBytes)
    return false;
  // Byte for byte, as the file reader: in UTF-8 mode TinyXML takes a lead byte's length on trust, so
  // a name cut inside a character (or one that came from a file) would end the text early.
  return ParseDocument(std::string(text, len), TIXML_ENCODING_LEGACY, vendor, plugName, out);
}

namespace
{

// At most kMaxXMLBytes of a regular file. A FIFO or a device is never read: the open does not wait
// for a writer, and the opened descriptor decides what the path named.
EPresetFileProblem ReadRegularFile(const char* path, std::string& text)
{
  // Not opened at all when the path names something else now (opening a device can act on it).
  if (PresetPathProblem(path) == EPresetFileProblem::kNotRegular)
    return EPresetFileProblem::kNotRegular;
  struct stat st;
  int fd = -1;
  do
    fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return EPresetFileProblem::kUnreadable;
  EPresetFileProblem problem = EPresetFileProblem::kNone;
  if (::fstat(fd, &st) != 0)
    problem = EPresetFileProblem::kUnreadable;
  else if (!S_ISREG(st.st_mode))
    problem = EPresetFileProblem::kNotRegular;
  else if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > kMaxXMLBytes)
    problem = EPresetFileProblem::kTooLarge;
  else
  {
    // At most one byte past the cap, which tells a file that grew since fstat.
    char buf[16384];
    while (text.size() <= kMaxXMLBytes)
    {
      const size_t want = std::min(sizeof(buf), kMaxXMLBytes + 1 - text.size());
      const ssize_t n = ::read(fd, buf, want);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
      {
        problem = EPresetFileProblem::kUnreadable;
        break;
      }
      if (n == 0)
        break;
      text.append(buf, static_cast<size_t>(n));
    }
    if (problem == EPresetFileProblem::kNone && text.size() > kMaxXMLBytes)
      problem = EPresetFileProblem::kTooLarge;
  }
  ::close(fd);
  if (problem != EPresetFileProblem::kNone)
    text.clear();
  return problem;
}

} // namespace

EPresetFileProblem PresetPathProblem(const char* path)
{
  struct stat st;
  if (!path || ::stat(path, &st) != 0)
    return EPresetFileProblem::kUnreadable;
  return S_ISREG(st.st_mode) ? EPresetFileProblem::kNone : EPresetFileProblem::kNotRegular;
}

bool ReadPresetXMLFile(const char* path, const char* vendor, const char* plugName, PresetXMLDoc& out,
                       EPresetFileProblem* problem)
{
  EPresetFileProblem unused;
  EPresetFileProblem& why = problem ? *problem : unused;
  why = EPresetFileProblem::kUnreadable;
  if (!path || !*path)
    return false;
  std::string text;
  why = ReadRegularFile(path, text);
  if (why != EPresetFileProblem::kNone)
    return false;
  why = EPresetFileProblem::kNotPreset;
  if (text.empty())
    return false;
  // The file loader's line-end handling: CR LF and lone CR become LF.
  std::string normalised;
  normalised.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
  {
    if (text[i] == '\r')
    {
      normalised += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
    }
    else
      normalised += text[i];
  }
  // Text after an embedded NUL is not part of the document.
  const size_t nul = normalised.find('\0');
  if (nul != std::string::npos)
    normalised.resize(nul);
  if (!ParseDocument(normalised, TIXML_ENCODING_LEGACY, vendor, plugName, out))
    return false;
  why = EPresetFileProblem::kNone;
  return true;
}

namespace
{

// A new file beside the target, named so that a preset rescan never lists it (no ".qvx").
int CreateTemporaryBeside(const std::string& folder, mode_t mode, std::string& tmp)
{
  static std::atomic<unsigned> counter{0};
  std::minstd_rand rng(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                       (static_cast<unsigned>(::getpid()) << 16) ^ counter.fetch_add(1));
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt)
  {
    tmp = folder + "/.k3save-";
    for (int i = 0; i < 8; ++i)
      tmp += kChars[rng() % (sizeof(kChars) - 1)];
    int fd = -1;
    do
      fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

bool WriteAll(int fd, const std::string& text)
{
  size_t done = 0;
  while (done < text.size())
  {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

} // namespace

bool WriteXMLFile(const char* path, const std::string& text, EPresetFileProblem* problem)
{
  EPresetFileProblem unused;
  EPresetFileProblem& why = problem ? *problem : unused;
  why = EPresetFileProblem::kUnwritable;
  if (!path || !*path || text.empty())
    return false;

  // What is there now: nothing, a regular file, or a link that is followed to the file it names.
  std::string target = path;
  struct stat st;
  bool exists = false;
  if (::lstat(path, &st) == 0)
  {
    if (S_ISLNK(st.st_mode))
    {
      if (::stat(path, &st) != 0)
      {
        // A link to nothing (or a loop of links) names no file to write.
        if (errno == ENOENT || errno == ELOOP)
          why = EPresetFileProblem::kNotRegular;
        return false;
      }
      char* real = ::realpath(path, nullptr);
      if (!real)
        return false;
      target = real;
      std::free(real);
    }
    if (!S_ISREG(st.st_mode))
    {
      why = EPresetFileProblem::kNotRegular;
      return false;
    }
    // No write bit at all: made read-only on purpose, which even a privileged user is told.
    const bool noWriteBit = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (noWriteBit || ::access(target.c_str(), W_OK) != 0)
    {
      if (noWriteBit || errno == EACCES || errno == EPERM || errno == EROFS)
        why = EPresetFileProblem::kReadOnly;
      return false;
    }
    exists = true;
  }
  else if (errno != ENOENT)
    return false;

  // Written beside the file and renamed over it, so a failed write never leaves a cut file.
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  std::string tmp;
  // A new file: the kernel applies the umask (and a folder's default permissions) to 0666.
  const int fd = CreateTemporaryBeside(folder, exists ? S_IRUSR | S_IWUSR : 0666, tmp);
  if (fd < 0)
    return false;
  bool ok = true;
  if (exists)
  {
    // The replaced file's owner where allowed, and its mode.
    struct stat mine;
    if (::fstat(fd, &mine) == 0 && (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid))
      (void)::fchown(fd, st.st_uid, st.st_gid);
    ok = ::fchmod(fd, st.st_mode & 07777) == 0;
  }
  ok = ok && WriteAll(fd, text) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), target.c_str()) != 0)
  {
    ::unlink(tmp.c_str());
    return false;
  }
  // The rename itself made lasting.
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0)
  {
    (void)::fsync(dirFd);
    ::close(dirFd);
  }
  why = EPresetFileProblem::kNone;
  return true;
}

} // namespace k3state
