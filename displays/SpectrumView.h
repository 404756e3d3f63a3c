#pragma once
// The analysers' axes: a logarithmic frequency axis (10 Hz .. 20 kHz), the spectrum level axis
// (-96 .. 0 dB) and the filter-response axis (-48 .. +48 dB), with the mappings their drawing,
// band handles and readout use. The visible ranges are the full axes.

#include <cmath>

#include "displays/DisplayScales.h"

// Handle kinds of the band types (bell, shelves, cuts, notch, band pass, tilt).
enum EBandKind { kKindBell = 0, kKindLowShelf, kKindHighShelf, kKindLowCut, kKindHighCut, kKindNotch, kKindBandPass, kKindTilt };

// Detector-EQ type ("LC6" .. "TILT") to handle kind; any other value a bell.
inline int DetectorEQTypeToKind(int type)
{
  static const int kKinds[12] = {kKindLowCut, kKindLowCut, kKindLowCut, kKindLowShelf, kKindBell, kKindHighShelf,
                                 kKindHighCut, kKindHighCut, kKindHighCut, kKindNotch, kKindBandPass, kKindTilt};
  return type >= 0 && type < 12 ? kKinds[type] : kKindBell;
}
// Dynamic-EQ type ("LS", "BELL", "HS") to handle kind; any other value a bell.
inline int DEQTypeToKind(int type)
{
  return type == 0 ? kKindLowShelf : (type == 2 ? kKindHighShelf : kKindBell);
}
inline bool KindHasGain(int kind)
{
  return kind == kKindBell || kind == kKindLowShelf || kind == kKindHighShelf || kind == kKindTilt;
}

struct CSpectrumView
{
  float mLevelMinDb = -96.f, mLevelMaxDb = 0.f, mLevelRangeDb = 96.f;
  float mResponseMinDb = -48.f, mResponseMaxDb = 48.f, mResponseRangeDb = 96.f;
  float mFreqMinHz = 10.f, mFreqMaxHz = 20000.f;
  float mLogFreqMin = std::log10(10.f), mLogFreqMax = std::log10(20000.f), mLogFreqSpan = mLogFreqMax - mLogFreqMin;

  // Frequency of bin k: bin 4095 lies at half the sample rate.
  static float BinHz(float sampleRate) { return sampleRate * 0.5f / 4095.f; }
  // Level of a magnitude (single precision); -758.5956 for 0 and below.
  static float MagnitudeDb(float m) { return m > 0.f ? 8.685889f * std::log(m) : -758.5956f; }
  // Tilt in dB at a frequency: dB per octave times the octaves from 1 kHz.
  static float TiltDb(float f, float dbPerOctave)
  {
    return (std::log10(std::fmax(1.f, f)) / 0.30103f - 9.965784f) * dbPerOctave;
  }

  // Fractions of the plot: frequency from the left, level and response from the bottom.
  float FreqFraction(float f) const { return (std::log10(std::fmax(1.f, f)) - mLogFreqMin) / mLogFreqSpan; }
  float LevelFraction(float db) const { return (db - mLevelMinDb) / mLevelRangeDb; }
  float ResponseFraction(float db) const { return (db - mResponseMinDb) / mResponseRangeDb; }

  // Inverses over a plot; false on a collapsed plot.
  bool FreqAt(const SPlotRect& p, float x, float& hz) const
  {
    if (p.Collapsed())
      return false;
    hz = std::pow(10.f, (x - p.L) / p.W() * mLogFreqSpan + mLogFreqMin);
    return std::isfinite(hz);
  }
  bool LevelAt(const SPlotRect& p, float y, float& db) const
  {
    if (p.Collapsed())
      return false;
    db = (p.B - y) / p.H() * mLevelRangeDb + mLevelMinDb;
    return std::isfinite(db);
  }
  bool ResponseAt(const SPlotRect& p, float y, float& db) const
  {
    if (p.Collapsed())
      return false;
    db = (p.B - y) / p.H() * mResponseRangeDb + mResponseMinDb;
    return std::isfinite(db);
  }
};
