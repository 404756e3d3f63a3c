#pragma once
// The editor script that k3shot and `k3host editor` share: one action a line, coordinates in
// base-size pixels, blank lines and lines starting with '#' skipped.
#include <string>
#include <vector>

namespace k3
{

enum class EScriptAction
{
  Click,   // click X Y
  DClick,  // dclick X Y [shift|ctrl|alt]
  RClick,  // rclick X Y
  Drag,    // drag X1 Y1 X2 Y2 [shift|ctrl|alt]
  Wheel,   // wheel X Y D [shift|ctrl|alt]
  Hover,   // hover X Y
  Type,    // type TEXT
  Key,     // key Return|Escape|Tab
  Menu,    // menu TEXT
  Answer,  // answer [PATH]  (no path: the next file dialog is cancelled)
  Tick,    // tick N
  Shot,    // shot OUT.png
  Param,   // param TITLE
  Wait,    // wait MS
  Host,    // host TITLE=VALUE  (a parameter change from the host)
  Load     // load FILE         (a state the host loads)
};

struct ScriptStep
{
  EScriptAction action = EScriptAction::Click;
  int line = 0;             // line number in the script, from 1
  float x = 0, y = 0;       // click, dclick, rclick, wheel, hover; drag start
  float x2 = 0, y2 = 0;     // drag end
  float delta = 0;          // wheel notches
  bool shift = false, ctrl = false, alt = false; // drag, dclick and wheel modifiers
  int count = 0;            // tick N, wait MS
  std::string text;         // type, key, menu, answer, shot, param, host, load
};

// Parses a whole script. On a bad line returns false with `error` naming the line and the problem.
bool ParseEditorScript(const std::string& text, std::vector<ScriptStep>& steps, std::string& error);
// Reads and parses a script file.
bool LoadEditorScript(const std::string& path, std::vector<ScriptStep>& steps, std::string& error);

} // namespace k3
