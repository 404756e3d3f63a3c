// The header bar of the real editor driven by scripts, as k3shot plays them: every plug-in menu
// entry, the preset bar over the factory presets and preset files (the file dialog answered by the
// script), the A/B switch and copy buttons, and the colour-theme menu.
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "EditorScript.h"
#include "common/FifoWatchdog.h"
#include "editor/IBPresetMenuNewZx.h"
#include "editor/ISBInfoMenuZx.h"
#include "editor/IVPanelControlZx.h"
#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IMessageBoxControl.h"
#include "support/OwnControlsFixture.h"

using namespace iplug::igraphics;

namespace k3test
{

class ScriptedEditor : public OpenEditorTest
{
protected:
  // Runs script lines; returns what they printed.
  std::string Run(const std::string& text)
  {
    std::vector<k3::ScriptStep> steps;
    std::string error;
    EXPECT_TRUE(k3::ParseEditorScript(text, steps, error)) << error;
    std::ostringstream out;
    EXPECT_TRUE(h->RunScript(steps, out, error)) << error << "\nin:\n" << text;
    return out.str();
  }
  IGraphics* G() const { return h->UI(); }
};

// Header spots in base-size pixels.
const char* kClickPluginMenu = "click 20 20\n";
const char* kClickPresetName = "click 370 20\n";
const char* kClickPrev = "click 482 20\n";
const char* kClickNext = "click 508 20\n";
const char* kClickAB = "click 209 20\n";
const char* kClickCopy = "click 249 20\n";
const char* kClickTheme = "click 708 21\n";

TEST_F(ScriptedEditor, HeaderHoldsThePluginMenuAndThePresetBar)
{
  auto* menu = Ctrl<ISBInfoMenuZx>(kCtrlTagPluginMenu);
  auto* bar = Ctrl<IBPresetMenuNewZx>(kCtrlTagPresetMenu);
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(menu->GetRECT(), IRECT(8, 8, 32, 32));
  EXPECT_EQ(bar->GetRECT(), IRECT(286, 8, 520, 32));
  EXPECT_STREQ(menu->GetTooltip(), "Plugin menu");
  EXPECT_EQ(menu->mItems.size(), 38u);

  // The preset name: Verdana Bold 16 in the header grey, whatever the theme.
  Run("tick 1\n");
  h->Paint(true);
  cairo_surface_t* s = h->Surface();
  cairo_surface_flush(s);
  auto brightest = [&](int l, int t, int r, int b) {
    int best = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x)
      {
        const uint32_t p = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                             y * cairo_image_surface_get_stride(s))[x];
        best = std::max(best, static_cast<int>((p >> 16) & 255));
      }
    return best;
  };
  EXPECT_NEAR(brightest(294, 8, 462, 32), 180, 6) << "the name is drawn in {180, 183, 188}";
  Run("hover 370 20\n");
  h->Paint(false);
  EXPECT_GE(brightest(294, 8, 462, 32), 250) << "a hovered name turns white";
}

