// State chunk, preset XML readers and writers, the A/B store and the preset store of Kelvane3.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Kelvane3.h"
#include "platform/igraphics/IGraphicsUTF8.h"
#include "platform/iplug/IParam.h"
#include "state/PresetXMLTree.h"
#include "state/StateChunk.h"

using iplug::IByteChunk;
using iplug::IParam;
using iplug::IPreset;
using k3state::PresetXMLDoc;
using k3state::XMLParamValue;

namespace
{

// Marks a value that nothing has set while a preset record is made.
constexpr double kUnsetMarker = 9.999e-08;
// Limits joined preset paths: JoinPath rejects any result that would reach this many bytes.
constexpr size_t kMaxPathLength = 4096;

// The static_cast assumes every IXMLParameters and IXMLPreset object is the base part of a
// Kelvane3; calling these methods on any other object is undefined.
Kelvane3& PlugOf(IXMLParameters* base) { return *static_cast<Kelvane3*>(base); }
Kelvane3& PlugOf(IXMLPreset* base) { return *static_cast<Kelvane3*>(base); }

// The running version is written into every XML this file produces and is passed to
// ConvertLegacyParamValue when reading.
std::string RunningVersionText(const Kelvane3& plug)
{
  WDL_String v;
  plug.GetPluginVersionStr(v);
  return v.Get();
}

// A non-empty mXMLPluginName overrides the plug-in name. Both writing and the ParsePresetXML check
// use this, so the two stay in step.
const char* PluginNameFor(const Kelvane3& plug)
{
  return plug.mXMLPluginName.IsEmpty() ? plug.GetPluginName() : plug.mXMLPluginName.Get();
}

// values must hold NParams() entries in index order; each one is paired with that parameter's
// name, so the XML is keyed by name, not by index.
std::string PrintValues(const Kelvane3& plug, const double* values, const char* presetName)
{
  std::vector<XMLParamValue> list;
  list.reserve(static_cast<size_t>(plug.NParams()));
  for (int i = 0; i < plug.NParams(); ++i)
    list.push_back({plug.GetParam(i)->GetName(), values[i]});
  return k3state::PrintPresetXML(plug.GetMfrName(), PluginNameFor(plug), RunningVersionText(plug).c_str(), presetName,
                                 list);
}

std::vector<double> CurrentValues(const Kelvane3& plug)
{
  // A snapshot of every parameter's value at this moment, in index order.
  std::vector<double> values(static_cast<size_t>(plug.NParams()));
  for (int i = 0; i < plug.NParams(); ++i)
    values[static_cast<size_t>(i)] = plug.GetParam(i)->Value();
  return values;
}

// The first parameter with this name, in index order; -1 when none.
int FindParamByName(const Kelvane3& plug, const std::string& name)
{
  // A linear search by exact name; if two parameters shared a name, only the lower index could
  // ever be set from XML.
  for (int i = 0; i < plug.NParams(); ++i)
    if (name == plug.GetParam(i)->GetName())
      return i;
  return -1;
}

std::string CurrentPresetName(const Kelvane3& plug)
{
  // A null current preset gives an empty name. strnlen stops at kMaxPresetNameLen - 1 so that a
  // name without a terminator cannot be read past.
  const IPreset* preset = plug.GetPreset(plug.GetCurrentPresetIdx());
  return preset ? std::string(preset->mName, strnlen(preset->mName, iplug::kMaxPresetNameLen - 1)) : std::string();
}

void CutPresetName(const std::string& in, WDL_String& out)
{
  // Keeps at most kMaxPresetNameChars characters, the same cut ApplyParamsDoc uses.
  out.Set(in.substr(0, k3state::kMaxPresetNameChars).c_str());
}

} // namespace

