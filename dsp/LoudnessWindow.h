#pragma once
// Sliding mean-square window over a stereo pair, plain or K-weighted (RMS, momentary 0.4 s,
// short-term 3 s).

#include "dsp/KWeighting.h"
#include "dsp/RelaxedAtomic.h"
#include "dsp/SpareBuffer.h"
#include "dsp/VectorLanes.h"

#include <memory>

// The running sums of windows of one length side by side in the lanes of V (mask type M): each
// lane adds, subtracts, holds at zero and divides as CLoudnessWindow's push does, top keeping
// the largest mean square.
template <class V, class M> struct SWindowSumLanes
{
  V sum, len, ms, top;
  V zero = k3lanes::Zeros<V>();

  K3_LANES_INLINE V Step(V p, V old)
  {
    sum = k3lanes::AtLeastZero((sum + p) - old, zero);
    ms = sum / len;
    top = ms > top ? ms : top;
    return ms;
  }

  // Four samples of four windows whose ring slots pos .. pos + 3 do not wrap: pr[l] holds window
  // l's powers, ring[l] its ring and out[l] (when given, always when kAllOut) receives its mean
  // squares at i .. i + 3.
  template <bool kAllOut>
  K3_LANES_INLINE void Four(V (&pr)[4], double* const* ring, int pos, double* const* out, int i)
  {
    V old[4];
    for (int l = 0; l < 4; ++l)
    {
      old[l] = k3lanes::Load(ring[l] + pos);
      k3lanes::Store(ring[l] + pos, pr[l]);
    }
    k3lanes::Transpose(pr[0], pr[1], pr[2], pr[3]);
    k3lanes::Transpose(old[0], old[1], old[2], old[3]);
    V o[4];
    for (int k = 0; k < 4; ++k)
      o[k] = Step(pr[k], old[k]);
    k3lanes::Transpose(o[0], o[1], o[2], o[3]);
    for (int l = 0; l < 4; ++l)
      if (kAllOut || out[l])
        k3lanes::Store(out[l] + i, o[l]);
  }
};

class CLoudnessWindow
{
public:
  enum EMode { kPlain = 0, kMomentary = 2, kShortTerm = 3 };

  // Rebuilds and clears only when the window length changes. A new length takes the spare's
  // buffer when one is given (false, changing nothing, when it does not fit) and is allocated
  // otherwise (false, keeping the previous ring, when memory runs out).
  bool Setup(int mode, double seconds, double sampleRate, CSpareBuffer* spare = nullptr);
  // The ring length Setup gives.
  static int LengthFor(int mode, double seconds, double sampleRate);
  void Clear();

  void Process(double x0, double x1)
  {
    x0 = SafeMeterSample(x0);
    x1 = SafeMeterSample(x1);
    if (mMode == kMomentary || mMode == kShortTerm)
    {
      SyncChannel1();
      x0 = mHighPass0.Process(mShelf0.Process(x0));
      x1 = mHighPass1.Process(mShelf1.Process(x1));
    }
    Push(x0 * x0 + x1 * x1);
  }

  // Process(x, x): the same sample on both channels. Channel 1's filters would compute exactly
  // what channel 0's do, so channel 0's result counts twice and channel 1 catches up on its
  // state only when the channels next differ.
  void ProcessSame(double x)
  {
    x = SafeMeterSample(x);
    if (mMode == kMomentary || mMode == kShortTerm)
    {
      x = mHighPass0.Process(mShelf0.Process(x));
      mChannel1Behind = true;
    }
    Push(x * x + x * x);
  }

