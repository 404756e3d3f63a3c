#pragma once
// The desktop programs the editor starts: file dialogs (zenity, else kdialog) and the opener of
// addresses and folders (xdg-open). Every program gets an argument list; nothing passes through a
// shell, so a path or an address is always exactly one argument.
#include <string>
#include <vector>

#include "platform/igraphics/IGraphicsStructs.h"

namespace iplug
{
namespace igraphics
{
namespace desktop
{

// The full path of an executable on PATH, or "".
std::string FindProgram(const char* name);
// Runs the program (argv[0] looked up on PATH), waits for it and returns its standard output;
// false when it could not be started. exitStatus gets its exit status (-1 when killed).
bool RunProgram(const std::vector<std::string>& argv, std::string& output, int& exitStatus);
// Starts the program without waiting; finished children are reaped by ReapFinishedPrograms.
bool StartProgram(const std::vector<std::string>& argv);
void ReapFinishedPrograms();

// The dialog program to use: "zenity", "kdialog", or "" without either or without a display.
std::string FileDialogTool();
// The argument list of a file dialog (ext without the dot; empty for any file).
std::vector<std::string> FileDialogArgs(const std::string& tool, EFileAction action, const std::string& folder,
                                        const std::string& ext, const std::string& title);
std::vector<std::string> DirectoryDialogArgs(const std::string& tool, const std::string& folder,
                                             const std::string& title);
// The path a dialog printed: all of it but one final newline (a name may hold newlines); a saved
// name without the extension gets it.
std::string DialogResultPath(const std::string& output, EFileAction action, const std::string& ext);
// The folder part of a path ("" when it has none).
std::string FolderOf(const std::string& path);

} // namespace desktop
} // namespace igraphics
} // namespace iplug
