// The editor script: every action, and the errors that name the bad line.
#include <gtest/gtest.h>

#include "tools/common/EditorScript.h"

using k3::EScriptAction;
using k3::ParseEditorScript;
using k3::ScriptStep;

TEST(EditorScript, ParsesEveryAction)
{
  // Nineteen lines, of which the comment and the empty line produce no step, give the 17 steps
  // checked below; the first click is at index 0, the first answer at index 9 and load at index
  // 16.
  const std::string script = "# comment\n"
                             "click 10 20\n"
                             "dclick 1.5 2 ctrl\n"
                             "rclick 3 4\n"
                             "drag 1 2 3 4 shift\n"
                             "\n"
                             "wheel 5 6 -2 shift\n"
                             "hover 7 8\n"
                             "type -12.5 dB\n"
                             "key Return\n"
                             "menu Save preset as...\n"
                             "answer /tmp/a file.qvx\n"
                             "answer\n"
                             "tick 3\n"
                             "shot out.png\n"
                             "param Threshold\n"
                             "wait 40\n"
                             "host Limiter mode = True Peak\n"
                             "load /tmp/a b.state\n";
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(ParseEditorScript(script, steps, error)) << error;
  ASSERT_EQ(steps.size(), 17u);
  EXPECT_EQ(steps[0].action, EScriptAction::Click);
  EXPECT_EQ(steps[0].line, 2);
  EXPECT_FLOAT_EQ(steps[1].x, 1.5f);
  EXPECT_TRUE(steps[1].ctrl);
  EXPECT_EQ(steps[3].action, EScriptAction::Drag);
  EXPECT_TRUE(steps[3].shift);
  EXPECT_FALSE(steps[3].ctrl);
  EXPECT_FLOAT_EQ(steps[3].y2, 4.f);
  EXPECT_FLOAT_EQ(steps[4].delta, -2.f);
  EXPECT_TRUE(steps[4].shift);
  EXPECT_FALSE(steps[0].shift || steps[0].ctrl);
  // Text actions keep the rest of the line, including inner spaces and a leading minus.
  EXPECT_EQ(steps[6].text, "-12.5 dB");
  EXPECT_EQ(steps[8].text, "Save preset as...");
  EXPECT_EQ(steps[9].text, "/tmp/a file.qvx");
  EXPECT_EQ(steps[10].action, EScriptAction::Answer);
  // An answer with nothing after it is accepted and has empty text.
  EXPECT_TRUE(steps[10].text.empty());
  // Both tick and wait store their whole number in count.
  EXPECT_EQ(steps[11].count, 3);
  EXPECT_EQ(steps[14].action, EScriptAction::Wait);
  EXPECT_EQ(steps[14].count, 40);
  EXPECT_EQ(steps[15].action, EScriptAction::Host);
  // host keeps its whole "TITLE = VALUE" text, with the spaces around the equals sign left in
  // place.
  EXPECT_EQ(steps[15].text, "Limiter mode = True Peak");
  EXPECT_EQ(steps[16].action, EScriptAction::Load);
  EXPECT_EQ(steps[16].text, "/tmp/a b.state");
}

TEST(EditorScript, BadLinesAreRefusedWithTheirNumber)
{
  struct Case
  {
    const char* script;
    const char* needle;
  };
  const Case cases[] = {
    {"click 1\n", "line 1: click needs X Y"},
    {"tick 1\nclick a b\n", "line 2"},
    {"drag 1 2 3 4 meta\n", "unknown drag modifier"},
    {"key Space\n", "Return, Escape or Tab"},
    {"tick -1\n", "whole number"},
    {"tick 1.5\n", "whole number"},
    {"wheel 1 2 nan\n", "wheel needs X Y D"},
    {"wheel 1 2 3 meta\n", "unknown wheel modifier"},
    {"dclick 1 2 3\n", "unknown dclick modifier"},
    {"menu\n", "menu needs a text"},
    {"fly 1 2\n", "unknown action 'fly'"},
    {"host Threshold\n", "host needs TITLE=VALUE"},
    {"host =3\n", "host needs TITLE=VALUE"},
    {"load\n", "load needs FILE"},
  };
  for (const auto& c : cases)
  {
    // The vector starts with one step, so the test can see that a refused script neither clears it
    // nor appends to it.
    std::vector<ScriptStep> steps(1);
    std::string error;
    EXPECT_FALSE(ParseEditorScript(c.script, steps, error)) << c.script;
    EXPECT_NE(error.find(c.needle), std::string::npos) << c.script << " -> " << error;
    EXPECT_EQ(steps.size(), 1u) << "a refused script leaves the steps alone";
  }
}