  // Process(x, x) when x's K-weighted value y is already known: another filter pair that started
  // from this window's state has just filtered the same x (the level meter does, for the meter
  // windows). The window's own stages take over that pair's state with AdoptWeighting.
  void ProcessSameWeighted(double y) { Push(y * y + y * y); }
  void AdoptWeighting(const CKWeightingStage& shelf, const CKWeightingStage& highPass)
  {
    mShelf0.CopyState(shelf);
    mHighPass0.CopyState(highPass);
    mChannel1Behind = true;
  }
  // Whether channel 0's stages hold the same state as the given pair.
  bool WeightsLike(const CKWeightingStage& shelf, const CKWeightingStage& highPass) const
  {
    return IsWeighted() && mShelf0.SameState(shelf) && mHighPass0.SameState(highPass) && mShelf0.mB0 == shelf.mB0 &&
           mShelf0.mA1 == shelf.mA1 && mHighPass0.mA1 == highPass.mA1 && mHighPass0.mA2 == highPass.mA2;
  }

  // ProcessSame and ProcessSameWeighted over a run of samples, the state kept in registers;
  // meanSquare (when given) receives mMeanSquare after each.
  void ProcessSameBlock(const double* x, int n, double* meanSquare)
  {
    if (!IsWeighted())
    {
      PushRun(n, meanSquare, [x](int i) {
        const double v = SafeMeterSample(x[i]);
        return v * v + v * v;
      });
      return;
    }
    CKWeightingStage shelf = mShelf0, highPass = mHighPass0;
    PushRun(n, meanSquare, [x, &shelf, &highPass](int i) {
      const double y = highPass.Process(shelf.Process(SafeMeterSample(x[i])));
      return y * y + y * y;
    });
    mShelf0 = shelf;
    mHighPass0 = highPass;
    mChannel1Behind = true;
  }
  void ProcessSameWeightedBlock(const double* y, int n, double* meanSquare)
  {
    PushRun(n, meanSquare, [y](int i) { return y[i] * y[i] + y[i] * y[i]; });
  }

  // ProcessSameWeightedBlock on count windows (y[j] and meanSquare[j] for window j). Windows of
  // one length at one ring position run side by side in vector lanes; largest[j] (when given)
  // receives the largest of window j's mean squares over the run (-inf for none) where they do,
  // NaN otherwise.
  static void ProcessSameWeightedBlocks(CLoudnessWindow* const* windows, const double* const* y,
                                        double* const* meanSquare, int count, int n, double* largest = nullptr);

  int GetLength() const { return mN; }
  bool IsWeighted() const { return mMode == kMomentary || mMode == kShortTerm; }

  std::unique_ptr<double[]> mRing;
  int mN = 0;
  int mPos = 0;
  double mSum = 0.0;
  RelaxedAtomic<double> mMeanSquare{0.0}; // read by the editor on the main thread
  CKWeightingStage mShelf0, mHighPass0, mShelf1, mHighPass1;
  int mMode = kPlain;
  double mScale = 1.0; // 10^(-0.691/20) when K-weighted: readers get LUFS from 20 log10(sqrt(ms) x scale)

private:
  // Clear without the ring: the sums, the position and the weighting filters.
  void ClearRunning();
  void SyncChannel1()
  {
    if (!mChannel1Behind)
      return;
    mShelf1.CopyState(mShelf0);
    mHighPass1.CopyState(mHighPass0);
    mChannel1Behind = false;
  }

  // Push for n powers power(i), with the ring state in registers.
  template <class Power>
  void PushRun(int n, double* meanSquare, Power power)
  {
    if (!mRing)
    {
      for (int i = 0; i < n; ++i)
        power(i);
      return;
    }
    double* ring = mRing.get();
    const int len = mN;
    double sum = mSum, ms = mMeanSquare.Get();
    int pos = mPos;
    for (int i = 0; i < n; ++i)
    {
      const double p = power(i);
      sum += p;
      const double old = ring[pos];
      ring[pos] = p;
      sum -= old;
      if (sum < 0.0)
        sum = 0.0;
      if (++pos >= len)
        pos = 0;
      ms = sum / len;
      if (meanSquare)
        meanSquare[i] = ms;
    }
    mSum = sum;
    mPos = pos;
    mMeanSquare = ms;
  }

  void Push(double p)
  {
    PushRun(1, nullptr, [p](int) { return p; });
  }

  bool mChannel1Behind = false; // channel 1's stages still have to take over channel 0's state
};
