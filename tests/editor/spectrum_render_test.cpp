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
#include <sndfile.h>

#include "EditorHarness.h"
#include "core/Kelvane3.h"
#include "displays/SpectrumView.h"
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

// A stereo 48 kHz WAV of a sine, peak level in dBFS.
void WriteSine(const std::string& path, double hz, double peakDb, double seconds)
{
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << path;
  const int n = static_cast<int>(seconds * 48000);
  const double a = std::pow(10.0, peakDb / 20.0);
  std::vector<float> buf(static_cast<size_t>(2 * n));
  for (int i = 0; i < n; ++i)
    buf[2 * i] = buf[2 * i + 1] = static_cast<float>(a * std::sin(2.0 * M_PI * hz * i / 48000.0));
  sf_writef_float(f, buf.data(), n);
  sf_close(f);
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

// A steady sine draws its peak on the DEQ page's analyser at its level: the topmost pixel that the
// played sine adds to the picture lies within 1 dB (and the stroke's half width) of the level.
// 3 kHz is the centre of a bin of the 8192-point transform at 48 kHz, so the spectrum reads the
// sine's amplitude.
TEST(SpectrumRender, SinePeakIsDrawnAtItsLevel)
{
  const std::string dir = std::string(K3_BUILD_DIR) + "/renders";
  ::mkdir(dir.c_str(), 0755);
  for (double level : {-30.0, -6.0})
  {
    SCOPED_TRACE(level);
    const std::string tag = std::to_string(static_cast<int>(-level));
    const std::string wav = dir + "/sine_3k_-" + tag + ".wav";
    WriteSine(wav, 3000.0, level, 1.5);

    k3shot::EditorHarness quiet(kResources), played(kResources);
    std::string error;
    for (k3shot::EditorHarness* h : {&quiet, &played})
    {
      ASSERT_TRUE(h->Create(error)) << error;
      ASSERT_TRUE(h->SetParamPlain(kTabNr, 2));
      ASSERT_TRUE(h->SetParamPlain(kDEQ_active, 1));
      ASSERT_TRUE(h->Open(error)) << error;
    }
    ASSERT_TRUE(played.LoadPlayFile(wav, error)) << error;
    const int ticks = played.PlayTicksLeft();
    quiet.Tick(ticks);
    played.Tick(ticks);
    ASSERT_TRUE(quiet.Paint(true));
    ASSERT_TRUE(played.Paint(true));
    ASSERT_TRUE(played.WritePNG(dir + "/deq_sine_3k_-" + tag + ".png", error)) << error;

    auto* deq = dynamic_cast<k3editor::DEQSpectrumControl*>(played.UI()->GetControlWithTag(kCtrlTagDEQSpectrum));
    ASSERT_NE(deq, nullptr);
    const SPlotRect& p = deq->GetPlotRect();
    const CSpectrumView view;
    const float levelY = p.B - view.LevelFraction(static_cast<float>(level)) * p.H();
    const float sineX = p.L + view.FreqFraction(3000.f) * p.W();
    const float dbPx = p.H() / view.mLevelRangeDb;

    cairo_surface_t* a = quiet.Surface();
    cairo_surface_t* b = played.Surface();
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    auto pixel = [](cairo_surface_t* s, int x, int y) {
      return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x];
    };
    auto differs = [](uint32_t u, uint32_t v) {
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((u >> shift) & 255) - static_cast<int>((v >> shift) & 255)) > 24)
          return true;
      return false;
    };
    int top = -1;
    for (int y = static_cast<int>(p.T); y < static_cast<int>(p.B) && top < 0; ++y)
      for (int x = static_cast<int>(sineX) - 16; x <= static_cast<int>(sineX) + 16; ++x)
        if (differs(pixel(a, x, y), pixel(b, x, y)))
        {
          top = y;
          break;
        }
    ASSERT_GE(top, 0) << "the sine draws nothing near 3 kHz";
    const float halfStroke = 1.5f;
    EXPECT_GE(top + 1.f, levelY - dbPx - halfStroke) << "the peak is drawn above its level";
    EXPECT_LE(static_cast<float>(top), levelY + dbPx + halfStroke) << "the peak is drawn below its level";
  }
}
