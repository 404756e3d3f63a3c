#pragma once
// Levels and gains. dB = 20 log10(gain), computed through the natural logarithm; -144 dB is the
// floor that stands for silence (readouts show "-inf" there).

#include <cmath>

namespace k3units
{
inline constexpr double kDbPerNeper = 8.685889638065037;   // 20 / ln 10
inline constexpr double kNeperPerDb = 0.11512925464970228; // ln 10 / 20
inline constexpr double kMinLevelDb = -144.0;
inline constexpr double kMinLevelGain = 6.309e-08; // about 10^(-144/20)

// The level display shows the momentary and short-term windows' RMS scaled by this factor.
inline constexpr double kLoudnessDisplayScale = 0.9235278572249818;

inline double DbToGain(double db) { return std::exp(db * kNeperPerDb); }

// The floor for a gain of zero or less.
inline double GainToDb(double gain) { return gain > 0.0 ? kDbPerNeper * std::log(gain) : kMinLevelDb; }

// Zero at or below floorDb (a gain parameter at its minimum mutes).
inline double DbToGainOrZero(double db, double floorDb = kMinLevelDb) { return db > floorDb ? DbToGain(db) : 0.0; }

// A non-finite sample counts as silence.
inline double Finite(double x) { return std::isfinite(x) ? x : 0.0; }
} // namespace k3units
