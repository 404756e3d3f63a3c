// The 114 parameters as the plug-in describes them, against a table of the intended set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/Kelvane3.h"
#include "core/params/ParamShapes.h"
#include "platform/iplug/IParam.h"

using iplug::IParam;

namespace
{

// Selects which shape check the main test runs: kLinear only checks the shape's type, while kPow
// and kExt also compare the numbers stored in ShapeSpec.
enum EShapeKind { kLinear, kPow, kExt };

// Expected response curve of one parameter; the meaning of a, b and c depends on kind, and rows of
// kind kLinear leave all three at zero because nothing reads them.
struct ShapeSpec
{
  EShapeKind kind;
  // For kPow only a is compared, against mShape; b and c stay zero in those rows.
  double a, b, c; // pow: exponent; ext: centre, low and high exponents
};

// One expected display-text entry; value is the real parameter value that GetDisplayTextAtIdx
// hands back through its out-pointer, and text is the string shown for it.
struct TextSpec
{
  double value;
  const char* text;
};

// One row of the expected description of a parameter; every field is compared against what the
// plug-in reports for the parameter at idx.
struct GoldenParam
{
  // Used directly as the GetParam index, so a row's position in kGolden does not matter; a
  // duplicated idx would not be caught here, but NamesAreUniqueKeys catches duplicate names.
  int idx;
  const char* name;
  IParam::EParamType type;
  const char* group;
  // All four are compared with exact equality, so the literals must match the plug-in's values bit
  // for bit; step also decides the expected display precision through ExpectedPrecision.
  double def, min, max, step;
  // Compared with GetCustomUnit, and it is appended after the number in DisplayTexts, for example
  // "-18.00 dBFS".
  const char* label;
  ShapeSpec shape;
  // Rows with false here must list exactly the same indices as the literal vector in
  // NotAutomatableSet.
  bool automatable;
  // Compared entry by entry in order, and the count must equal NDisplayTexts, so an added or
  // reordered text in the plug-in needs the same change here.
  std::vector<TextSpec> texts;
};

// Its size must equal kNumParams, so adding or removing a parameter needs a new row here and
// matching edits to the literal lists in NotAutomatableSet, GroupOrderAndCounts and
// PresetParameterTable.
const std::vector<GoldenParam> kGolden = {
  {0, "GUI scale", IParam::kParamTypeDouble, "GUI", 1.0, 1.0, 3.0, 0.01, "", {kLinear, 0, 0, 0}, false, {}},
  {1, "GUI width", IParam::kParamTypeInt, "GUI", 832.0, 832.0, 2496.0, 1.0, "", {kLinear, 0, 0, 0}, false, {}},
  {2, "GUI height", IParam::kParamTypeInt, "GUI", 576.0, 328.0, 1728.0, 1.0, "", {kLinear, 0, 0, 0}, false, {}},
  {3, "Toggle tooltips", IParam::kParamTypeEnum, "GUI", 1.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, false, {{0.0, "off"}, {1.0, "on"}}},
  {4, "Parameter AB", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "A"}, {1.0, "B"}}},
  {5, "Tab nr", IParam::kParamTypeEnum, "GUI", 0.0, 0.0, 5.0, 1.0, "", {kLinear, 0, 0, 0}, false, {{0.0, "XFER"}, {1.0, "DETECT"}, {2.0, "DEQ"}, {3.0, "IO-PAN"}, {4.0, "PROC"}, {5.0, "DYN"}}},
  {6, "EQ nr", IParam::kParamTypeEnum, "GUI", 0.0, 0.0, 3.0, 1.0, "", {kLinear, 0, 0, 0}, false, {{0.0, "EQ1"}, {1.0, "EQ2"}, {2.0, "EQ3"}, {3.0, "EQ4"}}},
  {7, "Add scope view", IParam::kParamTypeEnum, "GUI", 1.0, 0.0, 2.0, 1.0, "", {kLinear, 0, 0, 0}, false, {{0.0, "Off"}, {1.0, "Xfer"}, {2.0, "Dens Map"}}},
  {8, "Color theme", IParam::kParamTypeEnum, "GUI", 0.0, 0.0, 12.0, 1.0, "", {kLinear, 0, 0, 0}, false, {{0.0, "Purple"}, {1.0, "Red"}, {2.0, "Green"}, {3.0, "Blue"}, {4.0, "Cayman"}, {5.0, "Buttercup"}, {6.0, "Violet"}, {7.0, "Swamp"}, {8.0, "Vossel"}, {9.0, "Brinet"}, {10.0, "Pink"}, {11.0, "Orange"}, {12.0, "Aqua"}}},
  {9, "Bypass", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Off"}, {1.0, "On"}}},
  {10, "Main processing mode", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 4.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Stereo"}, {1.0, "Left"}, {2.0, "Right"}, {3.0, "Mid"}, {4.0, "Side"}}},
  {11, "Input gain", IParam::kParamTypeDouble, "Processing", 0.0, -144.0, 36.0, 0.01, "dB", {kExt, 0.0, 17.0, 3.5}, true, {{-144.0, "-inf"}}},
  {12, "Input pan gain", IParam::kParamTypeDouble, "Processing", 0.0, -100.0, 100.0, 0.01, "%", {kLinear, 0, 0, 0}, true, {{-100.0, "Right -inf"}, {0.0, "C"}, {100.0, "Left -inf"}}},
  {13, "Output gain", IParam::kParamTypeDouble, "Processing", 0.0, -144.0, 36.0, 0.01, "dB", {kExt, 0.0, 17.0, 3.5}, true, {{-144.0, "-inf"}}},
  {14, "Output pan gain", IParam::kParamTypeDouble, "Processing", 0.0, -100.0, 100.0, 0.01, "%", {kLinear, 0, 0, 0}, true, {{-100.0, "Right -inf"}, {0.0, "C"}, {100.0, "Left -inf"}}},
  {15, "Compression", IParam::kParamTypeDouble, "Processing", 18.0, 0.0, 60.0, 0.01, "dB", {kLinear, 0, 0, 0}, true, {}},
  {16, "Threshold", IParam::kParamTypeDouble, "Processing", -18.0, -60.0, 0.0, 0.01, "dBFS", {kPow, 0.5128205128205129, 0, 0}, true, {}},
  {17, "Ratio", IParam::kParamTypeDouble, "Processing", 4.0, 1.0, 100.0, 0.01, "", {kPow, 5.6, 0, 0}, true, {{100.0, "Limit"}}},
  {18, "Attack", IParam::kParamTypeDouble, "Processing", 10.0, 0.0, 1000.0, 0.01, "ms", {kPow, 3.4, 0, 0}, true, {}},
  {19, "Hold", IParam::kParamTypeDouble, "Processing", 0.0, 0.0, 2000.0, 0.01, "ms", {kPow, 3.4, 0, 0}, true, {}},
  {20, "Release", IParam::kParamTypeDouble, "Processing", 50.0, 10.0, 5000.0, 0.01, "ms", {kPow, 3.4, 0, 0}, true, {}},
  {21, "Autorelease", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Off"}, {1.0, "On"}}},
  {22, "Wet gain", IParam::kParamTypeDouble, "Processing", 0.0, -144.0, 36.0, 0.01, "dB", {kExt, 0.0, 17.0, 3.5}, true, {{-144.0, "-inf"}}},
  {23, "Auto wet gain", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Off"}, {1.0, "On"}}},
  {24, "Wet pan gain", IParam::kParamTypeDouble, "Processing", 0.0, -100.0, 100.0, 0.01, "%", {kLinear, 0, 0, 0}, true, {{-100.0, "Sid -inf"}, {0.0, "C"}, {100.0, "Mid -inf"}}},
  {25, "Dry gain", IParam::kParamTypeDouble, "Processing", -144.0, -144.0, 36.0, 0.01, "dB", {kExt, 0.0, 17.0, 3.5}, true, {{-144.0, "-inf"}}},
  {26, "Dry pan gain", IParam::kParamTypeDouble, "Processing", 0.0, -100.0, 100.0, 0.01, "%", {kLinear, 0, 0, 0}, true, {{-100.0, "Sid -inf"}, {0.0, "C"}, {100.0, "Mid -inf"}}},
  {27, "Atk custom shape mode", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Off"}, {1.0, "On"}}},
  {28, "Shape attack", IParam::kParamTypeDouble, "Processing", 0.0, -100.0, 100.0, 0.01, "%", {kLinear, 0, 0, 0}, true, {}},
  {29, "Shape release", IParam::kParamTypeDouble, "Processing", 0.0, -100.0, 100.0, 0.01, "%", {kLinear, 0, 0, 0}, true, {}},
  {30, "Mix", IParam::kParamTypeDouble, "Processing", 100.0, 0.0, 100.0, 0.01, "%", {kLinear, 0, 0, 0}, true, {{0.0, "Dry"}, {100.0, "Wet"}}},
  {31, "Monitor mode", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 2.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Main"}, {1.0, "Detector"}, {2.0, "Delta"}}},
  {32, "XFER Mode", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 4.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Classic"}, {1.0, "SRC/TRGT"}, {2.0, "VARI"}, {3.0, "Advanced"}, {4.0, "Feedback"}}},
  {33, "XFER tension knee", IParam::kParamTypeDouble, "Processing", 25.0, -100.0, 100.0, 0.1, "%", {kLinear, 0, 0, 0}, true, {}},
  {34, "XFER tension low", IParam::kParamTypeDouble, "Processing", 0.0, -100.0, 100.0, 0.1, "%", {kLinear, 0, 0, 0}, true, {}},
  {35, "XFER tension high", IParam::kParamTypeDouble, "Processing", 10.0, -100.0, 100.0, 0.1, "%", {kLinear, 0, 0, 0}, true, {}},
  {36, "Knee", IParam::kParamTypeDouble, "Processing", 18.0, 0.0, 96.0, 0.01, "dB", {kLinear, 0, 0, 0}, true, {{0.0, "Off"}}},
  {37, "Max GR", IParam::kParamTypeDouble, "Processing", -96.0, -96.0, 0.0, 0.01, "dB", {kLinear, 0, 0, 0}, true, {{-96.0, "Off"}}},
  {38, "ST source min", IParam::kParamTypeDouble, "ST mode", -18.0, -60.0, 0.0, 0.1, "dBFS", {kLinear, 0, 0, 0}, true, {}},
  {39, "ST source max", IParam::kParamTypeDouble, "ST mode", 0.0, -60.0, 0.0, 0.1, "dBFS", {kLinear, 0, 0, 0}, true, {}},
  {40, "ST target min", IParam::kParamTypeDouble, "ST mode", -18.0, -60.0, 0.0, 0.1, "dBFS", {kLinear, 0, 0, 0}, true, {}},
  {41, "ST target max", IParam::kParamTypeDouble, "ST mode", -13.5, -60.0, 0.0, 0.1, "dBFS", {kLinear, 0, 0, 0}, true, {}},
  {42, "OS mode", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 3.0, 1.0, "", {kLinear, 0, 0, 0}, false, {{0.0, "Off"}, {1.0, "2x"}, {2.0, "4x"}, {3.0, "8x"}}},
  {43, "LA budget", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 8.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Off"}, {1.0, "1ms"}, {2.0, "3ms"}, {3.0, "5ms"}, {4.0, "10ms"}, {5.0, "100ms"}, {6.0, "1000ms"}, {7.0, "5000ms"}, {8.0, "Free"}}},
  {44, "LA Time10ms", IParam::kParamTypeDouble, "Processing", 0.0, 0.0, 10.0, 0.01, "ms", {kLinear, 0, 0, 0}, true, {}},
  {45, "LA Time100ms", IParam::kParamTypeDouble, "Processing", 0.0, 0.0, 100.0, 0.01, "ms", {kLinear, 0, 0, 0}, true, {}},
  {46, "LA Time1000ms", IParam::kParamTypeDouble, "Processing", 0.0, 0.0, 1000.0, 0.01, "ms", {kLinear, 0, 0, 0}, true, {}},
  {47, "LA Time5000ms", IParam::kParamTypeDouble, "Processing", 0.0, 0.0, 5000.0, 0.01, "ms", {kLinear, 0, 0, 0}, true, {}},
  {48, "LA compensated release time ", IParam::kParamTypeEnum, "Processing", 1.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Off"}, {1.0, "On"}}},
  {49, "Detector mode", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Internal"}, {1.0, "Sidechain"}}},
  {50, "Detector level", IParam::kParamTypeDouble, "Processing", 0.0, -144.0, 36.0, 0.01, "dB", {kExt, 0.0, 17.0, 3.5}, true, {{-144.0, "-inf"}}},
  {51, "Detector measurement mode", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 3.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Peak"}, {1.0, "RMS"}, {2.0, "ML"}, {3.0, "SL"}}},
  {52, "Detector RMS timing", IParam::kParamTypeDouble, "Processing", 600.0, 1.0, 9999.0, 1.0, "ms", {kPow, 3.4, 0, 0}, true, {}},
  {53, "Detector processing mode", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 5.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Stereo"}, {1.0, "Mid-Side"}, {2.0, "Left"}, {3.0, "Right"}, {4.0, "Mid"}, {5.0, "Side"}}},
  {54, "Detector mix", IParam::kParamTypeDouble, "Processing", 100.0, 0.0, 100.0, 0.01, "%", {kLinear, 0, 0, 0}, true, {{0.0, "Unlinked"}, {100.0, "Linked"}}},
  {55, "Detector EQ1 mode", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Off"}, {1.0, "On"}}},
  {56, "Detector EQ1 type", IParam::kParamTypeEnum, "Processing", 1.0, 0.0, 11.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "LC6"}, {1.0, "LC12"}, {2.0, "LC24"}, {3.0, "LS"}, {4.0, "BELL"}, {5.0, "HS"}, {6.0, "HC6"}, {7.0, "HC12"}, {8.0, "HC24"}, {9.0, "NOTCH"}, {10.0, "BPASS"}, {11.0, "TILT"}}},
  {57, "Detector EQ1 freq", IParam::kParamTypeDouble, "Processing", 100.0, 10.0, 22000.0, 0.1, "Hz", {kPow, 4.0, 0, 0}, true, {}},
  {58, "Detector EQ1 q", IParam::kParamTypeDouble, "Processing", 0.7, 0.1, 10.0, 0.1, "", {kPow, 3.4, 0, 0}, true, {}},
  {59, "Detector EQ1 gain", IParam::kParamTypeDouble, "Processing", 0.0, -36.0, 36.0, 0.1, "dB", {kExt, 0.0, 3.5, 3.5}, true, {}},
  {60, "Detector EQ2 mode", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Off"}, {1.0, "On"}}},
  {61, "Detector EQ2 type", IParam::kParamTypeEnum, "Processing", 4.0, 0.0, 11.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "LC6"}, {1.0, "LC12"}, {2.0, "LC24"}, {3.0, "LS"}, {4.0, "BELL"}, {5.0, "HS"}, {6.0, "HC6"}, {7.0, "HC12"}, {8.0, "HC24"}, {9.0, "NOTCH"}, {10.0, "BPASS"}, {11.0, "TILT"}}},
  {62, "Detector EQ2 freq", IParam::kParamTypeDouble, "Processing", 1000.0, 10.0, 22000.0, 0.1, "Hz", {kPow, 4.0, 0, 0}, true, {}},
  {63, "Detector EQ2 q", IParam::kParamTypeDouble, "Processing", 0.7, 0.1, 10.0, 0.1, "", {kPow, 3.4, 0, 0}, true, {}},
  {64, "Detector EQ2 gain", IParam::kParamTypeDouble, "Processing", 0.0, -36.0, 36.0, 0.1, "dB", {kExt, 0.0, 3.5, 3.5}, true, {}},
  {65, "Detector EQ3 mode", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Off"}, {1.0, "On"}}},
  {66, "Detector EQ3 type", IParam::kParamTypeEnum, "Processing", 4.0, 0.0, 11.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "LC6"}, {1.0, "LC12"}, {2.0, "LC24"}, {3.0, "LS"}, {4.0, "BELL"}, {5.0, "HS"}, {6.0, "HC6"}, {7.0, "HC12"}, {8.0, "HC24"}, {9.0, "NOTCH"}, {10.0, "BPASS"}, {11.0, "TILT"}}},
  {67, "Detector EQ3 freq", IParam::kParamTypeDouble, "Processing", 5000.0, 10.0, 22000.0, 0.1, "Hz", {kPow, 4.0, 0, 0}, true, {}},
  {68, "Detector EQ3 q", IParam::kParamTypeDouble, "Processing", 0.7, 0.1, 10.0, 0.1, "", {kPow, 3.4, 0, 0}, true, {}},
  {69, "Detector EQ3 gain", IParam::kParamTypeDouble, "Processing", 0.0, -36.0, 36.0, 0.1, "dB", {kExt, 0.0, 3.5, 3.5}, true, {}},
  {70, "Detector EQ4 mode", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Off"}, {1.0, "On"}}},
  {71, "Detector EQ4 type", IParam::kParamTypeEnum, "Processing", 7.0, 0.0, 11.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "LC6"}, {1.0, "LC12"}, {2.0, "LC24"}, {3.0, "LS"}, {4.0, "BELL"}, {5.0, "HS"}, {6.0, "HC6"}, {7.0, "HC12"}, {8.0, "HC24"}, {9.0, "NOTCH"}, {10.0, "BPASS"}, {11.0, "TILT"}}},
  {72, "Detector EQ4 freq", IParam::kParamTypeDouble, "Processing", 10000.0, 10.0, 22000.0, 0.1, "Hz", {kPow, 4.0, 0, 0}, true, {}},
  {73, "Detector EQ4 q", IParam::kParamTypeDouble, "Processing", 0.7, 0.1, 10.0, 0.1, "", {kPow, 3.4, 0, 0}, true, {}},
  {74, "Detector EQ4 gain", IParam::kParamTypeDouble, "Processing", 0.0, -36.0, 36.0, 0.1, "dB", {kExt, 0.0, 3.5, 3.5}, true, {}},
  {75, "DAW sync mode", IParam::kParamTypeEnum, "Loudness", 1.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Off"}, {1.0, "On"}}},
  {76, "Loudness mode", IParam::kParamTypeEnum, "Loudness", 0.0, 0.0, 3.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "ML Max"}, {1.0, "SL Max"}, {2.0, "IL"}, {3.0, "Peak"}}},
  {77, "Loudness target", IParam::kParamTypeDouble, "Loudness", -14.0, -36.0, 0.0, 0.1, "LUFS", {kLinear, 0, 0, 0}, true, {}},
  {78, "Loudness gain", IParam::kParamTypeDouble, "Loudness", 0.0, -24.0, 24.0, 0.1, "LU", {kLinear, 0, 0, 0}, true, {}},
  {79, "VEMO mode", IParam::kParamTypeEnum, "VEMO", 0.0, 0.0, 2.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Off"}, {1.0, "Fast"}, {2.0, "Slow"}}},
  {80, "VEMO fixed gain", IParam::kParamTypeDouble, "VEMO", 0.0, -24.0, 24.0, 0.1, "dB", {kLinear, 0, 0, 0}, true, {}},
  {81, "Limiter mode", IParam::kParamTypeEnum, "Limiter", 0.0, 0.0, 2.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Off"}, {1.0, "Peak"}, {2.0, "True Peak"}}},
  {82, "Limiter ceiling", IParam::kParamTypeDouble, "Limiter", -1.0, -60.0, 12.0, 0.1, "dBFS", {kLinear, 0, 0, 0}, true, {}},
  {83, "Clip mode", IParam::kParamTypeEnum, "Clip", 0.0, 0.0, 4.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Off"}, {1.0, "Hard"}, {2.0, "Tanh"}, {3.0, "Sin"}, {4.0, "Quintic"}}},
  {84, "Clip ceiling", IParam::kParamTypeDouble, "Clip", -1.0, -60.0, 12.0, 0.1, "dBFS", {kLinear, 0, 0, 0}, true, {}},
  {85, "Write gain automation", IParam::kParamTypeEnum, "Automation", 0.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Off"}, {1.0, "On"}}},
  {86, "Out:GR", IParam::kParamTypeDouble, "Automation", 0.0, -96.0, 0.0, 0.01, "dB", {kLinear, 0, 0, 0}, true, {}},
  {87, "Level display meter scale", IParam::kParamTypeEnum, "Level display", 3.0, 0.0, 6.0, 1.0, "", {kLinear, 0, 0, 0}, false, {{0.0, "-12dB"}, {1.0, "-18dB"}, {2.0, "-24dB"}, {3.0, "-36dB"}, {4.0, "-48dB"}, {5.0, "-72dB"}, {6.0, "-96dB"}}},
  {88, "Level display speed", IParam::kParamTypeEnum, "Level display", 2.0, 0.0, 6.0, 1.0, "", {kLinear, 0, 0, 0}, false, {{0.0, "2ms"}, {1.0, "5ms"}, {2.0, "10ms"}, {3.0, "20ms"}, {4.0, "50ms"}, {5.0, "100ms"}, {6.0, "infinite"}}},
  {89, "Level display mode", IParam::kParamTypeEnum, "Level display", 0.0, 0.0, 2.0, 1.0, "", {kLinear, 0, 0, 0}, false, {{0.0, "Peak"}, {1.0, "ML"}, {2.0, "SL"}}},
  {90, "Saturation mode", IParam::kParamTypeEnum, "Saturation", 0.0, 0.0, 3.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Off"}, {1.0, "Clean"}, {2.0, "Warm"}, {3.0, "Crisp"}}},
  {91, "Saturation stages", IParam::kParamTypeInt, "Saturation", 1.0, 1.0, 5.0, 1.0, "", {kLinear, 0, 0, 0}, true, {}},
  {92, "Saturation even harmonics", IParam::kParamTypeDouble, "Saturation", 0.0, 0.0, 100.0, 1.0, "%", {kLinear, 0, 0, 0}, true, {}},
  {93, "Saturation odd harmonics", IParam::kParamTypeDouble, "Saturation", 0.0, 0.0, 100.0, 1.0, "%", {kLinear, 0, 0, 0}, true, {}},
  {94, "Spectrum area mode", IParam::kParamTypeEnum, "GUI", 0.0, 0.0, 3.0, 1.0, "", {kLinear, 0, 0, 0}, false, {{0.0, "Spectrum"}, {1.0, "Meter"}, {2.0, "Measurement"}, {3.0, "off"}}},
  {95, "Enable CL routing", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Off"}, {1.0, "On"}}},
  {96, "LA Time1ms", IParam::kParamTypeDouble, "Processing", 0.0, 0.0, 1.0, 0.01, "ms", {kLinear, 0, 0, 0}, true, {}},
  {97, "LA Time3ms", IParam::kParamTypeDouble, "Processing", 0.0, 0.0, 3.0, 0.01, "ms", {kLinear, 0, 0, 0}, true, {}},
  {98, "LA Time5ms", IParam::kParamTypeDouble, "Processing", 0.0, 0.0, 5.0, 0.01, "ms", {kLinear, 0, 0, 0}, true, {}},
  {99, "Rel custom shape mode", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Off"}, {1.0, "On"}}},
  {100, "Delay attack", IParam::kParamTypeDouble, "Processing", 0.0, 0.0, 2000.0, 0.01, "ms", {kPow, 3.4, 0, 0}, true, {}},
  {101, "Level display pause", IParam::kParamTypeEnum, "Level display", 0.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, false, {{0.0, "off"}, {1.0, "on"}}},
  {102, "LA TimeFree5000ms", IParam::kParamTypeDouble, "Processing", 0.0, 0.0, 5000.0, 0.01, "ms", {kLinear, 0, 0, 0}, true, {}},
  {103, "Enable TS release", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, false, {{0.0, "Off"}, {1.0, "On"}}},
  {104, "TS release mode", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 19.0, 1.0, "", {kLinear, 0, 0, 0}, false, {{0.0, "1/64T"}, {1.0, "1/64"}, {2.0, "1/32T"}, {3.0, "1/64D"}, {4.0, "1/32"}, {5.0, "1/16T"}, {6.0, "1/32D"}, {7.0, "1/16"}, {8.0, "1/8T"}, {9.0, "1/16D"}, {10.0, "1/8"}, {11.0, "1/4T"}, {12.0, "1/8D"}, {13.0, "1/4"}, {14.0, "1/2T"}, {15.0, "1/4D"}, {16.0, "1/2"}, {17.0, "1/1T"}, {18.0, "1/2D"}, {19.0, "1/1"}}},
  {105, "DEQ active", IParam::kParamTypeEnum, "Processing", 0.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Off"}, {1.0, "On"}}},
  {106, "DEQ PF active", IParam::kParamTypeEnum, "Processing", 1.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "Off"}, {1.0, "On"}}},
  {107, "DEQ type", IParam::kParamTypeEnum, "Processing", 1.0, 0.0, 2.0, 1.0, "", {kLinear, 0, 0, 0}, true, {{0.0, "LS"}, {1.0, "BELL"}, {2.0, "HS"}}},
  {108, "DEQ freq", IParam::kParamTypeDouble, "Processing", 1000.0, 10.0, 22000.0, 0.1, "Hz", {kPow, 4.0, 0, 0}, true, {}},
  {109, "DEQ q", IParam::kParamTypeDouble, "Processing", 0.7, 0.1, 10.0, 0.1, "", {kPow, 3.4, 0, 0}, true, {}},
  {110, "DEQ gain", IParam::kParamTypeDouble, "Processing", 0.0, -36.0, 36.0, 0.1, "dB", {kExt, 0.0, 3.5, 3.5}, true, {}},
  {111, "DEQ maxgr", IParam::kParamTypeDouble, "Processing", -9.0, -36.0, 0.0, 0.1, "dB", {kLinear, 0, 0, 0}, true, {}},
  {112, "DEQ nr", IParam::kParamTypeEnum, "GUI", 0.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, false, {}},
  {113, "Auto update check", IParam::kParamTypeEnum, "GUI", 1.0, 0.0, 1.0, 1.0, "", {kLinear, 0, 0, 0}, false, {{0.0, "off"}, {1.0, "on"}}},
};

// All tests share one plug-in instance built once per suite, so any test that changes a parameter
// must put it back before the next test reads it.
class ParamSetTest : public ::testing::Test
{
protected:
  // A default InstanceInfo is enough to build the parameter set; it is built once, not per test.
  static void SetUpTestSuite() { sPlug = new Kelvane3(iplug::InstanceInfo{}); }
  static void TearDownTestSuite()
  {
    // Reset to nullptr after the delete so the static never points at a freed instance.
    delete sPlug;
    sPlug = nullptr;
  }
  // Raw owning pointer; only SetUpTestSuite creates it and only TearDownTestSuite frees it.
  static Kelvane3* sPlug;
};

Kelvane3* ParamSetTest::sPlug = nullptr;

int ExpectedPrecision(double step) { return step == 0.01 ? 2 : (step == 0.1 ? 1 : 0); }

} // namespace

// Walks every kGolden row and checks each descriptive property of the matching parameter, its
// display texts and its shape.
TEST_F(ParamSetTest, EveryParameterMatchesItsDescription)
{
  // Both counts are asserted before the loop, so a size mismatch stops the test instead of
  // producing a flood of per-row failures.
  ASSERT_EQ(sPlug->NParams(), kNumParams);
  ASSERT_EQ(static_cast<int>(kGolden.size()), kNumParams);
  for (const GoldenParam& g : kGolden)
  {
    // Adds the parameter name to every failure message raised inside this iteration.
    SCOPED_TRACE(g.name);
    const IParam* p = sPlug->GetParam(g.idx);
    // ASSERT rather than EXPECT, because the checks below dereference p.
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->GetName(), g.name);
    EXPECT_EQ(p->Type(), g.type);
    EXPECT_STREQ(p->GetGroup(), g.group);
    EXPECT_EQ(p->GetDefault(), g.def);
    // Value() is checked against the default as well as GetDefault(), so the plug-in's constructor
    // must leave each value at its default.
    EXPECT_EQ(p->Value(), g.def); // no default preset file in the test environment
    EXPECT_EQ(p->GetMin(), g.min);
    EXPECT_EQ(p->GetMax(), g.max);
    EXPECT_EQ(p->GetStep(), g.step);
    // Ties display precision to step; for example Threshold with step 0.01 must show 2 decimals.
    EXPECT_EQ(p->GetDisplayPrecision(), ExpectedPrecision(g.step));
    EXPECT_STREQ(p->GetCustomUnit(), g.label);
    EXPECT_EQ(p->GetCanAutomate(), g.automatable);
    // Every int and enum parameter must be stepped and every double must not; for example GUI
    // width (int) is stepped, GUI scale (double) is not.
    EXPECT_EQ(p->GetStepped(), g.type != IParam::kParamTypeDouble);
    // Masks out the two flags already compared above; any other flag left set makes otherFlags
    // nonzero and fails.
    const int otherFlags = p->GetFlags() & ~(IParam::kParamFlagCannotAutomate | IParam::kParamFlagStepped);
    EXPECT_EQ(otherFlags, 0);
    // Every parameter is expected to use a custom unit with plain display, no minus-infinity
    // display, reset on preset load and no display function; the "-inf" texts come from
    // display-text entries instead.
    EXPECT_EQ(p->Unit(), IParam::kParamUnitCustom);
    EXPECT_EQ(p->GetDisplayMode(), IParam::kDisplayModePlain);
    EXPECT_FALSE(p->GetShowMinusInf());
    EXPECT_TRUE(p->GetResetOnPresetLoad());
    EXPECT_FALSE(p->HasDisplayFunction());

    // ASSERT so the indexed loop below can never read past the end of g.texts.
    ASSERT_EQ(p->NDisplayTexts(), static_cast<int>(g.texts.size()));
    for (int i = 0; i < p->NDisplayTexts(); ++i)
    {
      double v = 0.0;
      // v is pre-set to 0.0 and filled by the call; both the text and its value must match entry
      // i.
      EXPECT_STREQ(p->GetDisplayTextAtIdx(i, &v), g.texts[i].text);
      EXPECT_EQ(v, g.texts[i].value);
    }

    // The shape is reached through the base pointer, and dynamic_cast decides whether it is the
    // expected concrete class; a wrong class yields nullptr.
    const IParam::Shape* shape = p->GetShape();
    switch (g.shape.kind)
    {
      case kLinear:
        // A linear shape carries no numbers, so only its class is checked.
        EXPECT_NE(dynamic_cast<const IParam::ShapeLinear*>(shape), nullptr);
        break;
      case kPow:
      {
        // ASSERT because mShape is read through pow on the next line.
        auto* pow = dynamic_cast<const IParam::ShapePowCurve*>(shape);
        ASSERT_NE(pow, nullptr);
        // EXPECT_DOUBLE_EQ allows a few units of rounding, needed for a computed exponent such as
        // Threshold's long literal; the ext fields below are compared exactly.
        EXPECT_DOUBLE_EQ(pow->mShape, g.shape.a);
        break;
      }
      case kExt:
      {
        // This shape class is nested in Kelvane3 rather than IParam, and is used by the gain rows
        // with centre 0 and exponents 17/3.5 or 3.5/3.5.
        auto* ext = dynamic_cast<const Kelvane3::ShapeLinearExt*>(shape);
        ASSERT_NE(ext, nullptr);
        EXPECT_EQ(ext->mCentre, g.shape.a);
        EXPECT_EQ(ext->mLowExp, g.shape.b);
        EXPECT_EQ(ext->mHighExp, g.shape.c);
        break;
      }
    }
  }
}

// set::insert returns false in .second when the name is already present, so each duplicate name
// fails with its index streamed out.
TEST_F(ParamSetTest, NamesAreUniqueKeys)
{
  std::set<std::string> names;
  for (int i = 0; i < sPlug->NParams(); ++i)
    EXPECT_TRUE(names.insert(sPlug->GetParam(i)->GetName()).second) << i;
  // The trailing space is part of the name and must be kept exactly, since names are checked here
  // as unique keys.
  EXPECT_STREQ(sPlug->GetParam(kLookAheadReleaseTime)->GetName(), "LA compensated release time ");
}

// Collects non-automatable indices in ascending order; the literal must equal the indices of the
// rows with automatable false in kGolden.
TEST_F(ParamSetTest, NotAutomatableSet)
{
  std::vector<int> fixed;
  for (int i = 0; i < sPlug->NParams(); ++i)
    if (!sPlug->GetParam(i)->GetCanAutomate())
      fixed.push_back(i);
  EXPECT_EQ(fixed, (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 8, 42, 87, 88, 89, 94, 101, 103, 104, 112, 113}));
}

// Builds groups in order of first appearance with a count for each; index 0 is "GUI", so GUI comes
// first even though its members are spread out (0-3, 5-8, 94, 112, 113 make its 11).
TEST_F(ParamSetTest, GroupOrderAndCounts)
{
  std::vector<std::pair<std::string, int>> groups;
  for (int i = 0; i < sPlug->NParams(); ++i)
  {
    const std::string g = sPlug->GetParam(i)->GetGroup();
    // A linear search is enough for about ten groups and keeps first-seen order, which a std::map
    // would lose.
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& e) { return e.first == g; });
    if (it == groups.end())
      groups.push_back({g, 1});
    else
      ++it->second;
  }
  // The counts add up to 114, so a parameter moved between groups changes two entries here, and a
  // new group must be placed at its first index.
  const std::vector<std::pair<std::string, int>> expected = {
    {"GUI", 11}, {"Processing", 79}, {"ST mode", 4}, {"Loudness", 4}, {"VEMO", 2},
    {"Limiter", 2}, {"Clip", 2}, {"Automation", 2}, {"Level display", 4}, {"Saturation", 4}};
  EXPECT_EQ(groups, expected);
}

// Each case sets one value, formats it with its label and compares the whole string: a number gets
// the step's precision plus " " and the unit (Mix 50 gives "50.00 %"), while a value with a
// display text shows only that text (Mix 0 gives "Dry").
TEST_F(ParamSetTest, DisplayTexts)
{
  // value is the real (non-normalised) parameter value passed to Set.
  struct Case { int idx; double value; const char* shown; };
  const Case cases[] = {
    {kThreshold_dBFS, -18.0, "-18.00 dBFS"}, {kCompression_dB, 18.0, "18.00 dB"}, {kSatstages, 3.0, "3"},
    {kInput_dB, -144.0, "-inf"}, {kDryGain_dB, -144.0, "-inf"}, {kKnee_dB, 0.0, "Off"}, {kRatio, 100.0, "Limit"},
    {kMaxGr_dB, -96.0, "Off"}, {kMix_pct, 0.0, "Dry"}, {kMix_pct, 100.0, "Wet"}, {kMix_pct, 50.0, "50.00 %"},
    {kDetectorLink_pct, 0.0, "Unlinked"}, {kDetectorLink_pct, 100.0, "Linked"},
    {kInputLRPan_pct, -100.0, "Right -inf"}, {kInputLRPan_pct, 0.0, "C"}, {kInputLRPan_pct, 100.0, "Left -inf"},
    {kOutputLRPan_pct, -100.0, "Right -inf"}, {kWetMSPanGain_pct, -100.0, "Sid -inf"},
    {kDryMSPanGain_pct, 100.0, "Mid -inf"}, {kDryMSPanGain_pct, 0.0, "C"},
    {kDetectorMeterRMSTime_ms, 600.0, "600 ms"}, {kDEQNr, 0.0, "0"}, {kDEQNr, 1.0, "1"},
    {kOutGR_dB, 0.0, "0.00 dB"}, {kLookAheadBudget, 8.0, "Free"}, {kTSReleaseMode, 13.0, "1/4"},
    {kColorTheme, 12.0, "Aqua"}, {kGUIScale, 1.5, "1.50"}, {kGUIWidth, 832.0, "832"},
    {kLoudnessTarget_LUFS, -14.0, "-14.0 LUFS"}, {kLoudnessGain_LU, 2.5, "2.5 LU"}, {kDetectorEQ1Freq_hz, 100.0, "100.0 Hz"},
  };
  for (const Case& c : cases)
  {
    IParam* p = sPlug->GetParam(c.idx);
    // The instance is shared by the whole suite, so the old value is saved here and restored after
    // the check.
    const double keep = p->Value();
    p->Set(c.value);
    // Filled by GetDisplayWithLabel; copied to std::string so EXPECT_EQ compares contents, not
    // pointers.
    WDL_String s;
    p->GetDisplayWithLabel(s);
    EXPECT_EQ(std::string(s.Get()), c.shown) << p->GetName();
    p->Set(keep);
  }
}

// The expected results show how text is parsed: a display text maps to its value ("Limit" to 100),
// a number out of range is clamped ("-99" to the minimum -60), an enum's display text maps to its
// index ("10ms" to 4) while a bare "4" gives 0, and an int truncates ("4.4" to 4).
TEST_F(ParamSetTest, TypedValues)
{
  EXPECT_EQ(sPlug->GetParam(kRatio)->StringToValue("Limit"), 100.0);
  EXPECT_EQ(sPlug->GetParam(kThreshold_dBFS)->StringToValue("-12.345"), -12.345);
  EXPECT_EQ(sPlug->GetParam(kThreshold_dBFS)->StringToValue("-99"), -60.0);
  EXPECT_EQ(sPlug->GetParam(kLookAheadBudget)->StringToValue("10ms"), 4.0);
  EXPECT_EQ(sPlug->GetParam(kLookAheadBudget)->StringToValue("4"), 0.0);
  EXPECT_EQ(sPlug->GetParam(kSatstages)->StringToValue("4.4"), 4.0);
}

// Walks kPresetParams up to its terminating row with mIdx -1, checking each row's index,
// uniqueness, type and number format, then checks which parameters the table leaves out.
TEST_F(ParamSetTest, PresetParameterTable)
{
  int rows = 0;
  std::set<int> seen;
  // e and rows advance together, so rows counts the data rows and excludes the terminator.
  for (const IPresetParamEntry* e = kPresetParams; e->mIdx != -1; ++e, ++rows)
  {
    // Stops the walk if the -1 terminator were missing, instead of reading past the array.
    ASSERT_LT(rows, 200);
    ASSERT_GE(e->mIdx, 0);
    ASSERT_LT(e->mIdx, kNumParams);
    // Each parameter may appear only once; the enum name is printed on failure.
    EXPECT_TRUE(seen.insert(e->mIdx).second) << e->mEnumName;
    const IParam* p = sPlug->GetParam(e->mIdx);
    EXPECT_EQ(e->mType, static_cast<int>(p->Type())) << e->mEnumName;
    // Doubles are written with one decimal and all other types as integers.
    EXPECT_STREQ(e->mFormat, p->Type() == IParam::kParamTypeDouble ? "%.01lf" : "%d") << e->mEnumName;
  }
  // Together with the two null checks below, this puts the terminating row exactly at
  // kNumPresetParams.
  EXPECT_EQ(rows, kNumPresetParams);
  EXPECT_EQ(kPresetParams[kNumPresetParams].mEnumName, nullptr);
  EXPECT_EQ(kPresetParams[kNumPresetParams].mFormat, nullptr);
  // Spot checks of table positions: row 0 is parameter 10, row 8 is parameter 36 and row 93 is
  // parameter 95.
  EXPECT_EQ(kPresetParams[0].mIdx, kMainProcessingMode);
  EXPECT_EQ(kPresetParams[8].mIdx, kKnee_dB);
  EXPECT_EQ(kPresetParams[93].mIdx, kEnableCLRouting);
  EXPECT_STREQ(kPresetParams[6].mEnumName, "kThreshold_dBFS");

  // Left out: the editor's own settings, the A/B switch, bypass, monitor mode and the GR automation pair.
  std::set<int> left;
  // The complement of seen, so the expected set below lists exactly the parameters absent from the
  // table.
  for (int i = 0; i < kNumParams; ++i)
    if (!seen.count(i))
      left.insert(i);
  // 20 of the 114 parameters are left out, giving 94 table rows, so row 93 checked above is the
  // last one.
  EXPECT_EQ(left, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 31, 85, 86, 87, 88, 89, 94, 101, 112, 113}));
}

// On a fresh instance, UpdateParamMirror is expected to return false for every index, which the
// comment below reads as each mirror already holding its parameter's default.
TEST_F(ParamSetTest, ParameterDefaultsEqualMirrorStartValues)
{
  // The mirrors a fresh instance holds (before the host's whole-set recall) are the defaults.
  for (int i = 0; i < kNumParams; ++i)
  {
    // These two parameters have no mirror but must still return false; their values are checked
    // directly below instead.
    if (i == kOutGR_dB || i == kDEQNr)
      EXPECT_FALSE(sPlug->UpdateParamMirror(i)) << "no mirror";
    else
      EXPECT_FALSE(sPlug->UpdateParamMirror(i)) << sPlug->GetParam(i)->GetName();
  }
  EXPECT_EQ(sPlug->GetParam(kOutGR_dB)->Value(), 0.0);
  EXPECT_EQ(sPlug->GetParam(kDEQNr)->Value(), 0.0);
}

// Each version string is read as a number, such as v3.2.1 as 30201 and v3.1.100 as 30200; up to
// 30200, budget values 1 to 4 become 4 to 7 after truncation, for example 2.9 to 2 to 5, while 0,
// 5, 6, 8 and -1 stay as they are.
TEST_F(ParamSetTest, LegacyLookAheadBudgetConversion)
{
  struct Case { const char* version; int idx; double in, out; };
  const Case cases[] = {
    {"v3.2.0", kLookAheadBudget, 0.0, 0.0},   {"v3.2.0", kLookAheadBudget, 1.0, 4.0},
    {"v3.2.0", kLookAheadBudget, 2.9, 5.0},   {"v3.2.0", kLookAheadBudget, 3.0, 6.0},
    {"v3.2.0", kLookAheadBudget, 4.0, 7.0},   {"v3.2.0", kLookAheadBudget, 5.0, 5.0},
    {"v3.2.0", kLookAheadBudget, 8.0, 8.0},   {"v3.2.0", kLookAheadBudget, -1.0, -1.0},
    {"v3.2.0", kLookAheadBudget, 6.7, 6.0},   // truncated like every converted value
    {"v3.2.1", kLookAheadBudget, 1.0, 1.0},   // 30201: newer than the renumbering
    {"3.2.0", kLookAheadBudget, 1.0, 1.0},    // no leading v: unreadable
    {"v3.2", kLookAheadBudget, 1.0, 1.0},     // fewer than three numbers
    {"", kLookAheadBudget, 1.0, 1.0},
    {"v3.1.100", kLookAheadBudget, 1.0, 4.0}, // counts as 30200
    {"v2.9.99", kLookAheadBudget, 2.0, 5.0},  // 20999
    {"v3.2.0D", kLookAheadBudget, 1.0, 4.0},  // a trailing D is allowed
    {"v3.5.4", kLookAheadBudget, 1.0, 1.0},
    {"v3.2.0", kThreshold_dBFS, 1.0, 1.0},    // other parameters never change
    {"v3.2.0", kOSMode, 1.0, 1.0},
    {"v999999999.99999.9", kLookAheadBudget, 1.0, 1.0},
  };
  // The second argument is passed the same in every case; only the first version string, index and
  // value vary.
  for (const Case& c : cases)
    EXPECT_EQ(sPlug->ConvertLegacyParamValue(c.version, "v3.5.4", c.idx, c.in), c.out)
      << c.version << " " << c.in;
  // A null version string is expected to leave the value unchanged.
  EXPECT_EQ(sPlug->ConvertLegacyParamValue(nullptr, "v3.5.4", kLookAheadBudget, 1.0), 1.0);
  // std::isnan is needed because NaN compares unequal to itself, so EXPECT_EQ would always fail.
  EXPECT_TRUE(std::isnan(sPlug->ConvertLegacyParamValue("v3.0.0", "v3.5.4", kLookAheadBudget, NAN)));
}

// Choices 0 to 8 step by 0.25 from 1.0, for example index 3 gives 1.75; indices outside 0 to 8,
// both 9 and -1, are expected to give 1.0.
TEST_F(ParamSetTest, GUIScaleChoices)
{
  const double expected[] = {1.0, 1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 2.75, 3.0};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(sPlug->GetGUIScaleChoice(i), expected[i]) << i;
  EXPECT_EQ(sPlug->GetGUIScaleChoice(9), 1.0);
  EXPECT_EQ(sPlug->GetGUIScaleChoice(-1), 1.0);
}
