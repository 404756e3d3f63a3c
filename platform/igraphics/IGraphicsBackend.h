#pragma once
// The graphics backend: the cairo graphics context (MakeGraphics, IGraphics.h) and the X11 window,
// the only code that calls the drawing, font, image and window libraries. Programs link it in; the
// plug-in bundle keeps it in a library of its own next to the plug-in's and loads it when the first
// editor opens, so that a plug-in that only processes audio never maps those libraries. Once loaded
// it stays for the life of the process, as the GLib type system under librsvg does.
#include <memory>

#include "platform/igraphics/IGraphicsWindow.h"

namespace iplug
{
namespace igraphics
{

class IGraphics;
class IGEditorDelegate;

// True when the backend is there (loading it the first time); false once a load failed, with the
// reason on stderr.
bool GraphicsBackendAvailable();
// The native window for the client, or null without the backend.
std::unique_ptr<IGraphicsNativeWindow> MakeNativeWindow(IGraphicsWindowClient& client, IGraphicsNativeWindow::Host host);

// The loadable backend's one entry point, K3GraphicsBackendEntry: its table for the given version,
// or null when it was built for another one.
constexpr int kGraphicsBackendVersion = 1;
constexpr const char* kGraphicsBackendEntryName = "K3GraphicsBackendEntry";
struct GraphicsBackendTable
{
  int version;
  IGraphics* (*makeGraphics)(IGEditorDelegate& dlg, int width, int height, int fps, float scale);
  IGraphicsNativeWindow* (*makeWindow)(IGraphicsWindowClient& client, IGraphicsNativeWindow::Host* host);
};
using GraphicsBackendEntryFunc = const GraphicsBackendTable* (*)(int version);

} // namespace igraphics
} // namespace iplug
