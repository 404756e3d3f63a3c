// k3shot: renders Kelvane3's editor headless and drives it with scripted input.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "ControlGallery.h"
#include "EditorHarness.h"
#include "EditorScript.h"
#include "core/params/Params.h"

namespace
{

// Printed on --help and after each usage error (status 2).
const char* kUsage =
  "usage: k3shot render OUT.png [options]\n"
  "       k3shot controls [options]   (index, class, tag, parameter, left, top, right, bottom, hidden,\n"
  "                                    disabled, shown text with \\t \\n \\\\ escaped; tab-separated;\n"
  "                                    then the corner resizer -1, a message box -2, a text entry -3)\n"
  "options:\n"
  "  --width W --height H --scale S   editor size (base-size pixels) and draw scale\n"
  "  --set \"Title=value\"              set a parameter as the editor does (number or display text)\n"
  "  --state-in FILE                  a state the host saved, loaded before the editor opens\n"
  "  --script FILE                    editor script (click, drag, wheel, menu, shot, param, host, load, ...)\n"
  "  --ticks N                        idle ticks of 20 ms after opening (default 1; with --play, as\n"
  "                                   many as the file lasts)\n"
  "  --play IN.wav                    the file runs through the plug-in's audio path, 20 ms per tick\n"
  "  --test-layout                    a gallery of every control in place of the editor\n"
  "  --own-controls                   a gallery of the editor's own controls in place of the editor\n"
  "  --control-states                 render: the gallery's controls normal, hovered, pressed and\n"
  "                                   disabled, one row a control, in place of the editor\n"
  "  --xfer-layout                    the transfer-curve display alone, in three sizes\n";

// Stdout is flushed first so output already printed comes before the error line; status 2 marks a
// usage error and also prints the usage, and the status is returned for main to return.
int Fail(const std::string& message, int status)
{
  std::cout.flush();
  std::cerr << "k3shot: error: " << message << "\n";
  if (status == 2)
    std::cerr << kUsage;
  return status;
}

// The bundle's resources next to this program: build/Kelvane3.vst3/Contents/Resources.
std::string ResourceDir()
{
  // readlink does not write a terminating NUL; the buffer keeps one byte spare and only the n
  // bytes returned are used.
  char exe[PATH_MAX] = {};
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string(".");
  // For /x/build/k3shot this gives /x/build. When readlink fails, "." has no slash, find_last_of
  // gives npos and the whole "." is kept.
  dir = dir.substr(0, dir.find_last_of('/'));
  return dir + "/Kelvane3.vst3/Contents/Resources";
}

// True only for non-empty text that strtod reads to its end: "1.5" passes, "" and "12px" fail.
bool ParseNumber(const char* text, double& v)
{
  char* end = nullptr;
  v = std::strtod(text, &end);
  return *text && *end == '\0';
}

} // namespace

int main(int argc, char** argv)
{
  if (argc < 2)
    return Fail("no command", 2);
  const std::string command = argv[1];
  if (command == "--help" || command == "-h")
  {
    std::cout << kUsage;
    return 0;
  }
  if (command != "render" && command != "controls")
    return Fail("unknown command " + command, 2);

  int argi = 2;
  std::string out;
  if (command == "render")
  {
    // The output path must come directly after render; a leading '-' means an option stands where
    // the path should be.
    if (argc < 3 || argv[2][0] == '-')
      return Fail("render needs OUT.png", 2);
    out = argv[argi++];
  }

  std::vector<std::string> sets;
  std::string stateIn, scriptPath, playPath;
  // -1 marks "not given", since every number given must be zero or more.
  double width = -1, height = -1, scale = -1, ticks = -1;
  bool testLayout = false, ownControls = false, controlStates = false, xferLayout = false;
  for (; argi < argc; ++argi)
  {
    const std::string a = argv[argi];
    // Moves argi past the value it returns, so the loop then continues after it; null when the
    // option is the last argument.
    auto value = [&](const char* name) -> const char* {
      if (argi + 1 >= argc)
        return nullptr;
      (void)name;
      return argv[++argi];
    };
    const char* v = nullptr;
    double number = 0.0;
    if (a == "--test-layout")
      testLayout = true;
    else if (a == "--own-controls")
      ownControls = true;
    else if (a == "--control-states" && command == "render")
      controlStates = testLayout = true;
    else if (a == "--xfer-layout")
      xferLayout = true;
    else if (a == "--set" || a == "--state-in" || a == "--script" || a == "--width" || a == "--height" ||
             a == "--scale" || a == "--ticks" || a == "--play")
    {
      if (!(v = value(a.c_str())))
        return Fail(a + " needs a value", 2);
      if (a == "--set")
        sets.emplace_back(v);
      else if (a == "--state-in")
        stateIn = v;
      else if (a == "--script")
        scriptPath = v;
      else if (a == "--play")
        playPath = v;
      else if (!ParseNumber(v, number) || number < 0)
        return Fail(a + " needs a number, not " + v, 2);
      else if (a == "--width")
        width = number;
      else if (a == "--height")
        height = number;
      else if (a == "--scale")
        scale = number;
      else
        ticks = number;
    }
    else
      return Fail("unknown option " + a, 2);
  }

  std::vector<k3::ScriptStep> steps;
  std::string error;
  // The script is read before the plug-in is made, so a bad script fails without creating
  // anything.
  if (!scriptPath.empty() && !k3::LoadEditorScript(scriptPath, steps, error))
    return Fail(error, 1);

  k3shot::EditorHarness h(ResourceDir());
  if (!h.Create(error))
    return Fail(error, 1);
  // State is loaded first, then each --set in the order given, then the size and scale, so these
  // override what the state held.
  if (!stateIn.empty() && !h.LoadState(stateIn, error))
    return Fail(error, 1);
  for (const auto& s : sets)
    if (!h.SetParam(s, error))
      return Fail(error, 1);
  if (width >= 0)
    h.SetParamPlain(kGUIWidth, width);
  if (height >= 0)
    h.SetParamPlain(kGUIHeight, height);
  if (scale >= 0)
    h.SetParamPlain(kGUIScale, scale);
  // The layouts must be chosen before Open.
  if (testLayout)
    h.UseTestLayout();
  if (ownControls)
    h.UseOwnControlsLayout();
  if (xferLayout)
    h.UseXferLayout();
  if (!h.Open(error))
    return Fail(error, 1);
  if (!playPath.empty() && !h.LoadPlayFile(playPath, error))
    return Fail(error, 1);
  // --ticks overrides; otherwise one tick, or with --play as many ticks as the file lasts. A
  // fractional count is truncated: 2.7 gives 2.
  h.Tick(ticks >= 0 ? static_cast<int>(ticks) : (playPath.empty() ? 1 : h.PlayTicksLeft()));
  if (!h.RunScript(steps, std::cout, error))
    return Fail(error, 1);
  if (command == "controls")
    h.PrintControls(std::cout);
  else if (controlStates)
  {
    std::vector<k3shot::ControlLooks> looks = k3shot::CaptureControlLooks(h);
    // The sheet is destroyed and the looks freed before the write status is checked, so the
    // failure return releases them too.
    cairo_surface_t* sheet = k3shot::ControlLooksSheet(looks);
    const cairo_status_t status = cairo_surface_write_to_png(sheet, out.c_str());
    cairo_surface_destroy(sheet);
    k3shot::FreeControlLooks(looks);
    if (status != CAIRO_STATUS_SUCCESS)
      return Fail("cannot write " + out + ": " + cairo_status_to_string(status), 1);
  }
  else if (!h.WritePNG(out, error))
    return Fail(error, 1);
  return 0;
}
