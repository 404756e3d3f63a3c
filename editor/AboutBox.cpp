// The about box: the product, the build and the running instance.
#include "editor/AboutBox.h"

#include <cstdio>

#include "core/HostIdentification.h"
#include "core/Kelvane3.h"
#include "platform/igraphics/IGraphics.h"

// Drops leading spaces and every space that follows another; a null pointer gives an empty string.
std::string BuildDateText(const char* compilerDate)
{
  std::string out;
  for (const char* c = compilerDate ? compilerDate : ""; *c; ++c)
    if (!(*c == ' ' && (out.empty() || out.back() == ' ')))
      out += *c;
  return out;
}

std::string MakeAboutText(const AboutInfo& info)
{
  char buf[256];
  std::string t;
  auto line = [&](const std::string& s) { t += s + "\n"; };
  line("Manufacturer: " + info.maker);
  line("Plugin name: " + info.plugin);
  line("Version: " + info.version);
  line("Build date: " + info.buildDate);
  line("Build time: " + info.buildTime);
  line("");
  line("Format: " + info.format + " " + info.arch + " (" + info.platform + ")");
  line("Host: " + info.host);
  // Connected counts come first and maximum counts in parentheses, e.g. "2-2 (2-2)".
  std::snprintf(buf, sizeof(buf), "%d-%d (%d-%d)", info.inConnected, info.outConnected, info.inChannels,
                info.outChannels);
  line(std::string("Channels: ") + buf);
  // No rate yet: no time to show.
  const double ms = info.sampleRate > 0.0 ? info.latency * 1000.0 / info.sampleRate : 0.0;
  // For example, 480 samples at 48000 Hz read "480 smp (10.0 ms)".
  std::snprintf(buf, sizeof(buf), "%d smp (%.1lf ms)", info.latency, ms);
  line(std::string("Plugin delay: ") + buf);
  std::snprintf(buf, sizeof(buf), "%.2lf Hz", info.sampleRate);
  line(std::string("Sample Rate: ") + buf);
  std::snprintf(buf, sizeof(buf), "%d smp", info.blockSize);
  line(std::string("Block Size: ") + buf);
  line("");
  line("Trademarks:");
  line("VST/VST3: Steinberg Media Technologies GmbH");
  line("AAX: Avid Technology Inc.");
  line("AU: Apple Inc.");
  return t;
}

void Kelvane3::ShowAboutBox()
{
  iplug::igraphics::IGraphics* g = GetUI();
  // Without an open editor there is no window to show the box in.
  if (!g)
    return;
  AboutInfo info;
  info.maker = GetMfrName();
  info.plugin = GetPluginName();
  // The bare number: the framework's version text starts with a "v".
  const int v = GetPluginVersion(false);
  char version[32];
  // The packed version holds the major number in the upper 16 bits and the minor and patch numbers
  // in one byte each, so 0x00010203 shows as "1.2.3".
  std::snprintf(version, sizeof(version), "%d.%d.%d", (v >> 16) & 0xFFFF, (v >> 8) & 0xFF, v & 0xFF);
  info.version = version;
  info.buildDate = BuildDateText(__DATE__);
  info.buildTime = __TIME__;
  info.format = "VST3";
  info.arch = "x86-64";
  info.platform = "LINUX, CAIRO";
  WDL_String host;
  GetHostDisplayName(*this, host);
  // An empty host name reads "Unknown".
  info.host = host.GetLength() ? host.Get() : "Unknown";
  info.inConnected = NChannelsConnected(iplug::kInput);
  info.outConnected = NChannelsConnected(iplug::kOutput);
  info.inChannels = MaxNChannels(iplug::kInput);
  info.outChannels = MaxNChannels(iplug::kOutput);
  info.latency = GetLatency();
  info.sampleRate = GetSampleRate();
  info.blockSize = GetBlockSize();
  g->ShowMessageBox(MakeAboutText(info).c_str(), "About", iplug::igraphics::kMB_OK);
}
