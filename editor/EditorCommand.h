#pragma once
// Editor commands go to the plug-in's single entry for parameter changes, as the editor's own
// source with no sample offset; -1 means no command.
#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGEditorDelegate.h"

inline void SendEditorCommand(const iplug::igraphics::IControl& control, int commandId)
{
  if (commandId == -1)
    return;
  if (iplug::igraphics::IGEditorDelegate* dlg = control.GetDelegate())
    dlg->OnParamChange(commandId, iplug::kUI, -1);
}
