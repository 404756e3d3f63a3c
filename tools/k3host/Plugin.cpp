/*
 * Creates one plug-in instance from a module's factory and drives it through the host lifecycle.
 * The constructor creates and initialises the component, then connectParts finds the audio
 * processor and the edit controller (queried from the component itself, or created from the
 * controller class and initialised), installs a ComponentHandler and cross-connects the two
 * connection points. The flags mComponentInitialized, mControllerInitialized, mActive and
 * mProcessing record which steps succeeded, so teardown undoes exactly those in reverse order,
 * from the destructor or from a failed constructor. Processing is expected in the order
 * setupProcessing, activate, startProcessing, then stopProcessing and deactivate.
 */
#include "Plugin.h"

#include "CrashGuard.h"
#include "HostError.h"

namespace k3host {

using k3::vst3::toUtf8;

namespace {

// Turns a result code into short words for error messages; any code not listed, kResultOk
// included, is shown as "result " followed by its numeric value.
std::string resultText(tresult r)
{
    switch (r) {
    case kNoInterface: return "no interface";
    case kResultFalse: return "false";
    case kInvalidArgument: return "invalid argument";
    case kNotImplemented: return "not implemented";
    case kInternalError: return "internal error";
    case kNotInitialized: return "not initialized";
    case kOutOfMemory: return "out of memory";
    default: return "result " + std::to_string(r);
    }
}

} // namespace

Plugin::Plugin(Module& module, const ClassRecord& cls, HostApplication* host) : mModule(module)
{
    Stage stage("creating and initialising the plug-in");
    IPluginFactory* factory = module.factory();
    void* obj = nullptr;
    tresult r = factory->createInstance(cls.cid.data, Vst::IComponent::iid, &obj);
    if (r != kResultOk || !obj)
        throw HostError("the factory cannot create \"" + cls.name + "\" (" + resultText(r) + ")");
    // adopt takes over the reference that createInstance handed back, without adding a second one.
    mComponent = IPtr<Vst::IComponent>::adopt(static_cast<Vst::IComponent*>(obj));

    {
        PluginCall call("initialize");
        r = mComponent->initialize(static_cast<Vst::IHostApplication*>(host));
    }
    if (r != kResultOk) {
        // A failed initialize is released at once, without terminate.
        mComponent.reset();
        throw HostError("the plug-in failed to initialize (" + resultText(r) + ")");
    }
    // Set only after initialize succeeded, so teardown calls terminate only on a component that
    // was initialised.
    mComponentInitialized = true;
    // The destructor does not run for a constructor that throws, so teardown here releases
    // whatever connectParts built before rethrowing.
    try {
        connectParts(host);
    } catch (...) {
        teardown();
        throw;
    }
}

void Plugin::connectParts(HostApplication* host)
{
    IPluginFactory* factory = mModule.factory();
    void* obj = nullptr;
    // The processor interface is mandatory; without it construction fails and the component is
    // torn down.
    mProcessor = IPtr<Vst::IAudioProcessor>::query(mComponent.get());
    if (!mProcessor) throw HostError("the plug-in has no audio processor interface");

    // Single-component plug-ins answer the controller interface themselves.
    mController = IPtr<Vst::IEditController>::query(mComponent.get());
    if (!mController) {
        TUID controllerCid{};
        // A controller class is tried only when the component reports one with kResultTrue and a
        // valid id; otherwise the plug-in runs without a controller and the methods that need one
        // throw through requireController.
        if (mComponent->getControllerClassId(controllerCid) == kResultTrue && FUID(controllerCid).isValid()) {
            obj = nullptr;
            if (factory->createInstance(controllerCid, Vst::IEditController::iid, &obj) == kResultOk && obj) {
                mController = IPtr<Vst::IEditController>::adopt(static_cast<Vst::IEditController*>(obj));
                PluginCall call("initialize");
                // A separate controller that fails to initialise is dropped and construction
                // carries on without it.
                if (mController->initialize(static_cast<Vst::IHostApplication*>(host)) != kResultOk) {
                    mController.reset();
                } else {
                    mSeparateController = true;
                    mControllerInitialized = true;
                }
            }
        }
    }

    // The handler exists even without a controller, so handler() is never null after construction.
    mHandler = IPtr<ComponentHandler>::adopt(new ComponentHandler);
    if (mController) {
        PluginCall call("setComponentHandler");
        mController->setComponentHandler(mHandler.get());
    }

    if (mSeparateController) {
        mComponentCP = IPtr<Vst::IConnectionPoint>::query(mComponent.get());
        mControllerCP = IPtr<Vst::IConnectionPoint>::query(mController.get());
        // Both sides are connected to each other; if either lacks the interface, both pointers are
        // dropped so teardown does not try to disconnect.
        if (mComponentCP && mControllerCP) {
            mComponentCP->connect(mControllerCP.get());
            mControllerCP->connect(mComponentCP.get());
        } else {
            mComponentCP.reset();
            mControllerCP.reset();
        }
        // Gives the freshly created controller the component's current state, as it would after
        // loadState.
        syncControllerFromComponent();
    }
}

Plugin::~Plugin() { teardown(); }

void Plugin::teardown()
{
    Stage stage("shutting the plug-in down");
    // Each step runs only if its flag shows it happened, so a partly built plug-in is shut down
    // safely; the flags are cleared afterwards so a second call does nothing to the plug-in.
    if (mProcessing) {
        PluginCall call("setProcessing");
        mProcessor->setProcessing(false);
    }
    mProcessing = false;
    if (mActive) {
        PluginCall call("setActive");
        mComponent->setActive(false);
    }
    mActive = false;
    if (mComponentCP && mControllerCP) {
        mComponentCP->disconnect(mControllerCP.get());
        mControllerCP->disconnect(mComponentCP.get());
    }
    mComponentCP.reset();
    mControllerCP.reset();
    PluginCall call("terminate");
    // The handler is detached before terminate so the controller cannot call back into it while
    // shutting down.
    if (mController) mController->setComponentHandler(nullptr);
    if (mComponentInitialized) mComponent->terminate();
    if (mControllerInitialized) mController->terminate();
    mComponentInitialized = mControllerInitialized = false;
    mProcessor.reset();
    mComponent.reset();
    mController.reset();
}

void Plugin::syncControllerFromComponent()
{
    PluginCall call("setComponentState");
    auto stream = IPtr<MemoryStream>::adopt(new MemoryStream);
    // If the component cannot write its state the controller is simply left unsynchronised; the
    // stream is rewound so the controller reads from its start.
    if (mComponent->getState(stream.get()) == kResultOk) {
        stream->rewind();
        mController->setComponentState(stream.get());
    }
}

std::vector<BusRecord> Plugin::audioBuses() const
{
    Stage stage("reading the buses");
    std::vector<BusRecord> out;
    // Input buses come first, then output buses; a bus whose info cannot be read is skipped, so
    // positions in the result need not match the plug-in's bus indexes.
    for (int32 dir : {Vst::kInput, Vst::kOutput}) {
        const int32 n = mComponent->getBusCount(Vst::kAudio, dir);
        for (int32 i = 0; i < n; ++i) {
            Vst::BusInfo info{};
            if (mComponent->getBusInfo(Vst::kAudio, dir, i, info) != kResultOk) continue;
            BusRecord b;
            b.input = dir == Vst::kInput;
            b.main = info.busType == Vst::kMain;
            b.name = toUtf8(info.name);
            b.channels = info.channelCount;
            b.flags = info.flags;
            out.push_back(b);
        }
    }
    return out;
}

void Plugin::requireController(const char* what) const
{
    if (!mController) throw HostError(std::string("the plug-in has no edit controller (needed for ") + what + ")");
}

std::vector<ParamRecord> Plugin::parameters() const
{
    requireController("parameters");
    Stage stage("reading the parameters");
    std::vector<ParamRecord> out;
    const int32 n = mController->getParameterCount();
    for (int32 i = 0; i < n; ++i) {
        Vst::ParameterInfo info{};
        // Parameters whose info cannot be read are skipped, so the result can hold fewer than
        // getParameterCount entries.
        if (mController->getParameterInfo(i, info) != kResultOk) continue;
        ParamRecord p;
        p.id = info.id;
        p.title = toUtf8(info.title);
        p.units = toUtf8(info.units);
        p.stepCount = info.stepCount;
        p.defaultNormalized = info.defaultNormalizedValue;
        p.flags = info.flags;
        out.push_back(p);
    }
    return out;
}

std::string Plugin::displayText(Vst::ParamID id, double normalized) const
{
    requireController("display texts");
    Stage stage("reading a display text");
    Vst::String128 text{};
    // An empty string means the controller could not format the value.
    if (mController->getParamStringByValue(id, normalized, text) != kResultOk) return "";
    return toUtf8(text);
}

void Plugin::loadState(const std::vector<uint8>& bytes)
{
    Stage stage("loading the state");
    PluginCall call("setState");
    auto stream = IPtr<MemoryStream>::adopt(new MemoryStream(bytes));
    // Only the component's answer decides success; a separate controller's answer to
    // setComponentState is not checked.
    const tresult r = mComponent->setState(stream.get());
    if (r != kResultOk) throw HostError("the plug-in rejected the state (" + resultText(r) + ")");
    if (mSeparateController) {
        stream->rewind();
        mController->setComponentState(stream.get());
    }
}

std::vector<uint8> Plugin::saveState() const
{
    Stage stage("saving the state");
    PluginCall call("getState");
    auto stream = IPtr<MemoryStream>::adopt(new MemoryStream);
    const tresult r = mComponent->getState(stream.get());
    if (r != kResultOk) throw HostError("the plug-in could not save its state (" + resultText(r) + ")");
    return stream->data();
}

void Plugin::setupProcessing(double sampleRate, int32 maxBlock, int32 processMode)
{
    Stage stage("setting up processing");
    // Only 32-bit float processing is offered; a plug-in that cannot do it is refused before
    // set-up.
    if (mProcessor->canProcessSampleSize(Vst::kSample32) != kResultOk)
        throw HostError("the plug-in cannot process 32-bit float samples");
    Vst::ProcessSetup setup{};
    setup.processMode = processMode;
    setup.symbolicSampleSize = Vst::kSample32;
    setup.maxSamplesPerBlock = maxBlock;
    setup.sampleRate = sampleRate;
    PluginCall call("setupProcessing");
    const tresult r = mProcessor->setupProcessing(setup);
    if (r != kResultOk) throw HostError("the plug-in refused the processing set-up (" + resultText(r) + ")");
}

void Plugin::activate()
{
    Stage stage("activating the plug-in");
    PluginCall call("setActive");
    const tresult r = mComponent->setActive(true);
    if (r != kResultOk) throw HostError("the plug-in refused activation (" + resultText(r) + ")");
    mActive = true;
}

void Plugin::deactivate()
{
    // Does nothing when not active, and the plug-in's answer to setActive(false) is ignored.
    if (!mActive) return;
    PluginCall call("setActive");
    mComponent->setActive(false);
    mActive = false;
}

void Plugin::startProcessing()
{
    // The result is not checked: several plug-ins answer kNotImplemented here.
    PluginCall call("setProcessing");
    mProcessor->setProcessing(true);
    // Marked as processing whatever the plug-in answered, so stopProcessing and teardown will
    // still call setProcessing(false).
    mProcessing = true;
}

void Plugin::stopProcessing()
{
    if (!mProcessing) return;
    PluginCall call("setProcessing");
    mProcessor->setProcessing(false);
    mProcessing = false;
}

} // namespace k3host
