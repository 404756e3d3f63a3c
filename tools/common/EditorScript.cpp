/*
 * Turns editor script text into ScriptStep records, one for each line that is not blank and does
 * not start with '#'. ParseEditorScript trims each line and hands it to ParseLine. ParseLine picks
 * the action by the line's first word and reads its arguments through ReadNumber, ReadCount,
 * ReadModifiers and AtEnd. The first bad line stops parsing with an error that names its number.
 * The caller's steps are replaced only when every line parses, so a failed parse leaves them as
 * they were. LoadEditorScript reads a whole file and parses it the same way.
 */
#include "EditorScript.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace k3
{
namespace
{

std::string Trim(const std::string& s)
{
  // Only spaces, tabs and carriage returns are trimmed, so CRLF line ends disappear, and an
  // all-blank line comes back empty.
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos)
    return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool ReadNumber(std::istringstream& in, float& out)
{
  std::string word;
  if (!(in >> word))
    return false;
  // errno is cleared so that an ERANGE seen afterwards comes from this strtod call. The whole word
  // must be consumed, so "12px" fails, and inf or nan are refused by isfinite.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  if (end == word.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
    return false;
  out = static_cast<float>(v);
  return true;
}

bool ReadCount(std::istringstream& in, int& out)
{
  float v = 0;
  // A count must be a whole number from 0 to 1e7, so "2.5" and "-1" fail. That limit is below
  // 2^24, so every accepted float converts to int exactly.
  if (!ReadNumber(in, v) || v < 0 || v > 1e7f || v != std::floor(v))
    return false;
  out = static_cast<int>(v);
  return true;
}

bool AtEnd(std::istringstream& in)
{
  std::string rest;
  // This reads and discards the next word, so it is only used as the last check on a line.
  return !(in >> rest);
}

// Modifier words after a pointer action: shift, ctrl, alt.
std::string ReadModifiers(std::istringstream& in, const std::string& verb, ScriptStep& step)
{
  std::string mod;
  while (in >> mod)
  {
    if (mod == "shift")
      step.shift = true;
    else if (mod == "ctrl")
      step.ctrl = true;
    else if (mod == "alt")
      step.alt = true;
    else
      return "unknown " + verb + " modifier '" + mod + "' (shift, ctrl or alt)";
  }
  return "";
}

// Parses one non-empty line; returns an empty string on success, else the problem.
std::string ParseLine(const std::string& line, ScriptStep& step)
{
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  std::string rest;
  // The rest of the line is kept whole, so text actions keep their inner spaces: "type hello
  // world" gives the text "hello world".
  std::getline(in, rest);
  rest = Trim(rest);
  std::istringstream args(rest);

  // click, rclick and hover reject anything after X Y. dclick, wheel and drag instead pass any
  // leftover words to ReadModifiers.
  auto point = [&](EScriptAction a) -> std::string {
    step.action = a;
    if (!ReadNumber(args, step.x) || !ReadNumber(args, step.y))
      return verb + " needs X Y";
    return AtEnd(args) ? "" : "unexpected text after " + verb + " X Y";
  };
  auto text = [&](EScriptAction a, bool required) -> std::string {
    step.action = a;
    step.text = rest;
    return required && rest.empty() ? verb + " needs a text" : "";
  };

  if (verb == "click")
    return point(EScriptAction::Click);
  if (verb == "dclick")
  {
    step.action = EScriptAction::DClick;
    if (!ReadNumber(args, step.x) || !ReadNumber(args, step.y))
      return "dclick needs X Y";
    return ReadModifiers(args, verb, step);
  }
  if (verb == "rclick")
    return point(EScriptAction::RClick);
  if (verb == "hover")
    return point(EScriptAction::Hover);
  if (verb == "wheel")
  {
    step.action = EScriptAction::Wheel;
    if (!ReadNumber(args, step.x) || !ReadNumber(args, step.y) || !ReadNumber(args, step.delta))
      return "wheel needs X Y D";
    return ReadModifiers(args, verb, step);
  }
  if (verb == "drag")
  {
    step.action = EScriptAction::Drag;
    if (!ReadNumber(args, step.x) || !ReadNumber(args, step.y) || !ReadNumber(args, step.x2) ||
        !ReadNumber(args, step.y2))
      return "drag needs X1 Y1 X2 Y2";
    return ReadModifiers(args, verb, step);
  }
  if (verb == "type")
    return text(EScriptAction::Type, true);
  if (verb == "key")
  {
    step.action = EScriptAction::Key;
    step.text = rest;
    // The key name is matched exactly and with case, so "return" is rejected.
    if (rest != "Return" && rest != "Escape" && rest != "Tab")
      return "key needs Return, Escape or Tab";
    return "";
  }
  if (verb == "menu")
    return text(EScriptAction::Menu, true);
  if (verb == "answer")
    return text(EScriptAction::Answer, false);
  if (verb == "shot")
    return text(EScriptAction::Shot, true);
  if (verb == "param")
    return text(EScriptAction::Param, true);
  if (verb == "host")
  {
    step.action = EScriptAction::Host;
    step.text = rest;
    const size_t eq = rest.find('=');
    // Only the title must be present: "host Gain=" is accepted with an empty value, while "host
    // =3" is rejected.
    return eq == std::string::npos || eq == 0 || Trim(rest.substr(0, eq)).empty() ? "host needs TITLE=VALUE" : "";
  }
  if (verb == "load")
  {
    step.action = EScriptAction::Load;
    step.text = rest;
    return rest.empty() ? "load needs FILE" : "";
  }
  if (verb == "tick" || verb == "wait")
  {
    step.action = verb == "tick" ? EScriptAction::Tick : EScriptAction::Wait;
    // tick and wait read the same whole number into count, so "wait 250" sets count to 250.
    if (!ReadCount(args, step.count))
      return verb + " needs a whole number";
    return AtEnd(args) ? "" : "unexpected text after " + verb + " N";
  }
  return "unknown action '" + verb + "'";
}

} // namespace

bool ParseEditorScript(const std::string& text, std::vector<ScriptStep>& steps, std::string& error)
{
  std::vector<ScriptStep> parsed;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line))
  {
    // Skipped and comment lines are counted too, so a reported line number matches the file.
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == '#')
      continue;
    ScriptStep step;
    step.line = number;
    const std::string problem = ParseLine(line, step);
    if (!problem.empty())
    {
      error = "script line " + std::to_string(number) + ": " + problem;
      return false;
    }
    parsed.push_back(std::move(step));
  }
  steps = std::move(parsed);
  return true;
}

bool LoadEditorScript(const std::string& path, std::vector<ScriptStep>& steps, std::string& error)
{
  std::ifstream f(path, std::ios::binary);
  if (!f)
  {
    error = "cannot read script " + path;
    return false;
  }
  std::ostringstream all;
  all << f.rdbuf();
  return ParseEditorScript(all.str(), steps, error);
}

} // namespace k3
