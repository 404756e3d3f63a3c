// Editor commands: requests to the idle work, preset files, editor size and scale, A/B copy,
// loudness match and level-match gain. Main thread only; OnParamChange runs its common tail after.
#include <cmath>
#include <string>

#include "core/Kelvane3.h"
#include "core/UpdateCheck.h"
#include "platform/iplug/IParam.h"
#include "state/EditorCommands.h"

using iplug::igraphics::IGraphics;

namespace
{

const IEditorCommandSource* CommandSource(IGraphics* ui) { return ui ? dynamic_cast<const IEditorCommandSource*>(ui) : nullptr; }

} // namespace

void Kelvane3::RunEditorCommand(int cmdId)
{
  IGraphics* ui = GetUI();
  const IEditorCommandSource* source = CommandSource(ui);

  // The own write of a parameter (skipped when it already holds the value).
  auto write = [this](int idx, double v) { SetParamFromPlain(idx, false, v); };
  auto copySizeBack = [this] {
    mGUIWidth = static_cast<int>(GetParam(kGUIWidth)->Value());
    mGUIHeight = static_cast<int>(GetParam(kGUIHeight)->Value());
  };
  auto setSize = [&](int w, int h) {
    mGUIWidth = w;
    mGUIHeight = h;
    write(kGUIWidth, w);
    write(kGUIHeight, h);
  };
  // The command's result on the parameter's step (the display precision of the value).
  auto onStep = [this](int idx, double v) {
    const double step = GetParam(idx)->GetStep();
    return step > 0.0 ? std::round(v / step) * step : v;
  };
  auto setScale = [&](double scale) {
    mGUIScale = scale;
    write(kGUIScale, scale);
  };

  switch (cmdId)
  {
  case kCmdShowAbout:
    if (ui && !mAboutRequest)
      mAboutRequest = 1;
    break;
  case kCmdCheckForUpdate:
    if (ui && !mUpdateCheckRequest)
      mUpdateCheckRequest = 1;
    break;
  case kCmdResetLoudness: mResetLoudnessRequest = 1; break;
  case kCmdResetMeters: mResetMetersRequest = 1; break;

  case kCmdLoadPreset:
  {
    std::string path;
    if (ui && source && source->GetPresetBarPath(path) && !path.empty())
    {
      WDL_String name;
      LoadPresetXMLFile(path.c_str(), name, false, false, mPresetStore.mPresetParamsOnly);
    }
    break;
  }
  case kCmdSavePreset:
  {
    std::string path;
    if (ui && source && source->GetPresetBarPath(path) && !path.empty())
    {
      WDL_String name;
      k3state::PresetNameFromPath(path.c_str(), name);
      SavePresetXML(path.c_str(), name.Get());
    }
    break;
  }
  case kCmdSaveDefaultPreset:
    if (ui)
      SaveDefaultPreset(mVST3Folder.Get());
    break;
  case kCmdRescanPresets:
    if (ui)
      RescanUserPresets();
    break;

  case kCmdGUISizeFromEditor:
    if (ui)
    {
      if (mRestoreWidth == -1 && mRestoreHeight == -1)
      {
        mRestoreWidth = mGUIWidth;
        mRestoreHeight = mGUIHeight;
      }
      setSize(ui->Width(), ui->Height());
      mResizeRequest = 1;
    }
    break;
  case kCmdGUISizeRestore:
    if (ui)
    {
      int w = mRestoreWidth, h = mRestoreHeight;
      if (w == -1 || h == -1)
      {
        w = mGUIWidth;
        h = mGUIHeight;
      }
      mRestoreWidth = mGUIWidth;
      mRestoreHeight = mGUIHeight;
      setSize(w, h);
      copySizeBack();
      mResizeRequest = 1;
    }
    break;
  case kCmdResetGUISize:
  case kCmdSetMinGUISize:
    if (ui)
    {
      setSize(832, cmdId == kCmdResetGUISize ? 576 : 328);
      copySizeBack();
      mResizeRequest = 1;
    }
    break;
  case kCmdGUILayout:
  {
    int index = 0;
    if (source && source->GetMenuLastChoice(false, index))
    {
      k3cmd::GUILayout layout;
      if (k3cmd::GUILayoutFor(index, layout))
      {
        setSize(layout.width, layout.height);
        write(kSpectrumAreaMode, layout.spectrumAreaMode);
      }
      copySizeBack();
      mSpectrumAreaMode = static_cast<int>(GetParam(kSpectrumAreaMode)->Value());
      UpdateGUI();
      mResizeRequest = 1;
    }
    break;
  }

  case kCmdGUIScaleFromEditor:
    if (ui)
      setScale(static_cast<double>(ui->GetDrawScale()));
    break;
  case kCmdResetGUIScale:
    setScale(k3cmd::ResetGUIScale(mGUIScale));
    mResizeRequest = 1;
    break;
  case kCmdSetMinGUIScale:
    setScale(GetParam(kGUIScale)->GetMin());
    mResizeRequest = 1;
    break;
  case kCmdFixedGUIScale:
  {
    int index = 0;
    if (source && source->GetMenuLastChoice(true, index))
    {
      const iplug::IParam* p = GetParam(kGUIScale);
      setScale(k3cmd::FixedGUIScale(index, p->GetMin(), p->GetMax(), p->GetDefault()));
      mResizeRequest = 1;
    }
    break;
  }

  case kCmdABCopy: CopyToABStore(); break;

  case kCmdLoudnessMatch:
  {
    k3cmd::LoudnessReadings r;
    r.maxMomentaryMeanSquare = mOutputMeter.mMomentary.mMaxPower;
    r.maxShortTermMeanSquare = mOutputMeter.mShortTerm.mMaxPower;
    r.integratedLufs = mOutputMeter.mIntegrated;
    for (int c = 0; c < 6; ++c)
      r.peakMax[c] = mOutputMeter.mPeakMax[c];
    double gain = 0.0;
    if (k3cmd::LoudnessMatchGain(mLoudnessMode, r, mLoudnessTarget_LUFS, mLoudnessGain_LU,
                                 GetParam(kLoudnessGain_LU)->GetMax(), gain))
      write(kLoudnessGain_LU, onStep(kLoudnessGain_LU, gain)); // clamped to -24 by the parameter
    break;
  }
  case kCmdVEMOSet:
  {
    const double g = mLevelMatch.mCurrentGainDb;
    write(kVEMOFixedGain_dB, onStep(kVEMOFixedGain_dB, g));
    mLevelMatch.mFixedGainDb = g; // the level match keeps the unrounded gain
    write(kVEMOMode, 0);
    break;
  }
  default: break; // ids without a command
  }
}

