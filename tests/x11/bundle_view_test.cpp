// Kelvane3's own editor through the VST 3 view of the built bundle, in a host window on a virtual X
// server: opened and closed fifty times in one process, and kept by a host that lets go of the
// component first. The sanitizer build runs this program with its leak check, so whatever an open
// and close leaves behind (controls, fonts, surfaces, window resources, the instance itself) fails it.
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdint>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/params/Params.h"
#include "x11/support/X11TestHost.h"

using namespace k3test;

namespace
{

constexpr int kBaseWidth = 832, kBaseHeight = 576;

// The bundle's module, loaded once per process as a host loads it (and never unloaded, so that a
// leak report can name the bundle's functions).
class Bundle
{
public:
  Bundle()
  {
    char dataHome[] = "/tmp/k3view-XXXXXX"; // the instances make their data folders here
    if (mkdtemp(dataHome))
      setenv("XDG_DATA_HOME", dataHome, 1);
    mDataHome = dataHome;
    const std::string path = std::string(K3_BUNDLE_PATH) + "/Contents/x86_64-linux/Kelvane3.so";
    mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mHandle)
    {
      mError = dlerror();
      return;
    }
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(mHandle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(mHandle, "GetPluginFactory"));
    if (!entry || !getFactory || !entry(mHandle) || !(mFactory = getFactory()))
      mError = "the bundle has no working entry points";
  }
  ~Bundle()
  {
    if (mFactory)
      mFactory->release();
    if (auto exitFn = reinterpret_cast<bool (*)()>(mHandle ? dlsym(mHandle, "ModuleExit") : nullptr))
      exitFn();
    std::error_code ec;
    if (mDataHome.rfind("/tmp/k3view-", 0) == 0)
      std::filesystem::remove_all(mDataHome, ec);
  }

  IPluginFactory* Factory() const { return mFactory; }
  const std::string& Error() const { return mError; }

private:
  void* mHandle = nullptr;
  IPluginFactory* mFactory = nullptr;
  std::string mError, mDataHome;
};

Bundle& TheBundle()
{
  static Bundle b;
  return b;
}

