#pragma once
// A test layout of the transfer-curve display: one at the scope area's size (with the editor's tag,
// kept by the GUI synchronisation and fed by the idle work), one larger and one whose plot has no
// height, bound to Kelvane3's parameters and its transfer-curve callback.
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

enum EXferGalleryTags
{
  kXferGalleryLarge = 3000, // 480 x 480
  kXferGalleryCollapsed,    // 8 px tall: the plot has no height
};

// Fixed detector levels of the two other displays, for pictures: the areas under the curve up to these levels (dB).
inline constexpr float kXferGalleryLevelA = -20.f, kXferGalleryLevelB = -9.f;

// The layout function of the gallery: builds it on a context without controls.
void BuildXferGallery(Kelvane3& plug, iplug::igraphics::IGraphics* g);

} // namespace k3shot
