// Saturator: transparency without drive, clamping, stage chaining and the output filter.
#include "dsp/Saturation.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Saturation, NoAmountOrNoDrivePassesExactly)
{
  for (int mode = 1; mode <= 3; ++mode)
  {
    CSaturator a, b;
    a.Reset();
    b.Reset();
    a.Setup(mode, 5, 100, 100);
    b.Setup(mode, 5, 0, 0);
    // The engine skips a saturator that is not driven: it must pass whatever the amount.
    EXPECT_TRUE(a.Driven());
    EXPECT_FALSE(b.Driven());
    for (double x : {-2.5, -1.0, -0.3, 0.0, 0.7, 1.5, 3.0})
    {
      EXPECT_EQ(a.ProcessSample(x, 0.0), x);
      for (double amount : {1.0, -1e6, -HUGE_VAL, std::nan("")})
        EXPECT_EQ(b.ProcessSample(x, amount), x);
    }
  }
}

TEST(Saturation, DriveCubeLaw)
{
  CSaturator s;
  s.Setup(1, 1, 50, 100);
  EXPECT_DOUBLE_EQ(s.mEvenDrive, 12.5);
  EXPECT_DOUBLE_EQ(s.mOddDrive, 100.0);
  struct
  {
    int param, mode;
  } modes[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {7, 2}};
  for (auto m : modes)
  {
    s.Setup(m.param, 1, 0, 0);
    EXPECT_EQ(s.mMode, m.mode);
  }
}

TEST(Saturation, OutputStaysInUnitRange)
{
  for (int mode = 1; mode <= 3; ++mode)
    for (int stages = 1; stages <= 5; ++stages)
    {
      CSaturator s;
      s.Reset();
      s.Setup(mode, stages, 100, 100);
      for (int i = 0; i < 4000; ++i)
      {
        const double x = 1.5 * std::sin(i * 0.05);
        const double y = s.ProcessSample(x, 1.0);
        ASSERT_LE(std::fabs(y), 1.0);
        ASSERT_TRUE(std::isfinite(y));
      }
    }
}

TEST(Saturation, CleanEvenRemovesDcOfConstantInput)
{
  CSaturator s;
  s.Reset();
  s.Setup(1, 1, 100, 0);
  double y = 0;
  for (int i = 0; i < 20000; ++i)
    y = s.ProcessSample(0.5, 1.0);
  EXPECT_NEAR(y, 0.5, 1e-6);
  // First sample: h = u^2 = 0.25; output = xc + r with the filter's first step computed by hand.
  CSaturator t;
  t.Reset();
  t.Setup(1, 1, 100, 0);
  const double h = 0.25;
  const double dc1 = 0.0010000000000000009 * h, d = h - dc1;
  const double m3 = d / 8.0;
  const double r = m3 - 0.0010000000000000009 * m3;
  EXPECT_NEAR(t.ProcessSample(0.5, 1.0), 0.5 + r, 1e-15);
}

TEST(Saturation, StagesEvaluateAtInputPlusPreviousHarmonics)
{
  // Two clean stages at x: h1 = E x^2, h2 = E (x + h1)^2 (clamped); compare through the first output.
  const double x = 0.6, E = 1.0;
  CSaturator s;
  s.Reset();
  s.Setup(1, 2, 100, 0);
  const double u2 = std::min(1.0, x + E * x * x);
  const double h = E * u2 * u2;
  const double d = h - 0.0010000000000000009 * h;
  const double m3 = d / 8.0;
  const double r = m3 - 0.0010000000000000009 * m3;
  EXPECT_NEAR(s.ProcessSample(x, 1.0), std::min(1.0, x + r), 1e-15);
}

// The warm and crisp shapes against their textbook forms (quotients of sines and of tanh) over
// the input range and both drives. One stage from a cleared state: the first output filter step
// gives d = h - 0.001 h, kept as mPrevD.
TEST(Saturation, WarmAndCrispMatchTheirQuotientForms)
{
  constexpr double kPi = 3.141592653589793;
  for (int satMode : {2, 3})
    for (double E : {0.0, 0.3, 1.0})
      for (double O : {0.0, 0.5, 1.0})
        for (int i = 0; i <= 400; ++i)
        {
          const double u = -1.0 + 2.0 * i / 400.0, t = u + 1e-7;
          const double want =
              satMode == 2 ? E * (std::sin(t) / std::sin(2.0 * t) - 0.5) + O * (std::sin(kPi * t / 2.0) - t)
                           : E * (std::tanh(kPi * t / 2.0) / std::tanh(kPi * t) - 0.5) +
                                 O * (std::tanh(kPi * t / 2.0) / std::tanh(kPi / 2.0) - t);
          CSaturator s;
          s.Reset();
          s.Setup(satMode, 1, 0, 0);
          s.Waveshape(s.mMode, 1, u, E, O);
          const double h = s.mPrevD / (1.0 - 0.0010000000000000009);
          ASSERT_NEAR(h, want, 1e-9) << "mode " << satMode << " E " << E << " O " << O << " u " << u;
        }
}
