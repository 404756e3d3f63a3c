#pragma once
// A Kelvane3 with its editor open on an image surface. The surface stands in for the editor's window:
// every input reaches the editor through the window-client calls a native window makes, and paints
// go through the same PaintWindow onto the kept surface. Time is the harness's own clock, moved by
// idle ticks of 20 ms, so the same input gives the same pixels.
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <cairo.h>

#include "EditorScript.h"
#include "platform/igraphics/IGraphicsWindow.h"

class Kelvane3;
namespace Steinberg
{
namespace Vst
{
class IComponent;
}
} // namespace Steinberg
namespace iplug
{
namespace igraphics
{
class IGraphics;
}
} // namespace iplug
namespace k3host
{
class ParameterChanges;
}

namespace k3shot
{

class EditorHarness : public iplug::igraphics::IGraphicsWindow
{
public:
  struct HostEdit
  {
    char kind; // 'b' begin, 'p' perform, 'e' end ('t': the host set the parameter back)
    int id;
    double value;
    bool insideHostCall = false; // told while one of the host's calls to the plug-in ran
  };

  struct HostRestart
  {
    int flags;
    bool insideHostCall; // asked for while one of the harness's own calls to the plug-in ran
  };

  // resourceDir: the bundle's Contents/Resources the editor loads fonts and artwork from.
  explicit EditorHarness(const std::string& resourceDir);
  ~EditorHarness() override;
  EditorHarness(const EditorHarness&) = delete;
  EditorHarness& operator=(const EditorHarness&) = delete;

  // A fresh instance made through the plug-in's factory and initialised as a host does.
  bool Create(std::string& error);
  // The host's state save (raw bytes of a setState stream), loaded as a host loads it: the
  // component's setState, then the controller's setComponentState.
  bool LoadState(const std::string& path, std::string& error);
  // "Title=value": the parameter by name (any case), the value as plain number or display text
  // (any case); written the way the editor writes it (gesture, value, end).
  bool SetParam(const std::string& assignment, std::string& error);
  // "Title=value" as SetParam takes it, sent as a host's automation sends it: the controller's
  // setParamNormalized now, and the processor's parameter queue with the next processed block
  // (while a file plays), else in a process call without samples that only delivers it.
  bool HostSetParam(const std::string& assignment, std::string& error);
  bool SetParamPlain(int paramIdx, double plain);
  // The parameter with this title; false when there is none.
  bool FindParam(const std::string& title, int& paramIdx) const;
  // The editor's layout becomes the gallery of every control (before Open).
  void UseTestLayout();
  // The editor's layout becomes the gallery of the editor's own control classes (before Open).
  void UseOwnControlsLayout();
  // The editor's layout becomes the transfer-curve display's test layout (before Open).
  void UseXferLayout();
  // Opens the editor as a host attaches the view; the surface is the window.
  bool Open(std::string& error);
  void Close();

  // Input in base-size pixels (editor coordinates); the window's pixels are these times the scale.
  void Move(float x, float y);
  void Press(float x, float y, const iplug::igraphics::IMouseMod& mod);
  void Release(float x, float y, const iplug::igraphics::IMouseMod& mod);
  void Click(float x, float y, bool right = false);
  void DoubleClick(float x, float y, const iplug::igraphics::IMouseMod& mod = iplug::igraphics::IMouseMod(true));
  void Drag(float x1, float y1, float x2, float y2, const iplug::igraphics::IMouseMod& mod);
  void Wheel(float x, float y, float delta, const iplug::igraphics::IMouseMod& mod = iplug::igraphics::IMouseMod());
  bool Key(const std::string& name, std::string& error);
  void Type(const std::string& text);
  // Clicks through the open popup menu to the item with this text.
  bool ChooseMenu(const std::string& text, std::string& error);
  // The next file dialog answers this path; nullopt cancels it.
  void QueueAnswer(std::optional<std::string> path) { mAnswers.push_back(std::move(path)); }
  // A sound file that the idle ticks play through the plug-in's audio path, as a host would: each
  // tick first processes the next 20 ms of it (in blocks of 256 samples). Its channels beyond two
  // are left out; a mono file feeds both inputs.
  bool LoadPlayFile(const std::string& path, std::string& error);
  // Ticks until the loaded file has been played whole.
  int PlayTicksLeft() const;
  // n idle ticks of 20 ms, each followed by a frame and, as in a window, a paint of what is dirty.
  void Tick(int n);
  // Paints what changed (everything with full) onto the surface; true when something was painted.
  bool Paint(bool full = false);
  bool WritePNG(const std::string& path, std::string& error);

  // One script line; `param` prints to out.
  bool RunStep(const k3::ScriptStep& step, std::ostream& out, std::string& error);
  bool RunScript(const std::vector<k3::ScriptStep>& steps, std::ostream& out, std::string& error);
  // One tab-separated line per control (see the tool's usage), then the corner resizer as -1, an
  // open message box as -2 and an open text entry as -3.
  void PrintControls(std::ostream& out) const;
  void PrintParam(int paramIdx, std::ostream& out) const;

