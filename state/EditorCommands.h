#pragma once
// What the editor commands read from the open editor, and their small pieces of arithmetic.
#include <cstddef>
#include <string>

// An editor's graphics context, or its preset bar (tag kPresetBarTag) and plug-in menu (tag
// kPluginMenuTag), answer this; without an answer the commands that need them do nothing.
constexpr int kPluginMenuTag = 1;
constexpr int kPresetBarTag = 3;
// The longest path the preset bar holds; a longer one is refused whole.
constexpr size_t kMaxPresetBarPathChars = 2048;

class IEditorCommandSource
{
public:
  virtual ~IEditorCommandSource() = default;
  // The path the preset bar holds; false when there is no preset bar.
  virtual bool GetPresetBarPath(std::string& path) const = 0;
  // The index last chosen in the plug-in menu's "Fixed GUI scale" (scaleMenu) or "GUI layout"
  // submenu; false when there is no plug-in menu.
  virtual bool GetMenuLastChoice(bool scaleMenu, int& index) const = 0;
};

namespace k3cmd
{

// The output meter's readings the loudness match may use.
struct LoudnessReadings
{
  double maxMomentaryMeanSquare = 0.0;
  double maxShortTermMeanSquare = 0.0;
  double integratedLufs = -144.0;
  double peakMax[6] = {};
};

// Loudness of a mean square, -144 for silence.
double MeanSquareToLufs(double meanSquare);
// Rounded to 0.1.
double RoundTenth(double x);
// The measured value the "SOURCE" readout shows for a loudness mode; false when there is none
// (peak mode without a peak above -144 dBFS).
bool MeasuredLoudness(int loudnessMode, const LoudnessReadings& readings, double& measured);
// The loudness gain that meets the target; false when the command stops (nothing measured
// above -100, or a gain that would reach maxGain).
bool LoudnessMatchGain(int loudnessMode, const LoudnessReadings& readings, double target, double currentGain,
                       double maxGain, double& gain);

// Fixed GUI scale entries "100%" .. "300%".
double FixedGUIScale(int index, double minScale, double maxScale, double defaultScale);
// "Reset GUI scale" toggles between 1.0 and 1.5.
double ResetGUIScale(double currentScale);

struct GUILayout
{
  int width;
  int height;
  int spectrumAreaMode;
};
// "Default", "Default ext", "Minimum", "Minimum ext"; false for any other index.
bool GUILayoutFor(int index, GUILayout& layout);

} // namespace k3cmd
