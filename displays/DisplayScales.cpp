/*
 * Fills the dB tick tables one row per display scale, from -12 dB down to -96 dB. The level
 * display's rows put the entries at and above 0 dB in front of the same entries the shared table
 * uses.
 */
#include "displays/DisplayScales.h"

#include <initializer_list>

namespace
{
// An entry is on with line and label unless marked: kOff present but off, kLine line only.
enum EMark { kBoth = 0, kOff = 1, kLine = 2 };
struct SEntry
{
  float db;
  EMark mark;
};

// Every entry is first reset to off. Then above, followed by entries, fill the slots in order
// until the row's M slots are used; a kOff entry still takes a slot, so later entries keep their
// positions.
template <int M>
void FillRow(ScaleTick (&row)[M], std::initializer_list<SEntry> above, std::initializer_list<SEntry> entries)
{
  for (auto& t : row)
    t = ScaleTick();
  int i = 0;
  for (const auto* list : {&above, &entries})
    for (const SEntry& e : *list)
      if (i < M)
        row[i++] = {e.mark != kOff, e.db, e.mark != kOff, e.mark == kBoth};
}

template <int M>
void FillTable(ScaleTick (&t)[kNumDisplayScales][M], bool withTop)
{
  using L = std::initializer_list<SEntry>;
  const L none = {};
  // No list is cut short. The longest shared row (the last, 15 entries) and the longest level row
  // (the first, 7 + 11 = 18) fit their widths exactly.
  FillRow(t[0], withTop ? L{{6, kBoth}, {5, kBoth}, {4, kBoth}, {3, kBoth}, {2, kBoth}, {1, kBoth}, {0, kBoth}} : none,
          {{-1, kBoth}, {-2, kBoth}, {-3, kBoth}, {-4, kBoth}, {-5, kBoth}, {-6, kBoth}, {-7, kBoth}, {-8, kBoth},
           {-9, kBoth}, {-10, kBoth}, {-11, kBoth}});
  FillRow(t[1], withTop ? L{{6, kBoth}, {4, kBoth}, {2, kBoth}, {0, kBoth}} : none,
          {{-2, kBoth}, {-4, kBoth}, {-6, kBoth}, {-8, kBoth}, {-10, kBoth}, {-12, kBoth}, {-14, kBoth}, {-16, kBoth}});
  FillRow(t[2], withTop ? L{{6, kBoth}, {4, kBoth}, {2, kBoth}, {0, kBoth}} : none,
          {{-2, kBoth}, {-4, kBoth}, {-6, kBoth}, {-8, kBoth}, {-10, kBoth}, {-12, kBoth}, {-14, kBoth}, {-16, kBoth},
           {-18, kBoth}, {-20, kBoth}, {-22, kBoth}});
  FillRow(t[3], withTop ? L{{6, kBoth}, {3, kBoth}, {0, kBoth}} : none,
          {{-3, kBoth}, {-6, kBoth}, {-9, kBoth}, {-12, kBoth}, {-15, kBoth}, {-18, kBoth}, {-23, kBoth}, {-27, kBoth},
           {-30, kBoth}, {-33, kBoth}});
  // -20 keeps its slot but is off, so it draws neither a line nor a label.
  FillRow(t[4], withTop ? L{{4, kBoth}, {0, kBoth}} : none,
          {{-4, kBoth}, {-8, kBoth}, {-12, kBoth}, {-16, kBoth}, {-20, kOff}, {-23, kBoth}, {-28, kBoth}, {-32, kBoth},
           {-36, kBoth}, {-40, kBoth}, {-44, kBoth}});
  FillRow(t[5], withTop ? L{{6, kBoth}, {0, kBoth}} : none,
          {{-6, kBoth}, {-12, kBoth}, {-18, kBoth}, {-23, kBoth}, {-30, kBoth}, {-36, kBoth}, {-42, kBoth}, {-48, kBoth},
           {-54, kBoth}, {-60, kBoth}, {-66, kBoth}});
  // On the widest scale, labelled entries alternate with line-only entries, so every other line
  // goes without a label.
  FillRow(t[6], withTop ? L{{6, kBoth}, {0, kBoth}} : none,
          {{-6, kBoth}, {-12, kLine}, {-18, kBoth}, {-23, kLine}, {-30, kBoth}, {-36, kLine}, {-42, kBoth}, {-48, kLine},
           {-54, kBoth}, {-60, kLine}, {-66, kBoth}, {-72, kLine}, {-78, kBoth}, {-84, kLine}, {-90, kBoth}});
}
} // namespace

void InitScaleTicks(SharedScaleTicks& table) { FillTable(table, false); }
void InitLevelScaleTicks(LevelScaleTicks& table) { FillTable(table, true); }
