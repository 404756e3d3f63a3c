/*
 * Drives the plug-in as a headless host would, and stands in as the window of its editor. Create
 * makes the component through the plug-in's factory and gives it a Handler as its component
 * handler; the Handler records every edit and restart the plug-in reports, and can answer
 * beginEdit as touch automation. Open attaches the editor to this harness as its window; the
 * mouse, key and menu methods then feed it window events in base-size pixels times the editor's
 * scale. Tick advances a simulated 20 ms clock, plays any loaded sound file up to it, runs the
 * plug-in's timer and frame work, and paints what is due into a cairo image surface. RunScript
 * maps each script step onto these calls; Create must come first, and the input methods need an
 * open editor because they use Client() unchecked.
 */
#include "EditorHarness.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <typeinfo>

#include <cxxabi.h>
#include <sndfile.h>

#include "ControlGallery.h"
#include "OwnControlsGallery.h"
#include "XferGallery.h"
#include "core/Kelvane3.h"
#include "core/PluginFactory.h"
#include "k3host/HostObjects.h"
#include "editor/Kelvane3Editor.h"
#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/IMessageBoxControl.h"
#include "platform/igraphics/ITextEntryControl.h"
#include "platform/iplug/IParam.h"
#include "platform/vst3/vst3_refcount.h"

using namespace iplug;
using namespace iplug::igraphics;

