#pragma once
// The plug-in menu's rows, its links and what its "open" entries may reach.
#include <string>
#include <vector>

#include "editor/ISBInfoMenuZx.h"

class Kelvane3;

// The user's manual, which the build converts from docs/manual.md into the bundle's resource folder:
// there when it holds it, else in the data folder.
inline constexpr const char* kManualFileName = "manual.html";
std::string FindManualPath(const char* resourceFolder, const char* dataFolder);
// Fills the plug-in's mManualLink, mChangeLogLink and mDataFolderLink.
void MakePluginMenuLinks(Kelvane3& plug, const char* resourceFolder);
// The 38 rows in menu order; texts and addresses point into the plug-in, which outlives the menu.
std::vector<IPluginMenuItem> MakePluginMenuTable(const Kelvane3& plug);
// Files in the data folder or the manual's folder, addresses under the maker's site.
PluginMenuOpenRules MakePluginMenuOpenRules(const Kelvane3& plug, const char* resourceFolder);
// The plug-in menu at r with the file-menu artwork: links formatted, the table, the open rules.
ISBInfoMenuZx* MakePluginMenu(Kelvane3& plug, iplug::igraphics::IGraphics& g, const iplug::igraphics::IRECT& r);
