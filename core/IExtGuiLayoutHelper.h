#pragma once
// The display area's layouts (one per "Spectrum area mode"): per control, its rectangle, anchors and
// visibility in each layout, written into its placement record when the layout is applied.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/igraphics/IGraphicsStructs.h"

struct IGuiLayoutRecord
{
  int32_t rePosRecordIndex = -1;
  int32_t controlIndex = -1;
  uint8_t hide = 0;
  float left = 0.f, top = 0.f, right = 0.f, bottom = 0.f;
  uint8_t anchorLeft = 0, anchorTop = 0, anchorRight = 0, anchorBottom = 0;

  // Anchors as "LTRB" letters.
  static IGuiLayoutRecord Make(int rePosRecordIndex, int controlIndex, bool hide,
                               const iplug::igraphics::IRECT& rect, const char* anchors);
  // Writes this layout's rectangle and anchors into the placement record (mode, proportional flag
  // and factors stay).
  void ApplyTo(struct IGuiRePosRecord& record) const;
};

template <int N>
class IExtGuiLayoutHelper
{
public:
  static constexpr int kNumLayouts = N;

  // Records for a layout outside 0..N-1 are dropped.
  void AddLayoutRecord(int layout, const IGuiLayoutRecord& record)
  {
    if (layout >= 0 && layout < N)
      mLayoutRecords[static_cast<size_t>(layout)].push_back(record);
  }
  const std::vector<IGuiLayoutRecord>& GetLayoutRecords(int layout) const
  {
    static const std::vector<IGuiLayoutRecord> kNone;
    return layout >= 0 && layout < N ? mLayoutRecords[static_cast<size_t>(layout)] : kNone;
  }
  void ClearLayoutRecords()
  {
    for (auto& list : mLayoutRecords)
      list.clear();
  }

protected:
  std::array<std::vector<IGuiLayoutRecord>, N> mLayoutRecords;
};
