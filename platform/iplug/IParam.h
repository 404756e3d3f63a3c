/*
 * Declares one parameter: enumerations for its type, unit, flags and display mode, the value/text
 * entries, and the Shape classes that map between plain values and 0..1. IParam owns a cloned
 * Shape and keeps its current plain value in an atomic. That value is written only through Set,
 * which always passes Constrain. The description fields are plain members written by the Init
 * methods, and the normalised conversions go through the shape.
 */
#pragma once
// One plug-in parameter: its description, its current plain value, and the value/text conversions.
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "platform/iplug/IPlugExport.h"
#include "platform/iplug/WDL_String.h"

namespace iplug
{

class IParam
{
public:
  // GetJSON indexes a name table by these values, so Bool to Double must stay 1 to 4 in this
  // order.
  enum EParamType
  {
    kParamTypeNone = 0,
    kParamTypeBool = 1,
    kParamTypeInt = 2,
    kParamTypeEnum = 3,
    kParamTypeDouble = 4,
  };

  enum EParamUnit
  {
    kParamUnitPercentage = 0,
    kParamUnitSeconds = 1,
    kParamUnitMilliseconds = 2,
    kParamUnitSamples = 3,
    kParamUnitDB = 4,
    kParamUnitLinearGain = 5,
    kParamUnitPan = 6,
    kParamUnitPhase = 7,
    kParamUnitDegrees = 8,
    kParamUnitMeters = 9,
    kParamUnitRate = 10,
    kParamUnitRatio = 11,
    kParamUnitFrequency = 12,
    kParamUnitOctaves = 13,
    kParamUnitCents = 14,
    kParamUnitAbsCents = 15,
    kParamUnitSemitones = 16,
    kParamUnitMIDINote = 17,
    kParamUnitMIDICtrlNum = 18,
    kParamUnitBPM = 19,
    kParamUnitBeats = 20,
    kParamUnitCustom = 21,
  };

  // Bit values combined with |. InitInt adds kParamFlagStepped to whatever the caller passes.
  enum EFlags
  {
    kParamFlagsNone = 0,
    kParamFlagCannotAutomate = 1,
    kParamFlagStepped = 2,
    kParamFlagNegateDisplay = 4,
    kParamFlagSignDisplay = 8,
  };

  // Read by GetDisplay to transform the shown value and by StringToValue to undo it.
  enum EDisplayMode
  {
    kDisplayModePlain = 0,
    kDisplayModeBipolarScaled = 1,
    kDisplayModeBipolarPercent = 2,
    kDisplayModePercent = 3,
  };

  static constexpr int kMaxTextLength = 32; // including the terminating zero
  // Upper bound for the decimals InitDouble derives from the step, e.g. a step of 0.1 gives 1.
  static constexpr int kMaxDisplayPrecision = 6;

  using DisplayFunc = std::function<void(double, WDL_String&)>;

  // One value/text entry; SetDisplayText truncates the text to 31 characters.
  struct DisplayText
  {
    double mValue;
    char mText[kMaxTextLength];
  };

  // Maps between a plain value and the normalised value 0..1. Shapes never clamp.
  struct Shape
  {
    virtual ~Shape() = default;
    // Lets IParam own a copy of a shape passed by const reference, including temporaries.
    virtual Shape* Clone() const = 0;
    // Called by InitDouble after the range is stored, so a shape can precompute from min and max.
    virtual void Init(const IParam& param) {}
    // Reported as display_type by GetJSON.
    virtual int GetDisplayType() const = 0;
    virtual double NormalizedToValue(double n, const IParam& param) const = 0;
    virtual double ValueToNormalized(double v, const IParam& param) const = 0;
  };

  struct ShapeLinear : public Shape
  {
    Shape* Clone() const override { return new ShapeLinear(*this); }
    int GetDisplayType() const override { return 0; }
    double NormalizedToValue(double n, const IParam& param) const override;
    double ValueToNormalized(double v, const IParam& param) const override;
  };

  struct ShapePowCurve : public Shape
  {
    explicit ShapePowCurve(double shape) : mShape(shape) {}
    Shape* Clone() const override { return new ShapePowCurve(*this); }
    int GetDisplayType() const override;
    double NormalizedToValue(double n, const IParam& param) const override;
    double ValueToNormalized(double v, const IParam& param) const override;

