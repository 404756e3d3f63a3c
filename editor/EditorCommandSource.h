#pragma once
// What the editor commands read from the open editor, found by control tag: the preset bar's file
// path (tag 3) and the plug-in menu's last submenu pick (tag 1).
#include "state/EditorCommands.h"

namespace iplug
{
namespace igraphics
{
class IGraphics;
}
} // namespace iplug

constexpr int kPluginMenuTag = 1;
constexpr int kPresetBarTag = 3;

class TaggedControlsCommandSource : public IEditorCommandSource
{
public:
  explicit TaggedControlsCommandSource(const iplug::igraphics::IGraphics* g) : mGraphics(g) {}

  bool GetPresetBarPath(std::string& path) const override;
  // Both submenus of the plug-in menu share its one last pick.
  bool GetMenuLastChoice(bool scaleMenu, int& index) const override;

private:
  const iplug::igraphics::IGraphics* mGraphics;
};
