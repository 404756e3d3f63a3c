#pragma once
// The plug-in menu: a file-menu icon whose click builds the popup ">> Plugin menu <<" afresh from a
// table of entries (parameter toggles, choice submenus, commands, grouped command submenus, and
// addresses or files to open) and carries out the chosen entry.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/IBSVGButtonsZx.h"
#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IPopupMenu.h"
#include "state/EditorCommands.h"

enum EPluginMenuItemKind
{
  kPluginMenuSeparator = 0,
  kPluginMenuToggle,       // toggles a boolean parameter, checked while it is 1
  kPluginMenuChoice,       // submenu of a choice parameter's display texts
  kPluginMenuCommand,      // sends a command id
  kPluginMenuSubmenuHead,  // submenu collecting the group's entries
  kPluginMenuSubmenuEntry, // sends its command id after storing its position in the submenu
  kPluginMenuOpen          // opens an address or a file path
};

struct IPluginMenuItem
{
  const char* text;
  int32_t kind;
  uint8_t enabled;
  int32_t tag;
  const char* address;
  uint64_t reserved;
  int32_t group;
  int32_t rootIndex;
  iplug::igraphics::IPopupMenu* submenu;
};

// Where the menu may open things: files inside these folders, and addresses under this site.
struct PluginMenuOpenRules
{
  std::vector<std::string> folders;
  std::string sitePrefix;
};

// True when the menu may hand the target to the desktop opener: an "https:" address under the
// site prefix, or an existing file or folder inside one of the folders (a "file:" path or a plain
// absolute path, resolved through links first).
bool PluginMenuMayOpen(const PluginMenuOpenRules& rules, const char* target, std::string& path);
// What the menu shows when no opener could take the target: the address, folder or file to open by hand.
std::string NoOpenerMessage(const std::string& target);

class ISBInfoMenuZx : public iplug::igraphics::IControl,
                      public iplug::igraphics::IBitmapBase,
                      public IBSVGPairLook,
                      public IEditorCommandSource
{
public:
  ISBInfoMenuZx(iplug::igraphics::IGEditorDelegate* plug, const iplug::igraphics::IRECT& bounds,
                const iplug::igraphics::ISVG& offImage, const iplug::igraphics::ISVG& onImage,
                const IPluginMenuItem* items, int nItems, bool hoverHighlight);

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnPopupMenuSelection(iplug::igraphics::IPopupMenu* selectedMenu, int valIdx) override;
  void Draw(iplug::igraphics::IGraphics& g) override;
  void SetDisabled(bool disable) override { IControl::SetDisabled(disable); }

  void CreatePluginMenu();
  // Commands 130 and 131 read the last submenu pick; both submenus share it.
  bool GetPresetBarPath(std::string&) const override { return false; }
  bool GetMenuLastChoice(bool, int& index) const override
  {
    index = mLastSubmenuIndex;
    return true;
  }
  void ToggleParamItem(int paramIdx, double value);
  void SetChoiceParamItem(int paramIdx, int entry);

  iplug::igraphics::IGEditorDelegate* mPlug;
  iplug::igraphics::IPopupMenu mMenu{">> Plugin menu <<"};
  int mNGroups = 0;
  std::vector<IPluginMenuItem> mItems;
  int mLastSubmenuIndex = -1;
  bool mDrawSVG = true;
  bool mPressed = false;
  iplug::igraphics::IPopupMenu* mGroupMenus[2] = {nullptr, nullptr};
  // What "open" entries may reach; set by the layout.
  PluginMenuOpenRules mOpenRules;

private:
  void SetParamItem(int paramIdx, double value);
  void OpenItem(const IPluginMenuItem& item);
};
