// Set-up shared by the fuzz targets.
#pragma once
#include <stdlib.h>

#include <string>

// Keeps the data folder away from the user's: the run script passes one; else a temporary one.
// Returns the folder, empty when there is none.
inline std::string UseFuzzDataFolder()
{
  char tmpl[] = "/tmp/k3fuzzXXXXXX";
  const char* dir = std::getenv("XDG_DATA_HOME");
  if (!dir && (dir = mkdtemp(tmpl)))
    setenv("XDG_DATA_HOME", dir, 1);
  return dir ? std::string(dir) : std::string();
}
