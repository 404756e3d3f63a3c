/*
 * Builds placement and layout records and works out where a placement record puts its control at a
 * given editor size. Both kinds of record go through SetRectAndAnchors, which copies the base-size
 * rectangle and turns the "LTRB" letters into anchor flags. A layout's ApplyTo later overwrites a
 * placement record's rectangle and anchors. RePosRect moves each anchored edge by the size change
 * from 832 x 576.
 */
#include "core/IExtGuiRePosHelper.h"

#include <cstring>

#include "core/IExtGuiLayoutHelper.h"

using iplug::igraphics::IRECT;

namespace
{
// A null anchor string sets no anchors.
bool Has(const char* anchors, char c) { return anchors && std::strchr(anchors, c) != nullptr; }

// The rectangle and the "LTRB" anchors of a placement or layout record.
template <class Record>
void SetRectAndAnchors(Record& r, const IRECT& rect, const char* anchors)
{
  r.left = rect.L;
  r.top = rect.T;
  r.right = rect.R;
  r.bottom = rect.B;
  r.anchorLeft = Has(anchors, 'L');
  r.anchorTop = Has(anchors, 'T');
  r.anchorRight = Has(anchors, 'R');
  r.anchorBottom = Has(anchors, 'B');
}
} // namespace

IGuiRePosRecord IGuiRePosRecord::ForRect(int controlIndex, const IRECT& rect, const char* anchors)
{
  IGuiRePosRecord r;
  r.controlIndex = controlIndex;
  r.mode = 1;
  SetRectAndAnchors(r, rect, anchors);
  return r;
}

IGuiRePosRecord IGuiRePosRecord::ForRectProportional(int controlIndex, const IRECT& rect, const char* anchors,
                                                     float widthFactor, float heightFactor)
{
  // Starts from ForRect, so the record keeps the rectangle form (mode 1).
  IGuiRePosRecord r = ForRect(controlIndex, rect, anchors);
  r.proportional = 1;
  r.widthFactor = widthFactor;
  r.heightFactor = heightFactor;
  return r;
}

IGuiRePosRecord IGuiRePosRecord::ForPosition(int controlIndex, float x, float y)
{
  IGuiRePosRecord r;
  r.controlIndex = controlIndex;
  r.mode = 0;
  r.x = x;
  r.y = y;
  return r;
}

IRECT RePosRect(const IGuiRePosRecord& rec, int width, int height)
{
  // The size change from the base size, e.g. a width of 1000 gives dW = 168.
  const float dW = static_cast<float>(width - kGuiBaseWidth);
  const float dH = static_cast<float>(height - kGuiBaseHeight);
  if (rec.mode == 0)
  {
    const float x = rec.x + (rec.anchorX ? dW : 0.f);
    const float y = rec.y + (rec.anchorY ? dH : 0.f);
    // A zero-size rectangle: only its left and top carry the new position.
    return IRECT(x, y, x, y);
  }
  float l = rec.left, t = rec.top, r = rec.right, b = rec.bottom;
  if (rec.anchorLeft)
    l += dW;
  if (rec.anchorTop)
    t += dH;
  if (rec.proportional)
  {
    if (rec.anchorRight)
      r = static_cast<float>(width) * rec.widthFactor - (rec.widthFactor * kGuiBaseWidth - rec.right);
    if (rec.anchorBottom)
      b = static_cast<float>(height) * rec.heightFactor - (rec.heightFactor * kGuiBaseHeight - rec.bottom);
  }
  else
  {
    if (rec.anchorRight)
      r += dW;
    if (rec.anchorBottom)
      b += dH;
  }
  return IRECT(l, t, r, b);
}

IGuiLayoutRecord IGuiLayoutRecord::Make(int rePosRecordIndex, int controlIndex, bool hide, const IRECT& rect,
                                        const char* anchors)
{
  IGuiLayoutRecord r;
  r.rePosRecordIndex = rePosRecordIndex;
  r.controlIndex = controlIndex;
  r.hide = hide;
  SetRectAndAnchors(r, rect, anchors);
  return r;
}

void IGuiLayoutRecord::ApplyTo(IGuiRePosRecord& p) const
{
  p.left = left;
  p.top = top;
  p.right = right;
  p.bottom = bottom;
  p.anchorLeft = anchorLeft;
  p.anchorTop = anchorTop;
  p.anchorRight = anchorRight;
  p.anchorBottom = anchorBottom;
}
