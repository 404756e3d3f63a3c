// The about box's text: the product, the build, this build's platform and backend, and the running
// instance.
#include <sstream>
#include <string>
#include <vector>

#include "editor/AboutBox.h"
#include "platform/igraphics/IMessageBoxControl.h"
#include "support/OwnControlsFixture.h"

namespace k3test
{

// The delay in milliseconds is latency / sampleRate x 1000: 480 / 48000 x 1000 = 10.0 ms.
TEST(AboutText, SeventeenLinesWithFormattedNumbers)
{
  AboutInfo info;
  info.maker = "Zentara";
  info.plugin = "Kelvane3";
  info.version = "3.5.4";
  info.buildDate = "Oct 30 2025";
  info.buildTime = "09:01:19";
  info.format = "VST3";
  info.arch = "x86-64";
  info.platform = "LINUX, CAIRO";
  info.host = "Unknown";
  info.inConnected = 2;
  info.outConnected = 2;
  info.inChannels = 4;
  info.outChannels = 2;
  info.latency = 480;
  info.sampleRate = 48000.0;
  info.blockSize = 512;
  std::vector<std::string> lines;
  std::istringstream in(MakeAboutText(info));
  for (std::string l; std::getline(in, l);)
    lines.push_back(l);
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0], "Manufacturer: Zentara");
  EXPECT_EQ(lines[3], "Build date: Oct 30 2025");
  // The blank sixth line separates the product and build lines from those of the running instance.
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], "Format: VST3 x86-64 (LINUX, CAIRO)");
  EXPECT_EQ(lines[7], "Host: Unknown");
  // The connected counts come first, joined by a dash, and the channel counts follow in
  // parentheses.
  EXPECT_EQ(lines[8], "Channels: 2-2 (4-2)");
  EXPECT_EQ(lines[9], "Plugin delay: 480 smp (10.0 ms)");
  EXPECT_EQ(lines[10], "Sample Rate: 48000.00 Hz");
  EXPECT_EQ(lines[11], "Block Size: 512 smp");
  // The last line is the same AU line even though this instance's format is VST3.
  EXPECT_EQ(lines[16], "AU: Apple Inc.");

  info.sampleRate = 0.0; // before the host set a rate
  // With no rate yet, the delay reads 0.0 ms instead of dividing by zero.
  EXPECT_NE(MakeAboutText(info).find("Plugin delay: 480 smp (0.0 ms)"), std::string::npos);
}

TEST(AboutText, CompilerDateLosesItsPadding)
{
  // A one-digit day is padded with a second space in the input; BuildDateText drops it and leaves
  // a two-digit day unchanged.
  EXPECT_EQ(BuildDateText("Oct  3 2025"), "Oct 3 2025");
  EXPECT_EQ(BuildDateText("Oct 30 2025"), "Oct 30 2025");
}

TEST_F(OwnControlsTest, AboutBoxOpensInTheEditor)
{
  h->Plug()->ShowAboutBox();
  EXPECT_TRUE(h->UI()->ShowingMessageBox());
}

// The box the plug-in menu's entry opens, with what the plug-in itself fills in.
TEST_F(OpenEditorTest, AboutEntryShowsTheProductAndItsVersion)
{
  std::string error;
  h->Click(20, 20);
  ASSERT_TRUE(h->ChooseMenu("About ...", error)) << error;
  // One idle tick has to pass before the message box shows.
  h->Tick(1);
  ASSERT_TRUE(h->UI()->ShowingMessageBox());
  const iplug::igraphics::IMessageBoxControl* box = h->UI()->GetMessageBoxControl();
  EXPECT_EQ(box->Title(), "About");
  std::vector<std::string> lines;
  std::istringstream in(box->Text());
  for (std::string l; std::getline(in, l);)
    lines.push_back(l);
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0], "Manufacturer: Zentara");
  EXPECT_EQ(lines[1], "Plugin name: Kelvane3");
  EXPECT_EQ(lines[2], "Version: 3.5.4");
  EXPECT_EQ(lines[7], "Host: Unknown");
}

} // namespace k3test
