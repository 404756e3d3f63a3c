#pragma once
// A test layout of every control base and framework control, bound to Kelvane3's parameters and
// commands, for scripted tests and pictures of each control's looks.
#include <vector>

#include <cairo.h>

class Kelvane3;
namespace iplug
{
namespace igraphics
{
class IGraphics;
}
} // namespace iplug

namespace k3shot
{

// Control tags of the gallery.
enum EGalleryTags
{
  kGalleryKnob = 1000,
  kGallerySlider,
  kGalleryVSlider,
  kGallerySwitch,
  kGalleryTabs,
  kGalleryRadio,
  kGalleryMenu,
  kGalleryToggle,
  kGalleryButton,
  kGalleryLED,
  kGalleryPanel,
  kGalleryText,
  kGalleryPicture,
  kGalleryClickArea,
  kGalleryHidden,
  kGalleryMessage,
  kGalleryFile,
  kGalleryURL,
  kGalleryFileResult,
  kGalleryDisabledKnob,
};

class EditorHarness;

// One gallery control drawn normal, hovered, pressed and disabled (crops of the editor's window),
// and whether each of the last three looks differs from the one before it by design.
struct ControlLooks
{
  int tag = -1;
  const char* name = "";
  bool hovers = false, presses = false, greys = false;
  cairo_surface_t* looks[4] = {};
};

// Moves the mouse over each control of the open gallery, presses it, disables it and crops what the
// editor shows each time; every control is left as it was. The caller frees the looks.
std::vector<ControlLooks> CaptureControlLooks(EditorHarness& h);
void FreeControlLooks(std::vector<ControlLooks>& looks);
// A sheet of the looks: one row a control, a column a state, with captions.
cairo_surface_t* ControlLooksSheet(const std::vector<ControlLooks>& looks);

// Fonts, text entry, mouse-over and tooltips of a test layout.
void PrepareGalleryContext(Kelvane3& plug, iplug::igraphics::IGraphics* g);
// The editor's background gradient over the base size, where the colour themes find it.
void AttachEditorBackground(Kelvane3& plug, iplug::igraphics::IGraphics* g);

// The layout function of the gallery: builds it on a context without controls.
void BuildControlGallery(Kelvane3& plug, iplug::igraphics::IGraphics* g);

} // namespace k3shot