// The header's rows as `k3shot controls` lists them, at the base width and at 1166 pixels, where
// the maker's logo, the theme menu and the update indicator move right and the header panels
// stretch.
TEST_F(ScriptedEditor, HeaderControlsAtTheBaseAndTheWideSize)
{
  struct Row
  {
    const char* cls;
    int tag, param;
    float l, t, r, b;
    char follows; // 'R' right edge stretches, 'M' moves right, ' ' stays
    int hidden;
  };
  const Row rows[] = {
    {"IVPanelControlZx", -1, -1, 0, 0, 832, 40, 'R', 0},
    {"IVPanelControlZx", -1, -1, 0, 0, 832, 20, 'R', 0},
    {"ISBInfoMenuZx", kCtrlTagPluginMenu, -1, 8, 8, 32, 32, ' ', 0},
    {"ISVGControlZx", -1, -1, 64, 6, 192, 35, ' ', 0},
    {"IVPanelControlZx", -1, -1, 286, 8, 470, 32, ' ', 0},
    {"IBPresetMenuNewZx", kCtrlTagPresetMenu, -1, 286, 8, 520, 32, ' ', 0},
    {"ISVGControlZx", -1, -1, 530, 8, 660, 32, 'M', 0},
    {"IVMenuButtonControlZx", -1, kColorTheme, 668, 8, 748, 34, 'M', 0},
    {"IBUpdateControlZx", -1, -1, 792, 8, 816, 32, 'M', 0},
    {"IBSwitchControlZx", -1, kParameterAB, 192, 8, 226, 33, ' ', 0},
    {"IBClickButtonControlZx", -1, -1, 232, 8, 266, 33, ' ', 0},
    {"IBClickButtonControlZx", -1, -1, 232, 8, 266, 33, ' ', 1},
    {"IVPanelControlZx", -1, -1, 8, 48, 24, 288, ' ', 0},
    {"IVTabSwitchControlZx", -1, kAddScopeView, 8, 48, 24, 288, ' ', 0},
  };
  const int first = h->Plug()->mBackgroundControlIndex + 1;
  for (int width : {832, 1166})
  {
    SCOPED_TRACE("width " + std::to_string(width));
    ASSERT_TRUE(h->SetParamPlain(kGUIWidth, width));
    Run("tick 1\n");
    std::ostringstream out;
    h->PrintControls(out);
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    const float dW = static_cast<float>(width - 832);
    for (size_t i = 0; i < std::size(rows); ++i)
    {
      const Row& r = rows[i];
      const float shift = r.follows == 'M' ? dW : 0.f, stretch = r.follows == 'R' ? dW : 0.f;
      char want[256];
      std::snprintf(want, sizeof(want), "%d\t%s\t%d\t%d\t%.2f\t%.2f\t%.2f\t%.2f\t%d\t0", first + static_cast<int>(i),
                    r.cls, r.tag, r.param, r.l + shift, r.t, r.r + shift + stretch, r.b, r.hidden);
      ASSERT_LT(first + i, lines.size());
      // The columns up to the shown text.
      EXPECT_EQ(lines[first + i].substr(0, lines[first + i].rfind('\t')), want);
    }
  }
}

