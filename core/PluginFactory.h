#pragma once
// The plug-in's classes and how instances are made.
#include "platform/iplug/IPlugStructs.h"
#include "platform/vst3/vst3.h"

class Kelvane3;

constexpr const char* kPluginName = "Kelvane3";
constexpr const char* kPluginVersionStr = "3.5.4";
constexpr const char* kPluginSDKVersion = "VST 3.7.11";
constexpr const char* kPluginSubCategories = "Fx|Dynamics";
constexpr int kPluginUniqueID = 0x5A783739; // 'Zx79'
constexpr int kPluginMfrID = 0x5A4E5452;    // 'ZNTR'
constexpr const char* kFactoryVendor = "Zentara";
constexpr const char* kFactoryURL = "https://www.zentara-audio.example";
constexpr const char* kFactoryEmail = "support@zentara-audio.example";

// The effect class id: 0xF2AEE70D, 0x00DE4F4E, 'ZNTR', 'Zx79'.
Steinberg::FUID& MakeProcessorUID(Steinberg::FUID& uid);
Steinberg::FUID MakeCompatibilityClassUID();

// Constructs one instance under the process-wide construction mutex; exceptions pass to the caller.
Kelvane3* MakePlug(const iplug::InstanceInfo& info);

// Create function of the effect class: the new instance's IAudioProcessor, or null when construction failed.
Steinberg::FUnknown* CreateProcessorInstance(void* context);

// The process-wide factory; each call hands out one reference.
Steinberg::IPluginFactory* GetKelvane3Factory();

// Module hooks, called on the first entry and the last exit.
bool InitModule();
bool DeinitModule();
// Entry and exit counting shared by the Linux and bundle exports.
bool K3ModuleEnter();
bool K3ModuleExit();