bool Kelvane3::RunUpdateChecks(const char* base)
{
  const char* address = base ? base : k3update::ServiceBaseAddress();
  // The automatic check: once per process, only while the switch is on.
  if (mAutoUpdateCheck > 0 && !k3update::gAutoUpdateCheckDone)
  {
    k3update::gAutoUpdateCheckDone = true; // set first: a failed check is not retried in this process
    mAutoCheckJob = k3update::StartCheck(address);
  }
  if (mUpdateCheckRequest && !mManualCheckJob)
  {
    mUpdateCheckRequest = 0;
    mManualCheckJob = k3update::StartCheck(address);
  }
  if (mAutoCheckJob && mAutoCheckJob->mDone.load(std::memory_order_acquire))
  {
    k3update::gUpdateAvailable = mAutoCheckJob->mStatus == kUpdateAvailable;
    mAutoCheckJob.reset();
  }
  if (mManualCheckJob && mManualCheckJob->mDone.load(std::memory_order_acquire))
  {
    const EUpdateCheckStatus status = mManualCheckJob->mStatus;
    mManualCheckJob.reset();
    k3update::gUpdateAvailable = status == kUpdateAvailable;
    mUpdateCheckMessage.Set(k3update::StatusText(status));
    return true;
  }
  return false;
}