  Kelvane3* Plug() const { return mPlug; }
  iplug::igraphics::IGraphics* UI() const;
  cairo_surface_t* Surface() const { return mSurface; }
  double NowMs() const { return mNowMs; }
  const std::vector<HostEdit>& HostEdits() const { return mHostEdits; }
  void ClearHostEdits() { mHostEdits.clear(); }
  // A host whose parameters are all in Touch automation, as Ardour: inside each beginEdit it sets
  // that parameter back to its own value through the controller (setParamNormalized). Its own
  // value is the plug-in's when this is switched on, then what it hears (performEdit, every value
  // after a restart for changed values) or sets itself (HostSetParam).
  void AnswerBeginEditAsTouch(bool on);
  // What the Touch host set back inside beginEdit ('t', parameter, value), in order.
  const std::vector<HostEdit>& TouchResets() const;
  // The restarts asked for so far, from any thread (without a run loop the plug-in's own thread asks).
  std::vector<HostRestart> Restarts() const;
  const std::vector<std::string>& OpenedURLs() const { return mOpenedURLs; }
  // As a desktop without xdg-open: addresses are still recorded, but the opener reports failure.
  void SetOpenerMissing(bool missing) { mOpenerMissing = missing; }
  int DialogsAsked() const { return mDialogsAsked; }

  // A host that answers the editor's size requests late: while held, each request's size waits
  // until DeliverSizeReport reports it to the editor, in whatever order the caller picks.
  void HoldSizeReports(bool hold) { mHoldSizeReports = hold; }
  const std::vector<std::pair<int, int>>& HeldSizeReports() const { return mHeldSizeReports; }
  // Reports held size i (it is then no longer held).
  void DeliverSizeReport(size_t i);
  // Every window size the editor asked for, in order.
  const std::vector<std::pair<int, int>>& SizeRequests() const { return mSizeRequests; }

  // IGraphicsWindow
  void InvalidateWindow() override { mInvalidated = true; }
  bool RequestWindowResize(int width, int height) override;

private:
  class Handler;
  // One of the host's calls to the plug-in.
  template <class F>
  auto AsHost(F f)
  {
    ++mRestartLog->insideHostCall;
    const auto r = f();
    --mRestartLog->insideHostCall;
    return r;
  }
  // The next 20 ms of the play file through the plug-in.
  void PlayTick();
  // The parameter and plain value that "Title=value" names.
  bool ParseAssignment(const std::string& assignment, int& paramIdx, double& plain, std::string& error) const;
  // Process set-up at this rate and activation, as a host does before it processes.
  void Activate(double sampleRate);
  // A process call of n samples from in (2 main and 2 sidechain channels) to out, with the host's
  // parameter changes that wait.
  void Process(float* const* in, float* const* out, int n);
  void ApplyPendingResize();
  // Paints what is dirty (everything with full) onto the surface, without the frame work.
  bool PaintSurface(bool full);
  float Scale() const;
  iplug::igraphics::IGraphicsWindowClient* Client() const;

  std::string mResourceDir;
  Steinberg::Vst::IComponent* mComponent = nullptr;
  Handler* mHandler = nullptr;
  Kelvane3* mPlug = nullptr;
  cairo_surface_t* mSurface = nullptr;
  double mNowMs = 0.0;
  float mMouseX = 0.f, mMouseY = 0.f;
  bool mInvalidated = false;
  // The surface is new (a resize): the next paint paints everything.
  bool mNeedFull = false;
  bool mOpen = false;
  std::optional<std::pair<int, int>> mPendingResize;
  bool mHoldSizeReports = false;
  std::vector<std::pair<int, int>> mHeldSizeReports;
  std::vector<std::pair<int, int>> mSizeRequests;
  std::deque<std::optional<std::string>> mAnswers;
  int mDialogsAsked = 0;
  std::vector<HostEdit> mHostEdits;
  // What the handler records, from whichever thread calls it.
  struct RestartLog
  {
    mutable std::mutex mutex;
    std::vector<HostRestart> restarts;
    std::thread::id hostThread = std::this_thread::get_id(); // the harness's own
    std::atomic<int> insideHostCall{0};                     // its calls under way
  };
  std::shared_ptr<RestartLog> mRestartLog = std::make_shared<RestartLog>();
  // The host's parameter changes for the next process call.
  k3host::ParameterChanges* mHostChanges = nullptr;
  bool mActive = false;
  std::vector<std::string> mOpenedURLs;
  bool mOpenerMissing = false;
  // The play file, one vector per input channel, and the next frame to play.
  std::vector<std::vector<float>> mPlay;
  double mPlayRate = 0.0;
  size_t mPlayPos = 0;
  double mPlayStartMs = 0.0;
  bool mPlayActive = false;
};

} // namespace k3shot
