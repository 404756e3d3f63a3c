/*
 * A press with any button or modifier sends the first of the four stored command ids.
 */
#include "editor/IVClickControlHiddenMenuZx.h"

#include "editor/EditorCommand.h"

void IVClickControlHiddenMenuZx::OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod)
{
  SendEditorCommand(*this, mCommandIds[0]);
}