namespace k3shot
{

namespace
{

// Case-insensitive equality, character by character, after the sizes match: "Gain" equals "GAIN",
// but "Gain " does not.
bool SameText(const std::string& a, const std::string& b)
{
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// Only spaces and tabs are stripped, at both ends: "  a b\t" gives "a b". An all-blank text gives
// an empty string; e is used only when b found a character, so e is found too.
std::string Trim(const std::string& s)
{
  const size_t b = s.find_first_not_of(" \t");
  const size_t e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Fixed six decimals, then trailing zeros, then a bare point, are dropped: 0.25 prints "0.250000"
// and becomes "0.25"; 100 prints "100.000000" and becomes "100", because the point stops the zero
// stripping. A tiny negative such as -0.0000001 becomes "-0", which is printed as "0".
std::string Number(double v)
{
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%.6f", v);
  std::string s = buf;
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.')
    s.pop_back();
  return s == "-0" ? "0" : s;
}

// The class name without its namespaces.
std::string ClassName(const IControl& c)
{
  // On a failed demangle the raw typeid name is used. Everything up to the last "::" is cut, so a
  // class in iplug::igraphics keeps only its own name.
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status);
  std::string s = status == 0 && name ? name : typeid(c).name();
  std::free(name);
  const size_t colons = s.rfind("::");
  return colons == std::string::npos ? s : s.substr(colons + 2);
}

// The sample rate of a host that delivers parameter changes before any file plays.
constexpr double kHostRate = 48000.0;
// Parameters the host's changes for one process call can name: every one of the plug-in's.
constexpr Steinberg::int32 kMaxHostChanges = 256;

// Tabs, newlines and backslashes as \t, \n and \\, so that a text stays one field of one line.
std::string Escaped(const std::string& s)
{
  std::string out;
  for (const char c : s)
    out += c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\\' ? "\\\\" : std::string(1, c);
  return out;
}

// A read-only stream over a host's saved state.
class ByteStream final : public Steinberg::IBStream
{
public:
  // The stream owns its bytes and starts reading at position 0.
  explicit ByteStream(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) {}
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
  {
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  // The reference count is fixed at 1: the stream's life is its scope, as in LoadState, where it
  // lives on the stack.
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }
  Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 n, Steinberg::int32* done) override
  {
    // Reads at most what is left: with 10 bytes, position 8 and n of 4, it copies 2 and moves to
    // 10. Past the end, left is zero or negative, so nothing is copied and done is 0, still with
    // kResultOk.
    const int64_t left = static_cast<int64_t>(mBytes.size()) - mPos;
    const int32_t k = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(n, left)));
    if (k > 0)
      std::memcpy(buffer, mBytes.data() + mPos, static_cast<size_t>(k));
    mPos += k;
    if (done)
      *done = k;
    return Steinberg::kResultOk;
  }
  // The stream is read-only: every write is refused and reports 0 bytes.
  Steinberg::tresult PLUGIN_API write(void*, Steinberg::int32, Steinberg::int32* done) override
  {
    if (done)
      *done = 0;
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
  {
    // The base comes from the mode, and any other mode counts from the start. A position past the
    // end is allowed, and read then yields nothing; a negative position is refused without moving.
    const int64_t base = mode == kIBSeekCur ? mPos : mode == kIBSeekEnd ? static_cast<int64_t>(mBytes.size()) : 0;
    const int64_t p = base + pos;
    if (p < 0)
      return Steinberg::kResultFalse;
    mPos = p;
    if (result)
      *result = mPos;
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override
  {
    if (pos)
      *pos = mPos;
    return Steinberg::kResultOk;
  }

private:
  std::vector<uint8_t> mBytes;
  int64_t mPos = 0;
};

} // namespace

// Records what the plug-in tells the host. The plug-in's own thread may still be inside a
// restart, with a reference of its own, when the harness goes: the handler and its restart log
// live until the last reference.
class EditorHarness::Handler final : public Steinberg::Vst::IComponentHandler, public k3::vst3::RefCounted
{
public:
  // The edits vector belongs to the harness; the restart log is shared, so it outlives the harness
  // while the Handler lives.
  Handler(std::vector<HostEdit>& edits, std::shared_ptr<RestartLog> restarts)
    : mEdits(edits), mRestarts(std::move(restarts))
  {
  }
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
  {
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  // Lifetime follows RefCounted's retain and drop, so a reference the plug-in still holds keeps
  // the Handler alive after the harness releases its own.
  Steinberg::uint32 PLUGIN_API addRef() override { return retain(); }
  Steinberg::uint32 PLUGIN_API release() override { return drop(); }
  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override
  {
    // Each beginEdit is logged as 'b'. With touch on, a parameter the Handler holds a host value
    // for is set back to that value right away.
    Record('b', id, 0.0);
    if (mTouch)
    {
      // Touch automation: the parameter goes back to the host's own value through the controller.
      if (mTouchReread.exchange(false))
        ReadTouchValues();
      const auto v = mTouchValues.find(id);
      if (v != mTouchValues.end())
      {
        // The reset is logged before the call. The counter makes the call count as the host's, so
        // edits and restarts it sets off on the host thread are flagged as inside a host call.
        mTouchResets.push_back({'t', static_cast<int>(id), v->second, false});
        ++mRestarts->insideHostCall;
        mTouch->setParamNormalized(id, v->second);
        --mRestarts->insideHostCall;
      }
    }
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue v) override
  {
    Record('p', id, v);
    HostValue(id, v);
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override
  {
    Record('e', id, 0.0);
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override
  {
    // The flag is taken before the lock. The mutex is needed because restarts may come from the
    // plug-in's own thread.
    const bool inside = InsideHostCall();
    if (flags & Steinberg::Vst::kParamValuesChanged)
      mTouchReread = true; // the host reads every value again (before its next touch here)
    std::lock_guard<std::mutex> lock(mRestarts->mutex);
    mRestarts->restarts.push_back({flags, inside});
    return Steinberg::kResultOk;
  }

  // Touch automation through this controller on every parameter (null: none), from the values the
  // controller holds now.
  void SetTouch(Steinberg::Vst::IEditController* controller)
  {
    // Switching touch on or off drops earlier host values and logged resets. Turning it on
    // snapshots the values the controller holds at this moment.
    mTouch = controller;
    mTouchValues.clear();
    mTouchResets.clear();
    mTouchReread = false;
    if (mTouch)
      ReadTouchValues();
  }
  // The host's own write of a parameter (its automation).
  void HostValue(Steinberg::Vst::ParamID id, double v)
  {
    // Host values are remembered only while touch is on.
    if (mTouch)
      mTouchValues[id] = v;
  }
  const std::vector<HostEdit>& TouchResets() const { return mTouchResets; }

private:
  bool InsideHostCall() const
  {
    // An event counts as inside a host call only on the host thread, and only while the counter is
    // above zero.
    return std::this_thread::get_id() == mRestarts->hostThread && mRestarts->insideHostCall > 0;
  }
  void Record(char kind, Steinberg::Vst::ParamID id, double v)
  {
    mEdits.push_back({kind, static_cast<int>(id), v, InsideHostCall()});
  }
  void ReadTouchValues()
  {
    // Values are keyed by parameter ID, not by index, for every parameter whose info the
    // controller returns.
    for (Steinberg::int32 i = 0; i < mTouch->getParameterCount(); ++i)
    {
      Steinberg::Vst::ParameterInfo info{};
      if (mTouch->getParameterInfo(i, info) == Steinberg::kResultOk)
        mTouchValues[info.id] = mTouch->getParamNormalized(info.id);
    }
  }

  std::vector<HostEdit>& mEdits; // the edits come on the harness's own thread only
  std::shared_ptr<RestartLog> mRestarts;
  // Touch automation: the controller, the host's own value of each parameter, and what it set back.
  Steinberg::Vst::IEditController* mTouch = nullptr;
  std::map<Steinberg::Vst::ParamID, double> mTouchValues;
  // Atomic because restartComponent may set it from another thread while beginEdit reads it.
  std::atomic<bool> mTouchReread{false};
  std::vector<HostEdit> mTouchResets;
};

// The editor is registered and the resource path is set before any editor can open. The changes
// object has room for a change of every parameter.
EditorHarness::EditorHarness(const std::string& resourceDir)
  : mResourceDir(resourceDir), mHostChanges(new k3host::ParameterChanges(kMaxHostChanges, 1))
{
  RegisterKelvane3Editor();
  IGraphics::SetDefaultResourcePath(resourceDir.c_str());
}

// Teardown runs in reverse of setup. Touch goes off first so that no setParamNormalized runs
// during teardown; then the editor closes, processing stops, the component is deactivated and
// terminated, and it is released before the Handler and the changes object.
EditorHarness::~EditorHarness()
{
  if (mHandler)
    mHandler->SetTouch(nullptr);
  Close();
  if (mComponent && mPlayActive)
    AsHost([&] { return mPlug->setProcessing(false); });
  if (mComponent && mActive)
    AsHost([&] { return mComponent->setActive(false); });
  if (mComponent)
  {
    AsHost([&] { return mComponent->terminate(); });
    mComponent->release();
  }
  if (mHandler)
    mHandler->release();
  mHostChanges->release();
}

// The factory is released as soon as the instance exists. The component is initialized with no
// host context before the Handler is set, and mPlug is the same object viewed as Kelvane3.
bool EditorHarness::Create(std::string& error)
{
  Steinberg::IPluginFactory* f = GetKelvane3Factory();
  if (!f)
  {
    error = "the plug-in's factory is missing";
    return false;
  }
  Steinberg::FUID cid;
  MakeProcessorUID(cid);
  void* obj = nullptr;
  const Steinberg::tresult r = f->createInstance(cid, Steinberg::Vst::IComponent::iid, &obj);
  f->release();
  if (r != Steinberg::kResultOk || !obj)
  {
    error = "the plug-in could not be created";
    return false;
  }
  mComponent = static_cast<Steinberg::Vst::IComponent*>(obj);
  mPlug = static_cast<Kelvane3*>(mComponent);
  AsHost([&] { return mComponent->initialize(nullptr); });
  mHandler = new Handler(mHostEdits, mRestartLog);
  AsHost([&] { return mPlug->setComponentHandler(mHandler); });
  return true;
}

// The plug-in's own controller serves as the touch controller, so the host values start from what
// it holds at this call.
void EditorHarness::AnswerBeginEditAsTouch(bool on)
{
  if (mHandler)
    mHandler->SetTouch(on ? static_cast<Steinberg::Vst::IEditController*>(mPlug) : nullptr);
}

const std::vector<EditorHarness::HostEdit>& EditorHarness::TouchResets() const
{
  // Without a Handler, a static empty list is returned, so the reference stays valid.
  static const std::vector<HostEdit> none;
  return mHandler ? mHandler->TouchResets() : none;
}

std::vector<EditorHarness::HostRestart> EditorHarness::Restarts() const
{
  // A copy is made under the lock, because restarts may still arrive from the plug-in's thread.
  std::lock_guard<std::mutex> lock(mRestartLog->mutex);
  return mRestartLog->restarts;
}

// The whole file is read into memory and given to the component. The stream is then rewound and
// the same bytes go to setComponentState, the host's second step of a state restore, which updates
// the controller side.
bool EditorHarness::LoadState(const std::string& path, std::string& error)
{
  std::ifstream in(path, std::ios::binary);
  if (!in)
  {
    error = "cannot read the state file " + path;
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ByteStream stream(std::move(bytes));
  if (AsHost([&] { return mComponent->setState(&stream); }) != Steinberg::kResultOk)
  {
    error = "the plug-in rejected the state in " + path;
    return false;
  }
  stream.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
  AsHost([&] { return mPlug->setComponentState(&stream); });
  return true;
}

// Both names are trimmed and compared ignoring case. The scan goes in index order, so of two
// parameters with the same title the lower index wins.
bool EditorHarness::FindParam(const std::string& title, int& paramIdx) const
{
  const std::string t = Trim(title);
  for (int i = 0; i < mPlug->NParams(); ++i)
    if (SameText(Trim(mPlug->GetParam(i)->GetName()), t))
    {
      paramIdx = i;
      return true;
    }
  return false;
}

// Acts as an edit from the editor: begin, value and end go out as a UI change, so the Handler logs
// 'b', 'p' and 'e'. The value the parameter then holds is sent back to the editor. A missing
// parameter or a non-finite value is refused.
bool EditorHarness::SetParamPlain(int paramIdx, double plain)
{
  const IParam* p = mPlug->GetParam(paramIdx);
  if (!p || !std::isfinite(plain))
    return false;
  mPlug->BeginInformHostOfParamChangeFromUI(paramIdx);
  mPlug->SendParameterValueFromUI(paramIdx, p->ToNormalized(plain));
  mPlug->EndInformHostOfParamChangeFromUI(paramIdx);
  mPlug->SendParameterValueFromDelegate(paramIdx, p->Value(), false);
  return true;
}

// The "--set " prefix is added only when the '=' is missing: "Gain" gives "--set needs
// Title=value: Gain".
bool EditorHarness::SetParam(const std::string& assignment, std::string& error)
{
  int idx = -1;
  double plain = 0.0;
  if (!ParseAssignment(assignment, idx, plain, error))
  {
    error = (assignment.find('=') == std::string::npos ? "--set " : "") + error;
    return false;
  }
  return SetParamPlain(idx, plain);
}

// A host write: the controller gets the normalized value, touch remembers it as the host's own,
// and a queue point at offset 0 carries it to the processor in the next process call.
bool EditorHarness::HostSetParam(const std::string& assignment, std::string& error)
{
  int idx = -1;
  double plain = 0.0;
  if (!ParseAssignment(assignment, idx, plain, error))
    return false;
  const IParam* p = mPlug->GetParam(idx);
  // A non-automatable parameter is refused, because a host would never send it.
  if (!p->GetCanAutomate())
  {
    error = "\"" + std::string(p->GetName()) + "\" is not automatable: a host does not send it";
    return false;
  }
  const double normalized = p->ToNormalized(plain);
  AsHost([&] { return mPlug->setParamNormalized(static_cast<Steinberg::Vst::ParamID>(idx), normalized); });
  mHandler->HostValue(static_cast<Steinberg::Vst::ParamID>(idx), normalized);
  // A later change of the same parameter replaces the earlier one: one point, at the block's start.
  Steinberg::int32 queue = 0, point = 0;
  if (Steinberg::Vst::IParamValueQueue* q = mHostChanges->addParameterData(static_cast<Steinberg::Vst::ParamID>(idx), queue))
    q->addPoint(0, normalized, point);
  // Without audio to play, a host delivers the change in a call that carries no samples.
  if (!mPlayActive || mPlay.empty() || mPlayPos >= mPlay[0].size())
  {
    if (!mActive)
      Activate(kHostRate);
    Process(nullptr, nullptr, 0);
  }
  return true;
}

// Splits at the first '='. A parameter's display texts are tried first, ignoring case, so "saw"
// can resolve to its plain value; after that, the whole text must parse as a finite number. "-6"
// is accepted, while "3dB", an empty text and "inf" are refused.
bool EditorHarness::ParseAssignment(const std::string& assignment, int& paramIdx, double& plain,
                                    std::string& error) const
{
  const size_t eq = assignment.find('=');
  if (eq == std::string::npos)
  {
    error = "needs Title=value: " + assignment;
    return false;
  }
  const std::string title = assignment.substr(0, eq), text = Trim(assignment.substr(eq + 1));
  int idx = -1;
  if (!FindParam(title, idx))
  {
    error = "no parameter titled \"" + Trim(title) + "\"";
    return false;
  }
  const IParam* p = mPlug->GetParam(idx);
  paramIdx = idx;
  for (int i = 0; i < p->NDisplayTexts(); ++i)
  {
    double v = 0.0;
    if (SameText(p->GetDisplayTextAtIdx(i, &v), text))
    {
      plain = v;
      return true;
    }
  }
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(v))
  {
    error = "\"" + text + "\" is neither a number nor a text of \"" + p->GetName() + "\"";
    return false;
  }
  plain = v;
  return true;
}

void EditorHarness::UseTestLayout()
{
  // The lambda captures the plug-in pointer and builds the gallery layout on whatever context it
  // is given.
  Kelvane3* plug = mPlug;
  plug->mLayoutFunc = [plug](IGraphics* g) { BuildControlGallery(*plug, g); };
}

void EditorHarness::UseOwnControlsLayout()
{
  Kelvane3* plug = mPlug;
  plug->mLayoutFunc = [plug](IGraphics* g) { BuildOwnControlsGallery(*plug, g); };
}

void EditorHarness::UseXferLayout()
{
  Kelvane3* plug = mPlug;
  plug->mLayoutFunc = [plug](IGraphics* g) { BuildXferGallery(*plug, g); };
}

// Null before Create, or while no editor exists.
IGraphics* EditorHarness::UI() const { return mPlug ? mPlug->GetUI() : nullptr; }

IGraphicsWindowClient* EditorHarness::Client() const
{
  IGraphics* g = UI();
  return g ? g->GetWindowClient() : nullptr;
}

// Without an editor the scale is 1, so base and window pixels coincide.
float EditorHarness::Scale() const
{
  IGraphics* g = UI();
  return g ? g->GetTotalScale() : 1.f;
}

bool EditorHarness::Open(std::string& error)
{
  // The comma gives the lambda a value for AsHost. The window opens with no parent.
  AsHost([&] { return mPlug->OpenWindow(nullptr), 0; }); // the host's IPlugView::attached
  IGraphics* g = UI();
  IGraphicsWindowClient* client = Client();
  if (!g || !client)
  {
    error = "the plug-in opened no editor";
    return false;
  }
  // The editor reads the simulated clock, so time moves only with Tick.
  g->SetClock([this] { return mNowMs; });
  // Each dialog takes the oldest queued answer. An empty queue or an empty answer means cancel,
  // and every dialog is counted, whether answered or not.
  g->SetFileDialogAnswerFunc([this](EFileAction, const char*, const char*, std::string& path) {
    ++mDialogsAsked;
    if (mAnswers.empty())
      return false;
    const std::optional<std::string> a = mAnswers.front();
    mAnswers.pop_front();
    if (!a)
      return false;
    path = *a;
    return true;
  });
  g->SetOpenURLFunc([this](const char* url) {
    mOpenedURLs.emplace_back(url);
    // Every URL is recorded; the return value reports failure when mOpenerMissing is set, as if no
    // opener existed.
    return !mOpenerMissing;
  });
  // The surface is sized in window pixels, then the harness becomes the editor's window and paints
  // it whole once.
  mSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, client->WindowWidth(), client->WindowHeight());
  client->SetWindow(this);
  mOpen = true;
  Paint(true);
  return true;
}

// Safe to call twice: the window closes only while open, and the surface is destroyed whenever one
// exists.
void EditorHarness::Close()
{
  if (mOpen)
  {
    if (IGraphicsWindowClient* client = Client())
      client->SetWindow(nullptr);
    mPlug->CloseWindow();
    mOpen = false;
  }
  if (mSurface)
  {
    cairo_surface_destroy(mSurface);
    mSurface = nullptr;
  }
}

// The editor's own request. A new surface is made at once, and the request is recorded. The size
// report is either held for DeliverSizeReport or left pending until the next event or paint; a
// non-positive size is refused.
bool EditorHarness::RequestWindowResize(int width, int height)
{
  if (width <= 0 || height <= 0)
    return false;
  // The new window: painted whole at the next paint.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (mSurface)
    cairo_surface_destroy(mSurface);
  mSurface = s;
  mNeedFull = true;
  mSizeRequests.emplace_back(width, height);
  if (mHoldSizeReports)
    mHeldSizeReports.emplace_back(width, height);
  else
    mPendingResize = std::make_pair(width, height);
  return true;
}

// Delivers one held report by index and removes it, so a script can reorder them: with held
// [(800,600),(1000,750)], delivering 1 and then 0 reports 1000×750 first. An index out of range is
// ignored.
void EditorHarness::DeliverSizeReport(size_t i)
{
  if (i >= mHeldSizeReports.size())
    return;
  const auto size = mHeldSizeReports[i];
  mHeldSizeReports.erase(mHeldSizeReports.begin() + static_cast<std::ptrdiff_t>(i));
  if (IGraphicsWindowClient* client = Client())
    client->OnWindowResized(size.first, size.second);
}

// Only the latest pending request is kept. It is cleared before it is reported, so a request made
// during OnWindowResized stays pending.
void EditorHarness::ApplyPendingResize()
{
  if (!mPendingResize)
    return;
  const auto size = *mPendingResize;
  mPendingResize.reset();
  if (IGraphicsWindowClient* client = Client())
    client->OnWindowResized(size.first, size.second);
}

// Script coordinates are base pixels and are scaled to window pixels: at scale 2, (10,20) becomes
// (20,40). The position is kept for key events.
void EditorHarness::Move(float x, float y)
{
  mMouseX = x;
  mMouseY = y;
  Client()->OnWindowMouseMove(x * Scale(), y * Scale(), IMouseMod());
  ApplyPendingResize();
}

void EditorHarness::Press(float x, float y, const IMouseMod& mod)
{
  mMouseX = x;
  mMouseY = y;
  Client()->OnWindowMouseDown(x * Scale(), y * Scale(), mod);
  ApplyPendingResize();
}

void EditorHarness::Release(float x, float y, const IMouseMod& mod)
{
  mMouseX = x;
  mMouseY = y;
  Client()->OnWindowMouseUp(x * Scale(), y * Scale(), mod);
  ApplyPendingResize();
}

// IMouseMod(L, R): the left button unless right is asked for. The move first gives the control its
// mouse-over.
void EditorHarness::Click(float x, float y, bool right)
{
  const IMouseMod mod(!right, right);
  Move(x, y);
  Press(x, y, mod);
  Release(x, y, mod);
}

// Left is forced on. The sequence is down, up, double-click, then up again.
void EditorHarness::DoubleClick(float x, float y, const IMouseMod& pressed)
{
  IMouseMod mod = pressed;
  mod.L = true;
  Move(x, y);
  Press(x, y, mod);
  Release(x, y, mod);
  Client()->OnWindowMouseDblClick(x * Scale(), y * Scale(), mod);
  ApplyPendingResize();
  Release(x, y, mod);
}

void EditorHarness::Drag(float x1, float y1, float x2, float y2, const IMouseMod& mod)
{
  Move(x1, y1);
  IMouseMod held = mod;
  held.L = true;
  Press(x1, y1, held);
  // The pointer moves on the screen: window pixels at the scale the drag started with (a rescale
  // drag changes the scale under it). Steps of at most 4 base pixels, as a pointer reports them.
  const float s = Scale();
  const float dist = std::hypot(x2 - x1, y2 - y1);
  // One step per started 4 pixels: a distance of 10 gives 3 steps at t = 1/3, 2/3 and 1; a
  // distance of zero still gives one.
  const int steps = std::max(1, static_cast<int>(std::ceil(dist / 4.f)));
  for (int i = 1; i <= steps; ++i)
  {
    const float t = static_cast<float>(i) / steps;
    Client()->OnWindowMouseMove((x1 + (x2 - x1) * t) * s, (y1 + (y2 - y1) * t) * s, held);
    ApplyPendingResize();
  }
  // Base-size pixels again for the rest of the script.
  mMouseX = x2 * s / Scale();
  mMouseY = y2 * s / Scale();
  Client()->OnWindowMouseUp(x2 * s, y2 * s, held);
  ApplyPendingResize();
}

void EditorHarness::Wheel(float x, float y, float delta, const IMouseMod& mod)
{
  Move(x, y);
  Client()->OnWindowMouseWheel(x * Scale(), y * Scale(), mod, delta);
  ApplyPendingResize();
}

// Names are matched ignoring case, and the key goes to the last pointer position. Only space
// carries a character; the others send just their virtual key.
bool EditorHarness::Key(const std::string& name, std::string& error)
{
  static const std::pair<const char*, int> kKeys[] = {
    {"Return", kVK_RETURN}, {"Enter", kVK_RETURN}, {"Escape", kVK_ESCAPE}, {"Tab", kVK_TAB},
    {"BackSpace", kVK_BACK}, {"Backspace", kVK_BACK}, {"Delete", kVK_DELETE}, {"Left", kVK_LEFT},
    {"Right", kVK_RIGHT}, {"Up", kVK_UP}, {"Down", kVK_DOWN}, {"Home", kVK_HOME}, {"End", kVK_END},
    {"space", kVK_SPACE}};
  for (const auto& k : kKeys)
    if (SameText(name, k.first))
    {
      Client()->OnWindowKeyDown(mMouseX * Scale(), mMouseY * Scale(), IKeyPress(k.second == kVK_SPACE ? " " : nullptr, k.second));
      ApplyPendingResize();
      return true;
    }
  error = "unknown key " + name;
  return false;
}

// Splits UTF-8 by lead byte: below 0x80 one byte, 110xxxxx two, 1110xxxx three, otherwise four.
// Each character is one key press, and a pending resize is applied once at the end.
void EditorHarness::Type(const std::string& text)
{
  for (size_t i = 0; i < text.size();)
  {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    const std::string ch = text.substr(i, n);
    Client()->OnWindowKeyDown(mMouseX * Scale(), mMouseY * Scale(), IKeyPress(ch.c_str()));
    i += n;
  }
  ApplyPendingResize();
}

// At most 64 steps. Each step asks the editor for the next item leading to the text: a nonzero
// wheel amount scrolls the menu at that spot, otherwise the centre of the item is clicked.
// Clicking the final item ends the search.
bool EditorHarness::ChooseMenu(const std::string& text, std::string& error)
{
  IGraphics* g = UI();
  // Each step opens a submenu or scrolls a long menu with the wheel.
  for (int step = 0; step < 64; ++step)
  {
    IRECT r;
    bool final = false;
    float wheel = 0.f;
    if (!g->FindPopupMenuItem(text.c_str(), r, final, &wheel))
    {
      error = "no open menu leads to \"" + text + "\"";
      return false;
    }
    if (wheel != 0.f)
    {
      Wheel(r.MW(), r.MH(), wheel);
      continue;
    }
    Click(r.MW(), r.MH());
    if (final)
      return true;
  }
  error = "menu \"" + text + "\" lies too deep";
  return false;
}

bool EditorHarness::LoadPlayFile(const std::string& path, std::string& error)
{
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f)
  {
    error = "cannot read the sound file " + path + ": " + sf_strerror(nullptr);
    return false;
  }
  // The rate must be 8000 to 384000 Hz, and the length below 384000 × 3600 frames, an hour at the
  // highest rate.
  const bool usable = info.channels > 0 && info.samplerate >= 8000 && info.samplerate <= 384000 && info.frames > 0 &&
                      info.frames < 384000LL * 3600;
  if (!usable)
  {
    sf_close(f);
    error = "the sound file " + path + " has no usable audio (rate 8000 to 384000 Hz, at most an hour)";
    return false;
  }
  const size_t frames = static_cast<size_t>(info.frames), channels = static_cast<size_t>(info.channels);
  std::vector<float> interleaved(frames * channels);
  const sf_count_t got = sf_readf_float(f, interleaved.data(), info.frames);
  sf_close(f);
  // Sized by the frames actually read, which may be fewer than reported.
  mPlay.assign(2, std::vector<float>(static_cast<size_t>(got > 0 ? got : 0)));
  for (size_t i = 0; i < mPlay[0].size(); ++i)
    for (size_t c = 0; c < 2; ++c)
    {
      // Mono fills both channels, since min(1, 0) picks channel 0; of more than two channels only
      // the first two play. Non-finite samples become silence.
      const float v = interleaved[i * channels + std::min(c, channels - 1)];
      mPlay[c][i] = std::isfinite(v) ? v : 0.f;
    }
  mPlayRate = info.samplerate;
  mPlayPos = 0;
  // Playback time counts from the current simulated clock. Processing starts at the file's own
  // rate.
  mPlayStartMs = mNowMs;
  Activate(mPlayRate);
  AsHost([&] { return mPlug->setProcessing(true); });
  mPlayActive = true;
  return true;
}

// Processing stops and the component is deactivated before setupProcessing, which VST3 expects on
// an inactive component. The block maximum of 256 matches PlayTick's blocks, and processing is
// left off.
void EditorHarness::Activate(double sampleRate)
{
  if (mPlayActive)
    AsHost([&] { return mPlug->setProcessing(false); });
  mPlayActive = false;
  if (mActive)
    AsHost([&] { return mComponent->setActive(false); });
  Steinberg::Vst::ProcessSetup setup{};
  setup.processMode = Steinberg::Vst::kRealtime;
  setup.symbolicSampleSize = Steinberg::Vst::kSample32;
  setup.maxSamplesPerBlock = 256;
  setup.sampleRate = sampleRate;
  AsHost([&] { return mPlug->setupProcessing(setup); });
  AsHost([&] { return mComponent->setActive(true); });
  mActive = true;
}

// Two stereo inputs, in[0..1] and in[2..3], and one stereo output. Null buffers with n of 0 make a
// call that carries only parameter changes, which are passed only when some are queued and are
// cleared afterwards, so each is delivered once.
void EditorHarness::Process(float* const* in, float* const* out, int n)
{
  Steinberg::Vst::AudioBusBuffers buses[3]{};
  buses[0].numChannels = 2;
  buses[0].channelBuffers32 = const_cast<float**>(in);
  buses[1].numChannels = 2;
  buses[1].channelBuffers32 = in ? const_cast<float**>(in + 2) : nullptr;
  buses[2].numChannels = 2;
  buses[2].channelBuffers32 = const_cast<float**>(out);
  Steinberg::Vst::ProcessData data{};
  data.processMode = Steinberg::Vst::kRealtime;
  data.symbolicSampleSize = Steinberg::Vst::kSample32;
  data.numSamples = n;
  data.numInputs = in ? 2 : 0;
  data.numOutputs = out ? 1 : 0;
  data.inputs = in ? &buses[0] : nullptr;
  data.outputs = out ? &buses[2] : nullptr;
  data.inputParameterChanges = mHostChanges->getParameterCount() == 0 ? nullptr : mHostChanges;
  AsHost([&] { return mPlug->process(data); });
  mHostChanges->clear();
}

// Ticks are 20 ms: at 48000 Hz a tick is 960 samples, so 2000 samples left take ceil(2.08) = 3
// ticks.
int EditorHarness::PlayTicksLeft() const
{
  if (!mPlayActive || mPlay.empty())
    return 0;
  const double perTick = mPlayRate * 0.02;
  return static_cast<int>(std::ceil(static_cast<double>(mPlay[0].size() - mPlayPos) / perTick));
}

// Processes up to the sample that the clock reaches at the end of this tick. At 48000 Hz, with
// start and now both 0, the end is 960: blocks of 256, 256, 256 and 192. The second input gets
// silence, and the output is discarded.
void EditorHarness::PlayTick()
{
  if (!mPlayActive || mPlay.empty())
    return;
  const size_t total = mPlay[0].size();
  const size_t end = std::min(total, static_cast<size_t>(std::llround((mNowMs - mPlayStartMs + 20.0) * 0.001 * mPlayRate)));
  std::vector<float> silence(256, 0.f), out[2] = {std::vector<float>(256), std::vector<float>(256)};
  while (mPlayPos < end)
  {
    const int n = static_cast<int>(std::min<size_t>(256, end - mPlayPos));
    float* in[4] = {mPlay[0].data() + mPlayPos, mPlay[1].data() + mPlayPos, silence.data(), silence.data()};
    float* outs[2] = {out[0].data(), out[1].data()};
    Process(in, outs, n);
    mPlayPos += static_cast<size_t>(n);
  }
}

// Order per tick: audio up to the tick's end, the clock forward, the plug-in's timer, any pending
// resize, then the window's frame work and a paint.
void EditorHarness::Tick(int n)
{
  for (int i = 0; i < n; ++i)
  {
    PlayTick();
    mNowMs += 20.0;
    mPlug->onTimer();
    ApplyPendingResize();
    // The window's frame timer: the frame work, then a paint of what is dirty, as a host's window
    // shows it (controls that place their handles while drawing are hit where they were drawn).
    IGraphicsWindowClient* client = Client();
    const bool due = client && client->OnWindowFrame();
    ApplyPendingResize();
    if (due || mInvalidated || mNeedFull)
      PaintSurface(mNeedFull);
  }
}

// Frame work first, then a paint, so a paint asked for from outside Tick also shows the current
// frame.
bool EditorHarness::Paint(bool full)
{
  IGraphicsWindowClient* client = Client();
  if (!client || !mSurface)
    return false;
  ApplyPendingResize();
  client->OnWindowFrame();
  return PaintSurface(full);
}

// A size change that has been delivered leaves the surface at the old size; it is remade and
// painted whole. Both dirty flags are cleared after each paint.
bool EditorHarness::PaintSurface(bool full)
{
  IGraphicsWindowClient* client = Client();
  if (!client || !mSurface)
    return false;
  ApplyPendingResize();
  // A window of another size was made: it has everything to paint.
  if (cairo_image_surface_get_width(mSurface) != client->WindowWidth() ||
      cairo_image_surface_get_height(mSurface) != client->WindowHeight())
  {
    cairo_surface_destroy(mSurface);
    mSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, client->WindowWidth(), client->WindowHeight());
    full = true;
  }
  full = full || mNeedFull;
  cairo_t* cr = cairo_create(mSurface);
  const bool painted = client->PaintWindow(cr, full);
  cairo_destroy(cr);
  cairo_surface_flush(mSurface);
  mInvalidated = false;
  mNeedFull = false;
  return painted;
}

// Paints what is dirty first, so the picture shows the current state.
bool EditorHarness::WritePNG(const std::string& path, std::string& error)
{
  Paint(false);
  if (!mSurface || cairo_surface_write_to_png(mSurface, path.c_str()) != CAIRO_STATUS_SUCCESS)
  {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

// One tab-separated line: name, plain value, then the display text with its label.
void EditorHarness::PrintParam(int paramIdx, std::ostream& out) const
{
  const IParam* p = mPlug->GetParam(paramIdx);
  WDL_String display;
  p->GetDisplayWithLabel(display);
  out << p->GetName() << '\t' << Number(p->Value()) << '\t' << display.Get() << '\n';
}

// Double-click and drag hold the left button plus the step's modifiers; the wheel holds no button.
// Wait counts milliseconds rounded up to ticks: 30 gives 2 ticks, 0 gives none. An empty Answer
// queues a cancel.
bool EditorHarness::RunStep(const k3::ScriptStep& s, std::ostream& out, std::string& error)
{
  using k3::EScriptAction;
  const IMouseMod mods(true, false, s.shift, s.ctrl, s.alt);
  switch (s.action)
  {
    case EScriptAction::Click: Click(s.x, s.y); return true;
    case EScriptAction::DClick: DoubleClick(s.x, s.y, mods); return true;
    case EScriptAction::RClick: Click(s.x, s.y, true); return true;
    case EScriptAction::Drag: Drag(s.x, s.y, s.x2, s.y2, mods); return true;
    case EScriptAction::Wheel: Wheel(s.x, s.y, s.delta, IMouseMod(false, false, s.shift, s.ctrl, s.alt)); return true;
    case EScriptAction::Hover: Move(s.x, s.y); return true;
    case EScriptAction::Type: Type(s.text); return true;
    case EScriptAction::Key: return Key(s.text, error);
    case EScriptAction::Menu: return ChooseMenu(s.text, error);
    case EScriptAction::Answer:
      QueueAnswer(s.text.empty() ? std::nullopt : std::optional<std::string>(s.text));
      return true;
    case EScriptAction::Tick: Tick(s.count); return true;
    case EScriptAction::Shot: return WritePNG(s.text, error);
    case EScriptAction::Param:
    {
      int idx = -1;
      if (!FindParam(s.text, idx))
      {
        error = "no parameter titled \"" + s.text + "\"";
        return false;
      }
      PrintParam(idx, out);
      return true;
    }
    case EScriptAction::Wait: Tick((s.count + 19) / 20); return true;
    case EScriptAction::Host: return HostSetParam(s.text, error);
    case EScriptAction::Load: return LoadState(s.text, error);
  }
  return true;
}

// Stops at the first failing step and prefixes its error with that step's script line.
bool EditorHarness::RunScript(const std::vector<k3::ScriptStep>& steps, std::ostream& out, std::string& error)
{
  for (const auto& s : steps)
    if (!RunStep(s, out, error))
    {
      error = "script line " + std::to_string(s.line) + ": " + error;
      return false;
    }
  return true;
}

// One line per control: index, class, tag, parameter of its first value, rectangle, hidden,
// disabled and escaped shown text. Index -1 is the corner resizer, -2 the message box and -3 the
// text entry, each listed only while present or showing.
void EditorHarness::PrintControls(std::ostream& out) const
{
  IGraphics* g = UI();
  if (!g)
    return;
  auto line = [&out](int index, const IControl& c) {
    const IRECT& r = c.GetRECT();
    char rect[128];
    std::snprintf(rect, sizeof(rect), "%.2f\t%.2f\t%.2f\t%.2f", r.L, r.T, r.R, r.B);
    out << index << '\t' << ClassName(c) << '\t' << c.GetTag() << '\t' << c.GetParamIdx(0) << '\t' << rect << '\t'
        << (c.IsHidden() ? 1 : 0) << '\t' << (c.IsDisabled() ? 1 : 0) << '\t' << Escaped(c.GetShownText()) << '\n';
  };
  for (int i = 0; i < g->NControls(); ++i)
    line(i, *g->GetControl(i));
  if (const IControl* resizer = g->GetCornerResizer())
    line(-1, *resizer);
  if (g->ShowingMessageBox())
    line(-2, *g->GetMessageBoxControl());
  if (g->ShowingTextEntry())
    line(-3, *g->GetTextEntryControl());
}

} // namespace k3shot
