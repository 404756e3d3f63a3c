// The parameter class on its own: stepping, clamping, texts, typed values, JSON and the shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/params/ParamShapes.h"
#include "platform/iplug/IParam.h"

using iplug::IParam;

namespace
{
// Formats a plain value (not normalized). When texts is false, display texts are ignored and only
// the number is shown.
std::string Display(const IParam& p, double v, bool texts = true)
{
  WDL_String s;
  p.GetDisplay(v, false, s, texts);
  return s.Get();
}

// Uses the parameter's current value, not a given one, and appends the unit when no text replaces
// the number.
std::string WithLabel(const IParam& p)
{
  WDL_String s;
  p.GetDisplayWithLabel(s);
  return s.Get();
}
} // namespace

TEST(IParam, ConstructorValues)
{
  IParam p;
  EXPECT_EQ(p.Type(), IParam::kParamTypeNone);
  EXPECT_EQ(p.Unit(), IParam::kParamUnitCustom);
  EXPECT_EQ(p.Value(), 0.0);
  EXPECT_EQ(p.GetMin(), 0.0);
  EXPECT_EQ(p.GetMax(), 1.0);
  EXPECT_EQ(p.GetStep(), 1.0);
  EXPECT_EQ(p.GetDisplayMode(), IParam::kDisplayModePlain);
  EXPECT_EQ(p.GetDisplayScaleLow(), 0.0);
  EXPECT_EQ(p.GetDisplayScaleHigh(), 1.0);
  EXPECT_FALSE(p.GetShowMinusInf());
  EXPECT_TRUE(p.GetResetOnPresetLoad());
  EXPECT_STREQ(p.GetName(), "");
  EXPECT_STREQ(p.GetGroup(), "");
  EXPECT_EQ(p.NDisplayTexts(), 0);
  EXPECT_EQ(p.GetShape()->GetDisplayType(), 0);
}

TEST(IParam, InitDoubleFieldsAndPrecision)
{
  struct Case { double step; int precision; };
  // The precision follows the step: 0.5 gives 1 digit and 0.001 gives 3. The 1e-9 case shows it
  // stops at 6.
  for (Case c : {Case{0.01, 2}, Case{0.1, 1}, Case{1.0, 0}, Case{0.5, 1}, Case{0.001, 3}, Case{1e-9, 6}})
  {
    IParam p;
    p.InitDouble("Threshold", -18.0, -60.0, 0.0, c.step, "dBFS", 0, "Processing");
    EXPECT_EQ(p.GetDisplayPrecision(), c.precision) << c.step;
  }
  IParam p;
  // -18.004 lies between steps of 0.01 and is kept as given, for both the default and the value.
  p.InitDouble("Threshold", -18.004, -60.0, 0.0, 0.01, "dBFS", IParam::kParamFlagCannotAutomate, "Processing");
  EXPECT_EQ(p.Type(), IParam::kParamTypeDouble);
  EXPECT_EQ(p.GetDefault(), -18.004); // the default is kept as given
  EXPECT_EQ(p.Value(), -18.004);      // a double without the stepped flag is not rounded
  EXPECT_FALSE(p.GetStepped());
  EXPECT_FALSE(p.GetCanAutomate());
  EXPECT_STREQ(p.GetCustomUnit(), "dBFS");
  EXPECT_STREQ(p.GetGroup(), "Processing");
}

TEST(IParam, LongTextsAreCutTo31Characters)
{
  IParam p;
  const std::string longText(60, 'x');
  // All four texts are 60 characters long. Each is stored cut to its first 31.
  p.InitDouble(longText.c_str(), 0.0, 0.0, 1.0, 0.01, longText.c_str(), 0, longText.c_str());
  p.SetDisplayText(0.0, longText.c_str());
  EXPECT_EQ(std::string(p.GetName()), std::string(31, 'x'));
  EXPECT_EQ(std::string(p.GetCustomUnit()), std::string(31, 'x'));
  EXPECT_EQ(std::string(p.GetGroup()), std::string(31, 'x'));
  EXPECT_EQ(std::string(p.GetDisplayText(0.0)), std::string(31, 'x'));
}

TEST(IParam, RepeatedDescriptionKeepsTypeAndTexts)
{
  IParam p;
  p.InitEnum("Mode", 0, 2);
  p.SetDisplayText(0, "Off");
  // A second description takes the new name and range but keeps the enum type and the "Off" text
  // from the first.
  p.InitDouble("Other", 5.0, 0.0, 10.0, 0.1);
  EXPECT_EQ(p.Type(), IParam::kParamTypeEnum);
  EXPECT_STREQ(p.GetName(), "Other");
  EXPECT_EQ(p.NDisplayTexts(), 1);
  EXPECT_EQ(p.GetMax(), 10.0);
}

