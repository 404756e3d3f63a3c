#include "core/Kelvane3.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "core/HostIdentification.h"
#include "dsp/Units.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"

using namespace iplug;
using namespace iplug::igraphics;

namespace
{

constexpr int FourCC(const char (&c)[5])
{
  return (static_cast<int>(static_cast<unsigned char>(c[0])) << 24) |
         (static_cast<int>(static_cast<unsigned char>(c[1])) << 16) |
         (static_cast<int>(static_cast<unsigned char>(c[2])) << 8) | static_cast<int>(static_cast<unsigned char>(c[3]));
}

// Hosts that want the gain-reduction write inside a gesture: Cakewalk, Logic Pro, Garageband, Bitwig Studio.
bool WantsGestureForGRWrite(int host) { return host == 5 || host == 21 || host == 22 || host == 34; }

} // namespace

Config Kelvane3::MakeConfig()
{
  Config c;
  c.nParams = kNumParams;
  c.nPresets = 1;
  c.channelIOStr = "1.1-1 1.2-1 2.2-2";
  c.pluginName = "Kelvane3";
  c.productName = "Kelvane3";
  c.mfrName = "Zentara";
  c.vendorVersion = 0x00030504;
  c.uniqueID = FourCC("Zx79");
  c.mfrID = FourCC("ZNTR");
  c.latency = 0;
  c.plugDoesMidiIn = false;
  c.plugDoesMidiOut = false;
  c.plugDoesMPE = false;
  c.plugDoesChunks = true;
  c.plugType = kEffect;
  c.plugHasUI = true;
  c.plugWidth = 832;
  c.plugHeight = 576;
  c.plugMinWidth = 277;
  c.plugMaxWidth = 2496;
  c.plugMinHeight = 192;
  c.plugMaxHeight = 1728;
  c.plugHostResize = false;
  c.bundleID = "com.zentara.vst3.Kelvane3";
  c.appGroupID = "com.zentara.Kelvane3.shared";
  return c;
}

Kelvane3::Kelvane3(const InstanceInfo& info) : IPlugVST3(info, MakeConfig())
{
  InitEditorStyles();
  SetProcessWritesOutputs();
  SetInputsReadAlways(2); // the sidechain only with its detector (see StartCoreBlock)

  mPlug = this;
  CreateDataFolders();

  // The random generator is seeded once per instance from the clock; the DSP draws nothing from it.
  std::srand(static_cast<unsigned>(std::clock()));

  mCachedSampleRate = GetSampleRate();
  mLatency = GetLatency();
  mCachedBlockSize = GetBlockSize();

  mAboutRequest = 0;
  mUpdateCheckRequest = 0;
  mGRAutomationRequest = 0;

  PrepareStateAndPresets();
  InitParameters();
  InitABStore(this);

  ResetDSP();

  if (LoadDefaultPreset(mVST3Folder.Get()))
    TakeDefaultPresetRecord();

  // A default preset may have set the editor's size and scale; the other mirrors wait for the
  // host's whole-set recall.
  mGUIScale = GetParam(kGUIScale)->Value();
  mGUIWidth = static_cast<int>(GetParam(kGUIWidth)->Value());
  mGUIHeight = static_cast<int>(GetParam(kGUIHeight)->Value());

  InitPlugControls();
}

Kelvane3::~Kelvane3()
{
  // No idle tick or service tick may reach a half-destroyed object.
  StopIdleTimer();
  StopServiceThread();
}

