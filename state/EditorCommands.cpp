/*
 * Turns meter readings and menu choices into the values the editor commands apply: a loudness in
 * LUFS or peak dB, the gain that meets a target loudness, and fixed GUI scales and layouts.
 * LoudnessMatchGain calls MeasuredLoudness, which uses MeanSquareToLufs and RoundTenth; the scale
 * and layout helpers stand alone, and no function keeps state.
 */
#include "state/EditorCommands.h"
#include "dsp/Units.h"

#include <algorithm>
#include <cmath>

namespace k3cmd
{

double MeanSquareToLufs(double meanSquare)
{
  // -0.691: the BS.1770 loudness offset; 4.667e-15 is about -144 LUFS.
  return meanSquare > 4.667e-15 ? 4.342944819 * std::log(meanSquare) - 0.691 : k3units::kMinLevelDb;
}

// Halves round up: -0.691 gives -6.41, floored to -7, so -0.7.
double RoundTenth(double x) { return std::floor(x * 10.0 + 0.5) / 10.0; }

bool MeasuredLoudness(int loudnessMode, const LoudnessReadings& r, double& measured)
{
  // Modes 1 (short-term), 2 (integrated) and 3 (peak); 0 and any other value fall to momentary.
  switch (loudnessMode)
  {
  case 1: measured = RoundTenth(MeanSquareToLufs(r.maxShortTermMeanSquare)); return true;
  case 2: measured = RoundTenth(r.integratedLufs); return true;
  case 3:
  {
    double x = 0.0;
    for (double p : r.peakMax)
      x = std::max(x, p);
    // x starts at 0, so negative entries never count; the negated test also refuses NaN.
    if (!(x > k3units::kMinLevelGain))
      return false;
    // Unlike the other modes, the peak value is not rounded to 0.1.
    measured = k3units::kDbPerNeper * std::log(x);
    return true;
  }
  default: measured = RoundTenth(MeanSquareToLufs(r.maxMomentaryMeanSquare)); return true;
  }
}

bool LoudnessMatchGain(int loudnessMode, const LoudnessReadings& readings, double target, double currentGain,
                       double maxGain, double& gain)
{
  double measured = 0.0;
  // Below -100 counts as nothing measured, so silence at -144 never drives the gain.
  if (!MeasuredLoudness(loudnessMode, readings, measured) || !std::isfinite(measured) || measured < -100.0)
    return false;
  // Target -14, measured -20 and current gain 2 give 8; with maxGain 8 the next test refuses it.
  const double g = target - measured + currentGain;
  if (!std::isfinite(g) || g >= maxGain)
    return false;
  gain = g;
  return true;
}

double FixedGUIScale(int index, double minScale, double maxScale, double defaultScale)
{
  static const double kScales[] = {1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 2.75};
  if (index == 0)
    return minScale;
  // Index 3 gives 1.75; 9 or a negative index falls to defaultScale.
  if (index >= 1 && index <= 7)
    return kScales[index - 1];
  if (index == 8)
    return maxScale;
  return defaultScale;
}

// Within 0.01 of 1.0, e.g. 1.005, goes to 1.5; anything else, e.g. 1.25, goes back to 1.0.
double ResetGUIScale(double currentScale) { return std::fabs(1.0 - currentScale) < 0.01 ? 1.5 : 1.0; }

bool GUILayoutFor(int index, GUILayout& layout)
{
  // Width, height and spectrumAreaMode; index 2 gives 832 by 328 with mode 1.
  static const GUILayout kLayouts[] = {{832, 576, 0}, {1166, 576, 0}, {832, 328, 1}, {1166, 328, 1}};
  if (index < 0 || index > 3)
    return false;
  layout = kLayouts[index];
  return true;
}

} // namespace k3cmd
