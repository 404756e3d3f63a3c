#include "platform/iplug/ModuleFolder.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

namespace iplug
{

namespace
{

std::string ResolveModuleFolder()
{
  Dl_info info;
  if (!::dladdr(reinterpret_cast<void*>(&ResolveModuleFolder), &info) || !info.dli_fname || !*info.dli_fname)
    return {};
  char resolved[PATH_MAX];
  if (!::realpath(info.dli_fname, resolved))
    return {};
  std::string path = resolved;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// Resolved while the module loads, before the host can change its working folder.
const std::string gModuleFolder = ResolveModuleFolder();

} // namespace

const std::string& ModuleFolder() { return gModuleFolder; }

} // namespace iplug
