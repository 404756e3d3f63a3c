#pragma once
// The plug-in's data folder (user presets) and its "VST3" subfolder (default preset).
#include "platform/iplug/WDL_String.h"

class Kelvane3;

class IMPlugPaths
{
public:
  // Fills mDataFolder and mVST3Folder and creates the folders that are missing (mode 0755).
  // Without a user data location both paths stay empty and nothing is created. What failed is
  // kept in mFolderError (empty when both folders exist).
  void CreateDataFolders();
  // Where a folder is used: true when it exists (made again, with its parents, when it went
  // missing); otherwise why says what is wrong, for a message to the user.
  static bool EnsureFolder(const char* folder, WDL_String& why);

  // The user's data location: $XDG_DATA_HOME when set to an absolute path, else $HOME/.local/share.
  static bool GetUserDataRoot(WDL_String& root);

  char mUpdateErrorText[1024] = {};
  int mTransferResult = 0;
  Kelvane3* mPlug = nullptr;
  WDL_String mDataFolder;
  WDL_String mVST3Folder;
  WDL_String mFolderError;
};