class BundleView : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_EQ(TheBundle().Error(), "");
    host = x.MakeHostWindow(kBaseWidth, kBaseHeight);
    frame = std::make_unique<TestFrame>(x, host);
    PClassInfo info;
    ASSERT_EQ(TheBundle().Factory()->getClassInfo(0, &info), kResultOk);
    void* obj = nullptr;
    ASSERT_EQ(TheBundle().Factory()->createInstance(info.cid, Vst::IComponent::iid, &obj), kResultOk);
    component = static_cast<Vst::IComponent*>(obj);
    ASSERT_EQ(component->initialize(&hostApp), kResultOk);
    ASSERT_EQ(component->queryInterface(Vst::IEditController::iid, reinterpret_cast<void**>(&controller)), kResultOk);
    controller->setComponentHandler(&handler);
  }
  void TearDown() override
  {
    ReleaseComponent();
    EXPECT_EQ(frame->loop.Handlers(), 0u);
    EXPECT_TRUE(frame->loop.Timers().empty());
    EXPECT_EQ(frame->loop.unknownUnregisters, 0);
    EXPECT_EQ(frame->loop.Refs(), 1u) << "every reference to the run loop returned";
    EXPECT_EQ(frame->Refs(), 1u) << "every reference to the frame returned";
  }

  // The host's close order: terminate, then let go of both interfaces.
  void ReleaseComponent()
  {
    if (component)
    {
      component->terminate();
      component->release();
      component = nullptr;
    }
    if (controller)
    {
      controller->terminate(); // the second terminate of one object does nothing
      controller->release();
      controller = nullptr;
    }
  }
  // Real input: a drag from one point of the editor's window to another.
  void Drag(int x1, int y1, int x2, int y2)
  {
    x.MoveTo(Child(), x1, y1);
    frame->loop.Pump(40);
    x.Button(1, true);
    frame->loop.Pump(40);
    for (int step = 1; step <= 10; ++step)
    {
      x.MoveTo(host, x1 + (x2 - x1) * step / 10, y1 + (y2 - y1) * step / 10);
      frame->loop.Pump(20);
    }
    x.Button(1, false);
    frame->loop.Pump(100);
  }
  void DoubleClick(int x0, int y0)
  {
    x.MoveTo(Child(), x0, y0);
    frame->loop.Pump(40);
    for (int i = 0; i < 2; ++i)
    {
      x.Button(1, true);
      frame->loop.Pump(10);
      x.Button(1, false);
      frame->loop.Pump(10);
    }
    frame->loop.Pump(100);
  }

  // The SDK host's order: create, check the platform, ask the size, set the frame, attach.
  IPlugView* Open()
  {
    IPlugView* v = controller->createView("editor");
    EXPECT_NE(v, nullptr);
    if (!v)
      return nullptr;
    EXPECT_EQ(v->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
    ViewRect r{};
    EXPECT_EQ(v->getSize(&r), kResultOk);
    v->setFrame(frame.get());
    EXPECT_EQ(v->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(host)), "X11EmbedWindowID"), kResultOk);
    return v;
  }
  // ... and its close: frame first, then removed, then the reference.
  void Close(IPlugView* v)
  {
    v->setFrame(nullptr);
    EXPECT_EQ(v->removed(), kResultOk);
    EXPECT_EQ(v->release(), 0u);
  }
  unsigned long Child()
  {
    const auto c = x.Children(host);
    return c.size() == 1 ? c[0] : 0;
  }
  // Distinct colours on a coarse grid of the editor's window: a drawn editor shows many.
  size_t Colours()
  {
    std::set<uint32_t> seen;
    for (int y = 10; y < kBaseHeight; y += 48)
      for (int x0 = 10; x0 < kBaseWidth; x0 += 64)
        seen.insert(x.Pixel(Child(), x0, y));
    return seen.size();
  }

  TestDisplay x;
  unsigned long host = 0;
  std::unique_ptr<TestFrame> frame;
  FakeHostApplication hostApp;
  FakeComponentHandler handler;
  Vst::IComponent* component = nullptr;
  Vst::IEditController* controller = nullptr;
};

} // namespace

TEST_F(BundleView, OpensAndClosesFiftyTimesAndShowsTheEditorEachTime)
{
  for (int i = 0; i < 50; ++i)
  {
    IPlugView* view = Open();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(Child(), 0u) << "round " << i;
    ASSERT_EQ(frame->loop.Handlers(), 1u) << "round " << i;
    if (i == 0 || i == 49)
    {
      ASSERT_TRUE(frame->loop.PumpUntil([&] { return Colours() > 8; })) << "round " << i << ": the editor is drawn";
      int w = 0, h = 0;
      x.Size(Child(), w, h);
      EXPECT_EQ(w, kBaseWidth);
      EXPECT_EQ(h, kBaseHeight);
    }
    else
      frame->loop.Pump(i % 10 == 0 ? 60 : 5);
    Close(view);
    ASSERT_TRUE(x.Children(host).empty()) << "round " << i;
    ASSERT_EQ(frame->loop.Handlers(), 0u) << "round " << i;
    ASSERT_TRUE(frame->loop.Timers().empty()) << "round " << i;
  }
  EXPECT_TRUE(frame->requests.empty()) << "each view opened at the size the host was told";
}

