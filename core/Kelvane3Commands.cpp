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

// The control with the tag, when it answers for itself.
const IEditorCommandSource* TaggedSource(IGraphics* ui, int tag)
{
  return ui ? dynamic_cast<const IEditorCommandSource*>(ui->GetControlWithTag(tag)) : nullptr;
}

// The context's answer, else the tagged control's.
bool PresetBarPath(IGraphics* ui, std::string& path)
{
  const IEditorCommandSource* s = CommandSource(ui);
  if (!s)
    s = TaggedSource(ui, kPresetBarTag);
  return s && s->GetPresetBarPath(path);
}

bool MenuLastChoice(IGraphics* ui, bool scaleMenu, int& index)
{
  const IEditorCommandSource* s = CommandSource(ui);
  if (!s)
    s = TaggedSource(ui, kPluginMenuTag);
  return s && s->GetMenuLastChoice(scaleMenu, index);
}

} // namespace

// Dispatches one editor command by id. Most cases do nothing without an editor. Request cases only
// raise a flag for the idle work. Size, scale and gain cases write their parameters through the
// lambdas below.
void Kelvane3::RunEditorCommand(int cmdId)
{
  IGraphics* ui = GetUI();

  // The own write of a parameter (skipped when it already holds the value).
  auto write = [this](int idx, double v) { SetParamFromPlain(idx, false, v); };
  // Reads the size parameters back into the fields, so the fields end up with what the parameters
  // actually hold after their own range and step handling.
  auto copySizeBack = [this] {
    mGUIWidth = static_cast<int>(GetParam(kGUIWidth)->Value());
    mGUIHeight = static_cast<int>(GetParam(kGUIHeight)->Value());
  };
  // Sets the fields first, then writes the parameters; callers that need the parameter's final
  // value follow this with copySizeBack.
  auto setSize = [&](int w, int h) {
    mGUIWidth = w;
    mGUIHeight = h;
    write(kGUIWidth, w);
    write(kGUIHeight, h);
  };
  // The command's result on the parameter's step (the display precision of the value).
  auto onStep = [this](int idx, double v) {
    const double step = GetParam(idx)->GetStep();
    // For example, with a step of 0.1 a value of 2.34 becomes round(23.4) * 0.1 = 2.3. A step of
    // zero or less leaves the value unchanged.
    return step > 0.0 ? std::round(v / step) * step : v;
  };
  auto setScale = [&](double scale) {
    mGUIScale = scale;
    write(kGUIScale, scale);
  };

  // Only a failure writes a message. A successful save leaves the empty message set just below for
  // preset-file commands.
  auto reportSave = [&](const char* what, const char* path, bool saved, k3state::EPresetFileProblem problem) {
    if (!saved)
      SetPresetFailure(what, PresetFileProblemText(path, problem).c_str());
  };
  // Each preset-file command leaves its own outcome for the editor's message box.
  if (cmdId >= kCmdLoadPreset && cmdId <= kCmdRescanPresets)
    mPresetMessage.Set("");

  switch (cmdId)
  {
  case kCmdShowAbout:
    // The flag is raised only when it is clear, so a repeated command before the idle work runs
    // adds nothing.
    if (ui && !mAboutRequest)
      mAboutRequest = 1;
    break;
  case kCmdCheckForUpdate:
    if (ui && !mUpdateCheckRequest)
      mUpdateCheckRequest = 1;
    break;
  // Unlike the About and update requests, the reset requests need no editor.
  case kCmdResetLoudness: mResetLoudnessRequest = 1; break;
  case kCmdResetMeters: mResetMetersRequest = 1; break;

  case kCmdLoadPreset:
  {
    std::string path;
    // With no path source, or an empty path, nothing happens and the preset message stays empty.
    if (ui && PresetBarPath(ui, path) && !path.empty())
    {
      WDL_String name;
      k3state::EPresetFileProblem problem = k3state::EPresetFileProblem::kNone;
      // A failed load reports as a load. If the failure carries kNone, ReportPresetFileProblem
      // clears the message instead.
      if (!LoadPresetXMLFile(path.c_str(), name, false, false, mPresetStore.mPresetParamsOnly, false, &problem))
        ReportPresetFileProblem(false, path.c_str(), problem);
    }
    break;
  }
  case kCmdSavePreset:
  {
    std::string path;
    if (ui && PresetBarPath(ui, path) && !path.empty())
    {
      WDL_String name;
      k3state::PresetNameFromPath(path.c_str(), name);
      k3state::EPresetFileProblem problem = k3state::EPresetFileProblem::kNone;
      const bool saved = SavePresetXML(path.c_str(), name.Get(), &problem);
      reportSave("Could not save the preset", path.c_str(), saved, problem);
    }
    break;
  }
  case kCmdSaveDefaultPreset:
    if (ui)
    {
      WDL_String why, path;
      // The folder must exist before saving. If it cannot be made, the message carries
      // EnsureFolder's reason and nothing is saved.
      if (!EnsureFolder(mVST3Folder.Get(), why))
        SetPresetFailure("Could not save the default preset", why.Get());
      else
      {
        // The joined path is used only to name the file in a failure message.
        k3state::JoinPath(mVST3Folder.Get(), k3state::kDefaultPresetFileName, path);
        // "Reset to default" restores what was saved here.
        k3state::EPresetFileProblem problem = k3state::EPresetFileProblem::kNone;
        const bool saved = SaveDefaultPreset(mVST3Folder.Get(), &problem);
        reportSave("Could not save the default preset", path.Get(), saved, problem);
        // The default record is taken only after a save that succeeded.
        if (saved)
          TakeDefaultPresetRecord();
      }
    }
    break;
  case kCmdRescanPresets:
    if (ui)
    {
      WDL_String why;
      if (!EnsureFolder(mDataFolder.Get(), why))
        SetPresetFailure("Could not list the user presets", why.Get());
      // The rescan runs even when the folder could not be made, so the list refreshes and the
      // failure message stays for the editor.
      RescanUserPresets();
    }
    break;

  case kCmdGUISizeFromEditor:
    if (ui)
    {
      // -1 in both marks that no earlier size is kept. Only the first adoption saves the size from
      // before it.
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
      // Restore swaps sizes. With 900x600 kept and 832x576 current, it sets 900x600 and keeps
      // 832x576, so repeating it toggles. With nothing kept, the size stays and the current one is
      // kept.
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
      // Both keep width 832. The reset gives height 576 and the minimum gives 328.
      setSize(832, cmdId == kCmdResetGUISize ? 576 : 328);
      copySizeBack();
      mResizeRequest = 1;
    }
    break;
  case kCmdGUILayout:
  {
    int index = 0;
    // MenuLastChoice already returns false with no editor, so no separate check is needed.
    if (MenuLastChoice(ui, false, index))
    {
      k3cmd::GUILayout layout;
      // An unknown index changes nothing, but the fields, the mode, the GUI and the resize request
      // are still brought in line with the parameters.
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
    // No resize is requested here, unlike the other scale commands.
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
    if (MenuLastChoice(ui, true, index))
    {
      const iplug::IParam* p = GetParam(kGUIScale);
      // The menu index is turned into a scale within the parameter's minimum and maximum, with its
      // default passed along.
      setScale(k3cmd::FixedGUIScale(index, p->GetMin(), p->GetMax(), p->GetDefault()));
      mResizeRequest = 1;
    }
    break;
  }

  case kCmdABCopy: CopyToABStore(); break;

  case kCmdLoudnessMatch:
  {
    {
      // The lock is held only while the gathered samples reach the meters. The readings below are
      // copied after it is released.
      ProcessLock lock(*this);
      FlushGathered(); // the readings include the samples waiting for the meters
    }
    k3cmd::LoudnessReadings r;
    r.maxMomentaryMeanSquare = mOutputMeter.mMomentary.mMaxPower;
    r.maxShortTermMeanSquare = mOutputMeter.mShortTerm.mMaxPower;
    r.integratedLufs = mOutputMeter.mIntegrated;
    // Six peak channels are copied into the readings.
    for (int c = 0; c < 6; ++c)
      r.peakMax[c] = mOutputMeter.mPeakMax[c];
    double gain = 0.0;
    // The gain parameter is written only when LoudnessMatchGain reports a result. It is given the
    // current gain and the parameter's maximum.
    if (k3cmd::LoudnessMatchGain(mLoudnessMode, r, mLoudnessTarget_LUFS, mLoudnessGain_LU,
                                 GetParam(kLoudnessGain_LU)->GetMax(), gain))
      write(kLoudnessGain_LU, onStep(kLoudnessGain_LU, gain)); // clamped to -24 by the parameter
    break;
  }
  case kCmdVEMOSet:
  {
    const double g = mLevelMatch.PublishedGainDb();
    write(kVEMOFixedGain_dB, onStep(kVEMOFixedGain_dB, g));
    mLevelMatch.mFixedGainDb = g; // the level match keeps the unrounded gain
    // Writing zero to kVEMOMode after the gain switches the mode parameter once the fixed gain is
    // in place.
    write(kVEMOMode, 0);
    break;
  }
  default: break; // ids without a command
  }
}

// Builds "what: why." For example: Could not save the preset: the file "x" is read-only.
void Kelvane3::SetPresetFailure(const char* what, const char* why)
{
  mPresetMessage.Set(what);
  mPresetMessage.Append(": ");
  mPresetMessage.Append(why);
  mPresetMessage.Append(".");
}

// Without a problem code the message is cleared, so such a failure shows no text.
void Kelvane3::ReportPresetFileProblem(bool save, const char* path, k3state::EPresetFileProblem problem)
{
  if (problem == k3state::EPresetFileProblem::kNone)
  {
    mPresetMessage.Set("");
    return;
  }
  SetPresetFailure(save ? "Could not save the preset" : "Could not load the preset",
                   PresetFileProblemText(path, problem).c_str());
}

std::string Kelvane3::PresetFileProblemText(const char* path, k3state::EPresetFileProblem problem) const
{
  using k3state::EPresetFileProblem;
  // This prefix is built before the switch and shared by every case that names the file.
  const std::string file = "the file \"" + k3state::PathForMessage(path) + "\" ";
  switch (problem)
  {
  case EPresetFileProblem::kNone: return std::string();
  case EPresetFileProblem::kPathTooLong:
    return "the path is longer than " + std::to_string(kMaxPresetBarPathChars) + " characters";
  case EPresetFileProblem::kNotRegular: return file + "is not a regular file";
  case EPresetFileProblem::kUnreadable: return file + "could not be read";
  case EPresetFileProblem::kTooLarge: return file + "is too large to be a preset";
  case EPresetFileProblem::kNotPreset: return file + "is not a " + GetPluginName() + " preset";
  case EPresetFileProblem::kReadOnly: return file + "is read-only";
  case EPresetFileProblem::kUnwritable: return file + "could not be written";
  }
  // Reached only by a value that matches no listed case.
  return file + "could not be used";
}

// Starts and polls the update checks. A null base uses the service's default address. Returns true
// only on the call where a manual check finishes and its message is set.
bool Kelvane3::RunUpdateChecks(const char* base)
{
  const char* address = base ? base : k3update::ServiceBaseAddress();
  // The automatic check: once per process, only while the switch is on.
  if (mAutoUpdateCheck > 0 && !k3update::gAutoUpdateCheckDone)
  {
    k3update::gAutoUpdateCheckDone = true; // set first: a failed check is not retried in this process
    mAutoCheckJob = k3update::StartCheck(address);
  }
  // A manual request waits while an earlier manual job is still running, because the flag is
  // cleared only when a new job starts.
  if (mUpdateCheckRequest && !mManualCheckJob)
  {
    mUpdateCheckRequest = 0;
    mManualCheckJob = k3update::StartCheck(address);
  }
  if (mAutoCheckJob && mAutoCheckJob->mDone.load(std::memory_order_acquire))
  {
    // A finished automatic check updates only the availability flag and leaves no message.
    k3update::gUpdateAvailable = mAutoCheckJob->mStatus == kUpdateAvailable;
    mAutoCheckJob.reset();
  }
  if (mManualCheckJob && mManualCheckJob->mDone.load(std::memory_order_acquire))
  {
    // The status is copied out before the job is released.
    const EUpdateCheckStatus status = mManualCheckJob->mStatus;
    mManualCheckJob.reset();
    k3update::gUpdateAvailable = status == kUpdateAvailable;
    mUpdateCheckMessage.Set(k3update::StatusText(status));
    return true;
  }
  return false;
}