TEST(IParam, EnumWithOneValueSpansZeroToOne)
{
  IParam p;
  // An enum with one value would have its maximum at 0; the range stays 0..1, so Set(1.0) holds
  // and reads "1".
  p.InitEnum("DEQ nr", 0, 1, "", IParam::kParamFlagCannotAutomate, "GUI");
  EXPECT_EQ(p.GetMin(), 0.0);
  EXPECT_EQ(p.GetMax(), 1.0);
  EXPECT_TRUE(p.GetStepped());
  p.Set(1.0);
  EXPECT_EQ(Display(p, p.Value()), "1");
}

TEST(IParam, EnumTextsFromDescription)
{
  IParam p;
  // The trailing arguments become the display texts for values 0, 1 and 2.
  p.InitEnum("Clip mode", 0, 3, "", 0, "Clip", "Off", "Hard", "Tanh");
  ASSERT_EQ(p.NDisplayTexts(), 3);
  double v = -1.0;
  EXPECT_STREQ(p.GetDisplayTextAtIdx(2, &v), "Tanh");
  EXPECT_EQ(v, 2.0);
  // Index 3 is past the three texts and gives an empty string.
  EXPECT_STREQ(p.GetDisplayTextAtIdx(3), "");
}

TEST(IParam, ConstrainStepsHalfAwayFromZeroThenClamps)
{
  IParam p;
  p.InitInt("Stages", 0, 0, 10);
  struct Case { double in, out; };
  // Rounding comes before clamping: -0.5 rounds to -1, then clamps to 0. 10.6 rounds to 11, then
  // clamps to 10.
  for (Case c : {Case{2.5, 3.0}, Case{2.4, 2.0}, Case{-0.5, 0.0}, Case{10.6, 10.0}, Case{11.0, 10.0}, Case{7.0, 7.0}})
  {
    p.Set(c.in);
    EXPECT_EQ(p.Value(), c.out) << c.in;
  }
  IParam d;
  d.InitDouble("Gain", 0.0, -1.0, 1.0, 0.01);
  // A double without the stepped flag is only clamped, never rounded to its 0.01 step.
  EXPECT_EQ(d.Constrain(0.123456), 0.123456); // not stepped
  EXPECT_EQ(d.Constrain(-7.0), -1.0);
  EXPECT_EQ(d.Constrain(7.0), 1.0);
}

TEST(IParam, NonNumbersBecomeTheDefault)
{
  IParam p;
  p.InitDouble("Gain", 0.25, 0.0, 1.0, 0.01);
  p.Set(NAN);
  EXPECT_EQ(p.Value(), 0.25);
  p.SetNormalized(NAN);
  EXPECT_EQ(p.Value(), 0.25);
  // Normalizing a NaN still gives a number, so NaN cannot spread into host values.
  EXPECT_FALSE(std::isnan(p.ToNormalized(NAN)));
}

TEST(IParam, NormalizedRoundTripAndClamp)
{
  IParam p;
  p.InitDouble("Release", 50.0, 10.0, 5000.0, 0.01, "ms", 0, "", IParam::ShapePowCurve(3.4));
  // Round trips through the power curve of 3.4 hold to 1e-3 across the whole range.
  for (double n : {0.0, 0.1, 0.33, 0.5, 0.9, 1.0})
    EXPECT_NEAR(p.ToNormalized(p.FromNormalized(n)), n, 1e-3) << n;
  // Both conversions clamp: values past the range normalize to 1 or 0, and normalized 1.5 and -0.5
  // give the maximum and minimum.
  EXPECT_EQ(p.ToNormalized(1e9), 1.0);
  EXPECT_EQ(p.ToNormalized(-1e9), 0.0);
  EXPECT_EQ(p.FromNormalized(1.5), 5000.0);
  EXPECT_EQ(p.FromNormalized(-0.5), 10.0);
  p.SetNormalized(1.0);
  EXPECT_EQ(p.GetNormalized(), 1.0);
}