TEST_F(ScriptedEditor, EveryPluginMenuEntrySendsItsCommandOrValue)
{
  auto* menu = Ctrl<ISBInfoMenuZx>(kCtrlTagPluginMenu);
  ASSERT_NE(menu, nullptr);
  Kelvane3& p = *h->Plug();
  const std::string site = "https://www.zentara-audio.example/products/kelvane#Changelog";
  auto lastURL = [&] { return h->OpenedURLs().empty() ? std::string() : h->OpenedURLs().back(); };
  auto dismiss = [&] {
    std::string error;
    EXPECT_TRUE(G()->ShowingMessageBox());
    EXPECT_TRUE(h->Key("Return", error)) << error;
    EXPECT_FALSE(G()->ShowingMessageBox());
  };
  auto size = [&](int w, int hgt) {
    EXPECT_EQ(G()->Width(), w);
    EXPECT_EQ(G()->Height(), hgt);
    EXPECT_EQ(Plain(kGUIWidth), w);
    EXPECT_EQ(Plain(kGUIHeight), hgt);
  };
  auto scale = [&](double s) {
    EXPECT_DOUBLE_EQ(Plain(kGUIScale), s);
    EXPECT_FLOAT_EQ(G()->GetDrawScale(), static_cast<float>(s));
  };
  auto flips = [&](int param) {
    return [&, param](double before) {
      EXPECT_EQ(Plain(param), 1.0 - before);
      EXPECT_EQ(EditsOf(param), "bpe") << "one bracketed edit";
    };
  };
  auto layout = [&](int w, int hgt, int mode) {
    return [&, w, hgt, mode](double) {
      size(w, hgt);
      EXPECT_EQ(Plain(kSpectrumAreaMode), mode);
    };
  };
  auto fixed = [&](double s) { return [&, s](double) { scale(s); }; };
  auto areaMode = [&](int mode) { return [&, mode](double) { EXPECT_EQ(Plain(kSpectrumAreaMode), mode); }; };

  struct Entry
  {
    const char* text;
    int param; // whose value is handed to the check, -1 none
    std::function<void(double)> check;
  };
  const Entry entries[] = {
    {"About ...", -1, [&](double) { dismiss(); }},
    {"Open manual ...", -1,
     [&](double) { EXPECT_EQ(lastURL(), std::string(K3_BUNDLE_PATH) + "/Contents/Resources/manual.html"); }},
    {"Change log ...", -1, [&](double) { EXPECT_EQ(lastURL(), site); }},
    {"Download ...", -1, [&](double) { EXPECT_EQ(lastURL(), site); }},
    {"Check for update ...", -1,
     [&](double) {
       // The answer comes from the worker thread through the idle work.
       for (int i = 0; i < 500 && !G()->ShowingMessageBox(); ++i)
       {
         std::this_thread::sleep_for(std::chrono::milliseconds(2));
         h->Tick(1);
       }
       dismiss();
     }},
    {"Auto update check", kAutoUpdateCheck, flips(kAutoUpdateCheck)},
    {"Open data folder ...", -1, [&](double) { EXPECT_EQ(lastURL(), home->DataFolder()); }},
    {"Tooltips", kToggleTooltips,
     [&](double before) {
       flips(kToggleTooltips)(before);
       EXPECT_EQ(G()->TooltipsEnabled(), before == 0.0);
     }},
    {"Write automation", kWriteGainAutomation, flips(kWriteGainAutomation)},
    {"Reset GUI size", -1, [&](double) { size(832, 576); }},
    {"Set min GUI size", -1, [&](double) { size(832, 328); }},
    {"Reset GUI scale", -1, [&](double) { scale(1.5); }},
    {"Set min GUI scale", -1, [&](double) { scale(1.0); }},
    {"100%", -1, fixed(1.0)},
    {"125%", -1, fixed(1.25)},
    {"150%", -1, fixed(1.5)},
    {"175%", -1, fixed(1.75)},
    {"200%", -1, fixed(2.0)},
    {"225%", -1, fixed(2.25)},
    {"250%", -1, fixed(2.5)},
    {"275%", -1, fixed(2.75)},
    {"300%", -1, fixed(3.0)},
    {"Default ext", -1, layout(1166, 576, 0)},
    {"Minimum", -1, layout(832, 328, 1)},
    {"Minimum ext", -1, layout(1166, 328, 1)},
    {"Default", -1, layout(832, 576, 0)},
    {"Measurement", -1, areaMode(2)},
    {"off", -1, areaMode(3)},
    {"Meter", -1, areaMode(1)},
    {"Spectrum", -1, areaMode(0)},
  };

  // The table covers every entry of the menu (a choice entry by its choices).
  std::set<std::string> covered;
  for (const Entry& e : entries)
    covered.insert(e.text);
  for (const IPluginMenuItem& item : menu->mItems)
  {
    if (item.kind == kPluginMenuSeparator || item.kind == kPluginMenuSubmenuHead)
      continue;
    if (item.kind == kPluginMenuChoice)
    {
      const iplug::IParam* param = p.GetParam(item.tag);
      for (int i = 0; i < param->NDisplayTexts(); ++i)
        EXPECT_TRUE(covered.count(param->GetDisplayText(i))) << item.text << ": " << param->GetDisplayText(i);
    }
    else
      EXPECT_TRUE(covered.count(item.text)) << item.text;
  }

  // A size of its own first, so that the size entries change something.
  ASSERT_TRUE(h->SetParamPlain(kGUIWidth, 1000));
  ASSERT_TRUE(h->SetParamPlain(kGUIHeight, 700));
  Run("tick 1\n");
  size(1000, 700);
  for (const Entry& e : entries)
  {
    SCOPED_TRACE(e.text);
    const double before = e.param >= 0 ? Plain(e.param) : 0.0;
    h->ClearHostEdits();
    Run(std::string(kClickPluginMenu) + "menu " + e.text + "\ntick 1\n");
    e.check(before);
    EXPECT_FALSE(G()->ShowingPopupMenu());
  }
  EXPECT_EQ(h->OpenedURLs().size(), 4u) << "nothing else was opened";
}