    // The exponent applied to n; 1 gives the linear mapping.
    double mShape;
  };

  struct ShapeExp : public Shape
  {
    Shape* Clone() const override { return new ShapeExp(*this); }
    void Init(const IParam& param) override;
    int GetDisplayType() const override { return 1; }
    double NormalizedToValue(double n, const IParam& param) const override;
    double ValueToNormalized(double v, const IParam& param) const override;

    // Set by Init to ln(max / min) and ln(min). The defaults 1 and 0 map n to exp(n) until Init
    // runs.
    double mMul = 1.0;
    double mAdd = 0.0;
  };

  // Starts with a linear shape, so conversions work on the default range 0..1 before any Init.
  IParam();
  // Copying is deleted because the value is atomic and the shape owned; InitFrom copies a
  // description instead.
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  // Descriptions
  void InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step, const char* label = "",
                  int flags = 0, const char* group = "", const Shape& shape = ShapeLinear(),
                  EParamUnit unit = kParamUnitCustom, DisplayFunc displayFunc = nullptr);
  void InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label = "", int flags = 0,
               const char* group = "");
  // Texts, when given, are the first text followed by count - 1 further texts.
  void InitEnum(const char* name, int defaultVal, int count, const char* label = "", int flags = 0, const char* group = "",
                const char* firstText = nullptr, ...);
  // An enum whose entries are the list's texts, each valued by its index.
  void InitEnumList(const char* name, int defaultVal, const std::vector<const char*>& texts, const char* label = "",
                    int flags = 0, const char* group = "");
  void InitBool(const char* name, bool defaultVal, const char* label = "", int flags = 0, const char* group = "",
                const char* offText = "off", const char* onText = "on");
  void InitFrequency(const char* name, double defaultVal = 1000.0, double minVal = 0.1, double maxVal = 10000.0,
                     double step = 0.1, int flags = 0, const char* group = "");
  void InitSeconds(const char* name, double defaultVal = 1.0, double minVal = 0.0, double maxVal = 10.0,
                   double step = 0.1, int flags = 0, const char* group = "");
  void InitMilliseconds(const char* name, double defaultVal = 1.0, double minVal = 0.0, double maxVal = 100.0,
                        int flags = 0, const char* group = "");
  void InitGain(const char* name, double defaultVal = 0.0, double minVal = -70.0, double maxVal = 24.0,
                double step = 0.5, int flags = 0, const char* group = "");
  void InitPercentage(const char* name, double defaultVal = 0.0, double minVal = 0.0, double maxVal = 100.0,
                      int flags = 0, const char* group = "");
  void InitAngle(const char* name, double defaultVal = 0.0, double minVal = 0.0, double maxVal = 360.0, int flags = 0,
                 const char* group = "");
  // An enum over the note range whose entries read as a note name plus an octave. Notes below zero
  // get no text.
  void InitPitch(const char* name, int defaultIdx = 60, int minNote = 0, int maxNote = 128, int flags = 0,
                 const char* group = "", bool middleCisC4 = false);
  // Copies other's description, replacing the first occurrence of searchStr in the name and
  // optionally the group.
  void InitFrom(const IParam& other, const char* searchStr, const char* replaceStr, const char* newGroup = "");

  // Appends an entry; no check for an existing one.
  void SetDisplayText(double value, const char* text);
  // Overrides the precision derived from the step until the next InitDouble recomputes it.
  void SetDisplayPrecision(int precision) { mDisplayPrecision = precision; }

  // Values
  double Value() const { return mValue.load(); }
  // NaN becomes the default, a stepped value rounds to a multiple of the step, and the result is
  // clamped to min..max.
  double Constrain(double v) const;
  // Every write goes through Constrain.
  void Set(double v) { mValue.exchange(Constrain(v)); }
  double FromNormalized(double n) const;
  K3_BACKEND_API double ToNormalized(double v) const;
  double GetNormalized() const { return ToNormalized(Value()); }
  // Goes through FromNormalized, so an n outside 0..1 is clamped first.
  void SetNormalized(double n) { Set(FromNormalized(n)); }
  void SetToDefault() { Set(mDefault); }
  // The normalised default passes through ToNormalized, so a default outside the range gives an
  // end of 0..1.
  double GetDefault(bool normalized = false) const { return normalized ? ToNormalized(mDefault) : mDefault; }

  // Description read-outs
  void GetBounds(double& lo, double& hi) const
  {
    lo = mMin;
    hi = mMax;
  }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetRange() const { return mMax - mMin; }
  double GetStep() const { return mStep; }
  EParamType Type() const { return static_cast<EParamType>(mType); }
  EParamUnit Unit() const { return static_cast<EParamUnit>(mUnit); }
  int GetFlags() const { return mFlags; }
  bool GetCanAutomate() const { return !(mFlags & kParamFlagCannotAutomate); }
  bool GetStepped() const { return (mFlags & kParamFlagStepped) != 0; }
  bool GetNegateDisplay() const { return (mFlags & kParamFlagNegateDisplay) != 0; }
  bool GetSignDisplay() const { return (mFlags & kParamFlagSignDisplay) != 0; }
  int GetDisplayPrecision() const { return mDisplayPrecision; }
  int GetDisplayMode() const { return mDisplayMode; }
  double GetDisplayScaleLow() const { return mDisplayScaleLow; }
  double GetDisplayScaleHigh() const { return mDisplayScaleHigh; }
  bool GetShowMinusInf() const { return mShowMinusInf; }
  bool GetResetOnPresetLoad() const { return mResetOnPresetLoad; }
  const Shape* GetShape() const { return mShape.get(); }
  bool HasDisplayFunction() const { return static_cast<bool>(mDisplayFunction); }
  const char* GetName() const { return mName; }
  const char* GetGroup() const { return mParamGroup; }
  // The unit label, or "" while the current value shows a display text.
  const char* GetLabel() const;
  const char* GetCustomUnit() const { return mLabel; }
  // A new unit text (the editor switches dB and LU units with the detector's meter mode).
  void SetLabel(const char* label);

  // Texts
  int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
  const char* GetDisplayTextAtIdx(int idx, double* value = nullptr) const;
  // The text of the first entry whose value equals value exactly, or "".
  const char* GetDisplayText(double value) const;
  bool MapDisplayText(const char* text, double* value) const;
  void GetDisplay(double value, bool normalized, WDL_String& display, bool withDisplayText = true) const;
  void GetDisplay(WDL_String& display, bool withDisplayText = true) const { GetDisplay(Value(), false, display, withDisplayText); }
  void GetDisplayWithLabel(WDL_String& display, bool withDisplayText = true) const;
  double StringToValue(const char* text) const;
  void GetJSON(WDL_String& json, int idx) const;
  void PrintDetails() const {}