TEST(IParam, DisplayFormatting)
{
  IParam thr;
  thr.InitDouble("Threshold", -18.0, -60.0, 0.0, 0.01, "dBFS");
  EXPECT_EQ(Display(thr, -18.0), "-18.00");
  EXPECT_EQ(Display(thr, -0.0), "0.00");
  // -0.0 is an exact zero and reads "0.00", while -0.004 keeps its sign after rounding.
  EXPECT_EQ(Display(thr, -0.004), "-0.00"); // formatting rounds, only an exact zero loses its sign
  EXPECT_EQ(WithLabel(thr), "-18.00 dBFS");

  IParam stages;
  stages.InitInt("Saturation stages", 3, 1, 5);
  EXPECT_EQ(Display(stages, 3.0), "3");
  EXPECT_EQ(Display(stages, -0.0), "0");
  // Integers display rounded half away from zero: 2.5 reads 3 and -2.5 reads -3.
  EXPECT_EQ(Display(stages, 2.5), "3");
  EXPECT_EQ(Display(stages, -2.5), "-3");

  IParam signedP;
  signedP.InitDouble("Signed", 0.0, -10.0, 10.0, 0.1, "", IParam::kParamFlagSignDisplay);
  // The sign flag adds "+" to positive values only; zero reads "0.0".
  EXPECT_EQ(Display(signedP, 2.5), "+2.5");
  EXPECT_EQ(Display(signedP, -2.5), "-2.5");
  EXPECT_EQ(Display(signedP, 0.0), "0.0");

  IParam neg;
  neg.InitDouble("Negated", 0.0, -10.0, 10.0, 0.1, "", IParam::kParamFlagNegateDisplay);
  // The negate flag flips the shown sign. StringToValue flips it back, so typing "3" stores -3.
  EXPECT_EQ(Display(neg, 2.5), "-2.5");
  EXPECT_EQ(Display(neg, 0.0), "0.0");
  EXPECT_EQ(neg.StringToValue("3"), -3.0);

  IParam withFunc;
  withFunc.InitDouble("Func", 0.5, 0.0, 1.0, 0.01, "", 0, "", IParam::ShapeLinear(), IParam::kParamUnitCustom,
                      [](double v, WDL_String& s) { s.SetFormatted(32, "v=%g", v); });
  withFunc.SetDisplayText(0.5, "half");
  // "half" is set for 0.5 but is not used: the display function takes precedence over display
  // texts.
  EXPECT_EQ(Display(withFunc, 0.5), "v=0.5"); // the function alone formats

  WDL_String s;
  // With normalized true, 0.5 on the linear -60..0 range is -60 + 0.5 × 60 = -30.
  thr.GetDisplay(0.5, true, s);
  EXPECT_EQ(std::string(s.Get()), "-30.00");
}

TEST(IParam, DisplayTextsAndLabel)
{
  IParam mix;
  mix.InitDouble("Mix", 100.0, 0.0, 100.0, 0.01, "%", 0, "Processing");
  mix.SetDisplayText(mix.GetMin(), "Dry");
  mix.SetDisplayText(mix.GetMax(), "Wet");
  // The default 100 equals the maximum, whose text "Wet" replaces both the number and the unit.
  EXPECT_EQ(WithLabel(mix), "Wet");
  mix.Set(0.5);
  EXPECT_EQ(WithLabel(mix), "0.50"); // 0.5 truncates to 0, which has a text: no label
  mix.Set(1.5);
  // 1.5 has no text, so the number appears with its "%" unit.
  EXPECT_EQ(WithLabel(mix), "1.50 %");
  mix.Set(99.999999);
  // 99.999999 rounds to "100.00" for display, but only a value exactly equal to 100 would show
  // "Wet".
  EXPECT_EQ(Display(mix, 99.999999), "100.00"); // only an exact value shows the text
  EXPECT_EQ(Display(mix, 100.0, false), "100.00");

  IParam knee;
  knee.InitDouble("Knee", 18.0, 0.0, 96.0, 0.01, "dB");
  knee.SetDisplayText(0.0, "Off");
  EXPECT_EQ(Display(knee, 0.0), "Off");
  EXPECT_EQ(Display(knee, 0.0, false), "0.00");
  EXPECT_STREQ(knee.GetDisplayText(0.0), "Off");
  EXPECT_STREQ(knee.GetDisplayText(1.0), "");
}