TEST_F(ScriptedEditor, PresetBarStepsThroughEveryFactoryPreset)
{
  auto* bar = Ctrl<IBPresetMenuNewZx>(kCtrlTagPresetMenu);
  ASSERT_NE(bar, nullptr);
  const auto& factory = h->Plug()->mPresetStore.mFactoryPresets;
  const int n = factory.GetSize();
  ASSERT_GT(n, 10);
  std::string error;
  ASSERT_TRUE(h->SetParam("Color theme=Aqua", error)) << error;
  ASSERT_TRUE(h->SetParam("GUI width=900", error)) << error;

  Run(kClickNext);
  EXPECT_EQ(bar->mCurrentPosition, 1) << "from no position the first step goes to the second entry";
  Run(std::string(kClickPrev) + kClickPrev);
  EXPECT_EQ(bar->mCurrentPosition, 0);
  for (int i = 1; i < n; ++i)
  {
    Run(kClickNext);
    ASSERT_EQ(bar->mCurrentPosition, i);
    ASSERT_EQ(bar->CurrentPresetName(), factory.Get(i)->mName);
  }
  h->Paint(false);
  EXPECT_EQ(std::string(bar->GetTooltip()), "Preset menu: " + std::string(factory.Get(n - 1)->mName));
  Run(kClickNext);
  EXPECT_EQ(bar->mCurrentPosition, n - 1) << "no wrap-around";
  EXPECT_EQ(Plain(kColorTheme), 12.0) << "presets leave the editor settings";
  EXPECT_EQ(Plain(kGUIWidth), 900.0);

  // A factory preset picked in its category's submenu.
  int bass = -1;
  for (int i = 0; i < n && bass < 0; ++i)
    if (factory.Get(i)->mGroup == 1)
      bass = i;
  ASSERT_GE(bass, 0);
  Run(std::string(kClickPresetName) + "menu " + std::string(factory.Get(bass)->mName) + "\n");
  EXPECT_FALSE(G()->ShowingPopupMenu());
  EXPECT_EQ(bar->mCurrentPosition, bass);
  EXPECT_EQ(bar->CurrentPresetName(), factory.Get(bass)->mName);
}

// Without a desktop dialog a path entry inside the editor asks for the file. Once it closes, the
// preset bar's tooltip does not come back at the pointer, which is over the scope area by then;
// back over the bar, the bar shows it again.
TEST_F(ScriptedEditor, PresetBarTooltipStaysAwayAfterTheInEditorPathEntry)
{
  auto* bar = Ctrl<IBPresetMenuNewZx>(kCtrlTagPresetMenu);
  ASSERT_NE(bar, nullptr);
  G()->SetFileDialogAnswerFunc(nullptr);
  ASSERT_TRUE(G()->TooltipsEnabled());
  Run("hover 370 20\ntick 30\n");
  ASSERT_EQ(G()->GetTooltipControl(), bar);

  const std::string file = home->DataFolder() + "/Tip.qvx";
  for (const char* entry : {"Save preset ...", "Load preset ..."})
  {
    SCOPED_TRACE(entry);
    Run(std::string(kClickPresetName) + "menu " + entry + "\n");
    ASSERT_TRUE(G()->ShowingMessageBox()) << "the in-editor path entry";
    Run("type " + file + "\nkey Return\ntick 30\n");
    EXPECT_FALSE(G()->ShowingMessageBox());
    EXPECT_EQ(G()->GetTooltipControl(), nullptr) << "no tooltip away from the bar";
    h->Paint(true);
    std::string error;
    ASSERT_TRUE(h->WritePNG(std::string(K3_BUILD_DIR) + "/preset_entry_closed.png", error)) << error;
  }
  struct stat st;
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << "the entry saved the file";
  Run("hover 370 20\ntick 30\n");
  EXPECT_EQ(G()->GetTooltipControl(), bar);
}