void Kelvane3::InitEditorStyles()
{
  const IColor c1(255, 23, 25, 27), c2(220, 34, 36, 38), c3(110, 34, 36, 38), c4(255, 140, 142, 144),
    c5(255, 240, 242, 244), c6(255, 34, 36, 38), c7(255, 166, 117, 216);
  mBaseColors[0] = c1;
  mBaseColors[1] = c2;
  mBaseColors[2] = c3;
  mBaseColors[3] = c4;
  mBaseColors[4] = c5;
  mBaseColors[5] = c6;
  mBaseColors[6] = c7;

  ThemeColors = {
    IColor(255, 166, 117, 216), IColor(255, 192, 96, 96),   IColor(255, 96, 192, 96),   IColor(255, 96, 96, 192),
    IColor(255, 96, 192, 192),  IColor(255, 192, 192, 96),  IColor(255, 192, 96, 192),  IColor(255, 176, 176, 128),
    IColor(255, 128, 176, 176), IColor(255, 176, 128, 176), IColor(255, 254, 107, 177), IColor(255, 255, 200, 106),
    IColor(255, 106, 203, 255)};

  const char* normal = mFontNames[0];
  const char* bold = mFontNames[1];
  const IColor teBG(255, 255, 255, 255), teFG(255, 0, 0, 0);
  auto text = [&](float size, const IColor& color, const char* font, EAlign a = EAlign::Center,
                  EVAlign v = EVAlign::Middle) { return IText(size, color, font, a, v, 0.f, teBG, teFG); };

  mTextStyles1[0] = text(13, c4, bold);
  mTextStyles1[1] = text(18, c5, bold);
  mTextStyles2[0] = text(16, IColor(255, 0, 0, 0), mFontNames[3]);
  mTextStyles2[1] = text(14, IColor(255, 0, 0, 0), mFontNames[2]);
  mTextStyles2[2] = text(14, IColor(255, 0, 0, 0), bold);

  const IColor T(0, 0, 0, 0), K(255, 0, 0, 0), G200(255, 200, 200, 200), G240(255, 240, 240, 240),
    HL(10, 0, 0, 0), SH(60, 0, 0, 0), X2(255, 0, 255, 0), X3(255, 0, 0, 255), acc(255, 166, 117, 216);
  const IVColorSpec spec1{T, G200, G240, K, HL, SH, acc, X2, X3};
  const IVColorSpec spec3{T, G200, acc, K, HL, SH, K, X2, X3};
  const IVColorSpec spec4{T, K, G200, K, HL, SH, K, X2, X3};
  const IVColorSpec spec6{IColor(10, 0, 0, 0), IColor(10, 0, 0, 0), IColor(255, 70, 70, 70), T, T, T, K, X2, X3};
  const IVColorSpec spec7{T, G200, acc, K, HL, SH, c4, X2, X3};
  const IVColorSpec spec8{T, G200, G240, K, HL, SH, K, X2, X3};
  const IVColorSpec spec12{IColor(0, 26, 22, 49), IColor(255, 70, 70, 70), G240, T, G240, SH, K, X2, X3};
  const IVColorSpec spec13{IColor(0, 26, 22, 49), IColor(128, 70, 72, 74), G240, T, G240, SH, K, X2, X3};
  const IVColorSpec spec15{IColor(0, 26, 22, 49), IColor(60, 80, 84, 88), G240, T, G240, SH, K, X2, X3};
  const IColor dark(255, 34, 36, 38), grey(255, 180, 183, 188), g200(255, 200, 200, 200), g70(255, 70, 70, 70);
  const char* roboto = "Roboto-Regular";
  const EAlign C = EAlign::Center, F = EAlign::Far;
  const EVAlign top = EVAlign::Top, mid = EVAlign::Middle, bot = EVAlign::Bottom;

  // flags: hide cursor, show label, show value, draw frame, draw shadows, emboss
  auto style = [](const char* flags, float round, float frame, float shadow, float frac, const IVColorSpec& colors,
                  const IText& label, const IText& value) {
    auto f = [&](int i) { return flags[i] == 'y'; };
    return IVStyle(f(0), f(1), f(2), f(3), f(4), f(5), round, frame, shadow, frac, 0.f, colors, label, value);
  };

  mVStyles[0] = style("yyyyyn", 0, 1, 3, 1, spec1, text(13, c4, bold, C, top), text(13, c5, normal, C, bot));
  mVStyles[1] = style("yyyyyn", 0, 1, 3, 1, spec1, text(11, c4, bold, C, top), text(11, c5, normal, C, bot));
  mVStyles[2] = style("yyyyyn", 0.2f, 1, 3, 1, spec3, text(13, c4, bold), text(13, dark, normal));
  mVStyles[3] = style("ynyynn", 0.25f, 1, 3, 1, spec4, text(13, c4, bold), text(16, grey, bold));
  mVStyles[4] = style("ynyyyn", 0.2f, 1, 3, 1, spec3, text(13, c4, bold), text(13, dark, normal));
  mVStyles[5] = style("ynyyyn", 0, 1, 3, 1, spec6, text(13, c4, bold), text(13, dark, normal));
  mVStyles[6] = style("ynyyyn", 0, 1, 3, 1, spec7, text(12, c4, bold), text(12, c5, bold));
  mVStyles[7] = style("ynyyyn", 0.2f, 1, 3, 1, spec8, text(13, c4, bold), text(13, dark, normal));
  mVStyles[8] = style("yyyyyn", 0.2f, 1, 3, 1, spec8, text(9, c4, bold), text(13, dark, normal));
  mVStyles[9] = style("ynyyyn", 0.2f, 1, 3, 1, spec8, text(13, c4, bold, F, mid), text(13, dark, normal, F, mid));
  mVStyles[10] = style("yyyyyn", 0.2f, 1, 3, 1, spec1, text(13, c4, bold, F, mid), text(13, c5, normal, F, mid));
  mVStyles[11] = style("ynnnnn", 0, 0.5f, 2, 1, spec12, text(14, g200, roboto, F, mid), text(14, K, roboto, C, bot));
  mVStyles[12] = style("ynnnnn", 0, 0.5f, 2, 1, spec13, text(16, g200, roboto, F, mid), text(14, K, roboto, C, bot));
  mVStyles[13] = style("ynnnnn", 0, 0.5f, 2, 1, spec12, text(14, g200, roboto, F, mid), text(14, K, roboto, C, bot));
  mVStyles[14] = style("ynnnnn", 0, 1, 2, 1, spec15, text(13, g70, roboto, C, mid), text(14, K, roboto, C, bot));
}

