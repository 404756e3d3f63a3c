/*
 * Works out and formats the plug-in menu's links, builds its rows, and limits what its "open"
 * entries may reach, then puts all of these into one menu control. MakePluginMenu runs the steps
 * in a fixed order. MakePluginMenuLinks first stores the manual, change-log and data-folder
 * strings in the plug-in. MakePluginMenuTable then builds rows whose text and address pointers
 * point at those stored strings. MakePluginMenuOpenRules comes last and reads the stored manual
 * path to find the manual's folder. The links have to be set before the table is built, or the
 * rows point at stale strings.
 */
#include "editor/PluginMenuTable.h"

#include <sys/stat.h>

#include "core/Kelvane3.h"
#include "core/PluginFactory.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"

namespace
{

// True only when stat succeeds and the path names a regular file, so a directory with the manual's
// name does not count.
bool IsRegularFile(const std::string& path)
{
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A null folder is treated as empty and gives just the name. A '/' is added only when the folder
// is non-empty and does not already end in one, so "/a/" and "/a" both give "/a/manual.html".
std::string Join(const char* folder, const std::string& name)
{
  std::string path = folder ? folder : "";
  if (!path.empty() && path.back() != '/')
    path += '/';
  return path + name;
}

} // namespace

// The resource-folder path wins when the file is really there, or when there is no data folder to
// fall back on. For example, an empty data folder still gives "/res/manual.html" even if that file
// is missing. When neither folder is given, the result is an empty string.
std::string FindManualPath(const char* resourceFolder, const char* dataFolder)
{
  const std::string name = kManualFileName;
  if (resourceFolder && *resourceFolder)
  {
    const std::string inBundle = Join(resourceFolder, name);
    if (IsRegularFile(inBundle) || !dataFolder || !*dataFolder)
      return inBundle;
  }
  return dataFolder && *dataFolder ? Join(dataFolder, name) : std::string();
}

void MakePluginMenuLinks(Kelvane3& plug, const char* resourceFolder)
{
  // mManualLink must be set before MakePluginMenuOpenRules runs, because that function takes the
  // manual's folder from it.
  plug.mManualLink.Set(FindManualPath(resourceFolder, plug.mDataFolder.Get()).c_str());
  const std::string changeLog = std::string(kFactoryURL) + "/products/kelvane#Changelog";
  plug.mChangeLogLink.Set(changeLog.c_str());
  plug.mDataFolderLink.Set(plug.mDataFolder.Get());
}

std::vector<IPluginMenuItem> MakePluginMenuTable(const Kelvane3& plug)
{
  // Every row is built the same way; only text, kind, command or parameter tag, submenu group and
  // open address vary. The text and address pointers are stored as given, not copied into the row.
  auto row = [](const char* text, int kind, int tag = -1, int group = -1, const char* address = nullptr) {
    return IPluginMenuItem{text, kind, 1, tag, address, 0, group, 0, nullptr};
  };
  auto sep = [&] { return row("--", kPluginMenuSeparator); };
  std::vector<IPluginMenuItem> t = {
    row("About ...", kPluginMenuCommand, kCmdShowAbout),
    sep(),
    row("Open manual ...", kPluginMenuOpen, -1, -1, plug.mManualLink.Get()),
    row("Change log ...", kPluginMenuOpen, -1, -1, plug.mChangeLogLink.Get()),
    row("Download ...", kPluginMenuOpen, -1, -1, plug.mChangeLogLink.Get()),
    sep(),
    row("Check for update ...", kPluginMenuCommand, kCmdCheckForUpdate),
    row(plug.GetParam(kAutoUpdateCheck)->GetName(), kPluginMenuToggle, kAutoUpdateCheck),
    sep(),
    row("Open data folder ...", kPluginMenuOpen, -1, -1, plug.mDataFolderLink.Get()),
    sep(),
    row("Tooltips", kPluginMenuToggle, kToggleTooltips),
    sep(),
    row("Write automation", kPluginMenuToggle, kWriteGainAutomation),
    sep(),
    row("Reset GUI size", kPluginMenuCommand, kCmdResetGUISize),
    row("Set min GUI size", kPluginMenuCommand, kCmdSetMinGUISize),
    sep(),
    row("Reset GUI scale", kPluginMenuCommand, kCmdResetGUIScale),
    row("Set min GUI scale", kPluginMenuCommand, kCmdSetMinGUIScale),
    row("Fixed GUI scale", kPluginMenuSubmenuHead, -1, 0),
  };
  // The nine scale entries share one command tag and submenu group 0, so they differ only by their
  // text and position.
  for (const char* s : {"100%", "125%", "150%", "175%", "200%", "225%", "250%", "275%", "300%"})
    t.push_back(row(s, kPluginMenuSubmenuEntry, kCmdFixedGUIScale, 0));
  t.push_back(sep());
  t.push_back(row("GUI layout", kPluginMenuSubmenuHead, -1, 1));
  // The layout entries use submenu group 1, which keeps them apart from the scale entries in group
  // 0.
  for (const char* s : {"Default", "Default ext", "Minimum", "Minimum ext"})
    t.push_back(row(s, kPluginMenuSubmenuEntry, kCmdGUILayout, 1));
  t.push_back(sep());
  t.push_back(row("Spectrum area mode", kPluginMenuChoice, kSpectrumAreaMode));
  return t;
}

PluginMenuOpenRules MakePluginMenuOpenRules(const Kelvane3& plug, const char* resourceFolder)
{
  PluginMenuOpenRules rules;
  rules.folders.push_back(plug.mDataFolder.Get());
  const std::string manual = plug.mManualLink.Get();
  // The manual's folder is added only when a '/' is found past position 0. "/x/Res/manual.html"
  // adds "/x/Res". "manual.html" and "/manual.html" fall back to the resource folder, if one is
  // given.
  const size_t slash = manual.find_last_of('/');
  if (slash != std::string::npos && slash > 0)
    rules.folders.push_back(manual.substr(0, slash));
  else if (resourceFolder && *resourceFolder)
    rules.folders.push_back(resourceFolder);
  // Web addresses are allowed only under kFactoryURL.
  rules.sitePrefix = kFactoryURL;
  return rules;
}

ISBInfoMenuZx* MakePluginMenu(Kelvane3& plug, iplug::igraphics::IGraphics& g, const iplug::igraphics::IRECT& r)
{
  const iplug::igraphics::ISVG off = g.LoadSVG("filemenu_off.svg", "px", 72.f);
  const iplug::igraphics::ISVG on = g.LoadSVG("filemenu_on.svg", "px", 72.f);
  // The links are filled before the table is built, because the rows hold pointers to them.
  MakePluginMenuLinks(plug, g.GetResourcePath());
  const std::vector<IPluginMenuItem> rows = MakePluginMenuTable(plug);
  auto* menu = new ISBInfoMenuZx(&plug, r, off, on, rows.data(), static_cast<int>(rows.size()), true);
  menu->mOpenRules = MakePluginMenuOpenRules(plug, g.GetResourcePath());
  return menu;
}
