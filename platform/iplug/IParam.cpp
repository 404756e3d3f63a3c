/*
 * Implements a parameter's description, its value conversions and its text. Every Init variant
 * ends in InitDouble. InitDouble stores the description, constrains the default through Set, then
 * clones and initialises the shape. Each variant sets mType only while it is still kParamTypeNone,
 * so the outermost call decides the type. FromNormalized and ToNormalized wrap the shape with
 * clamping and Constrain. GetDisplay and StringToValue apply the display mode in opposite
 * directions.
 */
#include "platform/iplug/IParam.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace iplug
{

namespace
{
// Copies at most 31 characters and always terminates.
void CopyText(char (&dst)[IParam::kMaxTextLength], const char* src)
{
  std::snprintf(dst, sizeof(dst), "%s", src ? src : "");
}

int TruncToInt(double v)
{
  // The negated tests also catch NaN, which gives the int minimum. Values past the int range
  // saturate: e.g. 3e9 gives the int maximum.
  if (!(v > static_cast<double>(std::numeric_limits<int>::min()) - 1.0))
    return std::numeric_limits<int>::min();
  if (!(v < static_cast<double>(std::numeric_limits<int>::max()) + 1.0))
    return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

int RoundToInt(double v) { return TruncToInt(std::round(v)); }

double Clamp01(double n)
{
  if (std::isnan(n))
    return 0.0;
  return n < 0.0 ? 0.0 : (n > 1.0 ? 1.0 : n);
}
} // namespace

// Shapes

double IParam::ShapeLinear::NormalizedToValue(double n, const IParam& p) const
{
  return p.GetMin() + n * (p.GetMax() - p.GetMin());
}

double IParam::ShapeLinear::ValueToNormalized(double v, const IParam& p) const
{
  // The range is non-zero whenever the step is positive, because InitDouble raises the maximum to
  // at least min + step.
  return (v - p.GetMin()) / (p.GetMax() - p.GetMin());
}

int IParam::ShapePowCurve::GetDisplayType() const
{
  // Maps the exponent to a code by thresholds. For example, 3 gives 6, 2 gives 4, 0.3 gives 5 and
  // 0.5 gives 3; exponents from 2/3 to 1.5 give 0.
  if (mShape > 2.5)
    return 6;
  if (mShape > 1.5)
    return 4;
  if (mShape < 0.4)
    return 5;
  if (mShape < 0.6666666666666666)
    return 3;
  return 0;
}

double IParam::ShapePowCurve::NormalizedToValue(double n, const IParam& p) const
{
  return p.GetMin() + std::pow(n, mShape) * (p.GetMax() - p.GetMin());
}

double IParam::ShapePowCurve::ValueToNormalized(double v, const IParam& p) const
{
  return std::pow((v - p.GetMin()) / (p.GetMax() - p.GetMin()), 1.0 / mShape);
}

void IParam::ShapeExp::Init(const IParam& p)
{
  // The logarithm needs a positive minimum, so a minimum of zero or below is replaced by 1e-8.
  // E.g. 0.1..10000 gives mAdd = ln 0.1 and mMul = ln 100000, so n = 0.5 maps to about 31.6.
  const double m = p.GetMin() > 0.0 ? p.GetMin() : 1e-8;
  mAdd = std::log(m);
  mMul = std::log(p.GetMax() / m);
}

double IParam::ShapeExp::NormalizedToValue(double n, const IParam&) const { return std::exp(n * mMul + mAdd); }

double IParam::ShapeExp::ValueToNormalized(double v, const IParam&) const { return (std::log(v) - mAdd) / mMul; }

// Parameter

IParam::IParam() : mShape(new ShapeLinear) {}

void IParam::InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step, const char* label,
                        int flags, const char* group, const Shape& shape, EParamUnit unit, DisplayFunc displayFunc)
{
  if (mType == kParamTypeNone)
    mType = kParamTypeDouble;

  CopyText(mName, name);
  CopyText(mLabel, label);
  CopyText(mParamGroup, group);

  mMin = minVal;
  // E.g. min 0, max 0 and step 1 give max 1, which keeps the range non-zero for the shapes.
  mMax = std::max(maxVal, minVal + step);
  mStep = step;
  mDefault = defaultVal;
  mUnit = unit;
  mFlags = flags;
  mDisplayFunction = std::move(displayFunc);

  // Set constrains, so a default outside the range is stored clamped while mDefault keeps the
  // given value.
  Set(defaultVal);

  // Counts decimals by multiplying the step by ten until it is whole. A step of 0.1 becomes 1.0
  // after one pass, giving precision 1; a step that never becomes whole stops at
  // kMaxDisplayPrecision.
  for (mDisplayPrecision = 0; mDisplayPrecision < kMaxDisplayPrecision && step != std::floor(step); ++mDisplayPrecision)
    step *= 10.0;

  // The shape is cloned so that a temporary, such as the default argument, can be passed. Init
  // comes after mMin and mMax are set because ShapeExp reads them.
  mShape.reset(shape.Clone());
  mShape->Init(*this);
}

void IParam::InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label, int flags,
                     const char* group)
{
  if (mType == kParamTypeNone)
    mType = kParamTypeInt;
  InitDouble(name, defaultVal, minVal, maxVal, 1.0, label, flags | kParamFlagStepped, group, ShapeLinear(),
             kParamUnitCustom);
}