// "Load preset ..." through the in-editor path entry, answered with a FIFO named like a preset or a
// device: the entry closes at once, the message box says why, and nothing changed.
TEST_F(ScriptedEditor, InEditorPathEntryRefusesAFifoOrADevice)
{
  G()->SetFileDialogAnswerFunc(nullptr);
  const std::string fifo = home->DataFolder() + "/Entry.qvx";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  ASSERT_TRUE(h->SetParam("Threshold=-30", error)) << error;
  const std::vector<double> before = ParamValues(*h->Plug());
  FifoWatchdog watchdog({fifo});
  for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null")})
  {
    SCOPED_TRACE(path);
    Run(std::string(kClickPresetName) + "menu Load preset ...\n");
    ASSERT_TRUE(G()->ShowingMessageBox()) << "the in-editor path entry";
    Run("type " + path + "\nkey Return\ntick 1\n");
    ASSERT_TRUE(G()->ShowingMessageBox()) << "the message";
    EXPECT_EQ(G()->GetMessageBoxControl()->Text(),
              "Could not load the preset: the file \"" + path + "\" is not a regular file.");
    EXPECT_EQ(ParamValues(*h->Plug()), before);
    Run("key Return\ntick 1\n");
    EXPECT_FALSE(G()->ShowingMessageBox());
  }
  EXPECT_FALSE(watchdog.Fired()) << "the load waited on the FIFO";
}

TEST_F(ScriptedEditor, PresetFilesThroughTheDialogAnsweredByTheScript)
{
  auto* bar = Ctrl<IBPresetMenuNewZx>(kCtrlTagPresetMenu);
  ASSERT_NE(bar, nullptr);
  const std::string file = home->DataFolder() + "/Script 50% preset.qvx";
  std::string error;
  ASSERT_TRUE(h->SetParam("Threshold=-12.5", error)) << error;
  Run("answer " + file + "\n" + kClickPresetName + "menu Save preset ...\n");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0) << "saved into the data folder";
  EXPECT_EQ(h->DialogsAsked(), 1);

  ASSERT_TRUE(h->SetParam("Threshold=-30", error)) << error;
  std::string out = Run("answer " + file + "\n" + kClickPresetName + "menu Load preset ...\nparam Threshold\n");
  EXPECT_EQ(out, "Threshold\t-12.5\t-12.50 dBFS\n");

  // A cancelled dialog loads nothing.
  ASSERT_TRUE(h->SetParam("Threshold=-30", error)) << error;
  out = Run(std::string("answer\n") + kClickPresetName + "menu Load preset ...\nparam Threshold\n");
  EXPECT_EQ(out, "Threshold\t-30\t-30.00 dBFS\n");
  EXPECT_EQ(h->DialogsAsked(), 3);

  // The saved file is a user preset now, after the factory list.
  out = Run(std::string(kClickPresetName) + "menu Script 50% preset\ntick 1\nparam Threshold\n");
  EXPECT_EQ(out, "Threshold\t-12.5\t-12.50 dBFS\n");
  EXPECT_EQ(bar->mCurrentPosition, h->Plug()->mPresetStore.mFactoryPresets.GetSize());
  EXPECT_EQ(bar->CurrentPresetName(), "Script 50% preset");
}

TEST_F(ScriptedEditor, ABSwitchSwapsAndCopyButtonsCopy)
{
  Kelvane3& p = *h->Plug();
  std::string error;
  ASSERT_TRUE(h->SetParam("Threshold=-10", error)) << error;
  Run("tick 1\n");
  EXPECT_FALSE(p.mABCopyAToB->IsHidden());
  EXPECT_TRUE(p.mABCopyBToA->IsHidden());

  h->ClearHostEdits();
  Run(std::string(kClickAB) + "tick 1\n");
  EXPECT_EQ(Plain(kParameterAB), 1.0);
  EXPECT_EQ(EditsOf(kParameterAB), "bpe");
  EXPECT_TRUE(p.mABCopyAToB->IsHidden()) << "B shows only the B-to-A button";
  EXPECT_FALSE(p.mABCopyBToA->IsHidden());
  ASSERT_TRUE(h->SetParam("Threshold=-20", error)) << error;

  Run(std::string(kClickAB) + "tick 1\n");
  EXPECT_EQ(Plain(kParameterAB), 0.0);
  EXPECT_DOUBLE_EQ(Plain(kThreshold_dBFS), -10.0) << "A comes back";
  Run(std::string(kClickAB) + "tick 1\n");
  EXPECT_DOUBLE_EQ(Plain(kThreshold_dBFS), -20.0) << "and B";

  // In B, copy B to A: both hold -20.
  Run(std::string(kClickCopy) + kClickAB + "tick 1\n");
  EXPECT_EQ(Plain(kParameterAB), 0.0);
  EXPECT_DOUBLE_EQ(Plain(kThreshold_dBFS), -20.0);

  // In A, change and copy A to B: B holds the change.
  ASSERT_TRUE(h->SetParam("Threshold=-33", error)) << error;
  Run(std::string(kClickCopy) + kClickAB + "tick 1\n");
  EXPECT_EQ(Plain(kParameterAB), 1.0);
  EXPECT_DOUBLE_EQ(Plain(kThreshold_dBFS), -33.0);
}

