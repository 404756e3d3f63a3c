#pragma once
// The colour theme's reach into the open editor: every vector control's extra colour 1 and every
// tab switch's and toggle's pressed colour take the accent; the tab bar and the EQ selector keep
// the label colour as extra colour 1; the accent panel's frame takes the accent.
#include "platform/igraphics/IGraphicsStructs.h"

namespace iplug
{
namespace igraphics
{
class IGraphics;
}
} // namespace iplug

// Control tags the theme treats apart.
constexpr int kThemeAccentPanelTag = 6;
constexpr int kThemeTabBarTag = 28;
constexpr int kThemeEQSelectorTag = 29;

// Marks every changed control dirty without running its action.
void ApplyThemeToControls(iplug::igraphics::IGraphics& g, const iplug::igraphics::IColor& accent,
                          const iplug::igraphics::IColor& labelColor);