TEST_F(BundleView, KeepsWorkingWhenTheHostReleasesTheComponentFirst)
{
  IPlugView* view = Open();
  ASSERT_NE(view, nullptr);
  frame->loop.Pump(100);
  // The host lets go of its component pointer and keeps the controller and the view.
  component->release();
  component = nullptr;

  // A drag on the corner handle, as real input: the host's window follows and the new size reaches
  // the host as the size parameters.
  Drag(kBaseWidth - 8, kBaseHeight - 8, kBaseWidth + 92, kBaseHeight + 42);
  ASSERT_FALSE(frame->requests.empty()) << "the editor asked the host for a new size";
  EXPECT_EQ(frame->requests.back(), "932x626");
  int w = 0, h = 0;
  x.Size(host, w, h);
  EXPECT_EQ(w, 932);
  EXPECT_EQ(h, 626);
  bool widthTold = false;
  for (const auto& c : handler.Calls())
    widthTold = widthTold || (c.what == "perform" && c.id == kGUIWidth);
  EXPECT_TRUE(widthTold) << "the new width reached the host through its component handler";
  EXPECT_NEAR(controller->normalizedParamToPlain(kGUIWidth, controller->getParamNormalized(kGUIWidth)), 932.0, 0.5);

  // Then the controller too: only the view holds the instance, and its editor still works.
  ReleaseComponent();
  DoubleClick(932 - 8, 626 - 8);
  EXPECT_EQ(frame->requests.back(), "832x576") << "a double click on the handle restores the size";
  x.Size(host, w, h);
  EXPECT_EQ(w, kBaseWidth);

  // Closing and releasing the view ends the instance (the leak check fails otherwise).
  Close(view);
  EXPECT_TRUE(x.Children(host).empty());
}

TEST_F(BundleView, PresetFileDraggedOntoThePresetBarLoads)
{
  char dir[] = "/tmp/k3drop-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/my preset.qvx";
  {
    std::ofstream out(file);
    out << "<?xml version=\"1.0\" ?>\n<PresetXMLTree version=\"1\">\n    <PluginVendor>Zentara</PluginVendor>\n"
           "    <PluginName>Kelvane3</PluginName>\n    <PluginVersion>v3.5.4</PluginVersion>\n"
           "    <Preset name=\"my preset\">\n        <Parameter>\n"
           "            <Param name=\"Threshold\" val=\"-33.000000\" />\n"
           "        </Parameter>\n    </Preset>\n</PresetXMLTree>\n";
  }
  auto threshold = [&] {
    return controller->normalizedParamToPlain(kThreshold_dBFS, controller->getParamNormalized(kThreshold_dBFS));
  };
  ASSERT_GT(std::fabs(threshold() + 33.0), 1.0) << "the preset changes the threshold";

  IPlugView* view = Open();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(frame->loop.PumpUntil([&] { return Colours() > 8; }));
  const unsigned long target = Child();
  DragSource source(x);
  ASSERT_EQ(source.AwareVersion(target), 5) << "the editor's window takes XDND drops";
  auto answer = [&](size_t n) {
    return frame->loop.PumpUntil([&] {
      source.Poll();
      return source.answers.size() >= n;
    });
  };

  // The file: refused over the scope area, taken over the preset bar.
  source.uriList = "file://" + std::string(dir) + "/my%20preset.qvx\r\n";
  source.Enter(target);
  source.Position(target, 600, 300);
  ASSERT_TRUE(answer(1));
  source.Position(target, 380, 20);
  ASSERT_TRUE(answer(2));
  source.Drop(target);
  ASSERT_TRUE(answer(3));
  EXPECT_EQ(source.answers, (std::vector<std::string>{"status 0 none", "status 1 copy", "finished 1 copy"}));
  EXPECT_EQ(source.requests, 1);
  frame->loop.Pump(60);
  EXPECT_NEAR(threshold(), -33.0, 1e-6) << "the dropped preset was loaded";

  // A web address dropped on the bar is refused and loads nothing; its message then holds the bar
  // until it is closed.
  source.answers.clear();
  source.uriList = "https://example.org/my%20preset.qvx\r\n";
  source.Enter(target);
  source.Position(target, 380, 20); // the preset bar's name field
  ASSERT_TRUE(answer(1));
  source.Drop(target);
  ASSERT_TRUE(answer(2));
  EXPECT_EQ(source.answers, (std::vector<std::string>{"status 1 copy", "finished 0 none"}));
  source.answers.clear();
  source.uriList = "file://" + std::string(dir) + "/my%20preset.qvx\r\n";
  source.Enter(target);
  source.Position(target, 380, 20);
  ASSERT_TRUE(answer(1));
  EXPECT_EQ(source.answers, (std::vector<std::string>{"status 0 none"})) << "the message box is showing";
  source.Leave(target);

  Close(view);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
