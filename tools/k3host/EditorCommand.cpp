// `k3host editor`: opens a plug-in's own editor in an X11 window, optionally plays a script of real
// input events into it and saves what the window shows.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "Commands.h"
#include "EditorHost.h"
#include "EditorScript.h"
#include "HostError.h"
#include "Options.h"
#include "Session.h"

namespace k3host {

namespace {

// Time for the window to appear and the editor to paint before anything else happens.
constexpr double kSettleMs = 300;
// After each input step: time for the plug-in to take the events and redraw.
constexpr double kStepMs = 40;

// A press and release at one point, with pauses between, so the plug-in sees the motion, the press
// and the release as separate events; with kStepMs 40 a click takes about 20 + 20 + 40 = 80 ms of
// run loop.
void click(EditorHost& e, float x, float y, unsigned int b)
{
    e.pointerTo(x, y);
    e.pump(kStepMs / 2);
    e.button(b, true);
    e.pump(kStepMs / 2);
    e.button(b, false);
    e.pump(kStepMs);
}

// The modifier keys a step names, held around its buttons.
std::vector<unsigned long> modifierKeys(const k3::ScriptStep& s)
{
    // Order is shift, ctrl, alt; holdKeys releases them in reverse.
    std::vector<unsigned long> mods;
    if (s.shift) mods.push_back(XK_Shift_L);
    if (s.ctrl) mods.push_back(XK_Control_L);
    if (s.alt) mods.push_back(XK_Alt_L);
    return mods;
}

// Presses in list order and releases in reverse, so two calls around a step nest the keys as a
// person would; an empty list does nothing.
void holdKeys(EditorHost& e, const std::vector<unsigned long>& mods, bool down)
{
    if (down)
        for (unsigned long m : mods) e.key(m, true);
    else
        for (auto it = mods.rbegin(); it != mods.rend(); ++it) e.key(*it, false);
}

// Presses button 1 at (x, y) with the modifiers held, moves in kSteps equal steps to (x2, y2),
// then releases the button before the modifiers; e.g. from (0,0) to (120,60) the pointer visits
// (10,5), (20,10) … (120,60), 10 ms apart.
void drag(EditorHost& e, const k3::ScriptStep& s)
{
    const std::vector<unsigned long> mods = modifierKeys(s);
    e.pointerTo(s.x, s.y);
    e.pump(kStepMs / 2);
    holdKeys(e, mods, true);
    e.button(1, true);
    e.pump(kStepMs / 2);
    constexpr int kSteps = 12;
    // Starting at 1 makes the first move leave the press point, and ending at kSteps lands the
    // last one exactly on (x2, y2).
    for (int i = 1; i <= kSteps; ++i) {
        const float t = static_cast<float>(i) / kSteps;
        e.pointerTo(s.x + (s.x2 - s.x) * t, s.y + (s.y2 - s.y) * t);
        e.pump(kStepMs / 4);
    }
    e.button(1, false);
    holdKeys(e, mods, false);
    e.pump(kStepMs);
}

void printParameter(Session& s, const std::string& title)
{
    const ParamRecord& p = s.findParameter(title);
    Vst::IEditController* ctl = s.plugin().controller();
    const double normalized = ctl->getParamNormalized(p.id);
    std::printf("%s\t%.6g\t%s\n", p.title.c_str(), ctl->normalizedParamToPlain(p.id, normalized),
                s.plugin().displayText(p.id, normalized).c_str());
    // Flushed at once, so a reader of the pipe sees each line while the script runs rather than at
    // exit.
    std::fflush(stdout);
}

// A `host` line's parameter and normalised value, checked before the window opens.
struct HostChange {
    Vst::ParamID id = 0;
    double normalized = 0;
};

HostChange hostChange(Session& session, const k3::ScriptStep& s)
{
    // Splits at the last '=', so a title may contain '='; e.g. "Mix=Dry=0.5" names "Mix=Dry" with
    // the value "0.5".
    const size_t eq = s.text.rfind('=');
    const std::string value = s.text.substr(eq + 1);
    const ParamRecord& p = session.findParameter(s.text.substr(0, eq));
    return {p.id, session.normalizedFromPlain(p, value)};
}

// As a host's automation: the controller now, the processor in a process call without samples
// (the plug-in is set up and activated for it the first time).
void sendHostChange(Session& session, const HostChange& c)
{
    Plugin& plugin = session.plugin();
    {
        // Names the running plug-in call while in scope; restartComponent reads it to warn about
        // restarts asked for inside that call.
        PluginCall call("setParamNormalized");
        plugin.controller()->setParamNormalized(c.id, c.normalized);
    }
    // Processing is set up and activated only once, at 48 kHz and 256-sample blocks; later host
    // lines reuse the active plug-in.
    if (!plugin.active()) {
        plugin.setupProcessing(48000, 256, Vst::kRealtime);
        plugin.activate();
    }
    // One queue with room for one point: the change sits at offset 0 of a process call that
    // carries only parameter changes.
    auto changes = IPtr<ParameterChanges>::adopt(new ParameterChanges(1, 1));
    int32 qi = 0, pi = 0;
    // When no queue is given, the process call still goes out, without the point.
    if (Vst::IParamValueQueue* q = changes->addParameterData(c.id, qi)) q->addPoint(0, c.normalized, pi);
    Vst::ProcessData data{};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.inputParameterChanges = changes.get();
    {
        PluginCall call("process");
        plugin.processor()->process(data);
    }
}

void loadState(Session& session, const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    // An unreadable file becomes a HostError, which ends the script run.
    if (!f) throw HostError("cannot read the state file " + path);
    const std::vector<uint8> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    session.plugin().loadState(bytes);
}

void runStep(Session& session, EditorHost& e, const k3::ScriptStep& s)
{
    using A = k3::EScriptAction;
    switch (s.action) {
    // X button 1 is the left button and 3 the right.
    case A::Click: click(e, s.x, s.y, 1); break;
    case A::RClick: click(e, s.x, s.y, 3); break;
    // Two press and release pairs 5 ms apart, close enough to count as a double-click; the
    // modifiers are held around both.
    case A::DClick: {
        e.pointerTo(s.x, s.y);
        e.pump(kStepMs / 2);
        const std::vector<unsigned long> mods = modifierKeys(s);
        holdKeys(e, mods, true);
        for (int i = 0; i < 2; ++i) {
            e.button(1, true);
            e.pump(5);
            e.button(1, false);
            e.pump(5);
        }
        holdKeys(e, mods, false);
        e.pump(kStepMs);
        break;
    }
    case A::Hover:
        e.pointerTo(s.x, s.y);
        e.pump(kStepMs);
        break;
    case A::Drag: drag(e, s); break;
    case A::Wheel: {
        e.pointerTo(s.x, s.y);
        e.pump(kStepMs / 2);
        // Each notch is a press and release of X button 4 (up) or 5 (down); the count is |delta|
        // rounded, at least one, so delta 2.6 gives 3 notches of button 4 and -0.2 gives one of
        // button 5.
        const long notches = std::max(1L, std::lround(std::fabs(s.delta)));
        const std::vector<unsigned long> mods = modifierKeys(s);
        holdKeys(e, mods, true);
        for (long i = 0; i < notches; ++i) {
            e.button(s.delta > 0 ? 4 : 5, true);
            e.button(s.delta > 0 ? 4 : 5, false);
            e.pump(5);
        }
        holdKeys(e, mods, false);
        e.pump(kStepMs);
        break;
    }
    case A::Type:
        e.typeText(s.text);
        e.pump(kStepMs);
        break;
    case A::Key: {
        // Only "Return" and "Escape" are matched by name; any other text sends Tab.
        const unsigned long ks = s.text == "Return" ? XK_Return : s.text == "Escape" ? XK_Escape : XK_Tab;
        e.key(ks, true);
        e.key(ks, false);
        e.pump(kStepMs);
        break;
    }
    // A tick counts as 20 ms of run loop, so 5 ticks pump 100 ms; Wait takes its count in
    // milliseconds.
    case A::Tick: e.pump(20.0 * s.count); break;
    case A::Wait: e.pump(s.count); break;
    case A::Shot: e.screenshot(s.text); break;
    case A::Param: printParameter(session, s.text); break;
    case A::Host:
        sendHostChange(session, hostChange(session, s));
        e.pump(kStepMs);
        break;
    case A::Load:
        loadState(session, s.text);
        e.pump(kStepMs);
        break;
    case A::Menu:
    case A::Answer: break; // refused before the window opens
    }
}

} // namespace

int commandEditor(int argc, char** argv)
{
    const Options o = Options::parse(argc, argv, 2, {"--seconds", "--screenshot", "--script", "--reopen", "--run-loop"}, {});
    if (o.positional.size() != 1)
        throw UsageError("usage: k3host editor BUNDLE [options]   (k3host editor --help)");
    // -1 stands for no --seconds; a given value must lie in 0..86400, and the negated test also
    // rejects NaN.
    const double seconds = o.number("--seconds", -1);
    if (o.has("--seconds") && !(seconds >= 0 && seconds <= 86400))
        throw UsageError("editor needs 0 <= seconds <= 86400");
    const double reopen = o.number("--reopen", 0);
    // Must be a whole number in 0..1000: 2.5 or -1 is a usage error.
    if (!(reopen >= 0 && reopen <= 1000) || reopen != std::floor(reopen))
        throw UsageError("--reopen needs a whole number from 0 to 1000");

    std::vector<k3::ScriptStep> steps;
    if (o.has("--script")) {
        std::string error;
        // The script is loaded and its menu and answer steps refused before any plug-in is loaded.
        if (!k3::LoadEditorScript(o.last("--script", ""), steps, error)) throw HostError(error);
        for (const k3::ScriptStep& s : steps)
            if (s.action == k3::EScriptAction::Menu || s.action == k3::EScriptAction::Answer)
                throw HostError("script line " + std::to_string(s.line) + ": '" +
                                (s.action == k3::EScriptAction::Menu ? "menu" : "answer") +
                                "' needs the editor's own menus and file dialogs, which only k3shot reaches; "
                                "k3host sends real input events only");
    }

    Session session(o.positional[0], contextRunLoopOption(o));
    // A host line that names no parameter or value the plug-in takes ends before the window opens.
    for (const k3::ScriptStep& s : steps)
        if (s.action == k3::EScriptAction::Host) {
            try {
                // Run only for its checks; the result is dropped and worked out again when the
                // step runs.
                hostChange(session, s);
            } catch (const HostError& err) {
                throw HostError("script line " + std::to_string(s.line) + ": " + err.what());
            }
        }
    EditorHost editor(session.plugin().controller(), session.host(), "k3host: " + session.audioClass().name);
    // Open and close first as often as asked: a plug-in's view must survive it.
    for (int i = 0; i < static_cast<int>(reopen); ++i) {
        editor.open();
        editor.pump(20);
        editor.close();
    }
    editor.open();
    std::printf("editor %dx%d\n", editor.width(), editor.height());
    std::fflush(stdout);
    // The first script step waits for the settle time so the editor has painted.
    editor.pump(kSettleMs);

    for (const k3::ScriptStep& s : steps) {
        // Once the user closes the window, the remaining steps are skipped.
        if (editor.closedByUser()) break;
        runStep(session, editor, s);
    }
    // With --seconds the editor runs that long after the script; without it, a run with neither
    // screenshot nor script waits for the user, and otherwise goes straight on.
    if (seconds >= 0)
        editor.pump(seconds * 1000.0);
    else if (!o.has("--screenshot") && !o.has("--script"))
        editor.runUntilClosed();
    // Taken after the script and any waiting; it throws if the user closed the window.
    if (o.has("--screenshot")) editor.screenshot(o.last("--screenshot", ""));
    editor.close();
    return 0;
}

} // namespace k3host
