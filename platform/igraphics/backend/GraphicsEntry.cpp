// The loadable graphics backend's entry point: the cairo graphics context and the X11 window.
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/IGraphicsBackend.h"

using namespace iplug::igraphics;

namespace
{

IGraphicsNativeWindow* MakeWindow(IGraphicsWindowClient& client, IGraphicsNativeWindow::Host* host)
{
  return host ? MakeNativeWindow(client, std::move(*host)).release() : nullptr;
}

const GraphicsBackendTable kTable = {kGraphicsBackendVersion, &MakeGraphics, &MakeWindow};

} // namespace

extern "C" __attribute__((visibility("default"))) const GraphicsBackendTable* K3GraphicsBackendEntry(int version)
{
  return version == kGraphicsBackendVersion ? &kTable : nullptr;
}
