// A delegate with a few parameters that records what the editor tells it, and helpers to paint a
// graphics context into an image.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/igraphics/IGraphicsCairo.h"
#include "platform/iplug/IParam.h"

namespace k3test
{

enum ETestParams
{
  kTestThreshold = 0, // -60..0 dB, default -18
  kTestMode,          // five choices, default 0
  kTestSwitch,        // off / on
  kTestFixed,         // one value only
  kTestSteps,         // stepped 0..10, default 5
  kTestPan,           // -100..100, default 0
  kNumTestParams
};

class TestDelegate : public iplug::igraphics::IGEditorDelegate
{
public:
  struct Event
  {
    char kind; // 'b' begin, 'v' value from the editor, 'e' end, 'c' command
    int idx;
    double value;
  };

  TestDelegate()
  {
    for (int i = 0; i < kNumTestParams; ++i)
      mParams.push_back(new iplug::IParam);
    mParams[kTestThreshold]->InitDouble("Threshold", -18.0, -60.0, 0.0, 0.01, "dB");
    mParams[kTestMode]->InitEnum("Mode", 0, 5, "", 0, "", "Classic", "Source", "Vari", "Advanced", "Feedback");
    mParams[kTestSwitch]->InitBool("Switch", false, "", 0, "", "Off", "On");
    mParams[kTestFixed]->InitDouble("Fixed", 0.0, 0.0, 0.0, 0.0); // a range of one value: 0/0 when normalised
    mParams[kTestSteps]->InitInt("Steps", 5, 0, 10);
    mParams[kTestPan]->InitDouble("Pan", 0.0, -100.0, 100.0, 0.01, "%");
    for (auto* p : mParams)
      p->SetToDefault();
  }
  ~TestDelegate() override
  {
    mGraphics.reset();
    for (auto* p : mParams)
      delete p;
  }

  void BeginInformHostOfParamChangeFromUI(int idx) override { log.push_back({'b', idx, 0.0}); }
  void SendParameterValueFromUI(int idx, double normalized) override
  {
    GetParam(idx)->SetNormalized(normalized);
    log.push_back({'v', idx, normalized});
  }
  void EndInformHostOfParamChangeFromUI(int idx) override { log.push_back({'e', idx, 0.0}); }
  void OnParamChange(int idx, iplug::EParamSource source, int sampleOffset) override
  {
    log.push_back({'c', idx, static_cast<double>(sampleOffset)});
  }

  // "b0 v0 e0": the kinds and indices of the log.
  std::string Trace() const
  {
    std::string s;
    for (const auto& e : log)
      s += (s.empty() ? "" : " ") + std::string(1, e.kind) + std::to_string(e.idx);
    return s;
  }

  std::vector<Event> log;
};

inline const char* TestResources() { return K3_BUNDLE_PATH "/Contents/Resources"; }

// A context with the bundle's fonts loaded.
inline std::unique_ptr<iplug::igraphics::IGraphicsCairo> MakeTestGraphics(TestDelegate& dlg, int w = 400,
                                                                           int h = 300, float scale = 1.f)
{
  iplug::igraphics::IGraphics::SetDefaultResourcePath(TestResources());
  auto g = std::make_unique<iplug::igraphics::IGraphicsCairo>(dlg, w, h, 60, scale);
  g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  g->LoadFont("Verdana Normal", "verdana.ttf");
  g->LoadFont("Verdana Bold", "verdanab.ttf");
  g->EnableMouseOver(true);
  return g;
}

// Paints the context onto an image of its window size (all of it, or what changed onto `into`).
inline cairo_surface_t* PaintAll(iplug::igraphics::IGraphicsCairo& g)
{
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, g.WindowWidth(), g.WindowHeight());
  cairo_t* cr = cairo_create(s);
  g.PaintWindow(cr, true);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return s;
}

inline bool PaintChanges(iplug::igraphics::IGraphicsCairo& g, cairo_surface_t* into)
{
  cairo_t* cr = cairo_create(into);
  const bool painted = g.PaintWindow(cr, false);
  cairo_destroy(cr);
  cairo_surface_flush(into);
  return painted;
}

// Pixels that differ between two images of one size.
inline int DifferentPixels(cairo_surface_t* a, cairo_surface_t* b)
{
  const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b))
    return -1;
  const int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b);
  const unsigned char* pa = cairo_image_surface_get_data(a);
  const unsigned char* pb = cairo_image_surface_get_data(b);
  int n = 0;
  for (int y = 0; y < h; ++y)
    n += std::memcmp(pa + y * sa, pb + y * sb, static_cast<size_t>(w) * 4) != 0
           ? [&] {
               int k = 0;
               for (int x = 0; x < w; ++x)
                 k += std::memcmp(pa + y * sa + x * 4, pb + y * sb + x * 4, 4) != 0;
               return k;
             }()
           : 0;
  return n;
}

// The largest difference of one channel of one pixel between two images of one size (cairo's
// antialiasing of an edge may differ by a step or two between a clipped and a whole paint).
inline int MaxChannelDifference(cairo_surface_t* a, cairo_surface_t* b)
{
  const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  int most = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 4; ++x)
    {
      const int va = cairo_image_surface_get_data(a)[y * cairo_image_surface_get_stride(a) + x];
      const int vb = cairo_image_surface_get_data(b)[y * cairo_image_surface_get_stride(b) + x];
      most = std::max(most, std::abs(va - vb));
    }
  return most;
}

// Where two images differ first, for failure messages.
inline std::string FirstDifference(cairo_surface_t* a, cairo_surface_t* b)
{
  const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
    {
      uint32_t pa, pb;
      std::memcpy(&pa, cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a) + x * 4, 4);
      std::memcpy(&pb, cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b) + x * 4, 4);
      if (pa != pb)
      {
        char buf[96];
        std::snprintf(buf, sizeof(buf), "first difference at (%d, %d): %08x vs %08x", x, y, pa, pb);
        return buf;
      }
    }
  return "no difference";
}

// The pixel at (x, y) as 0xAARRGGBB.
inline uint32_t PixelAt(cairo_surface_t* s, int x, int y)
{
  const unsigned char* p = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4;
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Draws whatever the test hands it.
class Canvas : public iplug::igraphics::IControl
{
public:
  explicit Canvas(const iplug::igraphics::IRECT& r) : IControl(r) {}
  void Draw(iplug::igraphics::IGraphics& g) override
  {
    if (draw)
      draw(g);
  }
  std::function<void(iplug::igraphics::IGraphics&)> draw;
};

} // namespace k3test