void IParam::InitEnum(const char* name, int defaultVal, int count, const char* label, int flags, const char* group,
                      const char* firstText, ...)
{
  if (mType == kParamTypeNone)
    mType = kParamTypeEnum;
  // count entries cover 0..count-1, e.g. count 3 gives 0..2. Count 1 gives max 0, which InitDouble
  // raises to 1.
  InitInt(name, defaultVal, 0, count - 1, label, flags, group);

  if (firstText)
  {
    SetDisplayText(0, firstText);
    va_list args;
    va_start(args, firstText);
    // Reads exactly count - 1 further const char* arguments, so the caller must pass that many.
    for (int i = 1; i < count; ++i)
      SetDisplayText(i, va_arg(args, const char*));
    va_end(args);
  }
}

void IParam::InitEnumList(const char* name, int defaultVal, const std::vector<const char*>& texts, const char* label,
                          int flags, const char* group)
{
  if (mType == kParamTypeNone)
    mType = kParamTypeEnum;
  InitInt(name, defaultVal, 0, static_cast<int>(texts.size()) - 1, label, flags, group);
  for (size_t i = 0; i < texts.size(); ++i)
    SetDisplayText(static_cast<double>(i), texts[i]);
}

void IParam::InitBool(const char* name, bool defaultVal, const char* label, int flags, const char* group,
                      const char* offText, const char* onText)
{
  if (mType == kParamTypeNone)
    mType = kParamTypeBool;
  // InitEnum gets no texts here. Off and on become the entries for 0 and 1, and the type stays
  // kParamTypeBool.
  InitEnum(name, defaultVal ? 1 : 0, 2, label, flags, group);
  SetDisplayText(0, offText);
  SetDisplayText(1, onText);
}

void IParam::InitFrequency(const char* name, double defaultVal, double minVal, double maxVal, double step, int flags,
                           const char* group)
{
  InitDouble(name, defaultVal, minVal, maxVal, step, "Hz", flags, group, ShapeExp(), kParamUnitFrequency);
}

void IParam::InitSeconds(const char* name, double defaultVal, double minVal, double maxVal, double step, int flags,
                         const char* group)
{
  InitDouble(name, defaultVal, minVal, maxVal, step, "Seconds", flags, group, ShapeLinear(), kParamUnitSeconds);
}

void IParam::InitMilliseconds(const char* name, double defaultVal, double minVal, double maxVal, int flags,
                              const char* group)
{
  InitDouble(name, defaultVal, minVal, maxVal, 1.0, "ms", flags, group, ShapeLinear(), kParamUnitMilliseconds);
}

void IParam::InitGain(const char* name, double defaultVal, double minVal, double maxVal, double step, int flags,
                      const char* group)
{
  InitDouble(name, defaultVal, minVal, maxVal, step, "dB", flags, group, ShapeLinear(), kParamUnitDB);
}

void IParam::InitPercentage(const char* name, double defaultVal, double minVal, double maxVal, int flags,
                            const char* group)
{
  InitDouble(name, defaultVal, minVal, maxVal, 1.0, "%", flags, group, ShapeLinear(), kParamUnitPercentage);
}

void IParam::InitAngle(const char* name, double defaultVal, double minVal, double maxVal, int flags, const char* group)
{
  InitDouble(name, defaultVal, minVal, maxVal, 1.0, "degrees", flags, group, ShapeLinear(), kParamUnitDegrees);
}

