#pragma once
// What the editor commands read from the open editor besides its size and scale. An editor's
// graphics context implements it; without it the commands that need these do nothing.
#include <string>

class IEditorCommandSource
{
public:
  virtual ~IEditorCommandSource() = default;
  // The path the preset bar holds; false when there is no preset bar.
  virtual bool GetPresetBarPath(std::string& path) const = 0;
  // The index last chosen in the plug-in menu's "Fixed GUI scale" (scaleMenu) or "GUI layout"
  // submenu; false when there is no plug-in menu.
  virtual bool GetMenuLastChoice(bool scaleMenu, int& index) const = 0;
};
