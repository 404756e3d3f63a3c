/*
 * Sizes and allocates the ring of per-sample powers behind a sliding mean-square window, resets
 * its running state, and pushes blocks of already weighted samples through several windows at
 * once. Setup takes its length from LengthFor, gets the ring from a spare or from the heap,
 * designs the four weighting stages, then clears. ProcessSameWeightedBlocks finds windows of equal
 * length and ring position and runs them side by side in vector lanes through PushWeightedLanes;
 * the rest go through each window's own block push.
 */
#include "dsp/LoudnessWindow.h"
#include "dsp/Units.h"
#include "dsp/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

int CLoudnessWindow::LengthFor(int mode, double seconds, double sampleRate)
{
  // Momentary and short-term ignore seconds: momentary at 48000 Hz gives 0.4 x 48000 = 19200 ring
  // slots.
  const double t = mode == kMomentary ? 0.4 : (mode == kShortTerm ? 3.0 : seconds);
  const double len = t * sampleRate;
  // Non-finite or absurd lengths fall back to one sample or to one minute at 1 MHz.
  return std::isfinite(len) ? static_cast<int>(std::clamp(len, 1.0, 6.0e7)) : 1;
}

bool CLoudnessWindow::Setup(int mode, double seconds, double sampleRate, CSpareBuffer* spare)
{
  const int n = LengthFor(mode, seconds, sampleRate);
  // An existing ring of the right length keeps its sums, position and filter states; only the mode
  // is taken.
  if (mRing && mN == n)
  {
    mMode = mode;
    return true;
  }
  bool zeroed = false;
  if (spare)
  {
    // Returning here leaves every member as it was.
    if (!spare->Fits(n))
      return false;
    // Asked before the exchange, so that a spare already holding zeros lets the ring fill below be
    // skipped.
    zeroed = spare->Holds(0.0);
    spare->Exchange(mRing, mN);
  }
  else
  {
    // The nothrow form yields null on failure instead of throwing, so the previous ring stays in
    // place.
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
  if (zeroed)
    ClearRunning();
  else
    Clear();
  return true;
}

void CLoudnessWindow::Clear()
{
  if (mRing)
    std::fill(mRing.get(), mRing.get() + mN, 0.0);
  ClearRunning();
}

void CLoudnessWindow::ClearRunning()
{
  mSum = 0.0;
  mPos = 0;
  mMeanSquare = 0.0;
  mShelf0.Clear();
  mHighPass0.Clear();
  mShelf1.Clear();
  mHighPass1.Clear();
  mChannel1Behind = false;
}

namespace
{
template <int W> struct SLanes;
template <> struct SLanes<4>
{
  using V = k3lanes::V;
  using M = k3lanes::M;
};
template <> struct SLanes<2>
{
  typedef double V __attribute__((vector_size(16)));
  typedef long long M __attribute__((vector_size(16)));
};

// ProcessSameWeightedBlock of W windows of one length at one ring position, the running sums
// side by side; each lane does the scalar steps in the same order.
template <int W>
K3_LANES_INLINE void PushWeightedLanes(CLoudnessWindow* const* w, const double* const* y,
                                                             double* const* meanSquare, double* largest, int n)
{
  using V = typename SLanes<W>::V;
  using M = typename SLanes<W>::M;
  double* ring[W];
  V sum, len, top;
  for (int l = 0; l < W; ++l)
  {
    ring[l] = w[l]->mRing.get();
    sum[l] = w[l]->mSum;
    // Every lane takes window 0's length, which the caller's grouping makes equal for all of them.
    len[l] = w[0]->mN;
    top[l] = -INFINITY;
  }
  SWindowSumLanes<V, M> lanes{sum, len, V{}, top};
  const int n0 = w[0]->mN;
  int pos = w[0]->mPos;
  const double* yl[W];
  double* out[W];
  bool allOut = true;
  for (int l = 0; l < W; ++l)
  {
    yl[l] = y[l];
    out[l] = meanSquare[l];
    allOut = allOut && out[l];
  }
  // Four samples whose ring slots do not wrap: each window's samples, powers, ring slots and mean
  // squares move as rows, turned into one vector per sample for the sums.
  // (Generic in the vector type so that it is built only where W is 4.)
  auto fours = [&](int& i, int count, auto withAll, auto sums) {
    using V4 = decltype(sums.sum);
    for (int f = 0; f < count; ++f, i += 4, pos += 4)
    {
      V4 pr[4];
      for (int l = 0; l < 4; ++l)
      {
        const V4 yr = k3lanes::Load(yl[l] + i);
        // Twice the square, since both channels carry the same weighted sample.
        pr[l] = yr * yr + yr * yr;
      }
      lanes.template Four<decltype(withAll)::value>(pr, ring, pos, out, i);
    }
  };
  int i = 0;
  while (i < n)
  {
    // A stretch up to the ring's end.
    const int stretch = std::min(n - i, n0 - pos);
    int k = 0;
    if constexpr (W == 4)
    {
      // Rounds the stretch down to whole fours; the loop below finishes the last one to three
      // samples one by one.
      k = stretch / 4 * 4;
      if (allOut)
        fours(i, k / 4, std::true_type{}, lanes);
      else
        fours(i, k / 4, std::false_type{}, lanes);
    }
    for (; k < stretch; ++k, ++i, ++pos)
    {
      V yv;
      for (int l = 0; l < W; ++l)
        yv[l] = yl[l][i];
      const V p = yv * yv + yv * yv;
      V old;
      for (int l = 0; l < W; ++l)
      {
        old[l] = ring[l][pos];
        ring[l][pos] = p[l];
      }
      lanes.Step(p, old);
      for (int l = 0; l < W; ++l)
        if (out[l])
          out[l][i] = lanes.ms[l];
    }
    if (pos >= n0)
      pos = 0;
  }
  for (int l = 0; l < W && largest; ++l)
    largest[l] = lanes.top[l];
  // With no samples the windows keep their state, though largest still receives -inf.
  if (n <= 0)
    return;
  for (int l = 0; l < W; ++l)
  {
    w[l]->mSum = lanes.sum[l];
    w[l]->mPos = pos;
    w[l]->mMeanSquare = lanes.ms[l];
  }
}
} // namespace

K3_LANES_CLONES
void CLoudnessWindow::ProcessSameWeightedBlocks(CLoudnessWindow* const* windows, const double* const* y,
                                                double* const* meanSquare, int count, int n, double* largest)
{
  auto alike = [windows](int a, int b) {
    return windows[a]->mRing && windows[b]->mRing && windows[a]->mN == windows[b]->mN &&
           windows[a]->mPos == windows[b]->mPos;
  };
  int j = 0;
  // The four-lane form needs exactly four windows, all alike.
  if (count == 4 && alike(0, 1) && alike(0, 2) && alike(0, 3))
  {
    PushWeightedLanes<4>(windows, y, meanSquare, largest, n);
    j = 4;
  }
  for (; j + 1 < count && alike(j, j + 1); j += 2)
    PushWeightedLanes<2>(windows + j, y + j, meanSquare + j, largest ? largest + j : nullptr, n);
  for (; j < count; ++j)
  {
    windows[j]->ProcessSameWeightedBlock(y[j], n, meanSquare[j]);
    if (largest)
      largest[j] = NAN;
  }
}
