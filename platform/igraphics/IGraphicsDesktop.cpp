/*
 * Starts external desktop programs from argument lists with no shell in between, and builds and
 * reads the file-dialog command lines they use. RunProgram spawns a child with its stdout on a
 * pipe, reads it to the end and waits for the child. StartProgram spawns a child without waiting
 * and records its pid in gChildren, a list shared under a mutex. ReapFinishedPrograms later
 * collects those children, and StartProgram runs it before each spawn. FileDialogArgs and
 * DirectoryDialogArgs produce the argv for RunProgram, and DialogResultPath turns the captured
 * output into a path.
 */
#include "platform/igraphics/IGraphicsDesktop.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so each child inherits the editor's current environment.
extern char** environ;

namespace iplug
{
namespace igraphics
{
namespace desktop
{

namespace
{

// Guards gChildren; StartProgram and ReapFinishedPrograms may run on different threads.
std::mutex gChildrenMutex;
std::vector<pid_t> gChildren;

bool IsExecutable(const std::string& path)
{
  struct stat st;
  // stat follows symlinks, so a link to an executable file passes, while a directory with its
  // execute bit set fails S_ISREG.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Starts argv with stdin and stderr on /dev/null and stdout on outFd (or /dev/null when -1).
bool Spawn(const std::vector<std::string>& argv, int outFd, pid_t& pid)
{
  if (argv.empty() || argv[0].empty())
    return false;
  // A bare name is searched on PATH; any name holding a slash is used as given.
  const std::string exe = argv[0].find('/') == std::string::npos ? FindProgram(argv[0].c_str()) : argv[0];
  if (exe.empty() || !IsExecutable(exe))
    return false;

  // The pointers stay valid for the spawn because the caller's argv outlives this call.
  std::vector<char*> args;
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // dup2 clears close-on-exec on descriptor 1, so the child keeps its stdout even though the pipe
  // was made with O_CLOEXEC.
  if (outFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // posix_spawn returns an error number instead of setting errno; pid is meaningful only when r is
  // 0.
  const int r = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return r == 0;
}

} // namespace

std::string FindProgram(const char* name)
{
  if (!name || !*name)
    return std::string();
  if (std::string(name).find('/') != std::string::npos)
    return IsExecutable(name) ? std::string(name) : std::string();
  const char* pathEnv = std::getenv("PATH");
  // Used only when PATH is unset entirely.
  const std::string path = pathEnv ? pathEnv : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // Each colon-separated entry is tried in order; empty entries are skipped. For "a::b", "a" is
  // tried, the empty entry is skipped, then "b" is tried and the loop breaks.
  while (start <= path.size())
  {
    const size_t end = path.find(':', start);
    std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty())
    {
      const std::string candidate = dir + "/" + name;
      if (IsExecutable(candidate))
        return candidate;
    }
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return std::string();
}

bool RunProgram(const std::vector<std::string>& argv, std::string& output, int& exitStatus)
{
  output.clear();
  exitStatus = -1;
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of any other program spawned at the same time.
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return false;
  pid_t pid = 0;
  const bool started = Spawn(argv, fds[1], pid);
  ::close(fds[1]);
  if (!started)
  {
    ::close(fds[0]);
    return false;
  }
  char buf[4096];
  for (;;)
  {
    // Reading ends at end of file or on any error other than EINTR; the child is still waited for
    // either way.
    const ssize_t n = ::read(fds[0], buf, sizeof(buf));
    if (n > 0)
      output.append(buf, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR)
      break;
  }
  ::close(fds[0]);
  int status = 0;
  // Retried on EINTR so the finished child is always reaped.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
  {
  }
  exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

bool StartProgram(const std::vector<std::string>& argv)
{
  // Reaping first keeps finished pids from piling up in gChildren.
  ReapFinishedPrograms();
  pid_t pid = 0;
  if (!Spawn(argv, -1, pid))
    return false;
  std::lock_guard<std::mutex> lock(gChildrenMutex);
  gChildren.push_back(pid);
  return true;
}

void ReapFinishedPrograms()
{
  std::lock_guard<std::mutex> lock(gChildrenMutex);
  for (auto it = gChildren.begin(); it != gChildren.end();)
  {
    int status = 0;
    const pid_t r = ::waitpid(*it, &status, WNOHANG);
    // ECHILD means the pid is no longer a child of this process, so it is dropped too; r == 0
    // means still running.
    if (r == *it || (r < 0 && errno == ECHILD))
      it = gChildren.erase(it);
    else
      ++it;
  }
}

std::string FileDialogTool()
{
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // Without an X11 or Wayland display no dialog can be shown.
  if (!(x11 && *x11) && !(wayland && *wayland))
    return std::string();
  if (!FindProgram("zenity").empty())
    return "zenity";
  if (!FindProgram("kdialog").empty())
    return "kdialog";
  return std::string();
}

namespace
{
// A folder argument never reads as an option: relative paths get "./".
std::string SafeFolder(const std::string& folder)
{
  if (folder.empty())
    return ".";
  // "-x" becomes "./-x", while "/tmp" stays as it is.
  return folder[0] == '/' ? folder : "./" + folder;
}
} // namespace

std::vector<std::string> FileDialogArgs(const std::string& tool, EFileAction action, const std::string& folder,
                                        const std::string& ext, const std::string& title)
{
  const std::string dir = SafeFolder(folder);
  if (tool == "kdialog")
  {
    std::vector<std::string> args{"kdialog", "--title", title,
                                  action == EFileAction::Save ? "--getsavefilename" : "--getopenfilename", dir};
    // kdialog takes its filter as the argument after the folder: "*" for any file, otherwise
    // "*.ext".
    args.push_back(ext.empty() ? std::string("*") : "*." + ext);
    return args;
  }
  std::vector<std::string> args{"zenity", "--file-selection", "--title=" + title, "--filename=" + dir + "/"};
  if (action == EFileAction::Save)
    args.emplace_back("--save");
  // The extension filter comes first, and the "*" filter is always added after it.
  if (!ext.empty())
    args.push_back("--file-filter=*." + ext);
  args.emplace_back("--file-filter=*");
  return args;
}

std::vector<std::string> DirectoryDialogArgs(const std::string& tool, const std::string& folder,
                                             const std::string& title)
{
  const std::string dir = SafeFolder(folder);
  if (tool == "kdialog")
    return {"kdialog", "--title", title, "--getexistingdirectory", dir};
  return {"zenity", "--file-selection", "--directory", "--title=" + title, "--filename=" + dir + "/"};
}

std::string DialogResultPath(const std::string& output, EFileAction action, const std::string& ext)
{
  // A file name may hold newlines: only the one the dialog ends its output with is dropped.
  std::string path = output;
  if (!path.empty() && path.back() == '\n')
    path.pop_back();
  // No file name holds a NUL; such output names no file.
  if (path.find('\0') != std::string::npos)
    return std::string();
  if (path.empty() || action != EFileAction::Save || ext.empty())
    return path;
  const std::string suffix = "." + ext;
  // Only the last path component is checked. With ext "wav", "/a/b.wav" stays as it is and "/a/b"
  // becomes "/a/b.wav". The comparison is case-sensitive, so "/a/B.WAV" becomes "/a/B.WAV.wav".
  const std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    path += suffix;
  return path;
}

std::string FolderOf(const std::string& path)
{
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return std::string();
  // "/x" gives "/", "a/b/c" gives "a/b", and "file" gives "".
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace desktop
} // namespace igraphics
} // namespace iplug
