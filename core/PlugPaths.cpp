#include "core/PlugPaths.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace
{

constexpr const char* kPlugFolderName = "Kelvane3";
constexpr const char* kVST3FolderName = "VST3";
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kDataRootMode = 0700; // the XDG base directory rule for a data home made here

bool IsDirectory(const char* path)
{
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates every missing component of an absolute path.
bool MakePath(const std::string& path, mode_t mode)
{
  if (path.empty() || path[0] != '/')
    return false;
  for (size_t pos = 1; pos <= path.size(); ++pos)
  {
    if (pos != path.size() && path[pos] != '/')
      continue;
    const std::string part = path.substr(0, pos);
    if (IsDirectory(part.c_str()))
      continue;
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
      return false;
  }
  return IsDirectory(path.c_str());
}

} // namespace

bool IMPlugPaths::GetUserDataRoot(WDL_String& root)
{
  root.Set("");
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/')
  {
    root.Set(xdg);
    return true;
  }
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/')
  {
    root.Set(home);
    root.Append("/.local/share");
    return true;
  }
  return false;
}

void IMPlugPaths::CreateDataFolders()
{
  mDataFolder.Set("");
  mVST3Folder.Set("");
  WDL_String root;
  if (!GetUserDataRoot(root))
    return;
  if (!IsDirectory(root.Get()))
    MakePath(root.Str(), kDataRootMode);

  mDataFolder.Set(root.Get());
  mDataFolder.Append("/");
  mDataFolder.Append(kPlugFolderName);
  struct stat st;
  if (stat(mDataFolder.Get(), &st) != 0)
    mkdir(mDataFolder.Get(), kFolderMode);

  mVST3Folder.Set(mDataFolder.Get());
  mVST3Folder.Append("/");
  mVST3Folder.Append(kVST3FolderName);
  if (stat(mVST3Folder.Get(), &st) != 0)
    mkdir(mVST3Folder.Get(), kFolderMode);
}
