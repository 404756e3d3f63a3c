// The spectrum analysers with live traces: the music-like demo signal of `k3host gen` runs through
// the plug-in's audio path block by block while the editor's idle ticks run, as in a host, and the
// DEQ page and the detector EQ's analyser are rendered to build/renders.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "core/Kelvane3.h"
#include "editor/IVPanelControlZx.h"
#include "editor/SpectrumAnalysers.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"
#include "platform/support/FakeVST3Host.h"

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

std::vector<float> ReadStereo(const std::string& path, int& rate)
{
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  std::vector<float> data;
  if (!f)
    return data;
  rate = info.samplerate;
  if (info.channels == 2)
  {
    data.resize(static_cast<size_t>(info.frames) * 2);
    data.resize(static_cast<size_t>(sf_readf_float(f, data.data(), info.frames)) * 2);
  }
  sf_close(f);
  return data;
}

float LargestAverage(const k3editor::DEQSpectrumControl::Analyser& a, int channel)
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
  int rate = 0;
  const std::vector<float> audio = ReadStereo(wav, rate);
  ASSERT_EQ(rate, 48000);
  ASSERT_GT(audio.size(), 48000u);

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

  Kelvane3& p = *h.Plug();
  // The detector EQ's analyser at its place in the scope area, over its panel.
  if (!dynamic_cast<k3editor::DetectorSpectrumControl*>(h.UI()->GetControlWithTag(kCtrlTagDetectorSpectrum)))
  {
    const IRECT place(512, 400, 824, 568);
    h.UI()->AttachControl(new IVPanelControlZx(place, p.mColorPanel, false, p.mColorPanel, 4.f, 1.f));
    auto* det = static_cast<k3editor::DetectorSpectrumControl*>(h.UI()->AttachControl(
      k3editor::MakeDetectorSpectrum(p, place, p.mStyleSpectrum.WithFrameThickness(1.f)), kCtrlTagDetectorSpectrum));
    k3editor::ApplySpectrumSettings(*det, p.mAccentColor, true);
  }
  using namespace k3test;
  ProcessSetup setup = MakeSetup(48000.0, 240);
  p.setupProcessing(setup);
  p.setActive(true);
  ProcessBlock block(240, 2, 2, 2);
  // 240 samples a block, four blocks per idle tick of 20 ms.
  const size_t frames = audio.size() / 2;
  size_t pos = 0;
  for (int tick = 0; pos + 240 <= frames; ++tick)
  {
    for (int b = 0; b < 4 && pos + 240 <= frames; ++b, pos += 240)
    {
      for (int i = 0; i < 240; ++i)
        for (int c = 0; c < 2; ++c)
          block.mIn[static_cast<size_t>(c)][static_cast<size_t>(i)] = audio[2 * (pos + static_cast<size_t>(i)) + static_cast<size_t>(c)];
      p.process(block.mData);
    }
    h.Tick(1);
  }

  auto* deq = dynamic_cast<k3editor::DEQSpectrumControl*>(h.UI()->GetControlWithTag(kCtrlTagDEQSpectrum));
  ASSERT_NE(deq, nullptr);
  EXPECT_GT(LargestAverage(deq->GetAnalyser(), 0), 1e-3f);
  EXPECT_GT(LargestAverage(deq->GetAnalyser(), 1), 1e-3f);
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
  p.setActive(false);
}
