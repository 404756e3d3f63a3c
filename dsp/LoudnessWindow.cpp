#include "dsp/LoudnessWindow.h"
#include "dsp/Units.h"

#include <algorithm>
#include <new>

int CLoudnessWindow::LengthFor(int mode, double seconds, double sampleRate)
{
  const double t = mode == kMomentary ? 0.4 : (mode == kShortTerm ? 3.0 : seconds);
  const double len = t * sampleRate;
  // Non-finite or absurd lengths fall back to one sample or to one minute at 1 MHz.
  return std::isfinite(len) ? static_cast<int>(std::clamp(len, 1.0, 6.0e7)) : 1;
}

bool CLoudnessWindow::Setup(int mode, double seconds, double sampleRate, CSpareBuffer* spare)
{
  const int n = LengthFor(mode, seconds, sampleRate);
  if (mRing && mN == n)
  {
    mMode = mode;
    return true;
  }
  if (spare)
  {
    if (!spare->Fits(n))
      return false;
    spare->Exchange(mRing, mN);
  }
  else
  {
    std::unique_ptr<double[]> ring(new (std::nothrow) double[n]);
    if (!ring)
      return false;
    mRing = std::move(ring);
    mN = n;
  }
  mMode = mode;
  mScale = (mode == kMomentary || mode == kShortTerm) ? k3units::kLoudnessDisplayScale : 1.0;
  mShelf0.Design(sampleRate, CKWeightingStage::kShelf);
  mShelf1.Design(sampleRate, CKWeightingStage::kShelf);
  mHighPass0.Design(sampleRate, CKWeightingStage::kHighPass);
  mHighPass1.Design(sampleRate, CKWeightingStage::kHighPass);
  Clear();
  return true;
}

void CLoudnessWindow::Clear()
{
  if (mRing)
    std::fill(mRing.get(), mRing.get() + mN, 0.0);
  mSum = 0.0;
  mPos = 0;
  mMeanSquare = 0.0;
  mShelf0.Clear();
  mHighPass0.Clear();
  mShelf1.Clear();
  mHighPass1.Clear();
  mChannel1Behind = false;
}
