/*
 * Loads a bundle, gives it a host context and builds one instance of its first audio effect class,
 * then turns names and values typed by a user into parameter ids and normalised values. The
 * constructor sets the run-loop choice and the host context before the instance exists, and the
 * destructor clears them only after the instance is gone. The parameter list is read from the
 * plug-in on first use and cached. Lookups and conversions work from that cached list together
 * with live calls to the controller, and report failures as HostError with messages meant for the
 * command line.
 */
#include "Session.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "HostError.h"
#include "Options.h"

namespace k3host {

// The run-loop choice is applied before the host context reaches the module, so the instance
// created below already sees it.
Session::Session(const std::string& bundle, bool contextRunLoop)
{
    mModule = Module::load(bundle);
    mHost = IPtr<HostApplication>::adopt(new HostApplication);
    mHost->setContextRunLoop(contextRunLoop);
    mModule->setHostContext(static_cast<Vst::IHostApplication*>(mHost.get()));
    mClass = mModule->firstClass(Vst::kVstAudioEffectClass);
    // A throwing constructor never reaches the destructor, so the run loop and the module's host
    // context are cleared here before rethrowing; the smart pointers release the host and the
    // module.
    try {
        mPlugin = std::make_unique<Plugin>(*mModule, mClass, mHost.get());
    } catch (...) {
        mHost->clearRunLoop();
        mModule->setHostContext(nullptr);
        throw;
    }
}

Session::~Session()
{
    // The constructor's steps in reverse: the instance goes before the run loop and host context
    // it may use, and the module goes last.
    mPlugin.reset();
    mHost->clearRunLoop();
    mModule->setHostContext(nullptr);
    mHost.reset();
    mModule.reset();
}

const std::vector<ParamRecord>& Session::parameters()
{
    // Read once and cached, so parameters the plug-in adds or changes later are not seen.
    if (!mParamsRead) {
        mParams = mPlugin->parameters();
        mParamsRead = true;
    }
    return mParams;
}

namespace {

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

} // namespace

const ParamRecord& Session::findParameter(const std::string& name)
{
    const std::vector<ParamRecord>& params = parameters();
    // A lone "#" is treated as a title. "#3" matches id 3. A text after "#" that is not a number,
    // or an id that no parameter has, throws.
    if (name.size() > 1 && name[0] == '#') {
        double id = 0;
        if (parseNumber(name.substr(1), id))
            for (const ParamRecord& p : params)
                if (p.id == id) return p;
        throw HostError("unknown parameter id " + name);
    }
    // Pass 0 compares titles exactly and pass 1 ignores case, so a single exact match wins. With
    // titles "Gain" (#0) and "GAIN" (#5), "Gain" finds #0, while "gain" matches both in pass 1 and
    // throws an error naming "#0, #5".
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<const ParamRecord*> hits;
        for (const ParamRecord& p : params)
            if (pass == 0 ? p.title == name : lower(p.title) == lower(name)) hits.push_back(&p);
        if (hits.size() == 1) return *hits[0];
        if (hits.size() > 1) {
            std::string ids;
            for (const ParamRecord* p : hits) ids += (ids.empty() ? "#" : ", #") + std::to_string(p->id);
            throw HostError("parameter title \"" + name + "\" is ambiguous (" + ids + "); name it by id");
        }
    }
    throw HostError("unknown parameter \"" + name + "\"");
}

double Session::plainValue(const ParamRecord& p, double normalized)
{
    return mPlugin->controller()->normalizedParamToPlain(p.id, normalized);
}

std::vector<std::string> Session::choices(const ParamRecord& p)
{
    constexpr int32 kMaxChoices = 256;
    std::vector<std::string> texts;
    // Only list parameters with 1 to 255 steps get texts; any other parameter gives an empty list,
    // and callers treat that as having no choices.
    if (!(p.flags & Vst::ParameterInfo::kIsList) || p.stepCount < 1 || p.stepCount >= kMaxChoices) return texts;
    // There are stepCount + 1 texts. For example, stepCount 2 asks for the texts at 0, 0.5 and 1.
    for (int32 i = 0; i <= p.stepCount; ++i) texts.push_back(mPlugin->displayText(p.id, double(i) / p.stepCount));
    return texts;
}

double Session::normalizedFromPlain(const ParamRecord& p, const std::string& plain)
{
    const std::string named = "parameter \"" + p.title + "\"";
    // Flags are checked before any conversion, so even a valid value is refused for these
    // parameters.
    if (p.flags & Vst::ParameterInfo::kIsReadOnly) throw HostError(named + " is read-only (the plug-in reports it)");
    if (!(p.flags & Vst::ParameterInfo::kCanAutomate))
        throw HostError(named + " cannot be set by a host (the plug-in marks it as not automatable): load it with a "
                        "state file (--state-in FILE) or set it in the plug-in's editor");
    Vst::IEditController* ctl = mPlugin->controller();
    double value = 0, normalized = 0;
    if (parseNumber(plain, value)) {
        const double a = plainValue(p, 0.0), b = plainValue(p, 1.0);
        // The min and max cover ranges whose plain value falls as the normalised value rises. The
        // slack allows for rounding: for a range of 0..2 the slack is 2e-9, so 2.000000001 passes
        // unchanged, while 2.5 is clamped to 2 with a warning. If a bound is not finite, no range
        // check is made.
        const double lo = std::min(a, b), hi = std::max(a, b), slack = 1e-9 * (hi - lo);
        if (std::isfinite(lo) && std::isfinite(hi) && (value < lo - slack || value > hi + slack)) {
            const double clamped = std::clamp(value, lo, hi);
            warn(p.title + "=" + plain + " is outside " + formatNumber(lo) + ".." + formatNumber(hi) +
                 (p.units.empty() || p.units == " " ? "" : " " + p.units) + "; clamped to " + formatNumber(clamped));
            value = clamped;
        }
        normalized = ctl->plainParamToNormalized(p.id, value);
    } else {
        // A text counts when the plug-in takes it and shows the value by that text: some plug-ins
        // answer any text with a value.
        Vst::String128 text{};
        k3::vst3::copyUtf8ToUtf16(text, plain.c_str());
        if (ctl->getParamValueByString(p.id, text, normalized) != kResultOk ||
            lower(mPlugin->displayText(p.id, normalized)) != lower(plain)) {
            std::string list;
            for (const std::string& c : choices(p)) list += (list.empty() ? "" : ", ") + c;
            throw HostError("bad value \"" + plain + "\" for " + named +
                            (list.empty() ? " (a number or one of its display texts is needed)"
                                          : "; its choices are " + list));
        }
    }
    // The controller's answer is checked last. A finite result is clamped into 0..1 even if the
    // plug-in returns a value just outside it.
    if (!std::isfinite(normalized))
        throw HostError("the plug-in cannot convert " + plain + " for " + named);
    return std::clamp(normalized, 0.0, 1.0);
}

} // namespace k3host