// "Parameter AB" from the host or from a state swaps nothing, but the copy button shown is the one
// for the set now playing: in B the button that copies B to A.
TEST_F(ScriptedEditor, CopyButtonFollowsABFromTheHostAndFromAState)
{
  Kelvane3& p = *h->Plug();
  auto* component = static_cast<Steinberg::Vst::IComponent*>(&p);
  std::string error;
  ASSERT_TRUE(h->SetParam("Threshold=-10", error)) << error;
  Run("tick 1\n");
  auto shownCopy = [&]() -> std::string {
    if (p.mABCopyAToB->IsHidden() == p.mABCopyBToA->IsHidden())
      return "both or neither";
    return p.mABCopyAToB->IsHidden() ? p.mABCopyBToA->GetTooltip() : p.mABCopyAToB->GetTooltip();
  };
  const std::string aToB = "The Copy button copies the plugin state A to state B.";
  const std::string bToA = "The Copy button copies the plugin state B to state A.";
  EXPECT_EQ(shownCopy(), aToB);

  HostSet(*h, kParameterAB, 1.0);
  EXPECT_EQ(shownCopy(), bToA) << "host automation to B";
  EXPECT_DOUBLE_EQ(Plain(kThreshold_dBFS), -10.0) << "the host's switch swaps no sets";

  StateStream saved;
  ASSERT_EQ(component->getState(&saved), Steinberg::kResultOk);
  HostSet(*h, kParameterAB, 0.0);
  EXPECT_EQ(shownCopy(), aToB) << "host automation back to A";

  saved.mPos = 0;
  ASSERT_EQ(component->setState(&saved), Steinberg::kResultOk);
  Run("tick 1\n");
  EXPECT_EQ(Plain(kParameterAB), 1.0);
  EXPECT_EQ(shownCopy(), bToA) << "a state saved in B";
  EXPECT_DOUBLE_EQ(Plain(kThreshold_dBFS), -10.0);
}

// A state the host sets shows in the controls after one idle tick, controls that it shows or hides
// included.
TEST_F(ScriptedEditor, HostStateReachesTheControlsAfterOneTick)
{
  Kelvane3& p = *h->Plug();
  auto* component = static_cast<Steinberg::Vst::IComponent*>(&p);
  std::string error;
  for (const char* set : {"XFER Mode=VARI", "Compression=7", "Tab nr=3", "Color theme=Red"})
    ASSERT_TRUE(h->SetParam(set, error)) << error;
  StateStream saved;
  ASSERT_EQ(component->getState(&saved), Steinberg::kResultOk);
  for (const char* set : {"XFER Mode=Classic", "Compression=2", "Tab nr=0", "Color theme=Purple"})
    ASSERT_TRUE(h->SetParam(set, error)) << error;
  Run("tick 1\n");
  ASSERT_FALSE(p.mThresholdKnob->IsHidden());

  saved.mPos = 0;
  ASSERT_EQ(component->setState(&saved), Steinberg::kResultOk);
  Run("tick 1\n");
  EXPECT_TRUE(p.mThresholdKnob->IsHidden());
  EXPECT_FALSE(p.mComprKnob->IsHidden());
  EXPECT_DOUBLE_EQ(p.mComprKnob->GetValue(), p.GetParam(kCompression_dB)->ToNormalized(7.0));
  EXPECT_FALSE(p.mPageIOPanControls.Get(0)->IsHidden());
  EXPECT_TRUE(p.mPageXferControls.Get(0)->IsHidden());
  EXPECT_TRUE(p.mAccentColor == p.mThemeColors[1]);
}

