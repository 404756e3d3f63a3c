#pragma once
// The preset bar: the current preset's name, arrows to the previous and next preset of the store
// (factory list, then user list; no wrap-around), and the popup ">> Preset menu <<" with the file
// commands, the factory presets by category and the user presets. A preset file dropped on the bar
// is loaded.
#include <string>
#include <vector>

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IPopupMenu.h"
#include "platform/iplug/WDL_String.h"
#include "state/EditorCommands.h"
#include "state/PresetXMLTree.h"

class Kelvane3;
class IPresetListHolder;
namespace iplug
{
struct IPreset;
}

struct PresetBarSettings
{
  iplug::igraphics::IRECT nameField, nameText, prevButton, nextButton;
  iplug::igraphics::ISVG prevOff, prevOn, nextOff, nextOn;
  iplug::igraphics::IText text;
  std::vector<const char*> categories;
  // load, save, save default, rescan, after reset, after a preset change (-1: none)
  int commands[6] = {-1, -1, -1, -1, -1, -1};
  IPresetListHolder* store = nullptr;
  std::string fileFolder;
  std::string openExt, saveExt; // without dot
  int maxNameLength = 19;
  bool hoverHighlight = true;
  iplug::igraphics::IColor hoverColor{16, 255, 255, 255};
  bool showArrows = true;
  bool userPresetsThroughFiles = false;
};

class IBPresetMenuNewZx : public iplug::igraphics::IControl, public IEditorCommandSource
{
public:
  IBPresetMenuNewZx(Kelvane3* plug, const PresetBarSettings& settings);

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOut() override;
  // True when the dropped file was loaded.
  bool OnDrop(const char* str) override;
  // A drop that brought no file (not a local file, no answer from its source): the message says why.
  void OnDropRefused(const char* why) override;
  void OnResize() override;
  void OnPopupMenuSelection(iplug::igraphics::IPopupMenu* selectedMenu, int valIdx) override;
  void Draw(iplug::igraphics::IGraphics& g) override;

  void CreatePresetMenu();
  static std::string EllipsizeName(const char* name, int maxLength);
  // A dropped path is taken only when the bar can hold it whole and it names an existing regular
  // file, whatever its name; otherwise the reason (kNone when taken). The file is not opened.
  k3state::EPresetFileProblem DropProblem(const char* path) const;
  // The title of the message box that tells why a preset command failed.
  static constexpr const char* kMessageTitle = "Preset menu";
  // The load and save commands read mFilePath.
  bool GetPresetBarPath(std::string& path) const override
  {
    path = mFilePath;
    return true;
  }
  bool GetMenuLastChoice(bool, int&) const override { return false; }
  // The name of the framework's current preset.
  std::string CurrentPresetName() const;
  std::string GetShownText() const override { return CurrentPresetName(); }

  std::string mFilePath;
  int mCurrentPosition = -1;
  bool mOverName = false, mOverPrev = false, mOverNext = false;
  bool mPressedPrev = false, mPressedNext = false;
  iplug::igraphics::IPopupMenu mMenu{">> Preset menu <<"};

private:
  int NPresetsTotal() const;
  const iplug::IPreset* EntryAt(int position) const;
  // Restores a store entry: only the preset parameters unless all is set.
  void Restore(const iplug::IPreset* preset, bool all);
  void RestorePosition(int position);
  // Sends a command; after a file command, the plug-in's message about it (if any) is shown.
  void Send(int which);
  void ShowPresetMessage();
  // mFilePath = path when it fits whole; else mFilePath is emptied and the refusal is reported.
  bool TakePath(const std::string& path, bool save);
  void PromptAndSend(bool save);

  Kelvane3* mPlug;
  PresetBarSettings mSettings;
  std::vector<iplug::igraphics::IPopupMenu*> mCategoryMenus;
  iplug::igraphics::IPopupMenu* mFactoryMenu = nullptr;
  iplug::igraphics::IPopupMenu* mUserMenu = nullptr;
  std::vector<std::vector<int>> mCategoryIndexes;
  std::vector<int> mFactoryIndexes;
  int mLoadPos = -1, mResetPos = -1, mSavePos = -1, mSaveDefaultPos = -1;
  WDL_String mDialogFile, mDialogFolder;
};

namespace iplug
{
namespace igraphics
{
class IGraphics;
}
} // namespace iplug

// The editor's preset bar with its left top corner at (left, top) (286, 8 in the header): the
// plug-in's store, the data folder, "qvx" files, the nine categories and commands 119 to 122.
PresetBarSettings MakePresetBarSettings(Kelvane3& plug, iplug::igraphics::IGraphics* g, float left, float top);
