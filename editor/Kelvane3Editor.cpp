// The editor's graphics factory and layout function, placement and the colour theme.
#include <algorithm>

#include "core/Kelvane3.h"
#include "editor/EditorBuilder.h"
#include "editor/ISBCornerResizerControlZx.h"
#include "editor/Kelvane3Editor.h"
#include "editor/IVPanelControlZx.h"
#include "editor/IVParameterControlHiddenZx.h"
#include "editor/ThemeColors.h"
#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"

using namespace iplug;
using namespace iplug::igraphics;

namespace
{

void InstallEditor(Kelvane3& plug)
{
  // Both lambdas hold the plug-in by reference, so they are only valid while that instance lives.
  plug.mMakeGraphicsFunc = [&plug]() { return plug.MakeEditorGraphics(); };
  plug.mLayoutFunc = [&plug](IGraphics* g) { plug.LayoutEditor(g); };
}

void RefreshEditor(Kelvane3& plug) { plug.SyncEditor(); }

void IdleWork(Kelvane3& plug) { plug.OnIdleEditor(); }

} // namespace

void RegisterKelvane3Editor()
{
  Kelvane3::EditorFunctions f;
  f.initPlugControls = InstallEditor;
  f.updateGUI = RefreshEditor;
  f.onIdle = IdleWork;
  Kelvane3::SetEditorFunctions(f);
}

IGraphics* Kelvane3::MakeEditorGraphics()
{
  return MakeGraphics(*this, mGUIWidth, mGUIHeight, 60, static_cast<float>(mGUIScale));
}

IPattern Kelvane3::BackgroundGradient() const
{
  const float h = static_cast<float>(mGUIHeight);
  // A vertical gradient over the whole GUI height, from the accent at the top to the bottom
  // colour.
  return IPattern::CreateLinearGradient(0.f, 0.f, 0.f, h, {{mAccentColor, 0.f}, {mColorGradientBottom, 1.f}});
}

void Kelvane3::RePosControl(int recordIdx)
{
  IGraphics* g = GetUI();
  const IGuiRePosRecord* rec = GetRePosRecord(recordIdx);
  if (!g || !rec)
    return;
  IControl* c = g->GetControl(rec->controlIndex);
  if (!c)
    return;
  const IRECT r = RePosRect(*rec, mGUIWidth, mGUIHeight);
  // Mode 0 moves the control and keeps its size; any other mode sets both target and draw
  // rectangles, so the control can also resize.
  if (rec->mode == 0)
    c->SetPosition(r.L, r.T);
  else
    c->SetTargetAndDrawRECTs(r);
}

void Kelvane3::ApplyGuiLayout(int layout)
{
  IGraphics* g = GetUI();
  if (!g)
    return;
  for (const IGuiLayoutRecord& rec : GetLayoutRecords(layout))
  {
    // A record naming a control outside the list is skipped whole.
    IControl* c = g->GetControl(rec.controlIndex);
    if (!c)
      continue;
    c->Hide(rec.hide != 0);
    // The layout record is written into its reposition record before RePosControl reads it, so the
    // new rectangle applies at once; a missing record makes RePosControl return without doing
    // anything.
    if (IGuiRePosRecord* p = GetRePosRecord(rec.rePosRecordIndex))
      rec.ApplyTo(*p);
    RePosControl(rec.rePosRecordIndex);
  }
}

void Kelvane3::ApplyColorTheme(IGraphics* g)
{
  const int theme = mColorTheme;
  // An out-of-range theme index keeps the current accent instead of reading past the list.
  if (theme >= 0 && theme < static_cast<int>(mThemeColors.size()))
    mAccentColor = mThemeColors[static_cast<size_t>(theme)];
  if (auto* background = dynamic_cast<IVPanelControlZx*>(g->GetControl(mBackgroundControlIndex)))
  {
    background->SetPattern(BackgroundGradient());
    background->SetDirty(false);
  }
  ApplyThemeToControls(*g, mAccentColor, mColorLabel);
}


