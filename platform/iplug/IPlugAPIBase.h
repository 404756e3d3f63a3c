#pragma once
// Plug-in base with the host-facing operations a format wrapper implements, and the idle timer.
#include <atomic>

#include "platform/iplug/IPluginBase.h"

namespace iplug
{

class IPlugAPIBase : public IPluginBase
{
public:
  explicit IPlugAPIBase(const Config& config) : IPluginBase(config) {}
  ~IPlugAPIBase() override { StopIdleTimer(); }

  // The plug-in's own write: set the parameter, tell the host (no gesture), then OnParamChange(kUI).
  void SetParameterValue(int paramIdx, double normalizedValue);

  // Host notification, provided by the format wrapper.
  virtual void BeginInformHostOfParamChange(int paramIdx) {}
  virtual void InformHostOfParamChange(int paramIdx, double normalizedValue) {}
  virtual void EndInformHostOfParamChange(int paramIdx) {}
  virtual bool EditorResize(int width, int height) { return false; }

  // Editor edits: the host hears begin, value and end; the value runs OnParamChange(kUI).
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override { BeginInformHostOfParamChange(paramIdx); }
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override
  {
    SetParameterValue(paramIdx, normalizedValue);
  }
  void EndInformHostOfParamChangeFromUI(int paramIdx) override { EndInformHostOfParamChange(paramIdx); }

  // Main-thread work every 20 ms.
  virtual void OnIdle() {}
  // Main-thread work at the end of the host's set-up calls (processing set-up, activation, a
  // state). hostReadsLatency: the host reads the latency after this call (set-up and activation,
  // or a state before activation); else a changed latency has to be reported.
  virtual void OnSetupCall(bool hostReadsLatency) {}
  // Work of the plug-in's own thread every 20 ms while no run loop drives the idle timer (a host
  // that offers its run loop only to an editor); it never calls the host.
  virtual void OnServiceTick() {}

  // The idle timer is driven from outside (the host's run loop or an explicit tick); it calls
  // OnIdle only between StartIdleTimer and StopIdleTimer.
  void StartIdleTimer() { mIdleTimerRunning.store(true); }
  void StopIdleTimer() { mIdleTimerRunning.store(false); }
  bool IdleTimerRunning() const { return mIdleTimerRunning.load(); }
  void OnTimer()
  {
    if (mIdleTimerRunning.load())
      OnIdle();
  }

private:
  std::atomic<bool> mIdleTimerRunning{false};
};

} // namespace iplug
