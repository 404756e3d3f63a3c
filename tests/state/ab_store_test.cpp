// The A/B store: swap, copy, its text in the state, and its start values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/iplug/IParam.h"
#include "state/PresetXMLTree.h"
#include "state/StateChunk.h"
#include "state/support/StateTestSupport.h"

using k3test::CountingHandler;
using k3test::EditFromUI;
using k3test::PlugHolder;
using k3test::TempDataHome;

namespace
{

// Linear search over the store rows that returns -1 when the parameter has no row; the chunk test
// relies on that -1 to show GUI scale is not stored.
int EntryOf(const Kelvane3& plug, int paramIdx)
{
  for (int i = 0; i < plug.ABStoreSize(); ++i)
    if (plug.ABStoreIndex(i) == paramIdx)
      return i;
  return -1;
}

// Walks kPresetParams up to its -1 sentinel, so the values come out in store-row order, the same
// order the first test checks ABStoreIndex against.
std::vector<double> PresetParamDefaults(const Kelvane3& plug)
{
  std::vector<double> v;
  for (const IPresetParamEntry* r = kPresetParams; r->mIdx != -1; ++r)
    v.push_back(plug.GetParam(r->mIdx)->GetDefault());
  return v;
}

class ABStore : public ::testing::Test
{
protected:
  // Goes through the UI edit path so the switch triggers a swap; the 0.5 split turns either value
  // of the switch into the other side.
  void Flip(Kelvane3& plug) { EditFromUI(plug, kParameterAB, plug.GetParam(kParameterAB)->Value() > 0.5 ? 0.0 : 1.0); }

  // A flip between equal sets: no value but the switch changes, and the host hears only of the switch.
  void ExpectFlipChangesNothing(Kelvane3& plug)
  {
    CountingHandler host;
    plug.setComponentHandler(&host);
    const auto before = k3test::ParamValues(plug);
    Flip(plug);
    auto after = k3test::ParamValues(plug);
    // The handler is detached before the local host goes out of scope, so the plug-in keeps no
    // pointer to it.
    plug.setComponentHandler(nullptr);
    // The switch itself is expected to change, so its entry is copied over before the whole
    // vectors are compared.
    after[kParameterAB] = before[kParameterAB];
    EXPECT_EQ(after, before);
    // Exactly one notification, for the switch; any swapped value would add its own index here.
    EXPECT_EQ(host.edits, std::vector<int>{kParameterAB});
  }

  TempDataHome mHome;
};

} // namespace

TEST_F(ABStore, FreshInstanceHoldsDefaultsAndAFlipChangesNothing)
{
  PlugHolder plug;
  // 94 rows, one per kPresetParams entry and in the same order.
  ASSERT_EQ(plug->ABStoreSize(), 94);
  int row = 0;
  for (const IPresetParamEntry* r = kPresetParams; r->mIdx != -1; ++r, ++row)
    EXPECT_EQ(plug->ABStoreIndex(row), r->mIdx);
  EXPECT_EQ(k3test::ABValues(*plug), PresetParamDefaults(*plug));
  ExpectFlipChangesNothing(*plug);
}

TEST_F(ABStore, SwapAndCopyScenarios)
{
  PlugHolder plug;
  EditFromUI(*plug, kThreshold_dBFS, -30.0);
  // B still holds its start values, so the threshold reads -18 while the store now keeps A's -30;
  // both the parameter and its member mirror must follow.
  Flip(*plug); // to B
  EXPECT_EQ(plug->GetParam(kThreshold_dBFS)->Value(), -18.0);
  EXPECT_EQ(plug->mThreshold_dBFS, -18.0);
  EXPECT_EQ(plug->ABStoreValue(EntryOf(*plug, kThreshold_dBFS)), -30.0);
  Flip(*plug); // back to A
  EXPECT_EQ(plug->GetParam(kThreshold_dBFS)->Value(), -30.0);
  EXPECT_EQ(plug->mThreshold_dBFS, -30.0);

  // After a copy both sets are equal: a flip changes nothing and tells the host only of the switch.
  EditFromUI(*plug, kRatio, 8.0);
  // The copy is sent as a command id through OnParamChange from the UI source, the same way every
  // editor command arrives.
  plug->OnParamChange(kCmdABCopy, iplug::kUI, -1);
  ExpectFlipChangesNothing(*plug);

  // Host automation of the switch swaps nothing.
  plug->GetParam(kThreshold_dBFS)->Set(-40.0);
  plug->OnParamChange(kThreshold_dBFS, iplug::kHost, 0);
  const auto store = k3test::ABValues(*plug);
  // The switch is changed through Set and a host-sourced OnParamChange, so the store snapshot must
  // stay as it was and the threshold keeps its -40.
  plug->GetParam(kParameterAB)->Set(plug->GetParam(kParameterAB)->Value() > 0.5 ? 0.0 : 1.0);
  plug->OnParamChange(kParameterAB, iplug::kHost, 0);
  EXPECT_EQ(plug->GetParam(kThreshold_dBFS)->Value(), -40.0);
  EXPECT_EQ(k3test::ABValues(*plug), store);

  // A swap while one is running changes nothing.
  plug->mABSwapInProgress = 1;
  // With mABSwapInProgress at 1 the swap returns without touching values; the flag is cleared
  // afterwards so later code sees no swap running.
  plug->SwapABStore();
  plug->mABSwapInProgress = 0;
  EXPECT_EQ(plug->GetParam(kThreshold_dBFS)->Value(), -40.0);
  EXPECT_EQ(k3test::ABValues(*plug), store);
}