// A null table means no filter, so every index passes. Otherwise the table is scanned up to its
// terminating row, whose mIdx is -1.
bool PresetTableHasParam(const IPresetParamEntry* table, int paramIdx)
{
  if (!table)
    return true;
  for (const IPresetParamEntry* row = table; row->mIdx != -1; ++row)
    if (row->mIdx == paramIdx)
      return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// State chunk

bool Kelvane3::SerializeState(IByteChunk& chunk) { return SerializeStateChunk(chunk); }

// Both host entry points go straight to the chunk functions below.
int Kelvane3::UnserializeState(const IByteChunk& chunk, int startPos) { return UnserializeStateChunk(chunk, startPos); }

// The chunk carries two XML texts: every current value under the current preset's name, and the
// A/B store under the preset name "AB".
bool Kelvane3::SerializeStateChunk(IByteChunk& chunk)
{
  const std::vector<double> values = CurrentValues(*this);
  const std::string paramText = PrintValues(*this, values.data(), CurrentPresetName(*this).c_str());

  std::vector<XMLParamValue> ab;
  ab.reserve(mABIndices.size());
  for (size_t i = 0; i < mABIndices.size(); ++i)
    ab.push_back({GetParam(mABIndices[i])->GetName(), mABValues[i]});
  const std::string abText =
    k3state::PrintPresetXML(GetMfrName(), PluginNameFor(*this), RunningVersionText(*this).c_str(), "AB", ab);

  // An empty store has no text a reader would accept: the chunk then goes without its A/B part.
  return k3state::AppendStateChunk(chunk, paramText, ab.empty() ? nullptr : &abText);
}

// Returns startPos when the data is not this plug-in's chunk (nothing is consumed), -1 when it is
// broken, and the chunk's end offset on success.
int Kelvane3::UnserializeStateChunk(const IByteChunk& chunk, int startPos)
{
  k3state::StateChunkLayout layout;
  switch (k3state::CheckStateChunk(chunk, startPos, layout))
  {
  case k3state::EChunkCheck::kNotChunk: return startPos;
  case k3state::EChunkCheck::kBroken: return -1;
  case k3state::EChunkCheck::kValid: break;
  }

  // Both texts are checked before anything is applied: a broken chunk changes nothing.
  std::string text;
  // text and end are reused for the second chunk part once the first has been parsed.
  int64_t end = 0;
  PresetXMLDoc params;
  if (!k3state::GetChunkText(chunk, layout.qvcsText, layout.qvcsEnd, text, end) ||
      !k3state::ParsePresetXML(text.data(), text.size(), GetMfrName(), PluginNameFor(*this), params))
    return -1;

  PresetXMLDoc ab;
  // The A/B part is optional; when it is present it must also read and parse, or nothing at all is
  // applied.
  if (layout.hasQVEA && (!k3state::GetChunkText(chunk, layout.qveaText, layout.qveaEnd, text, end) ||
                         !k3state::ParsePresetXML(text.data(), text.size(), GetMfrName(), PluginNameFor(*this), ab)))
    return -1;

  // When mPresetParamsOnly is set, only parameters in the table are restored, the instance's own
  // table if set, otherwise kPresetParams.
  ApplyParamsDoc(params, mPresetStore.mPresetParamsOnly, mPresetParamTable ? mPresetParamTable : kPresetParams);
  if (layout.hasQVEA)
    ApplyABDoc(ab);
  // The returned end lets the caller continue reading after this chunk.
  return static_cast<int>(layout.end);
}

// ---------------------------------------------------------------------------------------------
// Parameter text

bool IXMLParameters::WriteParamsXML(IByteChunk& chunk)
{
  // Writes the same text as the parameter part of SerializeStateChunk, without the A/B part.
  Kelvane3& plug = PlugOf(this);
  const std::vector<double> values = CurrentValues(plug);
  return k3state::AppendXMLText(chunk, PrintValues(plug, values.data(), CurrentPresetName(plug).c_str()));
}

// Returns false without writing when values is null; a null name is written as empty.
bool IXMLParameters::PresetToXML(const double* values, IByteChunk& chunk, const char* presetName)
{
  if (!values)
    return false;
  return k3state::AppendXMLText(chunk, PrintValues(PlugOf(this), values, presetName ? presetName : ""));
}

// Unlike UnserializeStateChunk, failure returns 0 rather than -1, and success returns the end of
// the text.
int IXMLParameters::ReadParamsXML(const IByteChunk& chunk, int pos, bool presetParamsOnly,
                                  const IPresetParamEntry* table)
{
  Kelvane3& plug = PlugOf(this);
  std::string text;
  int64_t end = 0;
  PresetXMLDoc doc;
  if (!k3state::GetChunkText(chunk, pos, -1, text, end) ||
      !k3state::ParsePresetXML(text.data(), text.size(), plug.GetMfrName(), PluginNameFor(plug), doc))
    return 0;
  ApplyParamsDoc(doc, presetParamsOnly, table);
  return static_cast<int>(end);
}

// Values are matched by name, so parameters missing from the document keep their current values
// and unknown names are dropped. OnParamReset runs once, after all values and the preset name are
// in place.
void IXMLParameters::ApplyParamsDoc(const PresetXMLDoc& doc, bool presetParamsOnly, const IPresetParamEntry* table)
{
  Kelvane3& plug = PlugOf(this);
  const std::string running = RunningVersionText(plug);
  for (const XMLParamValue& pv : doc.params)
  {
    const int idx = FindParamByName(plug, pv.name);
    if (idx < 0)
      continue;
    // With the filter on, only parameters listed in the table are taken; a null table lets every
    // parameter through.
    if (presetParamsOnly && !PresetTableHasParam(table, idx))
      continue;
    const double v = plug.ConvertLegacyParamValue(doc.versionText.c_str(), running.c_str(), idx, pv.value);
    plug.GetParam(idx)->Set(v); // stepped, clamped, stored atomically; the host is not told
  }
  // The document's preset name, cut to kMaxPresetNameChars, renames the current slot; when there
  // is no slot, it is skipped.
  if (IPreset* slot = plug.GetPreset(plug.GetCurrentPresetIdx()))
    k3state::SetPresetName(*slot, doc.presetName.substr(0, k3state::kMaxPresetNameChars).c_str());
  plug.OnParamReset(iplug::kPresetRecall);
}

// ---------------------------------------------------------------------------------------------
// A/B store

void CMABStore::InitABStore(Kelvane3* plug)
{
  // Captures the current values of every kPresetParams row, so the other A/B side starts equal to
  // the current one.
  mABPlug = plug;
  mABIndices.clear();
  mABValues.clear();
  for (const IPresetParamEntry* row = kPresetParams; row->mIdx != -1; ++row)
  {
    mABIndices.push_back(row->mIdx);
    mABValues.push_back(plug->GetParam(row->mIdx)->Value());
  }
}

// Exchanges the live values with the stored ones under the same lock ProcessBlock takes, so no
// block sees a half-swapped set. For example, live ratio 4 and stored 8 become live 8 and stored
// 4; swapping again restores them.
void CMABStore::SwapABStore()
{
  if (!mABPlug)
    return;
  Kelvane3::ProcessLock lock(*mABPlug);
  // The flag makes a nested call skip the exchange; the host and GUI are told afterwards in either
  // case.
  if (!mABSwapInProgress)
  {
    mABSwapInProgress = 1;
    for (size_t i = 0; i < mABIndices.size(); ++i)
    {
      // Read before setting: the old live value is what goes into the store.
      const double current = mABPlug->GetParam(mABIndices[i])->Value();
      // A value equal to the live one is skipped inside SetParamFromPlain.
      SetParamFromPlain(mABIndices[i], false, mABValues[i]);
      mABValues[i] = current;
    }
    mABSwapInProgress = 0;
  }
  mABPlug->InformHostOfPresetChange();
  mABPlug->UpdateGUI();
}

// Overwrites the stored side with the live values, so both sides become equal.
void CMABStore::CopyToABStore()
{
  if (!mABPlug)
    return;
  for (size_t i = 0; i < mABIndices.size(); ++i)
    mABValues[i] = mABPlug->GetParam(mABIndices[i])->Value();
}

// Returns false when InitABStore has not set the plug-in; otherwise writes the store in the same
// XML form as SerializeStateChunk's "AB" part.
bool CMABStore::WriteABStoreXML(IByteChunk& chunk)
{
  if (!mABPlug)
    return false;
  std::vector<XMLParamValue> ab;
  for (size_t i = 0; i < mABIndices.size(); ++i)
    ab.push_back({mABPlug->GetParam(mABIndices[i])->GetName(), mABValues[i]});
  return k3state::AppendXMLText(chunk, k3state::PrintPresetXML(mABPlug->GetMfrName(), PluginNameFor(*mABPlug),
                                                               RunningVersionText(*mABPlug).c_str(), "AB", ab));
}

// Like ReadParamsXML, this returns 0 on any failure and the end of the text on success.
int CMABStore::ReadABStoreXML(const IByteChunk& chunk, int pos)
{
  if (!mABPlug)
    return 0;
  std::string text;
  int64_t end = 0;
  PresetXMLDoc doc;
  if (!k3state::GetChunkText(chunk, pos, -1, text, end) ||
      !k3state::ParsePresetXML(text.data(), text.size(), mABPlug->GetMfrName(), PluginNameFor(*mABPlug), doc))
    return 0;
  ApplyABDoc(doc);
  return static_cast<int>(end);
}

// Only stored values change here; live parameters do not change until the next swap. Names that do
// not match any store entry are ignored, and entries without a match keep their value.
void CMABStore::ApplyABDoc(const PresetXMLDoc& doc)
{
  if (!mABPlug)
    return;
  for (const XMLParamValue& pv : doc.params)
  {
    for (size_t i = 0; i < mABIndices.size(); ++i)
    {
      if (pv.name == mABPlug->GetParam(mABIndices[i])->GetName())
      {
        mABValues[i] = pv.value; // as read: the swap steps and clamps it
        break;
      }
    }
  }
}

// normalized says which form value is in. A value equal to the current one returns early, so
// nothing is sent to the host or GUI.
void CMABStore::SetParamFromPlain(int paramIdx, bool normalized, double value)
{
  if (!mABPlug)
    return;
  IParam* param = mABPlug->GetParam(paramIdx);
  if (!param)
    return;
  if (!normalized)
  {
    if (value == param->Value())
      return;
    // SetParameterValue is given the normalized form in both branches; the delegate is sent the
    // value in whichever form was passed in.
    mABPlug->SetParameterValue(paramIdx, param->ToNormalized(value));
    mABPlug->SendParameterValueFromDelegate(paramIdx, value, false);
  }
  else
  {
    if (param->GetNormalized() == value)
      return;
    mABPlug->SetParameterValue(paramIdx, value);
    mABPlug->SendParameterValueFromDelegate(paramIdx, value, true);
  }
}

// ---------------------------------------------------------------------------------------------
// Preset files

namespace k3state
{

// Fails on any null or empty part, and when folder + "/" + file would reach kMaxPathLength bytes;
// for example, 4000 + 1 + 100 = 4101 is rejected. strnlen stops just past the limit, so very long
// input is not scanned to its end.
bool JoinPath(const char* folder, const char* fileName, WDL_String& out)
{
  out.Set("");
  if (!folder || !*folder || !fileName || !*fileName)
    return false;
  const size_t a = strnlen(folder, kMaxPathLength + 1), b = strnlen(fileName, kMaxPathLength + 1);
  if (a + 1 + b >= kMaxPathLength)
    return false;
  out.Set(folder);
  out.Append("/");
  out.Append(fileName);
  return true;
}

// Strips the folder and the last extension: "dir/my.preset.xml" gives "my.preset". A dot before
// the last slash, as in "a.b/preset", is ignored, giving "preset". The result is capped at 1023
// bytes.
void PresetNameFromPath(const char* path, WDL_String& name)
{
  name.Set("");
  if (!path)
    return;
  const char* start = std::strrchr(path, '/');
  start = start ? start + 1 : path;
  const char* dot = std::strrchr(path, '.');
  const char* end = dot && dot > start ? dot : path + std::strlen(path);
  const size_t len = static_cast<size_t>(end - start);
  name.Set(std::string(start, len < 1023 ? len : 1023).c_str());
}

// Paths of up to kMessagePathChars characters are returned whole. Otherwise, a file name longer
// than kMessageNameChars keeps its first and last `keep` characters around "...", and a folder
// part over 40 characters is cut to its first 40 characters plus ".../".
std::string PathForMessage(const char* path)
{
  const std::string p = path ? path : "";
  // Where each character starts (a byte that does not decode is one); the end of the text last.
  std::vector<size_t> at = iplug::igraphics::CharacterStarts(p);
  const size_t n = at.size();
  // The extra end offset lets at[i] be used as a byte position for every character index up to n.
  at.push_back(p.size());
  if (n <= kMessagePathChars)
    return p;
  const size_t slash = p.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // Converts the byte where the file name starts into a character index, so all the limits below
  // count characters, not bytes.
  const size_t nameFirst = static_cast<size_t>(std::lower_bound(at.begin(), at.end(), nameStart) - at.begin());
  std::string name = p.substr(nameStart);
  if (n - nameFirst > kMessageNameChars)
  {
    const size_t keep = (kMessageNameChars - 3) / 2;
    // Both cuts fall on character starts, so a multi-byte character is never split.
    name = p.substr(nameStart, at[nameFirst + keep] - nameStart) + "..." + p.substr(at[n - keep]);
  }
  constexpr size_t kHeadChars = 40;
  if (nameFirst <= kHeadChars)
    return p.substr(0, nameStart) + name;
  return p.substr(0, at[kHeadChars]) + ".../" + name;
}

} // namespace k3state

// The file is read and checked in full first, so a bad file changes nothing; checkOnly stops right
// after the check. With the table in use, its parameters are first reset to defaults, so those
// missing from the file end up at their defaults.
bool IXMLPreset::LoadPresetXMLFile(const char* path, WDL_String& presetName, bool applyAll, bool checkOnly,
                                   bool presetParamsOnly, bool keepSwitches, k3state::EPresetFileProblem* problem)
{
  Kelvane3& plug = PlugOf(this);
  PresetXMLDoc doc;
  // Nothing is reset before the whole file has been read and checked.
  if (!k3state::ReadPresetXMLFile(path, plug.GetMfrName(), PluginNameFor(plug), doc, problem))
    return false;
  if (checkOnly)
    return true;

  const bool useTable = mXMLUsePresetTable && mXMLPresetTable;
  if (useTable)
    for (const IPresetParamEntry* row = mXMLPresetTable; row->mIdx != -1; ++row)
      if (IParam* p = plug.GetParam(row->mIdx))
        p->Set(p->GetDefault());

  const std::string running = RunningVersionText(plug);
  for (const XMLParamValue& pv : doc.params)
  {
    const int idx = FindParamByName(plug, pv.name);
    if (idx < 0)
      continue;
    // The table filter applies only when applyAll is false and presetParamsOnly and the table are
    // both in effect.
    if (!applyAll && presetParamsOnly && useTable && !PresetTableHasParam(mXMLPresetTable, idx))
      continue;
    // keepSwitches leaves Bypass and the A/B choice as they were.
    if (keepSwitches && (idx == kBypass || idx == kParameterAB))
      continue;
    plug.GetParam(idx)->Set(plug.ConvertLegacyParamValue(doc.versionText.c_str(), running.c_str(), idx, pv.value));
  }

  CutPresetName(doc.presetName, presetName);
  plug.ModifyCurrentPreset(presetName.Get());
  // With applyAll, the values are written into the current slot but not recalled from it.
  if (applyAll)
    return true; // at construction the host's first whole-set recall follows later
  // Otherwise the slot is recalled, renamed again with the file's name, and the host is told the
  // presets changed.
  plug.RestorePreset(plug.GetCurrentPresetIdx());
  plug.ModifyCurrentPreset(presetName.Get());
  plug.OnPresetsModified();
  return true;
}

// Loads the default file with every parameter applied and the Bypass and A/B switches kept.
bool IXMLPreset::LoadDefaultPreset(const char* vst3Folder)
{
  WDL_String path, name;
  if (!k3state::JoinPath(vst3Folder, k3state::kDefaultPresetFileName, path))
    return false;
  return LoadPresetXMLFile(path.Get(), name, true, false, false, true);
}

bool IXMLPreset::SavePresetXML(const char* path, const char* presetName, k3state::EPresetFileProblem* problem)
{
  Kelvane3& plug = PlugOf(this);
  const std::vector<double> values = CurrentValues(plug);
  return k3state::WriteXMLFile(path, PrintValues(plug, values.data(), presetName ? presetName : ""), problem);
}

// The problem is preset to kUnwritable, so a path that cannot be joined still reports a reason;
// the file is saved under the name "Init".
bool IXMLPreset::SaveDefaultPreset(const char* vst3Folder, k3state::EPresetFileProblem* problem)
{
  WDL_String path;
  if (problem)
    *problem = k3state::EPresetFileProblem::kUnwritable;
  if (!k3state::JoinPath(vst3Folder, k3state::kDefaultPresetFileName, path))
    return false;
  return SavePresetXML(path.Get(), "Init", problem);
}

// Writes into the caller's values array without touching any parameter. Entries that are neither
// in the file nor reset from the table keep whatever the caller put there.
bool IXMLPreset::ReadPresetXMLFile(const char* path, double* values, WDL_String& presetName, bool presetParamsOnly)
{
  Kelvane3& plug = PlugOf(this);
  PresetXMLDoc doc;
  if (!values || !k3state::ReadPresetXMLFile(path, plug.GetMfrName(), PluginNameFor(plug), doc))
    return false;
  const bool useTable = mXMLUsePresetTable && mXMLPresetTable;
  if (useTable)
    for (const IPresetParamEntry* row = mXMLPresetTable; row->mIdx != -1; ++row)
      if (const IParam* p = plug.GetParam(row->mIdx))
        values[row->mIdx] = p->GetDefault();
  const std::string running = RunningVersionText(plug);
  for (const XMLParamValue& pv : doc.params)
  {
    const int idx = FindParamByName(plug, pv.name);
    if (idx < 0)
      continue;
    if (presetParamsOnly && useTable && !PresetTableHasParam(mXMLPresetTable, idx))
      continue;
    values[idx] = plug.ConvertLegacyParamValue(doc.versionText.c_str(), running.c_str(), idx, pv.value);
  }
  CutPresetName(doc.presetName, presetName);
  return true;
}

void Kelvane3::MakeStateChunk(IPreset& record, const char* path, bool presetParamsOnly)
{
  // Every entry starts as kUnsetMarker, so entries the file did not set can be found afterwards. A
  // real value equal to the marker would also be replaced by its default.
  std::vector<double> values(static_cast<size_t>(NParams()), kUnsetMarker);
  WDL_String name;
  // A file that went away or changed since it was checked leaves the record as it was.
  if (!ReadPresetXMLFile(path, values.data(), name, presetParamsOnly))
    return;
  // For example, a file that sets only "Ratio" yields a record with that ratio and every other
  // parameter at its default.
  for (int i = 0; i < NParams(); ++i)
    if (values[static_cast<size_t>(i)] == kUnsetMarker)
      values[static_cast<size_t>(i)] = GetParam(i)->GetDefault();
  IByteChunk chunk;
  if (!k3state::AppendStateChunk(chunk, PrintValues(*this, values.data(), name.Get()), nullptr))
    return;
  // The record is changed only after the chunk has been built successfully.
  record.mInitialized = true;
  k3state::SetPresetName(record, name.Get());
  record.mChunk.Clear();
  record.mChunk.PutChunk(&chunk);
}

// Rebuilds mInitPreset from the default preset file when the path can be joined; otherwise
// mInitPreset is left as it was.
void Kelvane3::TakeDefaultPresetRecord()
{
  WDL_String path;
  if (k3state::JoinPath(mVST3Folder.Get(), k3state::kDefaultPresetFileName, path))
    MakeStateChunk(mPresetStore.mInitPreset, path.Get(), false);
}

// The old user presets are dropped first, so a missing or unreadable folder leaves the list empty.
// Entries come in alphabetical order.
void Kelvane3::RescanUserPresets()
{
  mPresetStore.EmptyUserPresets();
  const char* folder = mDataFolder.Get();
  if (!folder || !*folder)
    return;
  struct dirent** entries = nullptr;
  const int n = scandir(folder, &entries, nullptr, alphasort);
  if (n < 0)
    return;
  for (int i = 0; i < n; ++i)
  {
    const struct dirent* e = entries[i];
    bool regular = e->d_type == DT_REG;
    WDL_String path;
    // strstr accepts the extension anywhere in the name, not only at its end.
    const bool named = std::strstr(e->d_name, k3state::kPresetFileExtension) != nullptr &&
                       k3state::JoinPath(folder, e->d_name, path);
    // Some file systems report DT_UNKNOWN, so stat decides for them whether the entry is a regular
    // file.
    if (named && e->d_type == DT_UNKNOWN)
    {
      struct stat st;
      regular = ::stat(path.Get(), &st) == 0 && S_ISREG(st.st_mode);
    }
    WDL_String checkedName;
    // This is a check-only load, which applies nothing; a file that passes is then turned into a
    // record.
    if (named && regular && n >= 2 && LoadPresetXMLFile(path.Get(), checkedName, false, true, false))
    {
      auto* record = new IPreset();
      MakeStateChunk(*record, path.Get(), mPresetStore.mPresetParamsOnly);
      // A record whose chunk could not be made is deleted rather than listed.
      if (record->mInitialized)
        mPresetStore.mUserPresets.Add(record);
      else
        delete record;
    }
  }
  // scandir allocates each entry and the array itself, and both are released with free.
  for (int i = 0; i < n; ++i)
    std::free(entries[i]);
  std::free(entries);
}

// ---------------------------------------------------------------------------------------------
// Preset store and factory presets

void Kelvane3::CopyPresetToSlot(const IPreset* source, int slot, bool)
{
  // Null arguments and copying a slot onto itself are ignored. The chunk, group and name are
  // copied and the slot is marked initialized.
  IPreset* dst = GetPreset(slot);
  if (!source || !dst || dst == source)
    return;
  dst->mChunk.Clear();
  dst->mChunk.PutChunk(&source->mChunk);
  dst->mInitialized = true;
  dst->mGroup = source->mGroup;
  k3state::SetPresetName(*dst, source->mName);
}

// Returns the first uninitialized preset in list order, or null when every preset is initialized.
IPreset* Kelvane3::FindUninitializedPreset(WDL_PtrList<IPreset>& list)
{
  for (int i = 0; i < list.GetSize(); ++i)
    if (!list.Get(i)->mInitialized)
      return list.Get(i);
  return nullptr;
}

// The pairs override chosen parameters, and every other parameter gets its default. A null pairs
// array yields an all-default preset.
void Kelvane3::MakePreset(IPreset& preset, const char* name, int count, const FactoryParamPair* pairs)
{
  preset.mInitialized = true;
  k3state::SetPresetName(preset, name);
  std::vector<double> values(static_cast<size_t>(NParams()), kUnsetMarker);
  for (int i = 0; pairs && i < count; ++i)
  {
    const IParam* p = GetParam(pairs[i].mIdx);
    if (!p)
      continue;
    // Bool, int and enum values are truncated toward zero, so a pair value of 2.9 is stored as 2.
    const bool whole = p->Type() == IParam::kParamTypeBool || p->Type() == IParam::kParamTypeInt ||
                       p->Type() == IParam::kParamTypeEnum;
    values[static_cast<size_t>(pairs[i].mIdx)] = whole ? static_cast<double>(static_cast<int>(pairs[i].mValue))
                                                       : pairs[i].mValue;
  }
  for (int i = 0; i < NParams(); ++i)
    if (values[static_cast<size_t>(i)] == kUnsetMarker)
      values[static_cast<size_t>(i)] = GetParam(i)->GetDefault();
  preset.mChunk.Clear();
  k3state::AppendStateChunk(preset.mChunk, PrintValues(*this, values.data(), preset.mName), nullptr);
  preset.mChunk.Compact();
}

// The new preset is owned by the factory list and gets its group before its chunk is built.
void Kelvane3::MakePresetFromNamedParams(const char* name, int group, int count, const FactoryParamPair* pairs)
{
  IPreset* preset = mPresetStore.mFactoryPresets.Add(new IPreset());
  preset->mGroup = group;
  MakePreset(*preset, name, count, pairs);
}

void Kelvane3::MakeUngroupedPreset(const char* name, int count, const FactoryParamPair* pairs)
{
  MakePreset(*mPresetStore.mFactoryPresets.Add(new IPreset()), name, count, pairs);
}

// A stable regrouping: groups 0..nGroups-1 in order, then -1, then any other group, each in its
// original relative order. With nGroups 3, groups [2, -1, 0, 5, 0] become [0, 0, 2, -1, 5]. The
// three tests do not overlap, so each preset appears exactly once.
void Kelvane3::SortPresetsByGroup(WDL_PtrList<IPreset>& list, int nGroups)
{
  std::vector<IPreset*> ordered;
  ordered.reserve(static_cast<size_t>(list.GetSize()));
  auto take = [&](auto belongs) {
    for (int i = 0; i < list.GetSize(); ++i)
      if (belongs(list.Get(i)->mGroup))
        ordered.push_back(list.Get(i));
  };
  for (int g = 0; g < nGroups; ++g)
    take([g](int group) { return group == g; });
  take([](int group) { return group == -1; });
  take([nGroups](int group) { return group < -1 || group >= nGroups; }); // kept, last
  // Empty(false) clears the list without deleting the presets, which are added back in their new
  // order.
  list.Empty(false);
  for (IPreset* p : ordered)
  {
    p->mInitialized = true;
    list.Add(p);
  }
}

// mUseOwnPresetStore must be set before MakeFactoryPresets runs, because slot 0 receives the Init
// preset only when it is set.
void Kelvane3::PrepareStateAndPresets()
{
  mPresetStore.mUseOwnPresetStore = true;
  mPresetParamTable = kPresetParams;
  mXMLPresetTable = kPresetParams;
  mXMLUsePresetTable = 1;
}

// Init is built twice, as mInitPreset and as a factory preset in group 0; the sort then puts it
// ahead of the later group-0 presets.
void Kelvane3::MakeFactoryPresets()
{
  MakePreset(mPresetStore.mInitPreset, "Init", 0, nullptr);
  MakePresetFromNamedParams("Init", 0, 0, nullptr);
  if (mPresetStore.mUseOwnPresetStore)
    CopyPresetToSlot(&mPresetStore.mInitPreset, 0);
  // FactoryPresetPairs fills the kNumFactoryPresetParams pairs for each row; the same buffer is
  // reused from row to row.
  FactoryParamPair pairs[kNumFactoryPresetParams];
  for (const FactoryPresetRow& row : kFactoryPresets)
  {
    FactoryPresetPairs(row, pairs);
    MakePresetFromNamedParams(row.mName, row.mCategory, kNumFactoryPresetParams, pairs);
  }
  SortPresetsByGroup(mPresetStore.mFactoryPresets, kNumPresetCategories);
}