TEST(IParam, StringToValue)
{
  IParam onOff;
  onOff.InitEnum("Tooltips", 0, 2);
  onOff.SetDisplayText(0, "Off");
  onOff.SetDisplayText(1, "On");
  EXPECT_EQ(onOff.StringToValue("On"), 1.0);
  // Text matching is case-sensitive: "on" matches nothing, and the result is 0.
  EXPECT_EQ(onOff.StringToValue("on"), 0.0);
  EXPECT_EQ(onOff.StringToValue("1"), 0.0); // enums take texts only

  IParam ratio;
  ratio.InitDouble("Ratio", 4.0, 1.0, 100.0, 0.01, "", 0, "", IParam::ShapePowCurve(5.6));
  ratio.SetDisplayText(100.0, "Limit");
  EXPECT_EQ(ratio.StringToValue("Limit"), 100.0);
  // Only the leading number is read, so "12.5:1" gives 12.5.
  EXPECT_EQ(ratio.StringToValue("12.5:1"), 12.5);
  EXPECT_EQ(ratio.StringToValue("abc"), 1.0); // no number gives 0, constrained
  // Numbers past the range are clamped: 500 becomes the maximum, 100. A null string gives 0, which
  // clamps to the minimum, 1.
  EXPECT_EQ(ratio.StringToValue("500"), 100.0);
  EXPECT_EQ(ratio.StringToValue(nullptr), 1.0);

  IParam stages;
  stages.InitInt("Stages", 1, 1, 5);
  // Typed values on a stepped parameter are rounded, so 2.6 becomes 3.
  EXPECT_EQ(stages.StringToValue("2.6"), 3.0);
}

TEST(IParam, MapDisplayTextIsExact)
{
  IParam p;
  p.InitEnum("Type", 0, 3, "", 0, "", "LS", "BELL", "HS");
  double v = -1.0;
  // Only an exact, case-sensitive match of a display text succeeds. An empty string matches
  // nothing.
  EXPECT_TRUE(p.MapDisplayText("HS", &v));
  EXPECT_EQ(v, 2.0);
  EXPECT_FALSE(p.MapDisplayText("hs", &v));
  EXPECT_FALSE(p.MapDisplayText("", &v));
}

TEST(IParam, OtherDescriptions)
{
  IParam b;
  // A bool gets the texts "off" and "on" without being given any.
  b.InitBool("Switch", true, "", 0, "G");
  EXPECT_EQ(b.Type(), IParam::kParamTypeBool);
  EXPECT_EQ(b.Value(), 1.0);
  EXPECT_STREQ(b.GetDisplayText(0), "off");
  EXPECT_STREQ(b.GetDisplayText(1), "on");

  IParam list;
  // Three list entries give an enum with values 0..2.
  list.InitEnumList("List", 1, {"a", "b", "c"});
  EXPECT_EQ(list.Type(), IParam::kParamTypeEnum);
  EXPECT_EQ(list.GetMax(), 2.0);
  EXPECT_STREQ(list.GetDisplayText(2), "c");

  IParam f;
  f.InitFrequency("Freq", 1000.0, 20.0, 20000.0);
  EXPECT_EQ(f.Unit(), IParam::kParamUnitFrequency);
  EXPECT_STREQ(f.GetCustomUnit(), "Hz");
  EXPECT_EQ(f.GetShape()->GetDisplayType(), 1);
  // The frequency shape is logarithmic, so normalized 0.5 is the geometric mean: √(20 × 20000) ≈
  // 632.46.
  EXPECT_NEAR(f.FromNormalized(0.5), std::sqrt(20.0 * 20000.0), 0.1);

  IParam ms;
  ms.InitMilliseconds("Time", 10.0, 0.0, 100.0);
  EXPECT_EQ(ms.Unit(), IParam::kParamUnitMilliseconds);
  // A step of 1 is set, but the parameter is not stepped, so values between steps are kept.
  EXPECT_EQ(ms.GetStep(), 1.0);
  EXPECT_FALSE(ms.GetStepped());

  IParam pitch;
  // Notes 58..62 give five texts, and index 2 is note 60. With the last argument true it reads "C
  // 4". In pitch2 (false), note 61 reads "C#3", which puts note 60 an octave lower, at C3.
  pitch.InitPitch("Note", 0, 58, 62, 0, "", true);
  ASSERT_EQ(pitch.NDisplayTexts(), 5);
  EXPECT_STREQ(pitch.GetDisplayText(2), "C 4");
  IParam pitch2;
  pitch2.InitPitch("Note", 0, 60, 61, 0, "", false);
  EXPECT_STREQ(pitch2.GetDisplayText(1), "C#3");

  IParam from;
  // "Time" is found in the source's name and replaced by "Delay". The range and unit are copied
  // from ms.
  from.InitFrom(ms, "Time", "Delay", "");
  EXPECT_STREQ(from.GetName(), "Delay");
  EXPECT_EQ(from.GetMax(), 100.0);
  EXPECT_EQ(from.Unit(), IParam::kParamUnitMilliseconds);
  IParam from2;
  // "zzz" is not in "List", so the name stays "List". The group is replaced, and the type and
  // texts are copied.
  from2.InitFrom(list, "zzz", "y", "NewGroup");
  EXPECT_STREQ(from2.GetName(), "List");
  EXPECT_STREQ(from2.GetGroup(), "NewGroup");
  EXPECT_EQ(from2.NDisplayTexts(), 3);
  EXPECT_EQ(from2.Type(), IParam::kParamTypeEnum);
}

