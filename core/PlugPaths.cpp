/*
 * Locates the user's data location and builds the plug-in's data folder and its VST3 subfolder
 * beneath it. GetUserDataRoot picks $XDG_DATA_HOME or $HOME/.local/share. CreateDataFolders
 * creates whatever is missing and keeps going after a failure, keeping only the first error text.
 * EnsureFolder lets later callers rebuild a folder, with its parents, that has since gone missing.
 */
#include "core/PlugPaths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "core/XMLPreset.h"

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
  // Relative paths are refused, so the loop below always starts after the leading slash.
  if (path.empty() || path[0] != '/')
    return false;
  // Each slash, and the end of the string, closes one prefix. For "/a/b" the prefixes "/a" and
  // "/a/b" are tried in turn.
  for (size_t pos = 1; pos <= path.size(); ++pos)
  {
    if (pos != path.size() && path[pos] != '/')
      continue;
    const std::string part = path.substr(0, pos);
    if (IsDirectory(part.c_str()))
      continue;
    // EEXIST is accepted because the prefix may appear between the check and mkdir; the final
    // IsDirectory still fails if a file took its place.
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
      return false;
  }
  return IsDirectory(path.c_str());
}

constexpr const char* kNoDataRoot = "there is no user data folder (neither XDG_DATA_HOME nor HOME is an absolute path)";

// The first failure is kept: "the folder "..." could not be created (reason)".
void NoteFolderError(const char* folder, WDL_String& error)
{
  if (error.GetLength() > 0)
    return;
  // errno is saved before the string calls below can change it.
  const int err = errno;
  error.Set("the folder \"");
  error.Append(k3state::PathForMessage(folder).c_str());
  error.Append("\" could not be created (");
  error.Append(err == EEXIST ? "a file of that name is in the way" : std::strerror(err));
  error.Append(")");
}

} // namespace

bool IMPlugPaths::GetUserDataRoot(WDL_String& root)
{
  // Cleared first, so a false result leaves root empty.
  root.Set("");
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored and HOME is tried instead.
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
  mFolderError.Set("");
  WDL_String root;
  if (!GetUserDataRoot(root))
  {
    mFolderError.Set(kNoDataRoot);
    return;
  }
  if (!IsDirectory(root.Get()) && !MakePath(root.Str(), kDataRootMode))
    NoteFolderError(root.Get(), mFolderError);

  // The paths are set even when creating the root failed, so EnsureFolder can try again later.
  mDataFolder.Set(root.Get());
  mDataFolder.Append("/");
  mDataFolder.Append(kPlugFolderName);
  // A single mkdir is enough because the root should exist by now; if it does not, this fails too,
  // but the earlier message is the one kept.
  if (!IsDirectory(mDataFolder.Get()) && mkdir(mDataFolder.Get(), kFolderMode) != 0)
    NoteFolderError(mDataFolder.Get(), mFolderError);

  mVST3Folder.Set(mDataFolder.Get());
  mVST3Folder.Append("/");
  mVST3Folder.Append(kVST3FolderName);
  if (!IsDirectory(mVST3Folder.Get()) && mkdir(mVST3Folder.Get(), kFolderMode) != 0)
    NoteFolderError(mVST3Folder.Get(), mFolderError);
}

bool IMPlugPaths::EnsureFolder(const char* folder, WDL_String& why)
{
  why.Set("");
  // An empty folder means CreateDataFolders found no data root.
  if (!folder || !*folder)
  {
    why.Set(kNoDataRoot);
    return false;
  }
  if (IsDirectory(folder) || MakePath(folder, kFolderMode))
    return true;
  NoteFolderError(folder, why);
  return false;
}
