#pragma once
// The editor, or its own controls gallery, open in the headless harness, with helpers to reach a
// control by tag, a parameter's plain value and the host's edits of it.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "OwnControlsGallery.h"
#include "core/Kelvane3.h"
#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"
#include "state/support/StateTestSupport.h"
#include "HostSide.h"

namespace k3test
{

// The editor open on the bundle's resources, the host's edits cleared after the first tick; every
// instance works in a private data folder.
class OpenEditorTest : public ::testing::Test
{
protected:
  explicit OpenEditorTest(bool ownControls = false) : mOwnControls(ownControls) {}

  void SetUp() override
  {
    home = std::make_unique<TempDataHome>();
    h = std::make_unique<k3shot::EditorHarness>(std::string(K3_BUNDLE_PATH) + "/Contents/Resources");
    std::string error;
    ASSERT_TRUE(h->Create(error)) << error;
    if (mOwnControls)
      h->UseOwnControlsLayout();
    ASSERT_TRUE(h->Open(error)) << error;
    h->Tick(1);
    h->ClearHostEdits();
  }

  template <class T>
  T* Ctrl(int tag) const
  {
    return dynamic_cast<T*>(h->UI()->GetControlWithTag(tag));
  }
  double Plain(int paramIdx) const { return h->Plug()->GetParam(paramIdx)->Value(); }
  // "b", "p" and "e" host edits of one parameter, in order.
  std::string EditsOf(int paramIdx) const { return HostEditsOf(*h, paramIdx); }

  // Declared first: the editor closes before its data folder goes.
  std::unique_ptr<TempDataHome> home;
  std::unique_ptr<k3shot::EditorHarness> h;

private:
  bool mOwnControls;
};

// The editor's own controls gallery in place of the editor's layout.
class OwnControlsTest : public OpenEditorTest
{
protected:
  OwnControlsTest() : OpenEditorTest(true) {}
};

} // namespace k3test
