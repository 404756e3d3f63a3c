// File dialogs and the address opener: argument lists without a shell, the desktop's dialog answering,
// and the in-editor path entry when there is no dialog program.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/igraphics/IGraphicsDesktop.h"
#include "platform/igraphics/ITextEntryControl.h"
#include "platform/support/GraphicsTestSupport.h"

using namespace iplug::igraphics;
using namespace k3test;

namespace
{

// A folder on PATH with stand-ins for the desktop programs; each writes its arguments, one a line,
// to <name>.args and prints what <name>.reply holds.
class FakeDesktop : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array
    // rather than a pointer to a literal; on failure the test stops before PATH is touched.
    char tmpl[] = "/tmp/k3desktopXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* display = std::getenv("DISPLAY");
    oldDisplay = display ? display : "";
    // hadDisplay tells an unset DISPLAY apart from an empty one, so TearDown can unset it again
    // instead of leaving it set to an empty string.
    hadDisplay = display != nullptr;
    ::setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    for (const char* tool : {"zenity", "xdg-open"})
    {
      const std::string path = dir + "/" + tool;
      std::ofstream f(path);
      // Each script writes its arguments to a .tmp file and renames it, so Args never reads a
      // half-written list; it then prints the .reply file if there is one and exits with the
      // number in .status, or 0 when there is no .status file.
      f << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << dir << "/" << tool
        << ".args.tmp\"\nmv \"" << dir << "/" << tool << ".args.tmp\" \"" << dir << "/" << tool << ".args\"\n"
        << "cat \"" << dir << "/" << tool << ".reply\" 2>/dev/null\nexit $(cat \"" << dir << "/" << tool
        << ".status\" 2>/dev/null || echo 0)\n";
      f.close();
      ::chmod(path.c_str(), 0755);
    }
  }
  void TearDown() override
  {
    ::setenv("PATH", oldPath.c_str(), 1);
    if (hadDisplay)
      ::setenv("DISPLAY", oldDisplay.c_str(), 1);
    else
      ::unsetenv("DISPLAY");
    // The folder name comes from mkdtemp's fixed template, so it holds no quote that could break
    // the single-quoted rm argument.
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  // Polls every 10 ms until the .args file exists or waitSeconds pass. With the default of 0 it
  // reads once, which fits tools the code under test already waited for; if the file never appears
  // the result is empty.
  std::vector<std::string> Args(const char* tool, double waitSeconds = 0.0)
  {
    const std::string path = dir + "/" + tool + ".args";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds);
    while (::access(path.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream f(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);)
      lines.push_back(l);
    return lines;
  }
  // Overwrites both files on every call, so a later Reply with status 0 undoes an earlier failing
  // status.
  void Reply(const char* tool, const std::string& text, int status = 0)
  {
    std::ofstream(dir + "/" + tool + ".reply") << text;
    std::ofstream(dir + "/" + tool + ".status") << status;
  }

  std::string dir, oldPath, oldDisplay;
  bool hadDisplay = false;
};

} // namespace

TEST(DesktopArguments, EveryPathIsOneArgumentAndNeverAnOption)
{
  // Spaces, a semicolon and $(...) would split the text or run a command if a shell read it; here
  // they must reach the dialog inside one argument.
  const std::string folder = "/home/u/My Presets; $(rm -rf ~)";
  EXPECT_EQ(desktop::FileDialogArgs("zenity", EFileAction::Open, folder, "qvx", "Open file"),
            (std::vector<std::string>{"zenity", "--file-selection", "--title=Open file", "--filename=" + folder + "/",
                                      "--file-filter=*.qvx", "--file-filter=*"}));
  EXPECT_EQ(desktop::FileDialogArgs("zenity", EFileAction::Save, folder, "", "Save file"),
            (std::vector<std::string>{"zenity", "--file-selection", "--title=Save file", "--filename=" + folder + "/",
                                      "--save", "--file-filter=*"}));
  // A folder starting with '-' comes back as "./-rf", so kdialog cannot take it for an option.
  EXPECT_EQ(desktop::FileDialogArgs("kdialog", EFileAction::Save, "-rf", "qvx", "Save file"),
            (std::vector<std::string>{"kdialog", "--title", "Save file", "--getsavefilename", "./-rf", "*.qvx"}))
    << "a relative folder cannot read as an option";
  EXPECT_EQ(desktop::DirectoryDialogArgs("kdialog", "/data", "Choose folder"),
            (std::vector<std::string>{"kdialog", "--title", "Choose folder", "--getexistingdirectory", "/data"}));

  EXPECT_EQ(desktop::FolderOf("/a/b/c.qvx"), "/a/b");
  EXPECT_EQ(desktop::FolderOf("/c.qvx"), "/");
  // A name with no slash has no folder and gives an empty string, while a file at the root keeps
  // "/".
  EXPECT_EQ(desktop::FolderOf("c.qvx"), "");
}

