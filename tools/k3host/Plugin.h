// One plug-in instance as a host drives it: component, processor, controller (the same object
// or a separate class connected through IConnectionPoint), parameters and buses.
#pragma once

#include <string>
#include <vector>

#include "HostObjects.h"
#include "Module.h"

namespace k3host {

struct ParamRecord {
    Vst::ParamID id = 0;
    std::string title;
    std::string units;
    int32 stepCount = 0;
    double defaultNormalized = 0;
    int32 flags = 0;
};

struct BusRecord {
    bool input = true;
    bool main = true;
    std::string name;
    int32 channels = 0;
    uint32 flags = 0;
};

class Plugin {
public:
    // Creates and initialises the class; throws HostError when the plug-in refuses.
    Plugin(Module& module, const ClassRecord& cls, HostApplication* host);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    Vst::IComponent* component() const { return mComponent.get(); }
    Vst::IAudioProcessor* processor() const { return mProcessor.get(); }
    Vst::IEditController* controller() const { return mController.get(); }
    bool separateController() const { return mSeparateController; }
    ComponentHandler* handler() const { return mHandler.get(); }

    std::vector<BusRecord> audioBuses() const;
    std::vector<ParamRecord> parameters() const;
    std::string displayText(Vst::ParamID id, double normalized) const;

    // Loads component state (and hands it to a separate controller, as hosts do).
    void loadState(const std::vector<uint8>& bytes);
    std::vector<uint8> saveState() const;

    // Lifecycle steps; each throws HostError with the step's name on a refusal.
    void setupProcessing(double sampleRate, int32 maxBlock, int32 processMode);
    void activate();
    bool active() const { return mActive; }
    void deactivate();
    void startProcessing();
    void stopProcessing();

private:
    void connectParts(HostApplication* host);
    void teardown();
    void requireController(const char* what) const;
    void syncControllerFromComponent();

    Module& mModule;
    IPtr<Vst::IComponent> mComponent;
    IPtr<Vst::IAudioProcessor> mProcessor;
    IPtr<Vst::IEditController> mController;
    IPtr<Vst::IConnectionPoint> mComponentCP;
    IPtr<Vst::IConnectionPoint> mControllerCP;
    IPtr<ComponentHandler> mHandler;
    bool mSeparateController = false;
    bool mComponentInitialized = false;
    bool mControllerInitialized = false;
    bool mActive = false;
    bool mProcessing = false;
};

} // namespace k3host