void IParam::InitPitch(const char* name, int defaultIdx, int minNote, int maxNote, int flags, const char* group,
                       bool middleCisC4)
{
  InitEnum(name, defaultIdx, maxNote - minNote + 1, "", flags, group);
  static const char* const kNoteNames[12] = {"C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B "};
  for (int k = minNote; k <= maxNote; ++k)
  {
    // A negative note would give a negative index from k % 12, so it gets no text.
    if (k < 0)
      continue;
    char text[kMaxTextLength];
    // E.g. note 60 gives octave 60 / 12 - 2 = 3, shown as "C 3", or "C 4" when middleCisC4 is set.
    const int octave = k / 12 - (middleCisC4 ? 1 : 2);
    std::snprintf(text, sizeof(text), "%s%i", kNoteNames[k % 12], octave);
    SetDisplayText(k - minNote, text);
  }
}

void IParam::InitFrom(const IParam& other, const char* searchStr, const char* replaceStr, const char* newGroup)
{
  if (mType == kParamTypeNone)
    mType = other.mType;

  std::string name = other.mName;
  if (searchStr && *searchStr)
  {
    const size_t pos = name.find(searchStr);
    if (pos != std::string::npos)
      name.replace(pos, std::strlen(searchStr), replaceStr ? replaceStr : "");
  }

  // InitDouble clones the other parameter's shape, so each parameter keeps its own. The other's
  // display texts are appended after any this parameter already has.
  InitDouble(name.c_str(), other.mDefault, other.mMin, other.mMax, other.mStep, other.mLabel, other.mFlags,
             (newGroup && *newGroup) ? newGroup : other.mParamGroup, *other.mShape, static_cast<EParamUnit>(other.mUnit),
             other.mDisplayFunction);
  for (const DisplayText& dt : other.mDisplayTexts)
    SetDisplayText(dt.mValue, dt.mText);
}

void IParam::SetDisplayText(double value, const char* text)
{
  DisplayText dt;
  dt.mValue = value;
  CopyText(dt.mText, text);
  // Lookups return the first match, so a later entry with a duplicate value or text is never
  // found.
  mDisplayTexts.push_back(dt);
}

double IParam::Constrain(double v) const
{
  // A value that is not a number would reach the DSP through the mirrors: take the default instead.
  if (std::isnan(v))
    v = mDefault;
  // Rounds to multiples of the step counted from zero, not from mMin, before clamping: step 0.5
  // and v 1.3 give 1.5.
  if ((mFlags & kParamFlagStepped) && mStep > 0.0)
    v = std::round(v / mStep) * mStep;
  if (v < mMin)
    v = mMin;
  if (v > mMax)
    v = mMax;
  return v;
}

// n is brought into 0..1 first, which changes nothing for a monotonic shape but keeps power laws defined.
double IParam::FromNormalized(double n) const
{
  // NaN passes both tests. The linear and exponential shapes then return NaN, and Constrain turns
  // it into the default.
  if (n < 0.0)
    n = 0.0;
  else if (n > 1.0)
    n = 1.0;
  return Constrain(mShape->NormalizedToValue(n, *this));
}

// Constrain first keeps the shape's input inside the range, and Clamp01 then catches NaN and
// overshoot. E.g. -70..24 and v 0 give 70 / 94, about 0.745.
double IParam::ToNormalized(double v) const { return Clamp01(mShape->ValueToNormalized(Constrain(v), *this)); }

const char* IParam::GetDisplayTextAtIdx(int idx, double* value) const
{
  if (idx < 0 || idx >= NDisplayTexts())
    return "";
  const DisplayText& dt = mDisplayTexts[static_cast<size_t>(idx)];
  if (value)
    *value = dt.mValue;
  return dt.mText;
}

const char* IParam::GetDisplayText(double value) const
{
  for (const DisplayText& dt : mDisplayTexts)
    if (dt.mValue == value)
      return dt.mText;
  return "";
}

bool IParam::MapDisplayText(const char* text, double* value) const
{
  if (!text)
    return false;
  for (const DisplayText& dt : mDisplayTexts)
  {
    if (std::strcmp(dt.mText, text) == 0)
    {
      if (value)
        *value = dt.mValue;
      return true;
    }
  }
  return false;
}

const char* IParam::GetLabel() const
{
  // The value is truncated toward zero before the lookup, so 1.9 looks up the entry for 1.
  const char* text = GetDisplayText(TruncToInt(Value()));
  return *text ? "" : mLabel;
}