private:
  // Stored as int and cast back by Type(). The outermost Init call sets it, since each one checks
  // for kParamTypeNone.
  int mType = kParamTypeNone;
  int mUnit = kParamUnitCustom;
  // The only atomic member; Value loads it and Set exchanges it.
  std::atomic<double> mValue{0.0};
  double mMin = 0.0;
  // Before any Init, the range is 0..1.
  double mMax = 1.0;
  double mStep = 1.0;
  double mDefault = 0.0;
  // Derived from the step by InitDouble; 0 makes GetDisplay print a rounded integer.
  int mDisplayPrecision = 0;
  int mFlags = 0;
  // One of EDisplayMode; the plain mode skips the transforms in GetDisplay.
  int mDisplayMode = kDisplayModePlain;
  double mDisplayScaleLow = 0.0;
  // Scales for kDisplayModeBipolarScaled: values below 0.5 are shown against the low scale, the
  // rest against the high one.
  double mDisplayScaleHigh = 1.0;
  // When set, GetDisplay shows "-inf" for values at or below the minimum.
  bool mShowMinusInf = false;
  bool mResetOnPresetLoad = true;
  char mName[kMaxTextLength] = {};
  char mLabel[kMaxTextLength] = {};
  char mParamGroup[kMaxTextLength] = {};
  // Set by the constructor and replaced by a clone in each InitDouble.
  std::unique_ptr<Shape> mShape;
  DisplayFunc mDisplayFunction;
  // Entries in the order added; lookups scan the list and return the first match.
  std::vector<DisplayText> mDisplayTexts;
};

} // namespace iplug
