// The "PresetXMLTree" document and the chunk layout, without a plug-in object.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/FifoWatchdog.h"
#include "state/PresetXMLTree.h"
#include "state/StateChunk.h"

using namespace k3state;

namespace
{

// Every parse in this file checks documents against this vendor and plug-in name; a document must
// carry both exactly, case included, to be accepted.
const char* kVendor = "Zentara";
const char* kName = "Kelvane3";

// Wraps the given children in the XML declaration and a "PresetXMLTree" root with version "1", the
// shape every accepted document has.
std::string Doc(const std::string& rootChildren)
{
  return "<?xml version=\"1.0\" ?>\n<PresetXMLTree version=\"1\">" + rootChildren + "</PresetXMLTree>";
}

// The defaults equal kVendor and kName, so Head() alone gives a header the reader accepts; passing
// another vendor or name gives one it refuses.
std::string Head(const char* vendor = "Zentara", const char* name = "Kelvane3")
{
  return std::string("<PluginVendor>") + vendor + "</PluginVendor><PluginName>" + name +
         "</PluginName><PluginVersion>v3.5.4</PluginVersion>";
}

// The default attributes put "name" first, which the reader requires; a document made with the
// default parses with the preset name "P", which the file reader test checks for.
std::string Preset(const std::string& params, const char* attrs = "name=\"P\"")
{
  return std::string("<Preset ") + attrs + "><Parameter>" + params + "</Parameter></Preset>";
}

// Passes the string's size along with its data, so the parser gets the length from the caller
// rather than from a terminating NUL.
bool Parse(const std::string& text, PresetXMLDoc& doc) { return ParsePresetXML(text.data(), text.size(), kVendor, kName, doc); }

} // namespace

// Printing and parsing again must keep the preset name with its markup characters, the version
// text, and every parameter's name, order and value, including a name that ends in a space.
TEST(PresetXML, PrintedDocumentReadsBackExactly)
{
  const std::vector<XMLParamValue> values = {{"Threshold", -18.0}, {"Ratio", 4.0}, {"Mix", 33.333333},
                                             {"LA compensated release time ", 1.0}};
  const std::string text = PrintPresetXML(kVendor, kName, "v3.5.4", "My <Preset> & co", values);
  // rfind with a start of 0 only matches at the start, so this checks that the text begins with
  // the declaration.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" ?>", 0), 0u) << text;
  EXPECT_NE(text.find("<Param name=\"Threshold\" val=\"-18.000000\" />"), std::string::npos) << text;
  EXPECT_NE(text.find("\n    <PluginVendor>Zentara</PluginVendor>"), std::string::npos) << text;

  PresetXMLDoc doc;
  ASSERT_TRUE(Parse(text, doc));
  EXPECT_EQ(doc.presetName, "My <Preset> & co");
  EXPECT_EQ(doc.versionText, "v3.5.4");
  ASSERT_EQ(doc.params.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i)
  {
    EXPECT_EQ(doc.params[i].name, values[i].name);
    EXPECT_DOUBLE_EQ(doc.params[i].value, values[i].value);
  }
  // The values are printed with six decimals, so -18.0 must come back exactly, beyond the
  // near-equality checked above.
  EXPECT_EQ(doc.params[0].value, -18.0);
}

// Makes a decimal-comma locale available in a private folder when the system can build one.
std::string gLocaleFolder;

