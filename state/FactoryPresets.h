#pragma once
// The factory presets: one table of names, categories and values.
#include "core/params/Params.h"

inline constexpr int kNumPresetCategories = 9;
extern const char* const kPresetCategoryNames[kNumPresetCategories];

// One (parameter, plain value) pair of a preset record.
struct FactoryParamPair
{
  int mIdx;
  double mValue;
};

// Every factory preset sets these 79 parameters; the first 29 hold one value in all of them.
inline constexpr int kNumFactoryCommonParams = 29;
inline constexpr int kNumFactoryColumns = 50;
inline constexpr int kNumFactoryPresetParams = kNumFactoryCommonParams + kNumFactoryColumns;
extern const FactoryParamPair kFactoryCommonValues[kNumFactoryCommonParams];
extern const EParams kFactoryColumns[kNumFactoryColumns];

struct FactoryPresetRow
{
  const char* mName;
  int mCategory;
  double mValues[kNumFactoryColumns]; // in the order of kFactoryColumns
};

inline constexpr int kNumFactoryPresets = 128; // besides "Init"
extern const FactoryPresetRow kFactoryPresets[kNumFactoryPresets];

// The 79 pairs of a row: the common values, then the row's columns.
void FactoryPresetPairs(const FactoryPresetRow& row, FactoryParamPair out[kNumFactoryPresetParams]);