void IParam::GetDisplay(double value, bool normalized, WDL_String& display, bool withDisplayText) const
{
  if (normalized)
    value = FromNormalized(value);

  if (mDisplayFunction)
  {
    mDisplayFunction(value, display);
    return;
  }

  if (withDisplayText)
  {
    const char* text = GetDisplayText(value);
    if (*text)
    {
      display.Set(text, kMaxTextLength);
      return;
    }
  }

  if (mDisplayMode != kDisplayModePlain)
  {
    // With mShowMinusInf set, any value at or below the minimum shows "-inf", and so does NaN.
    if (mShowMinusInf && !(value > mMin))
    {
      display.Set("-inf");
      return;
    }
    switch (mDisplayMode)
    {
      case kDisplayModeBipolarScaled:
        // Expects value in 0..1: 0 gives mDisplayScaleLow, 0.5 gives 0 and 1 gives
        // mDisplayScaleHigh. E.g. 0.25 with a low scale of -12 gives -6.
        value = value < 0.5 ? (1.0 - 2.0 * value) * mDisplayScaleLow : (2.0 * value - 1.0) * mDisplayScaleHigh;
        break;
      case kDisplayModeBipolarPercent:
        // 0 shows -100, 0.5 shows 0 and 1 shows 100; e.g. 0.75 shows 50.
        value = value < 0.5 ? (1.0 - 2.0 * value) * -100.0 : (2.0 * value - 1.0) * 100.0;
        break;
      case kDisplayModePercent:
        value *= 100.0;
        break;
      default:
        break;
    }
  }

  if (mFlags & kParamFlagNegateDisplay)
    value = -value;

  if (value == 0.0)
    value = 0.0; // shows a negative zero as zero

  if (mDisplayPrecision == 0)
  {
    display.SetFormatted(kMaxTextLength, "%d", RoundToInt(value));
  }
  else if ((mFlags & kParamFlagSignDisplay) && value != 0.0)
  {
    char fmt[16];
    // Builds a format such as "%+.1f" for precision 1, so 3.5 shows "+3.5". Zero took the plain
    // branch and shows no sign.
    std::snprintf(fmt, sizeof(fmt), "%%+.%df", mDisplayPrecision);
    display.SetFormatted(kMaxTextLength, fmt, value);
  }
  else
  {
    display.SetFormatted(kMaxTextLength, "%.*f", mDisplayPrecision, value);
  }
}

void IParam::GetDisplayWithLabel(WDL_String& display, bool withDisplayText) const
{
  GetDisplay(Value(), false, display, withDisplayText);
  // GetLabel is empty while a display text matches, so a text such as "on" gets no unit after it.
  const char* label = GetLabel();
  if (*label)
  {
    display.Append(" ");
    display.Append(label);
  }
}

double IParam::StringToValue(const char* text) const
{
  double value = 0.0;
  if (MapDisplayText(text, &value))
    return value;

  if (mType == kParamTypeBool || mType == kParamTypeEnum)
    return 0.0;

  // strtod reads the leading number and ignores the rest, so "12 dB" gives 12 and text with no
  // number gives 0.
  double x = text ? std::strtod(text, nullptr) : 0.0;

  if (mFlags & kParamFlagNegateDisplay)
    x = -x;

  switch (mDisplayMode)
  {
    case kDisplayModePercent:
      x = x / 100.0;
      break;
    case kDisplayModeBipolarPercent:
      x = (x / 100.0 + 1.0) * 0.5;
      break;
    case kDisplayModeBipolarScaled:
      // E.g. -6 with a low scale of -12 gives (1 - 0.5) * 0.5 = 0.25, undoing the forward mapping.
      x = x < 0.0 ? (1.0 - x / mDisplayScaleLow) * 0.5 : (x / mDisplayScaleHigh + 1.0) * 0.5;
      break;
    default:
      break;
  }
  return Constrain(x);
}

void IParam::GetJSON(WDL_String& json, int idx) const
{
  json.Append("{");
  json.AppendFormatted(256, "\"id\":%i, ", idx);
  json.AppendFormatted(256, "\"name\":\"%s\", ", mName);
  static const char* const kTypeNames[] = {"", "bool", "int", "enum", "float"};
  // mType indexes kTypeNames directly, so the enum order must match the table: 4 gives "float".
  if (mType >= kParamTypeBool && mType <= kParamTypeDouble)
    json.AppendFormatted(256, "\"type\":\"%s\", ", kTypeNames[mType]);
  json.AppendFormatted(256, "\"min\":%f, ", mMin);
  json.AppendFormatted(256, "\"max\":%f, ", mMax);
  json.AppendFormatted(256, "\"default\":%f, ", mDefault);
  json.AppendFormatted(256, "\"display_type\":%i, ", mShape->GetDisplayType());
  json.Append("\"rate\":\"control\"");
  json.Append("}");
}

void IParam::SetLabel(const char* label) { CopyText(mLabel, label ? label : ""); }

} // namespace iplug
