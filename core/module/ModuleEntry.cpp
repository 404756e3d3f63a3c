// The module's exported entry points.
#include "core/PluginFactory.h"
#include "editor/Kelvane3Editor.h"

#define K3_EXPORT extern "C" __attribute__((visibility("default")))

// The bundle's instances have the editor.
static const bool kEditorRegistered = (RegisterKelvane3Editor(), true);

K3_EXPORT Steinberg::IPluginFactory* GetPluginFactory() { return GetKelvane3Factory(); }

// Linux: called right after loading and before unloading.
K3_EXPORT bool ModuleEntry(void*) { return K3ModuleEnter(); }
K3_EXPORT bool ModuleExit() { return K3ModuleExit(); }

// The bundle form of the same pair.
K3_EXPORT bool bundleEntry(void*) { return K3ModuleEnter(); }
K3_EXPORT bool bundleExit() { return K3ModuleExit(); }
