#include "Session.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "HostError.h"
#include "Options.h"

namespace k3host {

Session::Session(const std::string& bundle)
{
    mModule = Module::load(bundle);
    mHost = IPtr<HostApplication>::adopt(new HostApplication);
    mModule->setHostContext(static_cast<Vst::IHostApplication*>(mHost.get()));
    mClass = mModule->firstClass(Vst::kVstAudioEffectClass);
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
    mPlugin.reset();
    mHost->clearRunLoop();
    mModule->setHostContext(nullptr);
    mHost.reset();
    mModule.reset();
}

const std::vector<ParamRecord>& Session::parameters()
{
    if (!mParamsRead) {
        mParams = mPlugin->parameters();
        mParamsRead = true;
    }
    return mParams;
}

const ParamRecord& Session::findParameter(const std::string& name)
{
    const std::vector<ParamRecord>& params = parameters();
    if (name.size() > 1 && name[0] == '#') {
        double id = 0;
        if (parseNumber(name.substr(1), id))
            for (const ParamRecord& p : params)
                if (p.id == id) return p;
        throw HostError("unknown parameter id " + name);
    }
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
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

double Session::normalizedFromPlain(const ParamRecord& p, const std::string& plain)
{
    if (p.flags & Vst::ParameterInfo::kIsReadOnly)
        throw HostError("parameter \"" + p.title + "\" is read-only (the plug-in reports it)");
    Vst::IEditController* ctl = mPlugin->controller();
    double value = 0, normalized = 0;
    if (parseNumber(plain, value)) {
        normalized = ctl->plainParamToNormalized(p.id, value);
    } else if (p.stepCount > 0) {
        // Discrete parameters also take their display texts ("On", a mode name).
        Vst::String128 text{};
        k3::vst3::copyUtf8ToUtf16(text, plain.c_str());
        if (ctl->getParamValueByString(p.id, text, normalized) != kResultOk)
            throw HostError("bad value \"" + plain + "\" for parameter \"" + p.title + "\"");
    } else {
        throw HostError("bad value \"" + plain + "\" for parameter \"" + p.title + "\" (a number is needed)");
    }
    if (!std::isfinite(normalized))
        throw HostError("the plug-in cannot convert " + plain + " for parameter \"" + p.title + "\"");
    return std::clamp(normalized, 0.0, 1.0);
}

} // namespace k3host