void Kelvane3::LayoutEditor(IGraphics* g)
{
  if (!g)
    return;

  // Attaching again would duplicate every control, so a built editor only has positions, gradient,
  // size-dependent groups and history length refreshed.
  if (g->NControls() > 0)
  {
    // Re-layout after a resize: only positions change.
    for (int i = 0; i < NRePosRecords(); ++i)
      RePosControl(i);
    if (auto* background = dynamic_cast<IVPanelControlZx*>(g->GetControl(mBackgroundControlIndex)))
      background->SetPattern(BackgroundGradient());
    k3editor::ShowSizeDependentGroups(*this);
    ShareDisplayHistoryLength(*g);
    return;
  }

  // The group lists and both record lists start empty, so record and control indices match the
  // controls attached below.
  for (auto* list : {&mTabPanelsOff, &mTabPanelsOn, &mPageIOPanControls, &mPageProcControls, &mPageDetectControls,
                     &mPageDynControls, &mPageXferControls, &mPageDEQControls, &mDEQBandControls, &mLevelDisplayMenus,
                     &mMeasurementControls})
    list->Empty();
  for (auto& list : mDetectorEQBandControls)
    list.Empty();
  ClearRePosRecords();
  ClearLayoutRecords();

  g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  g->LoadFont(mFontIcons, "forkawesome-webfont.ttf");
  g->LoadFont(mFontAudio, "fontaudio.ttf");
  g->LoadFont(mFontNormal, "verdana.ttf");
  g->LoadFont(mFontBold, "verdanab.ttf");
  g->AttachTextEntryControl();
  g->EnableMultiTouch(true);
  g->EnableMouseOver(true);
  g->EnableTooltips(mToggleTooltips > 0);

  const ISVG resizeOff = g->LoadSVG("resize_off.svg", "px", 72.f);
  const ISVG resizeOn = g->LoadSVG("resize_on.svg", "px", 72.f);
  auto* resizer = new ISBCornerResizerControlZx(IRECT(0.f, 0.f, static_cast<float>(g->Width()),
                                                      static_cast<float>(g->Height())),
                                                16.f, resizeOff, resizeOn,
                                                {kCmdGUISizeFromEditor, kCmdGUISizeRestore, kCmdGUIScaleFromEditor,
                                                 kCmdResetGUIScale});
  g->AttachCornerResizer(resizer, EUIResizerMode::Scale, true);

  const IParam* scale = GetParam(kGUIScale);
  const IParam* width = GetParam(kGUIWidth);
  const IParam* height = GetParam(kGUIHeight);
  g->SetScaleConstraints(static_cast<float>(scale->GetMin()), static_cast<float>(scale->GetMax()));
  g->SetSizeConstraints(static_cast<int>(width->GetMin()), static_cast<int>(width->GetMax()),
                        static_cast<int>(height->GetMin()), static_cast<int>(height->GetMax()));
  // Taking min and max in both orders keeps the stored limits ordered even for a reversed range.
  mMinWidth = static_cast<int>(std::min(width->GetMin(), width->GetMax()));
  mMaxWidth = static_cast<int>(std::max(width->GetMin(), width->GetMax()));
  mMinHeight = static_cast<int>(std::min(height->GetMin(), height->GetMax()));
  mMaxHeight = static_cast<int>(std::max(height->GetMin(), height->GetMax()));

  // Each of these parameters gets a zero-size hidden control, attached before the background, so
  // it takes no space.
  for (int p : {kGUIScale, kGUIWidth, kGUIHeight, kToggleTooltips, kAutoUpdateCheck, kWriteGainAutomation, kOutGR_dB,
                kSpectrumAreaMode})
    g->AttachControl(new IVParameterControlHiddenZx(IRECT(), p), kNoTag, "");

  const IRECT base(0.f, 0.f, static_cast<float>(kGuiBaseWidth), static_cast<float>(kGuiBaseHeight));
  auto* background = new IVPanelControlZx(base, mAccentColor, false, IColor(255, 240, 240, 240), 0.f, 1.f);
  background->SetPattern(BackgroundGradient());
  g->AttachControl(background, kNoTag, "");
  // The background is the last control attached at this point; its index is saved for
  // ApplyColorTheme and later layouts.
  mBackgroundControlIndex = g->NControls() - 1;
  AddRePosRecord(IGuiRePosRecord::ForRect(mBackgroundControlIndex, base, "RB"));

  LayoutHeader(g);
  LayoutDisplayArea(g);
  LayoutMainStrip(g);
  LayoutPages(g);

  // Positions are applied only after all four sections have added their records; mLayoutDone is
  // set before UpdateGUI runs.
  for (int i = 0; i < NRePosRecords(); ++i)
    RePosControl(i);
  mLayoutDone = 1;
  UpdateGUI();
}
