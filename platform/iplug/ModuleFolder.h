#pragma once
// The folder of the library (or program) that holds the plug-in's code.
#include <string>

namespace iplug
{

// Absolute, as it was when the module was loaded: a host that loads the bundle by a relative path
// and later changes its working folder still finds the bundle's files. Empty when unknown.
const std::string& ModuleFolder();

} // namespace iplug
