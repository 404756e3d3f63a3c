#pragma once
// Cascades of second-order stages built from a digital pole/zero layout, and their state.

#include "platform/dsp/DspTypes.h"

namespace Dsp
{
// One stage, normalised so that a0 = 1: H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct Stage
{
  double a0 = 1.0, a1 = 0.0, a2 = 0.0;
  double b0 = 1.0, b1 = 0.0, b2 = 0.0;

  void setPoleZeroPair(const PoleZeroPair& pair);
  complex_t response(const complex_t& zInv, const complex_t& zInv2) const
  {
    return (b0 + b1 * zInv + b2 * zInv2) / (a0 + a1 * zInv + a2 * zInv2);
  }
};

// Direct form II: one delay line shared by the recursive and the feed-forward part.
struct DirectFormII
{
  double v1 = 0.0;
  double v2 = 0.0;

  void reset() { v1 = v2 = 0.0; }
  double process1(double in, const Stage& s)
  {
    const double w = in - s.a1 * v1 - s.a2 * v2;
    const double out = s.b0 * w + s.b1 * v1 + s.b2 * v2;
    v2 = v1;
    v1 = w;
    return out;
  }
};

// The stages of one design; the storage belongs to a CascadeStages<N>.
class Cascade
{
public:
  Cascade(Stage* storage, int maxStages) : mStages(storage), mMaxStages(maxStages) {}
  Cascade(const Cascade&) = delete;
  Cascade& operator=(const Cascade&) = delete;

  int getNumStages() const { return mNumStages; }
  const Stage& operator[](int i) const { return mStages[i]; }

  // One stage per pole/zero pair, then the first stage scaled so that the gain at the layout's
  // normalisation frequency is the layout's normalisation gain.
  void setLayout(const LayoutBase& layout);

  // Complex response at normalizedFrequency = f / fs.
  complex_t response(double normalizedFrequency) const;

  template <class StateType>
  double process(double in, StateType* states) const
  {
    double out = in;
    for (int i = 0; i < mNumStages; ++i)
      out = states[i].process1(out, mStages[i]);
    return out;
  }

private:
  Stage* mStages;
  int mMaxStages;
  int mNumStages = 0;
};

template <int MaxStages>
class CascadeStages : public Cascade
{
public:
  static constexpr int kMaxStages = MaxStages;
  CascadeStages() : Cascade(mStorage, MaxStages) {}

private:
  Stage mStorage[MaxStages];
};

// Per-channel state of every stage.
template <int Channels, int MaxStages, class StateType>
class ChannelsState
{
public:
  void reset()
  {
    for (auto& channel : mState)
      for (auto& s : channel) s.reset();
  }
  StateType* channel(int i) { return mState[i]; }
  const StateType& stage(int channelIndex, int stageIndex) const { return mState[channelIndex][stageIndex]; }

private:
  StateType mState[Channels][MaxStages];
};
} // namespace Dsp
