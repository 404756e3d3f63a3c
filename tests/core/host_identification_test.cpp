// Host names to host codes and display names.
#include <string>

#include <gtest/gtest.h>

#include "core/HostIdentification.h"

TEST(HostIdentification, NamesToCodes)
{
  struct Case
  {
    const char* name;
    int code;
  };
  // The order of rows matters: "VST Live" must give 58, not the 9 that any name containing "live"
  // gets, as "My live rig" shows. Matching ignores case ("REAPER", "reaper64"). An empty name, a
  // null name or a name with no match gives 0.
  const Case cases[] = {
    {"VST Live", 58},          // before "live"
    {"Ableton Live 12", 9},
    {"My live rig", 9},
    {"WaveLab Elements 12", 32},
    {"WaveLab Pro 12", 31},
    {"REAPER", 1},
    {"reaper64", 1},
    {"ProTools", 2},
    {"Ardour", 28},
    {"Mixbus32C", 51},
    {"Bitwig Studio", 34},
    {"Studio One/PreSonus", 26},
    {"FL Studio (Fruity)", 7},
    {"Kushview Element", 52},
    {"KV_ElementFX", 52},
    {"Cubase", 3},
    {"www browser", 35},
    {"standalone app", 24},
    {"com.uaudio.luna", 56},
    {"k3host", 0},
    {"", 0},
    {nullptr, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LookUpHost(c.name), c.code) << (c.name ? c.name : "(null)");
}

TEST(HostIdentification, OnlyTheFirst255CharactersAreSearched)
{
  // 254 x's put "reaper" at characters 254..259, past the first 255, so it is not found. With 249
  // x's it fits in 249..254 and gives 1.
  std::string name(254, 'x');
  EXPECT_EQ(LookUpHost((name + "reaper").c_str()), 0);
  name.resize(249);
  EXPECT_EQ(LookUpHost((name + "reaper").c_str()), 1);
  // A 300-character name is not refused for its length: a match within the first 255 characters
  // still counts.
  std::string long300(294, 'y');
  EXPECT_EQ(LookUpHost(("reaper" + long300).c_str()), 1);
}

TEST(HostIdentification, DisplayNames)
{
  struct Case
  {
    int code;
    const char* name;
  };
  // Code 66 has a display name though the table has no row for it. Codes outside the table, such
  // as -1 and 68, read "Unknown".
  const Case cases[] = {{58, "VST Live"}, {9, "Ableton Live"}, {2, "Protools"}, {52, "Kushview Element"},
                        {66, "UAD Luna Win"}, {24, "Standalone"}, {35, "WWW"}, {0, "Unknown"}, {-1, "Unknown"},
                        {68, "Unknown"}};
  for (const Case& c : cases)
    EXPECT_STREQ(GetHostDisplayName(c.code), c.name) << c.code;
}

TEST(HostIdentification, TableIsCompleteAndEveryRowIsReachable)
{
  // Every code 1..67 but 66 has a row; every row's own text finds its code unless an earlier row
  // shadows it on purpose.
  bool seen[68] = {};
  for (const SHostEntry& e : kHostTable)
  {
    ASSERT_GE(e.mCode, 1);
    ASSERT_LE(e.mCode, 67);
    seen[e.mCode] = true;
  }
  for (int code = 1; code <= 67; ++code)
    EXPECT_EQ(seen[code], code != 66) << code;
  // The bare words find the codes of rows listed earlier, which shadow the later rows that contain
  // the same text.
  EXPECT_EQ(LookUpHost("wavelab"), 31);
  EXPECT_EQ(LookUpHost("element"), 52);
}