TEST(IParam, JSON)
{
  IParam p;
  p.InitDouble("Ratio", 4.0, 1.0, 100.0, 0.01, "", 0, "", IParam::ShapePowCurve(5.6));
  WDL_String json;
  // The id is supplied by the caller. The display_type of 6 is the one a power curve of 5.6
  // reports (see PowerCurveDisplayTypes).
  p.GetJSON(json, 17);
  EXPECT_EQ(std::string(json.Get()),
            "{\"id\":17, \"name\":\"Ratio\", \"type\":\"float\", \"min\":1.000000, \"max\":100.000000, "
            "\"default\":4.000000, \"display_type\":6, \"rate\":\"control\"}");
  IParam none;
  WDL_String json2;
  none.GetJSON(json2, 0);
  // A parameter that was never described has no type field in its JSON.
  EXPECT_EQ(std::string(json2.Get()).find("\"type\""), std::string::npos);
}

// Shapes

namespace
{
// The default is lo so that any range is valid. The shape maps through the parameter's own minimum
// and maximum.
double ToValue(const IParam::Shape& shape, double lo, double hi, double n)
{
  IParam p;
  p.InitDouble("x", lo, lo, hi, 0.01, "", 0, "", shape);
  return p.GetShape()->NormalizedToValue(n, p);
}

double ToNorm(const IParam::Shape& shape, double lo, double hi, double v)
{
  IParam p;
  p.InitDouble("x", lo, lo, hi, 0.01, "", 0, "", shape);
  return p.GetShape()->ValueToNormalized(v, p);
}
} // namespace

TEST(ParamShapes, WideGainShapeExamples)
{
  // Normalized 0.5 maps exactly to the centre, 0. The ends map to -144 and 36. The two exponents
  // shape the lower and upper halves separately.
  const ShapeLinearExt s(0.0, 17.0, 3.5);
  struct Case { double n, v, tol; };
  for (Case c : {Case{0.0, -144.0, 1e-12}, Case{0.5, 0.0, 0.0}, Case{1.0, 36.0, 1e-12}, Case{0.1, -13.0074, 5e-5},
                 Case{0.25, -5.7533, 5e-5}, Case{0.4, -1.8778, 5e-5}, Case{0.6, 0.1288, 5e-5}, Case{0.75, 3.182, 5e-4}})
    EXPECT_NEAR(ToValue(s, -144.0, 36.0, c.n), c.v, c.tol) << c.n;
  // The inverse puts -6 dB at 0.242523 and +6 dB at 0.799668, so the upper half spreads 0..6
  // further than the lower half spreads -6..0.
  for (Case c : {Case{0.0, -144.0, 1e-12}, Case{0.242523, -6.0, 5e-7}, Case{0.5, 0.0, 0.0}, Case{0.799668, 6.0, 5e-7},
                 Case{1.0, 36.0, 1e-12}})
    EXPECT_NEAR(ToNorm(s, -144.0, 36.0, c.v), c.n, c.tol) << c.v;
}

TEST(ParamShapes, EqGainShapeExamples)
{
  const ShapeLinearExt s(0.0, 3.5, 3.5);
  EXPECT_NEAR(ToValue(s, -36.0, 36.0, 0.25), -6.4679, 5e-5);
  // 3.182 is the same as in the wide gain shape: both have the upper half 0..36 and a high
  // exponent of 3.5. The lower halves differ in both range and exponent, so -6.4679 here differs
  // from -5.7533 there.
  EXPECT_NEAR(ToValue(s, -36.0, 36.0, 0.75), 3.182, 5e-4);
  EXPECT_EQ(ToValue(s, -36.0, 36.0, 0.5), 0.0);
  EXPECT_EQ(ToNorm(s, -36.0, 36.0, 0.0), 0.5);
}

