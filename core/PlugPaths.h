#pragma once
// The plug-in's data folder (user presets) and its "VST3" subfolder (default preset).
#include "platform/iplug/WDL_String.h"

class Kelvane3;

class IMPlugPaths
{
public:
  // Fills mDataFolder and mVST3Folder and creates the folders that are missing (mode 0755).
  // Without a user data location both paths stay empty and nothing is created.
  void CreateDataFolders();

  // The user's data location: $XDG_DATA_HOME when set to an absolute path, else $HOME/.local/share.
  static bool GetUserDataRoot(WDL_String& root);

  char mUpdateErrorText[1024] = {};
  int mTransferResult = 0;
  Kelvane3* mPlug = nullptr;
  WDL_String mDataFolder;
  WDL_String mVST3Folder;
};