// A state loaded while the editor is open: the editor shows it from the next tick, and the host
// hears of the new parameter units from that tick, never from inside its own calls (a host may
// hold a lock there that its handler takes again); of the values, which it set itself, it hears
// nothing.
TEST_F(ScriptedEditor, AStateLoadedWithTheEditorOpenReachesTheHostFromTheTick)
{
  Kelvane3& p = *h->Plug();
  auto* component = static_cast<Steinberg::Vst::IComponent*>(&p);
  std::string error;
  ASSERT_TRUE(h->SetParam("Detector measurement mode=SL", error)) << error;
  StateStream saved;
  ASSERT_EQ(component->getState(&saved), Steinberg::kResultOk);
  const std::string file = home->DataFolder() + "/loudness.state";
  k3test::WriteFile(file, std::string(saved.mBytes.begin(), saved.mBytes.end()));
  ASSERT_TRUE(h->SetParam("Detector measurement mode=Peak", error)) << error;
  Run("tick 1\n");
  ASSERT_STREQ(p.GetParam(kThreshold_dBFS)->GetLabel(), "dBFS");
  const size_t before = h->Restarts().size();

  Run("load " + file + "\ntick 1\n");
  EXPECT_STREQ(p.GetParam(kThreshold_dBFS)->GetLabel(), "LUFS");
  ASSERT_GT(h->Restarts().size(), before);
  for (const auto& r : h->Restarts())
    EXPECT_FALSE(r.insideHostCall) << "restart " << r.flags << " from inside a call of the host";
  EXPECT_NE(h->Restarts().back().flags & Steinberg::Vst::kParamTitlesChanged, 0);
  for (size_t i = before; i < h->Restarts().size(); ++i)
    EXPECT_EQ(h->Restarts()[i].flags & Steinberg::Vst::kParamValuesChanged, 0);
}

TEST_F(ScriptedEditor, ThemeMenuRecoloursAccentAndBackground)
{
  Kelvane3& p = *h->Plug();
  // The background just under the header, left of the view selector.
  auto backgroundPixel = [&] {
    h->Paint(true);
    cairo_surface_flush(h->Surface());
    const uint32_t v = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(h->Surface()) +
                                                         44 * cairo_image_surface_get_stride(h->Surface()))[3];
    return IColor(255, (v >> 16) & 255, (v >> 8) & 255, v & 255);
  };
  auto expected = [&](const IColor& accent) {
    const double t = 44.5 / 576.0;
    const IColor& b = p.mColorGradientBottom;
    return IColor(255, static_cast<int>(accent.R + (b.R - accent.R) * t),
                  static_cast<int>(accent.G + (b.G - accent.G) * t), static_cast<int>(accent.B + (b.B - accent.B) * t));
  };
  struct Case
  {
    const char* name;
    int index;
  };
  for (const Case& c : {Case{"Aqua", 12}, Case{"Red", 1}, Case{"Swamp", 7}, Case{"Purple", 0}})
  {
    SCOPED_TRACE(c.name);
    Run(std::string(kClickTheme) + "menu " + c.name + "\ntick 1\n");
    EXPECT_EQ(Plain(kColorTheme), c.index);
    const IColor accent = p.mThemeColors[static_cast<size_t>(c.index)];
    EXPECT_TRUE(p.mAccentColor == accent);
    auto* bg = dynamic_cast<IVPanelControlZx*>(G()->GetControl(p.mBackgroundControlIndex));
    ASSERT_NE(bg, nullptr);
    EXPECT_TRUE(bg->GetPattern().mStops[0].mColor == accent);
    const IColor seen = backgroundPixel(), want = expected(accent);
    EXPECT_NEAR(seen.R, want.R, 3);
    EXPECT_NEAR(seen.G, want.G, 3);
    EXPECT_NEAR(seen.B, want.B, 3);
  }
}

} // namespace k3test
