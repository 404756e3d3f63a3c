#pragma once
// A test layout of the editor's own control classes, bound to Kelvane3's parameters and commands,
// for scripted tests and pictures of each control in its states.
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

enum EOwnControlsTags
{
  kOwnKnobLevel = 2000,
  kOwnKnobMaxGR,
  kOwnKnobDisabled,
  kOwnToggleBypass,
  kOwnToggleSync,
  kOwnToggleDisabled,
  kOwnLED0,
  kOwnLED1,
  kOwnLED2,
  kOwnViewSwitch,
  kOwnTabs,
  kOwnTabsPaired,
  kOwnRangeSource,
  kOwnRangeTarget,
  kOwnABSwitch,
  kOwnCopyButton,
  kOwnUpdateButton,
  kOwnSourceReadout,
  kOwnMatchButton,
  kOwnSetButton,
  kOwnNoCommandButton,
};

// The layout function of the gallery: builds it on a context without controls.
void BuildOwnControlsGallery(Kelvane3& plug, iplug::igraphics::IGraphics* g);

} // namespace k3shot