TEST_F(ABStore, StoredTextIsKeptAsReadAndClampedOnSwap)
{
  PlugHolder plug;
  iplug::IByteChunk chunk;
  // The parameter text sets A's threshold to -20; the AB text carries an out-of-range threshold, a
  // name with no store row and a fractional count.
  const std::string params = k3state::PrintPresetXML("Zentara", "Kelvane3", "v3.5.4", "P", {{"Threshold", -20.0}});
  const std::string ab = k3state::PrintPresetXML("Zentara", "Kelvane3", "v3.5.4", "AB",
                                                 {{"Threshold", -80.0}, {"GUI scale", 2.0}, {"Saturation stages", 2.6}});
  ASSERT_TRUE(k3state::AppendStateChunk(chunk, params, &ab));
  const auto before = k3test::ABValues(*plug);
  ASSERT_EQ(plug->UnserializeState(chunk, 0), chunk.Size());
  EXPECT_EQ(plug->ABStoreValue(EntryOf(*plug, kThreshold_dBFS)), -80.0);
  EXPECT_EQ(plug->ABStoreValue(EntryOf(*plug, kSatstages)), 2.6);
  // GUI scale has no row, so its 2.0 from the text is dropped and only the two other entries
  // differ from the start values.
  EXPECT_EQ(EntryOf(*plug, kGUIScale), -1);
  int changed = 0;
  for (size_t i = 0; i < before.size(); ++i)
    changed += before[i] != k3test::ABValues(*plug)[i];
  EXPECT_EQ(changed, 2);

  // On the swap, stored values pass through the parameters: -80 comes out as -60 and 2.6 as 3.0,
  // while the store takes A's -20 as read.
  Flip(*plug);
  EXPECT_EQ(plug->GetParam(kThreshold_dBFS)->Value(), -60.0);
  EXPECT_EQ(plug->GetParam(kSatstages)->Value(), 3.0);
  EXPECT_EQ(plug->ABStoreValue(EntryOf(*plug, kThreshold_dBFS)), -20.0);
}

TEST_F(ABStore, DefaultPresetFileDoesNotReachTheStore)
{
  const std::string file = k3test::PresetFileText("Init", {{"Threshold", "-33.000000"}, {"GUI width", "1166.000000"}});
  {
    PlugHolder first; // makes the folders
  }
  // The earlier instance exists only to create the folders and is destroyed before this file is
  // written.
  k3test::WriteFile(mHome.VST3Folder() + "/default.qvx", file);
  PlugHolder plug;
  EXPECT_EQ(plug->GetParam(kThreshold_dBFS)->Value(), -33.0);
  EXPECT_EQ(plug->mGUIWidth, 1166);
  // The default file sets live values (threshold -33, width 1166) but the store keeps the table
  // defaults, so flipping to B below gives -18.
  EXPECT_EQ(k3test::ABValues(*plug), PresetParamDefaults(*plug));
  plug->OnParamReset(iplug::kReset);
  Flip(*plug);
  EXPECT_EQ(plug->GetParam(kThreshold_dBFS)->Value(), -18.0);
  EXPECT_EQ(plug->GetParam(kGUIWidth)->Value(), 1166.0); // not an A/B parameter
}
