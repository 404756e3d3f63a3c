// What the open editor's refresh tells the host: that the parameter texts changed only when a unit
// did, and that the values changed only when the plug-in set them itself (its preset bar, A/B),
// never for what the host set or a change that leaves every other value alone.
#include <functional>
#include <string>

#include "platform/igraphics/IControls.h"
#include "support/OwnControlsFixture.h"

using namespace iplug::igraphics;

namespace k3test
{

class HostNotices : public OpenEditorTest
{
protected:
  struct Notices
  {
    int titles = 0; // restarts that ask the host to read the parameter texts again
    int values = 0; // restarts that ask it to read every value again
  };

  void SetUp() override
  {
    OpenEditorTest::SetUp();
    // Only the harness's ticks hand the restarts over, so that a count is complete after one.
    h->Plug()->StopServiceThread();
    Take();
  }

  // The restarts asked for since the last call, handed over by a tick.
  Notices Take()
  {
    h->Tick(1);
    const auto restarts = h->Restarts();
    Notices n;
    for (size_t i = mSeen; i < restarts.size(); ++i)
    {
      n.titles += (restarts[i].flags & Steinberg::Vst::kParamTitlesChanged) != 0;
      n.values += (restarts[i].flags & Steinberg::Vst::kParamValuesChanged) != 0;
    }
    mSeen = restarts.size();
    return n;
  }

  void Set(const char* assignment)
  {
    std::string error;
    ASSERT_TRUE(h->SetParam(assignment, error)) << error;
  }

  // The host's save of the plug-in's state, and its load.
  StateStream Save()
  {
    StateStream s;
    EXPECT_EQ(static_cast<Steinberg::Vst::IComponent*>(h->Plug())->getState(&s), Steinberg::kResultOk);
    return s;
  }
  void Load(StateStream s)
  {
    s.mPos = 0;
    EXPECT_EQ(static_cast<Steinberg::Vst::IComponent*>(h->Plug())->setState(&s), Steinberg::kResultOk);
  }

  void ClickTab(int tab)
  {
    IVTabSwitchControl* tabs = nullptr;
    h->UI()->ForControlWithParam(kTabNr, [&](IControl* c, int) {
      if (auto* t = dynamic_cast<IVTabSwitchControl*>(c))
        tabs = t;
    });
    ASSERT_NE(tabs, nullptr);
    const IRECT b = tabs->GetButton(tab);
    h->Click(b.MW(), b.MH());
  }

  void ChoosePresetMenu(const char* item)
  {
    std::string error;
    h->Click(370, 20); // the preset name
    EXPECT_TRUE(h->ChooseMenu(item, error)) << error;
  }

  size_t mSeen = 0;
};

TEST_F(HostNotices, TheHostHearsOfTextsOnlyWhenAUnitChangedAndOfValuesOnlyWhenThePluginSetThem)
{
  struct Case
  {
    const char* name;
    std::function<void()> prepare; // its notices are not counted
    std::function<void()> act;
    int titles, values;
  };
  StateStream peakState, loudnessState;
  const Case cases[] = {
    {"a click on the DETECT tab", [&] { ClickTab(0); }, [&] { ClickTab(1); }, 0, 0},
    {"the detector's meter mode from Peak to ML: the level units become LU and LUFS",
     [&] { Set("Detector measurement mode=Peak"); }, [&] { Set("Detector measurement mode=ML"); }, 1, 0},
    {"from ML to SL: the same units", nullptr, [&] { Set("Detector measurement mode=SL"); }, 0, 0},
    {"from Peak to RMS: the same units", [&] { Set("Detector measurement mode=Peak"); },
     [&] { Set("Detector measurement mode=RMS"); }, 0, 0},
    {"the limiter to true peak: its ceiling's unit becomes dBTP", nullptr, [&] { Set("Limiter mode=True Peak"); }, 1,
     0},
    {"the host loads a state with the same units",
     [&] {
       Set("Limiter mode=Off");
       Set("Detector measurement mode=Peak");
       Set("Ratio=7");
       Set("Tab nr=2");
       peakState = Save();
       Set("Ratio=3");
       Set("Tab nr=0");
     },
     [&] { Load(peakState); }, 0, 0},
    {"the host loads a state in a loudness mode",
     [&] {
       Set("Detector measurement mode=SL");
       loudnessState = Save();
       Set("Detector measurement mode=Peak");
     },
     [&] { Load(loudnessState); }, 1, 0},
    {"the preset bar's next preset (the same units)",
     [&] {
       Set("Limiter mode=Off");
       Set("Detector measurement mode=Peak");
     },
     [&] { h->Click(508, 20); }, 0, 1},
    {"the preset bar's reset", [&] { Set("Ratio=7"); }, [&] { ChoosePresetMenu("Reset to default"); }, 0, 1},
    {"the A/B switch", [&] { Set("Ratio=9"); }, [&] { h->Click(209, 20); }, 0, 1},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    if (c.prepare)
      c.prepare();
    Take();
    c.act();
    const Notices n = Take();
    EXPECT_EQ(n.titles, c.titles) << "restarts for the parameter texts";
    EXPECT_EQ(n.values, c.values) << "restarts for every value";
    for (const auto& r : h->Restarts())
      EXPECT_FALSE(r.insideHostCall) << "restart " << r.flags << " from inside a call of the host";
  }
}

} // namespace k3test
