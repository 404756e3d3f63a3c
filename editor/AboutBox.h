#pragma once
// The text of the "About" message box.
#include <string>

struct AboutInfo
{
  std::string maker, plugin, version;
  std::string buildDate, buildTime; // "Oct 30 2025", "09:01:19"
  std::string format, arch, platform;
  std::string host;
  int inConnected = 0, outConnected = 0, inChannels = 0, outChannels = 0;
  int latency = 0;
  double sampleRate = 0.0;
  int blockSize = 0;
};

// "Oct  3 2025" as the compiler writes it becomes "Oct 3 2025".
std::string BuildDateText(const char* compilerDate);
// Seventeen lines, each ending in a newline.
std::string MakeAboutText(const AboutInfo& info);
