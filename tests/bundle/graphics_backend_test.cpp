// The built bundle loaded by a host that only processes audio maps none of the editor's libraries
// (drawing, fonts, SVG, X11); the first editor view loads them, and a bundle whose graphics library
// is missing has no editor but keeps processing. This program links no graphics library itself, so
// whatever its maps show came with the bundle.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/k3host/Renderer.h"
#include "tools/k3host/Session.h"

using namespace k3host;
namespace fs = std::filesystem;

namespace
{

const char* const kGraphicsLibraries[] = {"libcairo", "librsvg", "libfontconfig", "libfreetype", "libX11",
                                          "libxcb", "libpango", "libglib", "Kelvane3Graphics.so"};

// The graphics libraries among the process's mappings.
std::vector<std::string> MappedGraphicsLibraries()
{
  std::vector<std::string> found;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    for (const char* lib : kGraphicsLibraries)
      if (line.find(std::string("/") + lib) != std::string::npos)
      {
        const std::string path = line.substr(line.find('/'));
        if (std::find(found.begin(), found.end(), path) == found.end())
          found.push_back(path);
      }
  return found;
}

bool Mapped(const std::string& name)
{
  for (const std::string& path : MappedGraphicsLibraries())
    if (path.find(name) != std::string::npos)
      return true;
  return false;
}

// One second of noise through the instance; the output is finite and not silent.
void ProcessOneSecond(Session& s)
{
  RenderSettings settings;
  Renderer r(s.plugin(), s.host(), 48000, 2, 0, settings);
  r.start();
  const AudioData out = r.run(makeNoise(1.0, 48000, 2, 7), nullptr);
  r.stop();
  ASSERT_EQ(out.channels.size(), 2u);
  double energy = 0;
  for (const auto& ch : out.channels)
    for (float v : ch)
    {
      ASSERT_TRUE(std::isfinite(v));
      energy += v * v;
    }
  EXPECT_GT(energy, 0.0);
}

IPlugView* CreateView(Session& s) { return s.plugin().controller()->createView(Vst::ViewType::kEditor); }

class GraphicsBackend : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    char dataHome[] = "/tmp/k3backend-XXXXXX"; // the instances make their data folders here
    ASSERT_NE(mkdtemp(dataHome), nullptr);
    setenv("XDG_DATA_HOME", dataHome, 1);
    sDataHome = dataHome;
  }
  static void TearDownTestSuite()
  {
    std::error_code ec;
    fs::remove_all(sDataHome, ec);
  }
  static std::string sDataHome;
};
std::string GraphicsBackend::sDataHome;

// The steps run in this order in one process: nothing may load the backend before the first check.
TEST_F(GraphicsBackend, ProcessingMapsNoGraphicsLibraryAndTheFirstViewLoadsThem)
{
  ASSERT_TRUE(MappedGraphicsLibraries().empty()) << "the test program itself maps " << MappedGraphicsLibraries()[0];
  {
    Session s(K3_BUNDLE_PATH);
    ProcessOneSecond(s);
    EXPECT_TRUE(MappedGraphicsLibraries().empty())
      << "a bundle that only processed maps " << MappedGraphicsLibraries()[0];
  }

  // A copy of the plug-in's library in a bundle of its own without the graphics library: no view,
  // and audio as before.
  const fs::path copy = fs::path(sDataHome) / "NoGraphics.vst3";
  const fs::path libDir = copy / "Contents" / "x86_64-linux";
  fs::create_directories(libDir);
  fs::copy_file(fs::path(K3_BUNDLE_PATH) / "Contents" / "x86_64-linux" / "Kelvane3.so", libDir / "NoGraphics.so");
  fs::copy(fs::path(K3_BUNDLE_PATH) / "Contents" / "Resources", copy / "Contents" / "Resources",
           fs::copy_options::recursive);
  {
    Session s(copy.string());
    testing::internal::CaptureStderr();
    EXPECT_EQ(CreateView(s), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Kelvane3Graphics.so"), std::string::npos) << err;
    EXPECT_NE(err.find("audio processing goes on"), std::string::npos) << err;
    ProcessOneSecond(s);
    EXPECT_TRUE(MappedGraphicsLibraries().empty()) << MappedGraphicsLibraries()[0];
  }

  // The real bundle: asking for its editor loads the graphics library (and what it links) from the
  // bundle's own folder, whatever the working directory.
  const fs::path cwd = fs::current_path();
  fs::current_path(sDataHome);
  {
    Session s(K3_BUNDLE_PATH);
    IPlugView* view = CreateView(s);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_TRUE(Mapped("/Kelvane3.vst3/Contents/x86_64-linux/Kelvane3Graphics.so"));
    EXPECT_TRUE(Mapped("libcairo"));
    ViewRect r;
    ASSERT_EQ(view->getSize(&r), kResultOk);
    EXPECT_GT(r.getWidth(), 0);
    view->release();
    ProcessOneSecond(s);
  }
  fs::current_path(cwd);
}

} // namespace