namespace
{
Kelvane3::EditorFunctions gEditorFunctions;
} // namespace

void Kelvane3::SetEditorFunctions(const EditorFunctions& functions) { gEditorFunctions = functions; }

void Kelvane3::InitPlugControls()
{
  if (gEditorFunctions.initPlugControls)
    gEditorFunctions.initPlugControls(*this);
}

void Kelvane3::UpdateGUI()
{
  if (gEditorFunctions.updateGUI)
    gEditorFunctions.updateGUI(*this);
}

int Kelvane3::LookUpHostCode(const char* name) const { return LookUpHost(name); }

void Kelvane3::OnReset()
{
  ProcessLock lock(*this);
  FlushGathered(); // processing stops or starts again: what waits is shown
  const double sampleRate = GetSampleRate();
  const int blockSize = GetBlockSize();
  // A rate or block size the DSP cannot run at leaves the DSP as it was.
  if (!std::isfinite(sampleRate) || sampleRate <= 0.0 || blockSize <= 0)
    return;
  if (sampleRate == mCachedSampleRate && blockSize == mCachedBlockSize)
    return;
  mCachedBlockSize = blockSize;
  mCachedSampleRate = sampleRate;
  ResetDSP();
  mPDCLatency = mLatency;
  if (mPDCLatency != GetLatency())
    ReportLatency(*this, mPDCLatency);
}

void Kelvane3::OnActivate(bool active)
{
  // Settings that wait for buffers are taken into use first: the clear covers them too.
  if (active)
    ApplyWaitingSettings();
  ProcessLock lock(*this);
  OnReset();
  // The audio before the deactivation is long gone: nothing of it may reach the output.
  if (active)
    ClearHeldAudio();
}

void Kelvane3::OnProcessingStart()
{
  ProcessLock lock(*this);
  ClearHeldAudio();
}

void Kelvane3::OnHostBypassChanged(bool bypassed)
{
  {
    ProcessLock lock(*this);
    UpdateDSP();
  }
  mGUIRefreshRequest = 1;
}

void Kelvane3::OnUIOpen()
{
  for (int i = 0; i < NParams(); ++i)
  {
    const IParam* p = GetParam(i);
    SendParameterValueFromDelegate(i, p->ToNormalized(p->Value()), true);
  }
  // Records queued while the editor was closed are stale: the displays start from now.
  struct SDiscard
  {
    void SendControlMsgFromDelegate(int, int, int, const void*) {}
  } discard;
  mLevelDisplaySender.TransmitData(discard);
  mLoudnessDistSender.TransmitData(discard);
  mDetectorSpectrumSender.TransmitData(discard);
  mIOSpectrumSender.TransmitData(discard);
  mDisplayCurves.RefreshTransferCurve(mDisplayPublisher);
  mUIOpen = 1;
}

void Kelvane3::OnUIClose()
{
  mUIOpen = 0;
  mManualCheckJob.reset(); // its answer belongs to this editor: dropped, the thread ends alone
}

