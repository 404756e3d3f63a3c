#pragma once
// Placement of the editor's controls at sizes other than the base size 832 x 576: one record per
// placed control says which edges follow the editor's right or bottom edge.
#include <cstdint>
#include <vector>

#include "platform/igraphics/IGraphicsStructs.h"

constexpr int kGuiBaseWidth = 832;
constexpr int kGuiBaseHeight = 576;

struct IGuiRePosRecord
{
  int32_t controlIndex = -1;
  // 1 rectangle form, 0 position form.
  uint8_t mode = 1;
  // Position form: the control's left and top at base size, and whether they follow the editor.
  float x = 0.f, y = 0.f;
  uint8_t anchorX = 0, anchorY = 0;
  // Rectangle form: the base-size rectangle and which edges follow the editor's right / bottom edge.
  float left = 0.f, top = 0.f, right = 0.f, bottom = 0.f;
  uint8_t anchorLeft = 0, anchorTop = 0, anchorRight = 0, anchorBottom = 0;
  // Proportional: anchored right and bottom edges move by the factor's share of the size change.
  uint8_t proportional = 0;
  float widthFactor = 100.f, heightFactor = 100.f;

  // A rectangle-form record for a control at rect; anchors as "LTRB" letters.
  static IGuiRePosRecord ForRect(int controlIndex, const iplug::igraphics::IRECT& rect, const char* anchors);
  static IGuiRePosRecord ForRectProportional(int controlIndex, const iplug::igraphics::IRECT& rect,
                                             const char* anchors, float widthFactor, float heightFactor);
  static IGuiRePosRecord ForPosition(int controlIndex, float x, float y);
};

// Where a rectangle-form record puts its control at editor size width x height; for the position
// form, the rectangle's left and top are the new position (its size is the record's, unused).
iplug::igraphics::IRECT RePosRect(const IGuiRePosRecord& record, int width, int height);

// The plug-in's list of placement records, in append order.
class IExtGuiRePosHelper
{
public:
  void AddRePosRecord(const IGuiRePosRecord& record) { mRePosRecords.push_back(record); }
  int NRePosRecords() const { return static_cast<int>(mRePosRecords.size()); }
  IGuiRePosRecord* GetRePosRecord(int i)
  {
    return i >= 0 && i < NRePosRecords() ? &mRePosRecords[static_cast<size_t>(i)] : nullptr;
  }
  void ClearRePosRecords() { mRePosRecords.clear(); }

protected:
  std::vector<IGuiRePosRecord> mRePosRecords;
};
