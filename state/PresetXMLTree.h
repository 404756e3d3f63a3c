#pragma once
// The "PresetXMLTree" document: printing, checking and reading, on TinyXML.
// Everything here is plain data in, plain data out; the plug-in applies what was read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/iplug/IByteChunk.h"

namespace k3state
{

// Inputs larger or deeper than this are refused before TinyXML sees them.
inline constexpr size_t kMaxXMLBytes = 1u << 20;
inline constexpr int kMaxXMLDepth = 32;
// Preset names are cut to this many characters where they name a preset.
inline constexpr size_t kMaxPresetNameChars = 255;

struct XMLParamValue
{
  std::string name;
  double value = 0.0;
};

// Who wrote a document and what it holds.
struct PresetXMLDoc
{
  std::string versionText; // "PluginVersion", empty when it has no text
  std::string presetName;  // the "name" attribute of "Preset"
  std::vector<XMLParamValue> params; // every "Param" with a usable name, in document order
};

// "%f" (six decimals), whatever the process locale.
std::string FormatPlainValue(double v);
// "%lf": leading blanks skipped, anything after the number ignored; false for no number or a
// value that is not finite.
bool ParsePlainValue(const char* text, double& out);

// The printout of a whole document (declaration, root, vendor, name, version, preset).
std::string PrintPresetXML(const char* vendor, const char* plugName, const char* versionText, const char* presetName,
                           const std::vector<XMLParamValue>& params);

// A 32-bit length and the text; false (nothing appended) for an empty text.
bool AppendXMLText(iplug::IByteChunk& chunk, const std::string& text);

// The text of a chunk reader at pos: false when the length field or the text lies outside the
// buffer (or beyond limit when limit >= 0); end is the position behind the text. The text stops
// at the first NUL.
bool GetChunkText(const iplug::IByteChunk& chunk, int64_t pos, int64_t limit, std::string& text, int64_t& end);

// False when the text nests deeper than maxDepth elements (an estimate that never counts low).
bool XMLDepthWithin(const char* text, size_t len, int maxDepth);

// Parses and checks a document: root "PresetXMLTree", vendor and plug-in name exactly equal,
// "PluginVersion" element, "Preset" whose first attribute is "name", "Parameter" whose first child
// is an element, only "Param" elements inside it. False rejects the whole document.
bool ParsePresetXML(const char* text, size_t len, const char* vendor, const char* plugName, PresetXMLDoc& out);

// Why a preset file was not taken.
enum class EPresetFileProblem
{
  kNone,
  kPathTooLong, // longer than a preset path may be (refused before any read)
  kNotRegular,  // a folder, a FIFO, a device or a socket
  kUnreadable,  // missing, not permitted, or a read error
  kTooLarge,    // more than kMaxXMLBytes
  kNotPreset,   // empty, not XML, or a document the checks above reject
  kReadOnly,    // a save target that may not be written
  kUnwritable   // a save that could not be written completely
};

// What a path names now, looked at without opening it: kUnreadable when nothing (or when it cannot
// be looked at), kNotRegular for anything but a regular file, else kNone.
EPresetFileProblem PresetPathProblem(const char* path);

// Reads a file and parses it as above. The file is opened without blocking and read only when the
// opened descriptor is a regular file of at most kMaxXMLBytes. problem (when given) tells why not.
bool ReadPresetXMLFile(const char* path, const char* vendor, const char* plugName, PresetXMLDoc& out,
                       EPresetFileProblem* problem = nullptr);

// Writes a document over path, or nothing (problem tells why): written beside the file and renamed
// over it. A link is followed to the file it names, which is replaced; the link stays. Refused: a
// target that is not a regular file (nor a link to one) and a file without write permission. A
// replaced file keeps its mode; a new one gets what the umask allows.
bool WriteXMLFile(const char* path, const std::string& text, EPresetFileProblem* problem = nullptr);

} // namespace k3state
