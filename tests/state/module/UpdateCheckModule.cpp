// A module that holds the plug-in's update check (the same object as the bundle's), for the test
// that unloads a module while one of its checks runs.
#include "core/UpdateCheck.h"

extern "C" __attribute__((visibility("default"))) void K3StartUpdateCheck(const char* base)
{
  k3update::StartCheck(base); // the worker keeps the job; the answer is not wanted
}
