// The plug-in bundle's side of the graphics backend: loads the backend library next to the
// plug-in's own (K3_GRAPHICS_BACKEND_FILE) the first time an editor is asked for, and forwards to it.
#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/IGraphicsBackend.h"
#include "platform/iplug/ModuleFolder.h"

#ifndef K3_GRAPHICS_BACKEND_FILE
#error "K3_GRAPHICS_BACKEND_FILE names the backend library"
#endif

namespace iplug
{
namespace igraphics
{

namespace
{

// Load state shared by the whole process. The mutex serialises loading; failed records a failed
// attempt so dlopen is tried only once.
struct Backend
{
  std::mutex mutex;
  void* handle = nullptr; // never closed
  const GraphicsBackendTable* table = nullptr;
  bool failed = false;
};

Backend& TheBackend()
{
  static Backend backend;
  return backend;
}

// Called with b.mutex held. Returns the cached table or the result of the single attempt, which is
// never retried after a failure.
const GraphicsBackendTable* Load(Backend& b)
{
  if (b.table || b.failed)
    return b.table;
  std::string error;
  const std::string& folder = ModuleFolder();
  const std::string path = folder + "/" + K3_GRAPHICS_BACKEND_FILE;
  if (folder.empty())
    error = "the plug-in's own folder is unknown";
  else if (!(b.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)))
  {
    const char* e = ::dlerror();
    error = e ? e : "dlopen failed";
  }
  else
  {
    auto entry = reinterpret_cast<GraphicsBackendEntryFunc>(::dlsym(b.handle, kGraphicsBackendEntryName));
    // The entry returns a table only for a matching version; on a mismatch the library is closed
    // again.
    b.table = entry ? entry(kGraphicsBackendVersion) : nullptr;
    if (!b.table)
    {
      error = path + ": no entry point for this version";
      ::dlclose(b.handle);
      b.handle = nullptr;
    }
  }
  if (!b.table)
  {
    b.failed = true;
    // Printed once, because failed stops any later attempt.
    std::fprintf(stderr, "%s could not be loaded (%s): the editor is not available; audio processing goes on.\n",
                 K3_GRAPHICS_BACKEND_FILE, error.c_str());
  }
  return b.table;
}

const GraphicsBackendTable* Table()
{
  Backend& b = TheBackend();
  // The lock is held across Load so that concurrent first callers load the library only once.
  std::lock_guard<std::mutex> lock(b.mutex);
  return Load(b);
}

} // namespace

bool GraphicsBackendAvailable() { return Table() != nullptr; }

IGraphics* MakeGraphics(IGEditorDelegate& dlg, int width, int height, int fps, float scale)
{
  const GraphicsBackendTable* t = Table();
  // Null when the backend could not be loaded.
  return t ? t->makeGraphics(dlg, width, height, fps, scale) : nullptr;
}

std::unique_ptr<IGraphicsNativeWindow> MakeNativeWindow(IGraphicsWindowClient& client, IGraphicsNativeWindow::Host host)
{
  const GraphicsBackendTable* t = Table();
  // host is passed by address; the backend's window function moves from it.
  return std::unique_ptr<IGraphicsNativeWindow>(t ? t->makeWindow(client, &host) : nullptr);
}

} // namespace igraphics
} // namespace iplug
