#pragma once
// A test layout of every control base and framework control, bound to Kelvane3's parameters and
// commands, for scripted tests and pictures of each control's looks.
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

// Fonts, text entry, mouse-over and tooltips of a test layout.
void PrepareGalleryContext(Kelvane3& plug, iplug::igraphics::IGraphics* g);
// The editor's background gradient over the base size, where the colour themes find it.
void AttachEditorBackground(Kelvane3& plug, iplug::igraphics::IGraphics* g);

// The layout function of the gallery: builds it on a context without controls.
void BuildControlGallery(Kelvane3& plug, iplug::igraphics::IGraphics* g);

} // namespace k3shot
