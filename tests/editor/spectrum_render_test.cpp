// The spectrum analysers with live traces: the music-like demo signal of `k3host gen` plays through
// the plug-in's audio path while the editor's idle ticks run (k3shot --play), and the editor with
// the DEQ page and the detector EQ's analyser is rendered to build/renders.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "core/Kelvane3.h"
#include "editor/SpectrumAnalysers.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"

using namespace iplug::igraphics;

namespace
{

constexpr const char* kResources = K3_BUNDLE_PATH "/Contents/Resources";

// Runs a program with its arguments, no shell; true when it exits with 0.
bool RunProgram(const std::vector<std::string>& args)
{
  std::vector<char*> argv;
  for (const auto& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0)
  {
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

float LargestAverage(const CSpectrumAnalyser<2, 4096>& a, int channel)
{
  float m = 0.f;
  for (float v : a.mAverage.vals[channel])
    m = std::max(m, v);
  return m;
}

} // namespace

TEST(SpectrumRender, LiveTracesOnTheDEQPageAndTheDetectorAnalyser)
{
  const std::string dir = std::string(K3_BUILD_DIR) + "/renders";
  ::mkdir(dir.c_str(), 0755);
  const std::string wav = dir + "/demo_signal.wav";
  ASSERT_TRUE(RunProgram({K3HOST_PATH, "gen", wav, "--seconds", "3"})) << "k3host gen";

  k3shot::EditorHarness h(kResources);
  std::string error;
  ASSERT_TRUE(h.Create(error)) << error;
  const struct
  {
    int param;
    double value;
  } settings[] = {{kTabNr, 2},          {kDEQ_active, 1},        {kDEQ_type, 1},          {kDEQ_f, 2500.0},
                  {kDEQ_q, 1.5},        {kDEQ_a, 6.0},           {kDEQ_maxgr, -9.0},      {kDetectorEQ1Mode, 1},
                  {kDetectorEQ2Mode, 1}, {kDetectorEQ2Gain_dB, 9.0}, {kThreshold_dBFS, -30.0}};
  for (const auto& s : settings)
    ASSERT_TRUE(h.SetParamPlain(s.param, s.value)) << s.param;
  ASSERT_TRUE(h.Open(error)) << error;

  ASSERT_TRUE(h.LoadPlayFile(wav, error)) << error;
  h.Tick(h.PlayTicksLeft());

  auto* deq = dynamic_cast<k3editor::DEQSpectrumControl*>(h.UI()->GetControlWithTag(kCtrlTagDEQSpectrum));
  ASSERT_NE(deq, nullptr);
  EXPECT_GT(LargestAverage(deq->GetAnalyser(), 0), 1e-3f);
  EXPECT_GT(LargestAverage(deq->GetAnalyser(), 1), 1e-3f);
  auto* det = dynamic_cast<k3editor::DetectorSpectrumControl*>(h.UI()->GetControlWithTag(kCtrlTagDetectorSpectrum));
  ASSERT_NE(det, nullptr);
  EXPECT_GT(LargestAverage(det->GetAnalyser(), 0), 1e-3f);
  ASSERT_TRUE(h.WritePNG(dir + "/deq_page.png", error)) << error;
  // The pointer over the analyser shows the readout.
  h.Move(400.f, 470.f);
  h.Tick(1);
  ASSERT_TRUE(h.WritePNG(dir + "/deq_page_readout.png", error)) << error;
  // Draw scale 2.
  h.SetParamPlain(kGUIScale, 2.0);
  h.Tick(2);
  h.Paint(true);
  ASSERT_TRUE(h.WritePNG(dir + "/deq_page_x2.png", error)) << error;
}
