#pragma once
// Staged harmonic saturator whose drive follows the gain reduction.

#include <cstdint>

class CSaturator
{
public:
  enum EMode { kClean = 0, kWarm = 1, kCrisp = 2 };

  // Back to the state after the engine's reset: history cleared, one clean stage, no drive.
  void Reset();
  // Clears the history only; mode, stages and drives stay.
  void ClearState() { mDCState1 = mDCState2 = mPrevD = mPrevM1 = mPrevM2 = 0.0; }
  // The gain-curve feed: satMode is the parameter value (0 Off .. 3 Crisp), drives in percent.
  void Setup(int satMode, int stages, double evenPct, double oddPct);

  double ProcessSample(double x, double amount);
  // Without drive ProcessSample returns its input whatever the amount.
  bool Driven() const { return mEvenDrive != 0.0 || mOddDrive != 0.0; }
  double Waveshape(int mode, int stages, double x, double E, double O);

  double mDCCoef = 0.999;
  double mDCInputCoef = 0.0010000000000000009;
  double mDCState1 = 0.0;
  double mDCState2 = 0.0;
  double mPrevD = 0.0;
  double mPrevM1 = 0.0;
  double mPrevM2 = 0.0;
  double mEvenDrive = 0.0;
  double mOddDrive = 0.0;
  int32_t mMode = kClean;
  int32_t mStages = 1;
};
