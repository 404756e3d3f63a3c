// Data folders under the user's data location, and the latency hand-off.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/PDCHandler.h"
#include "core/PlugPaths.h"
#include "platform/iplug/IPlugVST3.h"

namespace
{

// Returns the path of a new directory made from the template, or an empty string if mkdtemp fails;
// mkdtemp fills in the six X's in place, so the buffer must stay writable and is copied into the
// string before it goes out of scope.
std::string MakeTempDir()
{
  char dir[] = "/tmp/k3paths-XXXXXX";
  return mkdtemp(dir) ? dir : "";
}

mode_t ModeOf(const std::string& path)
{
  struct stat st;
  // Keeps only the permission bits, and returns 0 when stat fails, so a result of 0 means the path
  // does not exist.
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Sets or clears environment variables for one test and restores them afterwards.
class EnvGuard
{
public:
  // Records for each variable whether it was set at all, not just its value, so that a variable
  // that was absent can be removed again rather than left set to an empty string.
  EnvGuard()
  {
    for (const char* v : {"XDG_DATA_HOME", "HOME"})
    {
      const char* old = std::getenv(v);
      mSaved.push_back({v, old ? old : "", old != nullptr});
    }
  }
  // Runs when the test ends, even after a failed assertion, so one test's environment never leaks
  // into the next.
  ~EnvGuard()
  {
    for (const auto& s : mSaved)
    {
      if (s.set)
        setenv(s.name, s.value.c_str(), 1);
      else
        unsetenv(s.name);
    }
  }

private:
  struct Saved
  {
    const char* name;
    std::string value;
    bool set;
  };
  std::vector<Saved> mSaved;
};

} // namespace

TEST(PlugPaths, FoldersAreCreatedUnderXDGDataHomeWithMode0755)
{
  EnvGuard env;
  const std::string root = MakeTempDir();
  setenv("XDG_DATA_HOME", root.c_str(), 1);
  // A known umask of 022 makes the expected mode exactly 0755, since 0755 with nothing masked
  // stays 0755.
  const mode_t oldMask = umask(022);
  IMPlugPaths paths;
  paths.CreateDataFolders();
  EXPECT_EQ(std::string(paths.mDataFolder.Get()), root + "/Kelvane3");
  EXPECT_EQ(std::string(paths.mVST3Folder.Get()), root + "/Kelvane3/VST3");
  EXPECT_EQ(ModeOf(paths.mDataFolder.Get()), 0755u);
  EXPECT_EQ(ModeOf(paths.mVST3Folder.Get()), 0755u);
  // umask returns the previous mask, so getting 022 back shows that CreateDataFolders left the
  // process mask as it was.
  EXPECT_EQ(umask(oldMask), 022u) << "the process umask is left alone";
}

TEST(PlugPaths, AStricterUmaskIsRespected)
{
  EnvGuard env;
  const std::string root = MakeTempDir();
  setenv("XDG_DATA_HOME", root.c_str(), 1);
  // With 077 the group and other bits are masked off, so 0755 becomes 0700.
  const mode_t oldMask = umask(077);
  IMPlugPaths paths;
  paths.CreateDataFolders();
  EXPECT_EQ(ModeOf(paths.mDataFolder.Get()), 0700u) << "never wider than the user allows";
  umask(oldMask);
}

TEST(PlugPaths, ExistingFoldersAreKeptAsTheyAre)
{
  EnvGuard env;
  const std::string root = MakeTempDir();
  setenv("XDG_DATA_HOME", root.c_str(), 1);
  // The folders are created beforehand with narrower modes; the checks below show that
  // CreateDataFolders does not change their permissions.
  ASSERT_EQ(mkdir((root + "/Kelvane3").c_str(), 0750), 0);
  ASSERT_EQ(mkdir((root + "/Kelvane3/VST3").c_str(), 0700), 0);
  IMPlugPaths paths;
  paths.CreateDataFolders();
  EXPECT_EQ(ModeOf(root + "/Kelvane3"), 0750u);
  EXPECT_EQ(ModeOf(root + "/Kelvane3/VST3"), 0700u);
}

TEST(PlugPaths, HomeIsUsedWhenXDGDataHomeIsUnsetOrRelative)
{
  EnvGuard env;
  const std::string home = MakeTempDir();
  setenv("HOME", home.c_str(), 1);
  // Each pass uses a fresh IMPlugPaths, and the folder made in the first pass already exists in
  // the second, so the second pass also covers the existing-folder case.
  for (bool relative : {false, true})
  {
    if (relative)
      setenv("XDG_DATA_HOME", "relative/dir", 1);
    else
      unsetenv("XDG_DATA_HOME");
    IMPlugPaths paths;
    paths.CreateDataFolders();
    EXPECT_EQ(std::string(paths.mVST3Folder.Get()), home + "/.local/share/Kelvane3/VST3");
    EXPECT_NE(ModeOf(paths.mVST3Folder.Get()), 0u);
  }
}

TEST(PlugPaths, NoUserLocationMeansNoFoldersAndNoCrash)
{
  EnvGuard env;
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  IMPlugPaths paths;
  paths.CreateDataFolders();
  EXPECT_STREQ(paths.mDataFolder.Get(), "");
  EXPECT_STREQ(paths.mVST3Folder.Get(), "");
}

TEST(PlugPaths, AnUncreatableFolderIsLeftMissingAndSaysWhy)
{
  EnvGuard env;
  // Nothing can be created under /proc, so creation fails and the error message is filled in.
  setenv("XDG_DATA_HOME", "/proc/k3-not-creatable", 1);
  IMPlugPaths paths;
  paths.CreateDataFolders();
  EXPECT_EQ(ModeOf(paths.mDataFolder.Get()), 0u);
  // rfind with a start position of 0 matches only at the beginning, so this checks that the
  // message starts with this prefix.
  EXPECT_EQ(std::string(paths.mFolderError.Get()).rfind("the folder \"/proc/k3-not-creatable\" could not be created (", 0),
            0u)
    << paths.mFolderError.Get();
  WDL_String why;
  EXPECT_FALSE(IMPlugPaths::EnsureFolder(paths.mVST3Folder.Get(), why));
  EXPECT_NE(why.GetLength(), 0);

  // A file where the folder belongs.
  const std::string root = MakeTempDir();
  setenv("XDG_DATA_HOME", root.c_str(), 1);
  // A regular file takes the folder's name, so the folder cannot be created there.
  std::FILE* f = std::fopen((root + "/Kelvane3").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  paths.CreateDataFolders();
  EXPECT_EQ(std::string(paths.mFolderError.Get()),
            "the folder \"" + root + "/Kelvane3\" could not be created (a file of that name is in the way)");
}

TEST(PlugPaths, NothingToReportWhenTheFoldersExist)
{
  EnvGuard env;
  const std::string root = MakeTempDir();
  setenv("XDG_DATA_HOME", root.c_str(), 1);
  IMPlugPaths paths;
  paths.CreateDataFolders();
  EXPECT_STREQ(paths.mFolderError.Get(), "");
  WDL_String why;
  EXPECT_TRUE(IMPlugPaths::EnsureFolder(paths.mVST3Folder.Get(), why));
  // An empty path fails and still leaves a reason in why.
  EXPECT_FALSE(IMPlugPaths::EnsureFolder("", why));
  EXPECT_NE(why.GetLength(), 0);
}

namespace
{

struct LatencyPlug final : iplug::IPlugVST3
{
  static iplug::Config Cfg()
  {
    iplug::Config c;
    c.channelIOStr = "2-2";
    return c;
  }
  LatencyPlug() : IPlugVST3(iplug::InstanceInfo(), Cfg()) {}
  // Every host name maps to code 0, which the GetHost check below relies on.
  int LookUpHostCode(const char*) const override { return 0; }
};

} // namespace

TEST(PDCHandler, LatencyIsHandedOverOnlyOnceTheHostIsKnown)
{
  auto* plug = new LatencyPlug();
  IExtPDCHandler pdc;
  // Before SetHost is called, the reported latency does not reach the plug-in.
  pdc.ReportLatency(*plug, 256);
  EXPECT_EQ(plug->GetLatency(), 0) << "host not identified yet";
  plug->SetHost("Some unknown host", 0);
  EXPECT_EQ(plug->GetHost(), 0);
  pdc.ReportLatency(*plug, 256);
  EXPECT_EQ(plug->GetLatency(), 256) << "an unknown host name still gets latency changes";
  plug->release();
}