// Returns true once a German UTF-8 locale is in force: the system's if it has one, otherwise one
// built with localedef into a temporary folder; false makes the caller skip.
bool UseDecimalCommaLocale()
{
  if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
    return true;
  std::string& folder = gLocaleFolder;
  // The folder is kept in gLocaleFolder so localedef runs once per process; the test that uses it
  // removes the folder at its end.
  if (folder.empty())
  {
    char tmpl[] = "/tmp/k3locXXXXXX";
    if (!mkdtemp(tmpl))
      return false;
    folder = tmpl;
    const std::string cmd = "localedef -i de_DE -f UTF-8 " + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
      return false;
  }
  // glibc looks up locales in the LOCPATH folder, so this has to be set before the second
  // setlocale call can find the built locale.
  setenv("LOCPATH", folder.c_str(), 1);
  return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

TEST(PresetXML, NumbersIgnoreTheProcessLocale)
{
  if (!UseDecimalCommaLocale())
    GTEST_SKIP() << "no decimal-comma locale can be made here";
  // Confirms that the C library now writes a comma, so the dot-based expectations below really
  // test that the preset code does not depend on the locale.
  char probe[16];
  std::snprintf(probe, sizeof(probe), "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5"); // the locale is in force

  EXPECT_EQ(FormatPlainValue(-18.5), "-18.500000");
  double v = 0;
  EXPECT_TRUE(ParsePlainValue("2.5", v));
  EXPECT_EQ(v, 2.5);
  const std::string text = PrintPresetXML(kVendor, kName, "v3.5.4", "P", {{"Mix", 33.25}});
  EXPECT_NE(text.find("val=\"33.250000\""), std::string::npos);
  PresetXMLDoc doc;
  ASSERT_TRUE(Parse(text, doc));
  EXPECT_EQ(doc.params[0].value, 33.25);
  // Restores the "C" locale so later tests in the same process are not run under the comma locale.
  std::setlocale(LC_ALL, "C");
  if (!gLocaleFolder.empty())
  {
    std::error_code ec;
    std::filesystem::remove_all(gLocaleFolder, ec);
  }
}

// The reader accepts leading spaces, a sign, an exponent and junk after a number ("2.6abc" gives
// 2.6); it refuses empty text, words, NaN, infinities, overflow such as "1e999" and a doubled
// sign.
TEST(PresetXML, ValueTexts)
{
  struct Case
  {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {
    {"-18.000000", true, -18.0}, {"1e3", true, 1000.0}, {"  7.25", true, 7.25}, {"+3", true, 3.0},
    {"2.6abc", true, 2.6},       {"", false, 0},        {"abc", false, 0},     {"nan", false, 0},
    {"inf", false, 0},           {"-inf", false, 0},    {"1e999", false, 0},   {"--1", false, 0},
  };
  for (const Case& c : cases)
  {
    double v = 0.0;
    EXPECT_EQ(ParsePlainValue(c.text, v), c.ok) << c.text;
    if (c.ok)
    {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  // Values are always written with six decimals; a NaN is written as zero rather than as text the
  // reader would refuse.
  EXPECT_EQ(FormatPlainValue(0.1), "0.100000");
  EXPECT_EQ(FormatPlainValue(std::numeric_limits<double>::quiet_NaN()), "0.000000");
}

TEST(PresetXML, CheckedDocuments)
{
  // Ten valid Param elements, so the case below shows that a foreign element is refused even after
  // many good values.
  const std::string ten = [] {
    std::string s;
    for (int i = 0; i < 10; ++i)
      s += "<Param name=\"Threshold\" val=\"-" + std::to_string(i) + "\"/>";
    return s;
  }();
  struct Case
  {
    const char* what;
    std::string text;
    bool accepted;
  };
  // Taken together: vendor and name must match exactly, the header children may come in any order
  // with extras, the version element must exist but may be empty, and Preset must have "name" as
  // its first attribute.
  const Case cases[] = {
    {"plain", Doc(Head() + Preset("<Param name=\"A\" val=\"1\"/>")), true},
    {"children in another order with an extra one",
     Doc("<Data/>" + Preset("<Param name=\"A\" val=\"1\"/>") + "<PluginVersion>v1.0.0</PluginVersion>"
         "<PluginName>Kelvane3</PluginName><PluginVendor>Zentara</PluginVendor>"),
     true},
    {"plug-in name one character off", Doc(Head("Zentara", "Kelvane4") + Preset("<Param name=\"A\" val=\"1\"/>")), false},
    {"plug-in name one character longer", Doc(Head("Zentara", "Kelvane33") + Preset("<Param name=\"A\"/>")), false},
    {"vendor differs in case", Doc(Head("zentara") + Preset("<Param name=\"A\" val=\"1\"/>")), false},
    {"empty vendor element", Doc("<PluginVendor/><PluginName>Kelvane3</PluginName><PluginVersion/>" +
                                 Preset("<Param name=\"A\" val=\"1\"/>")),
     false},
    {"vendor only as a comment", Doc("<!--PluginVendor--><PluginName>Kelvane3</PluginName><PluginVersion/>" +
                                     Preset("<Param name=\"A\"/>")),
     false},
    {"no version element", Doc("<PluginVendor>Zentara</PluginVendor><PluginName>Kelvane3</PluginName>" +
                               Preset("<Param name=\"A\"/>")),
     false},
    {"empty version element", Doc("<PluginVendor>Zentara</PluginVendor><PluginName>Kelvane3</PluginName>"
                                  "<PluginVersion/>" + Preset("<Param name=\"A\"/>")),
     true},
    {"first attribute of Preset not name", Doc(Head() + Preset("<Param name=\"A\"/>", "id=\"1\" name=\"P\"")), false},
    {"Preset without attributes", Doc(Head() + "<Preset><Parameter><Param name=\"A\"/></Parameter></Preset>"), false},
    {"Parameter starts with a comment", Doc(Head() + Preset("<!--c--><Param name=\"A\" val=\"1\"/>")), false},
    {"comments between values", Doc(Head() + Preset("<Param name=\"A\"/><!--c--><Param name=\"B\"/>")), true},
    {"foreign element after ten values", Doc(Head() + Preset(ten + "<Data/>")), false},
    {"empty Parameter", Doc(Head() + Preset("")), false},
    {"wrong root", "<?xml version=\"1.0\" ?><Other>" + Head() + Preset("<Param name=\"A\"/>") + "</Other>", false},
    {"broken XML", Doc(Head() + Preset("<Param name=\"A\" val=\"1\">")), false},
    {"not XML at all", "RIFF\x01\x02", false},
    {"empty", "", false},
  };
  for (const Case& c : cases)
  {
    PresetXMLDoc doc;
    // Set before parsing so a refused document can be shown to leave the output untouched.
    doc.presetName = "untouched";
    EXPECT_EQ(Parse(c.text, doc), c.accepted) << c.what;
    if (!c.accepted)
    {
      EXPECT_EQ(doc.presetName, "untouched") << c.what;
    }
  }
}

// A Param with no name or an empty name is dropped; a missing, "nan" or unparseable value reads as
// 0, so three of the five entries remain, all zero.
TEST(PresetXML, ParamsWithoutNameAreSkippedAndWithoutValueReadAsZero)
{
  PresetXMLDoc doc;
  ASSERT_TRUE(Parse(Doc(Head() + Preset("<Param val=\"3\"/><Param name=\"\" val=\"3\"/><Param name=\"Threshold\"/>"
                                        "<Param name=\"Ratio\" val=\"nan\"/><Param name=\"Mix\" val=\"x\"/>")),
                    doc));
  ASSERT_EQ(doc.params.size(), 3u);
  EXPECT_EQ(doc.params[0].name, "Threshold");
  for (const XMLParamValue& p : doc.params)
    EXPECT_EQ(p.value, 0.0) << p.name;
}

TEST(PresetXML, DeepOrHugeInputIsRefused)
{
  std::string deep;
  for (int i = 0; i < 100000; ++i)
    deep += "<a>";
  PresetXMLDoc doc;
  // 100000 nested elements go far past kMaxXMLDepth, so the document is refused even though its
  // header and preset are valid.
  EXPECT_FALSE(Parse(Doc(Head() + Preset("<Param name=\"A\"/>") + deep), doc));
  EXPECT_FALSE(XMLDepthWithin(deep.data(), deep.size(), kMaxXMLDepth));
  // Here PresetXMLTree, Preset, Parameter and Param nest four deep, so the check passes with a
  // limit of 4 and fails with a limit of 2.
  const std::string shallow = Doc(Head() + Preset("<Param name=\"A\" val=\"1\"/>"));
  EXPECT_TRUE(XMLDepthWithin(shallow.data(), shallow.size(), 4));
  EXPECT_FALSE(XMLDepthWithin(shallow.data(), shallow.size(), 2));
  // Padding the Parameter with kMaxXMLBytes spaces makes the text longer than the cap whatever
  // else it holds, so it is refused for size.
  const std::string huge = Doc(Head() + Preset("<Param name=\"A\"/>" + std::string(kMaxXMLBytes, ' ')));
  EXPECT_FALSE(Parse(huge, doc));
}

TEST(PresetXML, FilesRoundTripAndRejectBadOnes)
{
  char dir[] = "/tmp/k3xmlXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/p.qvx";
  ASSERT_TRUE(WriteXMLFile(path.c_str(), PrintPresetXML(kVendor, kName, "v3.5.4", "Bass Boost", {{"Ratio", 2.5}})));
  // Saving again replaces the file and leaves nothing else behind.
  ASSERT_TRUE(WriteXMLFile(path.c_str(), PrintPresetXML(kVendor, kName, "v3.5.4", "Bass Boost", {{"Ratio", 2.5}})));
  // Any other name adds 100, so a stray file left by either save makes the count differ from 1.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    entries += e.path().filename() == "p.qvx" ? 1 : 100;
  EXPECT_EQ(entries, 1);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // A new file gets 0666 masked by the umask; with the usual 022 that is 0644, as the save-mode
  // test below shows for each mask.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  PresetXMLDoc doc;
  ASSERT_TRUE(ReadPresetXMLFile(path.c_str(), kVendor, kName, doc));
  EXPECT_EQ(doc.presetName, "Bass Boost");
  ASSERT_EQ(doc.params.size(), 1u);
  EXPECT_EQ(doc.params[0].value, 2.5);

  // CR LF line ends as a text editor on another system may leave them.
  const std::string crlf = std::string(dir) + "/crlf.qvx";
  FILE* f = std::fopen(crlf.c_str(), "wb");
  const std::string t = "<?xml version=\"1.0\" ?>\r\n<PresetXMLTree version=\"1\">\r\n" + Head() + "\r\n" +
                        Preset("<Param name=\"A\" val=\"2\"/>\r\n") + "</PresetXMLTree>\r\n";
  std::fwrite(t.data(), 1, t.size(), f);
  std::fclose(f);
  // A file with CR LF line ends must still be accepted.
  EXPECT_TRUE(ReadPresetXMLFile(crlf.c_str(), kVendor, kName, doc));

  EXPECT_FALSE(ReadPresetXMLFile((std::string(dir) + "/missing.qvx").c_str(), kVendor, kName, doc));
  // A folder path is refused rather than read.
  EXPECT_FALSE(ReadPresetXMLFile(dir, kVendor, kName, doc)); // a folder
  EXPECT_FALSE(WriteXMLFile((std::string(dir) + "/no/such/folder/x.qvx").c_str(), "x"));
  std::remove(path.c_str());
  std::remove(crlf.c_str());
  rmdir(dir);
}

// The reader opens nothing that could block it and reads at most the cap: a FIFO (also behind a
// symbolic link), a device, a folder and an over-size file are refused at once, each with its
// reason; a file of exactly the cap, CR line ends and text after a NUL still read as before.
TEST(PresetXML, FileReaderRefusesWhatIsNotARegularFileWithinTheCap)
{
  char dir[] = "/tmp/k3xmlXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir;
  auto write = [](const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  const std::string good = Doc(Head() + Preset("<Param name=\"A\" val=\"2\"/>"));
  ASSERT_EQ(mkfifo((d + "/fifo.qvx").c_str(), 0600), 0);
  ASSERT_EQ(symlink((d + "/fifo.qvx").c_str(), (d + "/link.qvx").c_str()), 0);
  ASSERT_EQ(mkdir((d + "/folder.qvx").c_str(), 0700), 0);
  // cap.qvx pads the good document to exactly kMaxXMLBytes and must still read; over.qvx is one
  // byte longer and must be refused as too large.
  write(d + "/cap.qvx", good + std::string(kMaxXMLBytes - good.size(), '\n'));
  write(d + "/over.qvx", good + std::string(kMaxXMLBytes - good.size() + 1, '\n'));
  write(d + "/empty.qvx", "");
  write(d + "/junk.qvx", "not a document");
  write(d + "/lone-cr.qvx", "<?xml version=\"1.0\" ?>\r<PresetXMLTree version=\"1\">\r" + Head() + "\r" +
                                Preset("<Param name=\"A\" val=\"3\"/>\r") + "</PresetXMLTree>\r");
  // Text after a NUL is ignored, so this reads as the good document; with the NUL first nothing is
  // left, and the file is not a preset.
  write(d + "/nul.qvx", good + std::string("\0<broken", 8));
  write(d + "/nul-first.qvx", std::string("\0", 1) + good);

  struct Case
  {
    std::string path;
    EPresetFileProblem problem;
  };
  const Case cases[] = {
    {d + "/fifo.qvx", EPresetFileProblem::kNotRegular},
    {d + "/link.qvx", EPresetFileProblem::kNotRegular},
    {"/dev/zero", EPresetFileProblem::kNotRegular},
    {"/dev/null", EPresetFileProblem::kNotRegular},
    {d + "/folder.qvx", EPresetFileProblem::kNotRegular},
    {d + "/missing.qvx", EPresetFileProblem::kUnreadable},
    {"", EPresetFileProblem::kUnreadable},
    {d + "/over.qvx", EPresetFileProblem::kTooLarge},
    {d + "/empty.qvx", EPresetFileProblem::kNotPreset},
    {d + "/junk.qvx", EPresetFileProblem::kNotPreset},
    {d + "/nul-first.qvx", EPresetFileProblem::kNotPreset},
    {d + "/cap.qvx", EPresetFileProblem::kNone},
    {d + "/lone-cr.qvx", EPresetFileProblem::kNone},
    {d + "/nul.qvx", EPresetFileProblem::kNone},
  };
  {
    // Fired() reports whether any read in this scope waited on the FIFO.
    k3test::FifoWatchdog watchdog({d + "/fifo.qvx"});
    for (const Case& c : cases)
    {
      PresetXMLDoc doc;
      doc.presetName = "untouched";
      // Seeded with a problem, so the kNone cases show that a successful read sets the value
      // rather than leaving it.
      EPresetFileProblem problem = EPresetFileProblem::kUnreadable;
      const bool read = ReadPresetXMLFile(c.path.c_str(), kVendor, kName, doc, &problem);
      EXPECT_EQ(read, c.problem == EPresetFileProblem::kNone) << c.path;
      EXPECT_EQ(static_cast<int>(problem), static_cast<int>(c.problem)) << c.path;
      // A refused file leaves the name as it was; an accepted one gives the "P" that Preset()
      // writes.
      EXPECT_EQ(doc.presetName, read ? "P" : "untouched") << c.path;
      if (read)
      {
        ASSERT_EQ(doc.params.size(), 1u) << c.path;
      }
    }
    EXPECT_FALSE(watchdog.Fired()) << "a read waited on the FIFO";
  }
  std::filesystem::remove_all(d);
}

TEST(ChunkText, LengthAndNulRules)
{
  iplug::IByteChunk chunk;
  // The chunk holds a 4-byte little-endian length, then 9 bytes; the text ends at the NUL, so
  // "<a/>" is returned and the end is 4 + 9 = 13.
  const std::string body("<a/>\0junk", 9);
  PutU32LE(chunk, static_cast<uint32_t>(body.size()));
  chunk.PutBytes(body.data(), static_cast<int>(body.size()));
  std::string text;
  int64_t end = 0;
  ASSERT_TRUE(GetChunkText(chunk, 0, -1, text, end));
  EXPECT_EQ(text, "<a/>");
  EXPECT_EQ(end, 13);
  // A limit of 12 cuts into the 13 bytes the length claims, so the read is refused.
  EXPECT_FALSE(GetChunkText(chunk, 0, 12, text, end)); // limit inside the text
  EXPECT_FALSE(GetChunkText(chunk, -1, -1, text, end));
  // From position 10 only 3 bytes remain, too few for the 4-byte length.
  EXPECT_FALSE(GetChunkText(chunk, 10, -1, text, end));

  iplug::IByteChunk longer;
  // A length of 0xFFFFFFF0 claims more bytes than the 3 that follow, so the read is refused.
  PutU32LE(longer, 0xFFFFFFF0u); // runs past the end
  longer.PutBytes("abc", 3);
  EXPECT_FALSE(GetChunkText(longer, 0, -1, text, end));
}

TEST(ChunkLayout, PadBytesFollowOddSizes)
{
  // Bit 0 picks an odd parameter text (11 bytes) and bit 1 an odd A/B text (7 bytes), so all four
  // mixes of odd and even sizes are checked.
  for (int parity = 0; parity < 4; ++parity)
  {
    const std::string params(parity & 1 ? 11 : 12, 'p');
    const std::string ab(parity & 2 ? 7 : 8, 'a');
    iplug::IByteChunk chunk;
    ASSERT_TRUE(AppendStateChunk(chunk, params, &ab));
    const uint32_t qvcsSize = ReadU32LE(chunk, 20);
    EXPECT_EQ(qvcsSize, 8 + params.size());
    // The QVEA part starts after the 24 bytes before the parameter data, the size read at offset
    // 20, and one pad byte when that size is odd; for 11 bytes: 24 + 19 + 1 = 44.
    const int64_t p = 24 + qvcsSize + (qvcsSize & 1);
    EXPECT_TRUE(TagAt(chunk, p, "QVEA")) << parity;
    const uint32_t riff = ReadU32LE(chunk, 4);
    // The whole chunk is 8 bytes of RIFF header plus the RIFF size, plus a pad byte when that size
    // is odd, so its length is always even.
    EXPECT_EQ(chunk.Size(), static_cast<int>(8 + riff + (riff & 1)));
    EXPECT_EQ(chunk.Size() % 2, 0);

    StateChunkLayout layout;
    ASSERT_EQ(CheckStateChunk(chunk, 0, layout), EChunkCheck::kValid);
    EXPECT_TRUE(layout.hasQVEA);
    EXPECT_EQ(layout.qveaText, p + 12);
    EXPECT_EQ(layout.end, chunk.Size());
  }
  // Without an A/B part the end is the position behind the parameter part.
  iplug::IByteChunk record;
  ASSERT_TRUE(AppendStateChunk(record, std::string(11, 'p'), nullptr));
  StateChunkLayout layout;
  ASSERT_EQ(CheckStateChunk(record, 0, layout), EChunkCheck::kValid);
  EXPECT_FALSE(layout.hasQVEA);
  // With an 11-byte parameter text the part size is 19, so the end is 24 + 19 + 1 pad byte = 44.
  EXPECT_EQ(layout.end, 24 + 19 + 1);
  EXPECT_EQ(layout.end, record.Size());

  iplug::IByteChunk empty;
  // An empty parameter text is refused and nothing is appended.
  EXPECT_FALSE(AppendStateChunk(empty, "", nullptr));
  EXPECT_EQ(empty.Size(), 0);
}

namespace
{

// Sets the process umask and restores the previous one when the scope ends, so each mask used in a
// test does not affect the next.
struct Umask
{
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
  mode_t old;
};

std::string FileText(const std::string& path)
{
  // Returns the whole file's bytes, or an empty string when it cannot be opened.
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb"))
  {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof(buf), f)) > 0;)
      text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

// Names in a folder that a save left behind besides the expected ones.
std::vector<std::string> Leftovers(const std::string& dir)
{
  // Counts only names that begin with ".k3save", the prefix these tests look for as the leftovers
  // of a save.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind(".k3save", 0) == 0)
      names.push_back(e.path().filename().string());
  return names;
}

} // namespace

// A save writes the file the path names or nothing: a new file gets the mode the umask allows, a
// replaced one keeps its mode and is replaced whole (a new inode), and a link is followed to the
// file it names, which is written while the link stays.
TEST(PresetXML, SaveWritesTheFileThePathNamesWithItsMode)
{
  char dirTemplate[] = "/tmp/k3saveXXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string d = dirTemplate;
  const std::string text = PrintPresetXML(kVendor, kName, "v3.5.4", "New", {{"Ratio", 3.0}});
  struct stat st;

  // A new file's mode is 0666 masked by the umask: 077 gives 0600, 022 gives 0644 and 0 gives
  // 0666.
  for (const mode_t mask : {mode_t(077), mode_t(022), mode_t(0)})
  {
    const Umask umask(mask);
    const std::string path = d + "/new-" + std::to_string(mask) + ".qvx";
    EPresetFileProblem problem = EPresetFileProblem::kUnwritable;
    ASSERT_TRUE(WriteXMLFile(path.c_str(), text, &problem));
    EXPECT_EQ(static_cast<int>(problem), static_cast<int>(EPresetFileProblem::kNone));
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask) << "umask " << mask;
  }

  // With umask 077 a new file would get 0600, so the 0640 checked below shows that the replaced
  // file's own mode was kept.
  const Umask umask(077);
  const std::string kept = d + "/kept.qvx";
  std::FILE* f = std::fopen(kept.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("old", f);
  std::fclose(f);
  ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
  ASSERT_EQ(stat(kept.c_str(), &st), 0);
  const ino_t oldInode = st.st_ino;
  ASSERT_TRUE(WriteXMLFile(kept.c_str(), text));
  ASSERT_EQ(stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "a replaced file keeps its mode";
  EXPECT_NE(st.st_ino, oldInode) << "replaced by a rename, never rewritten in place";
  EXPECT_EQ(FileText(kept), text);

  // Links: relative, absolute from another folder, and a chain of two.
  const std::string other = d + "/other";
  ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
  // A relative target is resolved against the link's folder, not the working directory.
  ASSERT_EQ(symlink("kept.qvx", (d + "/relative.qvx").c_str()), 0);
  ASSERT_EQ(symlink(kept.c_str(), (other + "/absolute.qvx").c_str()), 0);
  ASSERT_EQ(symlink((other + "/absolute.qvx").c_str(), (d + "/chain.qvx").c_str()), 0);
  int saves = 0;
  for (const std::string& link : {d + "/relative.qvx", other + "/absolute.qvx", d + "/chain.qvx"})
  {
    // Each save uses a distinct preset name, so the file's text shows which save wrote it.
    const std::string saved = PrintPresetXML(kVendor, kName, "v3.5.4", ("Through " + std::to_string(++saves)).c_str(), {});
    char before[4096] = {};
    // The buffer is zeroed and one byte shorter for the read, so the link target stays
    // NUL-terminated for the comparison below.
    ASSERT_GT(readlink(link.c_str(), before, sizeof(before) - 1), 0);
    ASSERT_TRUE(WriteXMLFile(link.c_str(), saved)) << link;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << ": the link stays a link";
    char after[4096] = {};
    ASSERT_GT(readlink(link.c_str(), after, sizeof(after) - 1), 0);
    EXPECT_STREQ(after, before) << link;
    EXPECT_EQ(FileText(kept), saved) << link << ": the file it names was written";
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << link;
  }
  EXPECT_TRUE(Leftovers(d).empty());
  EXPECT_TRUE(Leftovers(other).empty());
  std::filesystem::remove_all(d);
}

// What a save refuses, with its reason, leaving what is there as it was: a FIFO, a device, a folder
// or a link to one of them or to nothing, and a file made read-only (also behind a link).
TEST(PresetXML, SaveRefusesWhatIsNotAWritableRegularFile)
{
  char dirTemplate[] = "/tmp/k3saveXXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string d = dirTemplate;
  const std::string text = PrintPresetXML(kVendor, kName, "v3.5.4", "New", {{"Ratio", 3.0}});
  ASSERT_EQ(mkfifo((d + "/fifo.qvx").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((d + "/folder.qvx").c_str(), 0700), 0);
  ASSERT_EQ(symlink((d + "/fifo.qvx").c_str(), (d + "/to-fifo.qvx").c_str()), 0);
  ASSERT_EQ(symlink((d + "/missing.qvx").c_str(), (d + "/dangling.qvx").c_str()), 0);
  // Two links naming each other cannot be resolved; such a path is refused as not a regular file.
  ASSERT_EQ(symlink((d + "/loop-b.qvx").c_str(), (d + "/loop-a.qvx").c_str()), 0);
  ASSERT_EQ(symlink((d + "/loop-a.qvx").c_str(), (d + "/loop-b.qvx").c_str()), 0);
  const std::string readOnly = d + "/read-only.qvx";
  std::FILE* f = std::fopen(readOnly.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("mine", f);
  std::fclose(f);
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  ASSERT_EQ(symlink(readOnly.c_str(), (d + "/to-read-only.qvx").c_str()), 0);

  struct Case
  {
    std::string path;
    EPresetFileProblem problem;
  };
  std::vector<Case> cases = {
    {d + "/fifo.qvx", EPresetFileProblem::kNotRegular},
    {d + "/folder.qvx", EPresetFileProblem::kNotRegular},
    {d + "/to-fifo.qvx", EPresetFileProblem::kNotRegular},
    {d + "/dangling.qvx", EPresetFileProblem::kNotRegular},
    {d + "/loop-a.qvx", EPresetFileProblem::kNotRegular},
    {readOnly, EPresetFileProblem::kReadOnly},
    {d + "/to-read-only.qvx", EPresetFileProblem::kReadOnly},
    {d + "/no/such/folder/x.qvx", EPresetFileProblem::kUnwritable},
    {"", EPresetFileProblem::kUnwritable},
  };
  // A device of our own (the null device's numbers) where nodes may be made: a save that went
  // wrong would replace this one, never the system's.
  if (mknod((d + "/device.qvx").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
    cases.push_back({d + "/device.qvx", EPresetFileProblem::kNotRegular});
  // Uses lstat so a link is compared as the link itself; a missing path gives -1.
  auto kind = [](const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode) : -1;
  };
  for (const Case& c : cases)
  {
    const int before = kind(c.path);
    // Seeded with kNone, so each case shows that a refused save sets its reason.
    EPresetFileProblem problem = EPresetFileProblem::kNone;
    EXPECT_FALSE(WriteXMLFile(c.path.c_str(), text, &problem)) << c.path;
    EXPECT_EQ(static_cast<int>(problem), static_cast<int>(c.problem)) << c.path;
    EXPECT_EQ(kind(c.path), before) << c.path << ": left as it was";
  }
  // The read-only file keeps its bytes although a save was tried on it both directly and through a
  // link.
  EXPECT_EQ(FileText(readOnly), "mine");
  struct stat st;
  // The dangling link named this path; the save must not have created it.
  EXPECT_NE(lstat((d + "/missing.qvx").c_str(), &st), 0) << "a link to nothing creates nothing";
  EXPECT_TRUE(Leftovers(d).empty());
  std::filesystem::remove_all(d);
}
