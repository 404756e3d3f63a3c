#pragma once
// The filter interface: parameter array, reset, per-sample processing and frequency response.

#include "platform/dsp/DspCascade.h"
#include "platform/dsp/DspTypes.h"

namespace Dsp
{
class Filter
{
public:
  virtual ~Filter() = default;

  virtual int getNumParams() const = 0;
  const Params& getParams() const { return mParams; }
  double getParam(int index) const { return mParams[index]; }
  // Stores the array and redesigns; entries beyond getNumParams() are kept but unused.
  void setParams(const Params& parameters)
  {
    mParams = parameters;
    doSetParams(mParams);
  }
  void setParam(int index, double value)
  {
    if (index < 0 || index >= Params::kMaxParameters) return;
    mParams[index] = value;
    doSetParams(mParams);
  }

  // Complex response at normalizedFrequency = f / fs.
  virtual complex_t response(double normalizedFrequency) const = 0;
  virtual int getNumStages() const = 0;
  virtual int getNumChannels() const = 0;
  // Clears the state of every channel; coefficients stay.
  virtual void reset() = 0;
  // Filters each channel in place.
  virtual void process(int numSamples, double* const* arrayOfChannels) = 0;

protected:
  virtual void doSetParams(const Params& parameters) = 0;

private:
  Params mParams;
};

// A filter whose coefficients come from DesignClass (setParams, response, cascade()).
template <class DesignClass>
class FilterDesignBase : public Filter
{
public:
  int getNumParams() const override { return DesignClass::NumParams; }
  complex_t response(double normalizedFrequency) const override { return mDesign.cascade().response(normalizedFrequency); }
  int getNumStages() const override { return mDesign.cascade().getNumStages(); }
  const DesignClass& design() const { return mDesign; }
  DesignClass& design() { return mDesign; }

protected:
  void doSetParams(const Params& parameters) override { mDesign.setParams(parameters); }

  DesignClass mDesign;
};

// A design with its own state for Channels channels.
template <class DesignClass, int Channels, class StateType>
class FilterDesign : public FilterDesignBase<DesignClass>
{
public:
  int getNumChannels() const override { return Channels; }
  void reset() override { mState.reset(); }
  void process(int numSamples, double* const* arrayOfChannels) override
  {
    const Cascade& cascade = this->mDesign.cascade();
    for (int c = 0; c < Channels; ++c)
    {
      double* samples = arrayOfChannels[c];
      StateType* state = mState.channel(c);
      for (int n = 0; n < numSamples; ++n)
        samples[n] = cascade.process(samples[n], state);
    }
  }
  // One sample of one channel, without the array indirection.
  double processSample(double x, int channel = 0) { return this->mDesign.cascade().process(x, mState.channel(channel)); }
  const StateType& state(int channel, int stage) const { return mState.stage(channel, stage); }

private:
  ChannelsState<Channels, DesignClass::MaxStages, StateType> mState;
};
} // namespace Dsp
