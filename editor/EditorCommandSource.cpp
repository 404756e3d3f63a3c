/*
 * Answers the editor commands' queries from the open editor's controls. Each lookup finds a
 * control by its tag and casts it to the expected class, and returns false when there is no
 * graphics, no control with that tag or a control of another class.
 */
#include "editor/EditorCommandSource.h"

#include "editor/IBPresetMenuNewZx.h"
#include "editor/ISBInfoMenuZx.h"
#include "platform/igraphics/IGraphics.h"

bool TaggedControlsCommandSource::GetPresetBarPath(std::string& path) const
{
  const auto* bar = mGraphics ? dynamic_cast<const IBPresetMenuNewZx*>(mGraphics->GetControlWithTag(kPresetBarTag))
                              : nullptr;
  if (!bar)
    return false;
  path = bar->mFilePath;
  return true;
}

bool TaggedControlsCommandSource::GetMenuLastChoice(bool scaleMenu, int& index) const
{
  const auto* menu = mGraphics ? dynamic_cast<const ISBInfoMenuZx*>(mGraphics->GetControlWithTag(kPluginMenuTag))
                               : nullptr;
  if (!menu)
    return false;
  index = menu->mLastSubmenuIndex;
  return true;
}