TEST(ParamShapes, LinearExtBranchesInvertEachOther)
{
  const ShapeLinearExt s(0.0, 17.0, 3.5);
  // 101 points across both halves round trip to within 1e-9, so each half inverts the other
  // exactly.
  for (int i = 0; i <= 100; ++i)
  {
    const double n = i / 100.0;
    EXPECT_NEAR(ToNorm(s, -144.0, 36.0, ToValue(s, -144.0, 36.0, n)), n, 1e-9) << n;
  }
  // Clone must give the same concrete type with all three fields copied.
  std::unique_ptr<IParam::Shape> clone(s.Clone());
  auto* c = dynamic_cast<ShapeLinearExt*>(clone.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->mCentre, 0.0);
  EXPECT_EQ(c->mLowExp, 17.0);
  EXPECT_EQ(c->mHighExp, 3.5);
  EXPECT_EQ(s.GetDisplayType(), 0);
}

TEST(ParamShapes, PowerCurveExamples)
{
  // The value here is lo + (hi - lo) × n^e. 0.5^(1/1.95) ≈ 0.7009, so the value is -60 + 60 ×
  // 0.7009 ≈ -17.949, and -18 lies just below normalized 0.5.
  EXPECT_NEAR(ToValue(IParam::ShapePowCurve(1.0 / 1.95), -60.0, 0.0, 0.5), -17.9489, 5e-5);
  EXPECT_GT(ToNorm(IParam::ShapePowCurve(1.0 / 1.95), -60.0, 0.0, -18.0), 0.498);
  EXPECT_LT(ToNorm(IParam::ShapePowCurve(1.0 / 1.95), -60.0, 0.0, -18.0), 0.5);
  EXPECT_NEAR(ToValue(IParam::ShapePowCurve(5.6), 1.0, 100.0, 0.5), 3.0411, 5e-5);
  EXPECT_NEAR(ToValue(IParam::ShapePowCurve(5.6), 1.0, 100.0, 0.75), 20.7687, 5e-5);
  // 0.5^4 = 1/16, so 10 + 21990/16 = 1384.375 exactly.
  EXPECT_NEAR(ToValue(IParam::ShapePowCurve(4.0), 10.0, 22000.0, 0.5), 10.0 + 21990.0 / 16.0, 1e-9);
}

TEST(ParamShapes, PowerCurveDisplayTypes)
{
  struct Case { double e; int type; };
  // The cases place the limits between the display types: between 5.6 and 2.5, between 1.6 and
  // 1.5, between 0.667 and 0.513, and between 0.4 and 0.39.
  for (Case c : {Case{5.6, 6}, Case{2.5, 4}, Case{1.6, 4}, Case{1.5, 0}, Case{1.0, 0}, Case{0.6666666666666666, 0},
                 Case{0.5128205128205129, 3}, Case{0.4, 3}, Case{0.39, 5}})
    EXPECT_EQ(IParam::ShapePowCurve(c.e).GetDisplayType(), c.type) << c.e;
}

TEST(ParamShapes, ExpShapeDerivesFromRange)
{
  IParam p;
  p.InitDouble("f", 100.0, 10.0, 1000.0, 0.1, "", 0, "", IParam::ShapeExp());
  // The exponential shape on 10..1000 puts normalized 0.5 at the geometric mean, √(10 × 1000) =
  // 100.
  EXPECT_NEAR(p.GetShape()->NormalizedToValue(0.5, p), 100.0, 1e-9);
  EXPECT_NEAR(p.GetShape()->ValueToNormalized(100.0, p), 0.5, 1e-12);
  IParam z;
  z.InitDouble("z", 0.5, 0.0, 1.0, 0.01, "", 0, "", IParam::ShapeExp());
  EXPECT_NEAR(z.GetShape()->NormalizedToValue(0.0, z), 1e-8, 1e-20); // a minimum of 0 starts at 1e-8
}

TEST(ParamShapes, ShapesDoNotClamp)
{
  // Linear shapes extend past 0..1: 20 on 0..10 normalizes to 2, and -1 gives -10. Clamping is
  // done by IParam, not by the shape.
  EXPECT_GT(ToNorm(IParam::ShapeLinear(), 0.0, 10.0, 20.0), 1.0);
  EXPECT_LT(ToValue(IParam::ShapeLinear(), 0.0, 10.0, -1.0), 0.0);
}
