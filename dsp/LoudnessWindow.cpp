#include "dsp/LoudnessWindow.h"
#include "dsp/Units.h"
#include "dsp/VectorLanes.h"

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
                                                             double* const* meanSquare, int n)
{
  using V = typename SLanes<W>::V;
  using M = typename SLanes<W>::M;
  double* ring[W];
  V sum, zero, len;
  for (int l = 0; l < W; ++l)
  {
    ring[l] = w[l]->mRing.get();
    sum[l] = w[l]->mSum;
    zero[l] = 0.0;
    len[l] = w[0]->mN;
  }
  const int n0 = w[0]->mN;
  int pos = w[0]->mPos;
  V ms = zero;
  for (int i = 0; i < n; ++i)
  {
    if constexpr (W == 4)
    {
      // Four samples whose ring slots do not wrap: each window's samples, powers, ring slots and
      // mean squares move as rows, turned into one vector per sample for the sums.
      if (i + 4 <= n && pos + 4 <= n0)
      {
        V yr[4], old[4], pr[4];
        for (int l = 0; l < 4; ++l)
        {
          yr[l] = k3lanes::Load(y[l] + i);
          pr[l] = yr[l] * yr[l] + yr[l] * yr[l];
          old[l] = k3lanes::Load(ring[l] + pos);
          k3lanes::Store(ring[l] + pos, pr[l]);
        }
        k3lanes::Transpose(pr[0], pr[1], pr[2], pr[3]);
        k3lanes::Transpose(old[0], old[1], old[2], old[3]);
        V out[4];
        for (int k = 0; k < 4; ++k)
        {
          sum = (sum + pr[k]) - old[k];
          const M negative = (M)(sum < zero);
          sum = (V)(~negative & (M)sum);
          out[k] = ms = sum / len;
        }
        k3lanes::Transpose(out[0], out[1], out[2], out[3]);
        for (int l = 0; l < 4; ++l)
          if (meanSquare[l])
            k3lanes::Store(meanSquare[l] + i, out[l]);
        pos += 4;
        if (pos >= n0)
          pos = 0;
        i += 3;
        continue;
      }
    }
    V yv;
    for (int l = 0; l < W; ++l)
      yv[l] = y[l][i];
    const V p = yv * yv + yv * yv;
    V old;
    for (int l = 0; l < W; ++l)
    {
      old[l] = ring[l][pos];
      ring[l][pos] = p[l];
    }
    sum = (sum + p) - old;
    const M negative = (M)(sum < zero);
    sum = (V)(~negative & (M)sum);
    if (++pos >= n0)
      pos = 0;
    ms = sum / len;
    for (int l = 0; l < W; ++l)
      if (meanSquare[l])
        meanSquare[l][i] = ms[l];
  }
  if (n <= 0)
    return;
  for (int l = 0; l < W; ++l)
  {
    w[l]->mSum = sum[l];
    w[l]->mPos = pos;
    w[l]->mMeanSquare = ms[l];
  }
}
} // namespace

K3_LANES_CLONES
void CLoudnessWindow::ProcessSameWeightedBlocks(CLoudnessWindow* const* windows, const double* const* y,
                                                double* const* meanSquare, int count, int n)
{
  auto alike = [windows](int a, int b) {
    return windows[a]->mRing && windows[b]->mRing && windows[a]->mN == windows[b]->mN &&
           windows[a]->mPos == windows[b]->mPos;
  };
  int j = 0;
  if (count == 4 && alike(0, 1) && alike(0, 2) && alike(0, 3))
  {
    PushWeightedLanes<4>(windows, y, meanSquare, n);
    j = 4;
  }
  for (; j + 1 < count && alike(j, j + 1); j += 2)
    PushWeightedLanes<2>(windows + j, y + j, meanSquare + j, n);
  for (; j < count; ++j)
    windows[j]->ProcessSameWeightedBlock(y[j], n, meanSquare[j]);
}
