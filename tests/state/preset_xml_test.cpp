// The "PresetXMLTree" document and the chunk layout, without a plug-in object.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/FifoWatchdog.h"
#include "state/PresetXMLTree.h"
#include "state/StateChunk.h"

using namespace k3state;

namespace
{

const char* kVendor = "Zentara";
const char* kName = "Kelvane3";

std::string Doc(const std::string& rootChildren)
{
  return "<?xml version=\"1.0\" ?>\n<PresetXMLTree version=\"1\">" + rootChildren + "</PresetXMLTree>";
}

std::string Head(const char* vendor = "Zentara", const char* name = "Kelvane3")
{
  return std::string("<PluginVendor>") + vendor + "</PluginVendor><PluginName>" + name +
         "</PluginName><PluginVersion>v3.5.4</PluginVersion>";
}

std::string Preset(const std::string& params, const char* attrs = "name=\"P\"")
{
  return std::string("<Preset ") + attrs + "><Parameter>" + params + "</Parameter></Preset>";
}

bool Parse(const std::string& text, PresetXMLDoc& doc) { return ParsePresetXML(text.data(), text.size(), kVendor, kName, doc); }

} // namespace

TEST(PresetXML, PrintedDocumentReadsBackExactly)
{
  const std::vector<XMLParamValue> values = {{"Threshold", -18.0}, {"Ratio", 4.0}, {"Mix", 33.333333},
                                             {"LA compensated release time ", 1.0}};
  const std::string text = PrintPresetXML(kVendor, kName, "v3.5.4", "My <Preset> & co", values);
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
  EXPECT_EQ(doc.params[0].value, -18.0);
}

// Makes a decimal-comma locale available in a private folder when the system can build one.
std::string gLocaleFolder;

bool UseDecimalCommaLocale()
{
  if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
    return true;
  std::string& folder = gLocaleFolder;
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
  setenv("LOCPATH", folder.c_str(), 1);
  return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

TEST(PresetXML, NumbersIgnoreTheProcessLocale)
{
  if (!UseDecimalCommaLocale())
    GTEST_SKIP() << "no decimal-comma locale can be made here";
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
  std::setlocale(LC_ALL, "C");
  if (!gLocaleFolder.empty())
  {
    std::error_code ec;
    std::filesystem::remove_all(gLocaleFolder, ec);
  }
}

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
  EXPECT_EQ(FormatPlainValue(0.1), "0.100000");
  EXPECT_EQ(FormatPlainValue(std::numeric_limits<double>::quiet_NaN()), "0.000000");
}

TEST(PresetXML, CheckedDocuments)
{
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
    doc.presetName = "untouched";
    EXPECT_EQ(Parse(c.text, doc), c.accepted) << c.what;
    if (!c.accepted)
    {
      EXPECT_EQ(doc.presetName, "untouched") << c.what;
    }
  }
}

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
  EXPECT_FALSE(Parse(Doc(Head() + Preset("<Param name=\"A\"/>") + deep), doc));
  EXPECT_FALSE(XMLDepthWithin(deep.data(), deep.size(), kMaxXMLDepth));
  const std::string shallow = Doc(Head() + Preset("<Param name=\"A\" val=\"1\"/>"));
  EXPECT_TRUE(XMLDepthWithin(shallow.data(), shallow.size(), 4));
  EXPECT_FALSE(XMLDepthWithin(shallow.data(), shallow.size(), 2));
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
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    entries += e.path().filename() == "p.qvx" ? 1 : 100;
  EXPECT_EQ(entries, 1);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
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
  EXPECT_TRUE(ReadPresetXMLFile(crlf.c_str(), kVendor, kName, doc));

  EXPECT_FALSE(ReadPresetXMLFile((std::string(dir) + "/missing.qvx").c_str(), kVendor, kName, doc));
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
  write(d + "/cap.qvx", good + std::string(kMaxXMLBytes - good.size(), '\n'));
  write(d + "/over.qvx", good + std::string(kMaxXMLBytes - good.size() + 1, '\n'));
  write(d + "/empty.qvx", "");
  write(d + "/junk.qvx", "not a document");
  write(d + "/lone-cr.qvx", "<?xml version=\"1.0\" ?>\r<PresetXMLTree version=\"1\">\r" + Head() + "\r" +
                                Preset("<Param name=\"A\" val=\"3\"/>\r") + "</PresetXMLTree>\r");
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
    k3test::FifoWatchdog watchdog({d + "/fifo.qvx"});
    for (const Case& c : cases)
    {
      PresetXMLDoc doc;
      doc.presetName = "untouched";
      EPresetFileProblem problem = EPresetFileProblem::kUnreadable;
      const bool read = ReadPresetXMLFile(c.path.c_str(), kVendor, kName, doc, &problem);
      EXPECT_EQ(read, c.problem == EPresetFileProblem::kNone) << c.path;
      EXPECT_EQ(static_cast<int>(problem), static_cast<int>(c.problem)) << c.path;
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
  const std::string body("<a/>\0junk", 9);
  PutU32LE(chunk, static_cast<uint32_t>(body.size()));
  chunk.PutBytes(body.data(), static_cast<int>(body.size()));
  std::string text;
  int64_t end = 0;
  ASSERT_TRUE(GetChunkText(chunk, 0, -1, text, end));
  EXPECT_EQ(text, "<a/>");
  EXPECT_EQ(end, 13);
  EXPECT_FALSE(GetChunkText(chunk, 0, 12, text, end)); // limit inside the text
  EXPECT_FALSE(GetChunkText(chunk, -1, -1, text, end));
  EXPECT_FALSE(GetChunkText(chunk, 10, -1, text, end));

  iplug::IByteChunk longer;
  PutU32LE(longer, 0xFFFFFFF0u); // runs past the end
  longer.PutBytes("abc", 3);
  EXPECT_FALSE(GetChunkText(longer, 0, -1, text, end));
}

TEST(ChunkLayout, PadBytesFollowOddSizes)
{
  for (int parity = 0; parity < 4; ++parity)
  {
    const std::string params(parity & 1 ? 11 : 12, 'p');
    const std::string ab(parity & 2 ? 7 : 8, 'a');
    iplug::IByteChunk chunk;
    ASSERT_TRUE(AppendStateChunk(chunk, params, &ab));
    const uint32_t qvcsSize = ReadU32LE(chunk, 20);
    EXPECT_EQ(qvcsSize, 8 + params.size());
    const int64_t p = 24 + qvcsSize + (qvcsSize & 1);
    EXPECT_TRUE(TagAt(chunk, p, "QVEA")) << parity;
    const uint32_t riff = ReadU32LE(chunk, 4);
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
  EXPECT_EQ(layout.end, 24 + 19 + 1);
  EXPECT_EQ(layout.end, record.Size());

  iplug::IByteChunk empty;
  EXPECT_FALSE(AppendStateChunk(empty, "", nullptr));
  EXPECT_EQ(empty.Size(), 0);
}
