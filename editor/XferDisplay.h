#pragma once
// The scope area's transfer-curve display as the layout builds it: its twenty parameters, the
// engine's transfer curve as its callback, the editor's XFER style with a frame thickness of 1 and
// its background on.
#include "platform/igraphics/IGraphicsStructs.h"

class Kelvane3;
class IVXFERControlZx;

namespace k3editor
{

IVXFERControlZx* MakeXferDisplay(Kelvane3& plug, const iplug::igraphics::IRECT& r);

} // namespace k3editor