// The dialog prints the chosen path and one newline; a file name may itself hold newlines.
TEST(DesktopArguments, TheDialogsWholeOutputLessItsFinalNewlineIsThePath)
{
  struct Case
  {
    std::string output;
    EFileAction action;
    std::string path;
  };
  // Only the final newline is dropped. On Save ".qvx" is added when the part after the last slash
  // lacks it, so "/a.qvx/name" still gets it. A lone newline gives an empty path even on Save,
  // with no bare ".qvx". The explicit length keeps the embedded NUL byte, and any output holding a
  // NUL gives an empty path.
  const Case cases[] = {
    {"/a/b c.qvx\n", EFileAction::Open, "/a/b c.qvx"},
    {"/a/name\n", EFileAction::Save, "/a/name.qvx"},
    {"/a/name.qvx", EFileAction::Save, "/a/name.qvx"},
    {"/a.qvx/name", EFileAction::Save, "/a.qvx/name.qvx"},
    {"/a/nl\nname.qvx\n", EFileAction::Open, "/a/nl\nname.qvx"},
    {"/a/keep\nnew.qvx\n", EFileAction::Save, "/a/keep\nnew.qvx"},
    {"/a/keep\nnew\n", EFileAction::Save, "/a/keep\nnew.qvx"},
    {"/a/ends in newline\n.qvx\n", EFileAction::Open, "/a/ends in newline\n.qvx"},
    {"/a/two\n\n", EFileAction::Open, "/a/two\n"},
    {"\n", EFileAction::Save, ""},
    {"", EFileAction::Open, ""},
    {std::string("/a/nul\0.qvx\n", 13), EFileAction::Open, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(desktop::DialogResultPath(c.output, c.action, "qvx"), c.path) << c.output;
}

TEST_F(FakeDesktop, TheDesktopDialogAnswersWithItsArgumentsPassedUntouched)
{
  ::setenv("DISPLAY", ":99", 1);
  ASSERT_EQ(desktop::FileDialogTool(), "zenity");
  TestDelegate dlg;
  auto g = MakeTestGraphics(dlg);
  const std::string folder = dir + "/it's \"a\" $(touch pwned) folder";
  // The reply leaves out the extension, so the Save call has to add ".qvx" itself.
  Reply("zenity", folder + "/chosen\n");

  WDL_String file, path(folder.c_str());
  std::string handled;
  g->PromptForFile(file, path, EFileAction::Save, "qvx",
                   [&](const WDL_String& f, const WDL_String&) { handled = f.Get(); });
  EXPECT_EQ(handled, folder + "/chosen.qvx") << "the dialog waited; a saved name gets the extension";
  EXPECT_STREQ(file.Get(), handled.c_str());
  EXPECT_STREQ(path.Get(), folder.c_str());
  // The script records only "$@", so the program name is absent: "--file-selection" is at index 0,
  // the title at 1 and "--filename=..." at 2.
  const std::vector<std::string> args = Args("zenity");
  ASSERT_GE(args.size(), 3u);
  EXPECT_EQ(args[2], "--filename=" + folder + "/");
  // The pwned file could only be made by a shell running the $(touch pwned) in the folder name.
  EXPECT_NE(::access((dir + "/pwned").c_str(), F_OK), 0) << "nothing went through a shell";

  Reply("zenity", "", 1);
  g->PromptForFile(file, path, EFileAction::Open, "qvx");
  EXPECT_STREQ(file.Get(), "") << "a cancelled dialog gives no file";

  // A chosen name with a newline in it comes back whole, for opening and for saving.
  for (EFileAction action : {EFileAction::Open, EFileAction::Save})
  {
    const std::string chosen = folder + "/keep\nnew.qvx";
    Reply("zenity", chosen + "\n");
    g->PromptForFile(file, path, action, "qvx");
    EXPECT_EQ(std::string(file.Get()), chosen);
    EXPECT_STREQ(path.Get(), folder.c_str());
  }
}

TEST_F(FakeDesktop, AddressesAndFoldersOpenWithTheOpenerAsOneArgument)
{
  TestDelegate dlg;
  auto g = MakeTestGraphics(dlg);
  const std::string url = "https://example.org/a b?x=1;$(touch pwned)&y='2'";
  ASSERT_TRUE(g->OpenURL(url.c_str()));
  EXPECT_EQ(Args("xdg-open", 5.0), std::vector<std::string>{url});
  EXPECT_FALSE(g->OpenURL(""));
  EXPECT_NE(::access((dir + "/pwned").c_str(), F_OK), 0);
  // Any address starting with '-' is refused, so it never reaches the opener as an option.
  for (const char* option : {"--help", "--manual", "-v"})
    EXPECT_FALSE(g->OpenURL(option)) << option << ": the opener's options are never passed";
  WDL_String relative("-rf");
  // "-rf" is relative and option-like, so revealing it is refused.
  EXPECT_FALSE(g->RevealPathInExplorerOrFinder(relative, false));
  // No opener on PATH: the caller hears of it (the plug-in menu then shows the address).
  ::setenv("PATH", dir.c_str(), 1);
  ::unlink((dir + "/xdg-open").c_str());
  // PATH now holds only the temp folder, and its xdg-open has been removed, so no opener can be
  // found.
  EXPECT_FALSE(g->OpenURL(url.c_str()));
}

TEST(InEditorFileEntry, WithoutADialogProgramThePathIsTypedInTheEditor)
{
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  TestDelegate dlg;
  auto g = MakeTestGraphics(dlg);
  IGraphicsWindowClient* client = g->GetWindowClient();

  WDL_String file, path("/presets");
  std::string handled = "not yet";
  g->PromptForFile(file, path, EFileAction::Save, "qvx",
                   [&](const WDL_String& f, const WDL_String&) { handled = f.Get(); });
  EXPECT_EQ(handled, "not yet") << "the entry answers later";
  ASSERT_TRUE(g->ShowingMessageBox());
  ASSERT_TRUE(g->ShowingTextEntry());
  // The entry opens on the starting folder with a trailing slash, ready for a file name.
  EXPECT_EQ(g->GetTextEntryControl()->GetEditText(), "/presets/");
  // End moves the caret past the prefilled folder, so the typed characters are appended to it.
  client->OnWindowKeyDown(0.f, 0.f, IKeyPress(nullptr, kVK_END));
  // Typing "%s" checks that the entered text comes back literally and is never read as a format
  // string.
  for (const char* c : {"m", "y", " ", "%", "s"})
    client->OnWindowKeyDown(0.f, 0.f, IKeyPress(c));
  client->OnWindowKeyDown(0.f, 0.f, IKeyPress(nullptr, kVK_RETURN));
  // Return accepts the entry, and Save appends the extension to the typed name.
  EXPECT_EQ(handled, "/presets/my %s.qvx");
  EXPECT_FALSE(g->ShowingMessageBox());

  g->PromptForFile(file, path, EFileAction::Open, "qvx",
                   [&](const WDL_String& f, const WDL_String&) { handled = f.Get(); });
  // The same entry is used for Open; Escape closes it and calls the callback with an empty file
  // name.
  client->OnWindowKeyDown(0.f, 0.f, IKeyPress(nullptr, kVK_ESCAPE));
  EXPECT_EQ(handled, "") << "Escape cancels";
  EXPECT_FALSE(g->ShowingMessageBox());
  if (display)
    ::setenv("DISPLAY", saved.c_str(), 1);
}