double Kelvane3::GetGainReduction()
{
  const double g = std::min(GetEngineGain(0), GetEngineGain(1));
  if (std::isnan(g))
    return 1.0;
  return std::clamp(g, 0.0, 1.0);
}

void Kelvane3::WriteGainReductionAutomation()
{
  const double g = std::min(std::fabs(GetEngineGain(0)), std::fabs(GetEngineGain(1)));
  if (std::isnan(g))
    return;
  const double dB = k3units::GainToDb(g);
  IParam* p = GetParam(kOutGR_dB);
  if (!p || p->Value() == dB)
    return;
  const bool gesture = WantsGestureForGRWrite(GetHost());
  if (gesture)
    BeginInformHostOfParamChange(kOutGR_dB);
  SetParameterValue(kOutGR_dB, p->ToNormalized(dB));
  if (gesture)
    EndInformHostOfParamChange(kOutGR_dB);
  SendParameterValueFromDelegate(kOutGR_dB, dB, false);
}

void Kelvane3::OnSetupCall(bool hostReadsLatency)
{
  // A set-up call runs on the main thread, where the buffers that settings wait for may be made:
  // the settings are in use, and the latency right, before the host reads it.
  ApplyWaitingSettings();
  mPDCLatency = mLatency.Get();
  if (mPDCLatency == GetLatency())
    return;
  if (hostReadsLatency)
    IPlugProcessor::SetLatency(mPDCLatency); // the host asks after this call: no restart needed
  else
    ReportLatency(*this, mPDCLatency); // the host hears of it from the next tick, after this call
}

void Kelvane3::OnServiceTick()
{
  // Without a run loop the settings that wait for buffers are served here, off the audio thread,
  // and a changed latency is reported from here: no idle tick will come to tell it. The wrapper
  // hands the report to the host after this, on this thread. Offline, the blocks take what waits
  // at their own sample.
  if (IsRealtime())
    ApplyWaitingSettings();
  const int inUse = mLatency.Get();
  if (inUse != GetLatency())
  {
    mPDCLatency = inUse;
    ReportLatency(*this, inUse);
  }
}

void Kelvane3::OnIdle()
{
  // Settings that host automation changed on the audio thread and that wait for buffers of new
  // lengths: the buffers are made here and handed over at the next block boundary.
  ApplyWaitingSettings();

  // 1. A changed latency goes to the host, on this (main) thread for every host.
  if (mPDCLatency != GetLatency())
    ReportLatency(*this, mPDCLatency);

  // 2. Gain-reduction automation, when the audio thread asked for it and the switch is on.
  if (mGRAutomationRequest && mWriteGainAutomation == 1)
  {
    mGRAutomationRequest = 0;
    WriteGainReductionAutomation();
  }

  // 3. The rest is editor work.
  if (!mUIOpen)
    return;

  // 4. Resize and tooltip switch, not while a popup menu or a text entry is open.
  if (IGraphics* ui = GetUI(); ui && !ui->ShowingPopupOrTextEntry())
  {
    if (mResizeRequest)
    {
      mResizeRequest = 0;
      ui->Resize(mGUIWidth, mGUIHeight, static_cast<float>(mGUIScale));
    }
    if (mTooltipsRequest)
    {
      mTooltipsRequest = 0;
      ui->EnableTooltips(mToggleTooltips > 0);
    }
  }

  // One transfer-curve set per tick, so that a drawing never mixes two.
  mDisplayCurves.RefreshTransferCurve(mDisplayPublisher);

  // The automatic check (once per process) and a requested one run on worker threads; the answer
  // of a requested one comes as a message box.
  if (RunUpdateChecks())
    if (IGraphics* ui = GetUI())
      ui->ShowMessageBox(mUpdateCheckMessage.Get(), k3update::kCheckCaption, kMB_OK);

  // Queued display records go to their displays, the input/output spectrum only while the DEQ page
  // shows it with the dynamic EQ on; closed, the queues fill and the audio thread drops records.
  mLevelDisplaySender.TransmitData(*this);
  mLoudnessDistSender.TransmitData(*this);
  mDetectorSpectrumSender.TransmitData(*this);
  if (mTabNr == 2 && mDEQ_active == 1)
    mIOSpectrumSender.TransmitData(*this);

  if (gEditorFunctions.onIdle)
    gEditorFunctions.onIdle(*this);
}
