// Randomised settings in range at processing rates from 22.05 to 384 kHz: no filter state or output
// of a band, the dynamic-EQ band or a pre-filter section ever becomes NaN or infinite.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "dsp/DynamicEQBand.h"
#include "dsp/FilterBand.h"

namespace
{
const double kRates[] = {22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};

struct Random
{
  std::mt19937 rng{20261214};
  double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
  double LogUniform(double a, double b) { return std::exp(Uniform(std::log(a), std::log(b))); }
  int Int(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); }
  double Rate() { return kRates[Int(0, 9)]; }
  // Noise, a Nyquist square, DC or silence, up to +12 dBFS.
  double Signal(int kind, int n)
  {
    switch (kind)
    {
    case 0: return Uniform(-4, 4);
    case 1: return (n & 1) ? 4.0 : -4.0;
    case 2: return 4.0;
    default: return 0.0;
    }
  }
};

bool Finite(const CBiquad& s) { return std::isfinite(s.mX1) && std::isfinite(s.mX2) && std::isfinite(s.mY1) && std::isfinite(s.mY2); }

bool Finite(const CFilterBand& b)
{
  for (const CBiquad& s : b.mSections)
    if (!Finite(s)) return false;
  return Finite(b.mCompensation) && Finite(b.mFirstOrder) && std::isfinite(b.mChannelBuffer[0]);
}

TEST(FilterStability, BandsStayFiniteForEverySettingInRange)
{
  Random r;
  CFilterBand band;
  for (int trial = 0; trial < 5000; ++trial)
  {
    // Mostly the EQ types; a fifth of the trials use any design, Butterworth ones included.
    int design, slope;
    if (trial % 5 == 4)
      design = r.Int(0, 16), slope = r.Int(0, 3);
    else
      EQTypeToDesign(r.Int(0, 11), design, slope);
    const double fs = r.Rate();
    int kind = r.Int(0, 3);
    for (int change = 0; change < 3; ++change)
    {
      // Later changes move frequency, gain and Q under the running state.
      const double f = r.LogUniform(10, 22000), q = r.LogUniform(0.1, 10), g = r.Uniform(-36, 36);
      ASSERT_TRUE(band.Setup(design, slope, f, g, q, fs));
      for (int n = 0; n < 400; ++n)
      {
        const double y = band.ProcessSample(r.Signal(kind, n));
        ASSERT_TRUE(std::isfinite(y)) << "design " << design << " slope " << slope << " f " << f << " q " << q
                                      << " gain " << g << " fs " << fs;
      }
      ASSERT_TRUE(Finite(band)) << design << " " << f << " " << q << " " << g << " " << fs;
      kind = change == 1 ? 3 : r.Int(0, 2); // end in silence: the guard keeps the tail finite
    }
  }
}

TEST(FilterStability, DynamicEQAndPreFilterStayFiniteForEverySettingInRange)
{
  Random r;
  for (int trial = 0; trial < 5000; ++trial)
  {
    const double fs = r.Rate();
    const int type = r.Int(0, 2);
    const double f = r.LogUniform(10, 22000), q = r.LogUniform(0.1, 10);
    const double staticDb = r.Uniform(-36, 36), maxGrDb = r.Uniform(-36, 0);
    CDynamicEQBand deq;
    deq.Reset(fs);
    deq.Setup(type, f, q);
    CBiquad pre;
    pre.Design(DEQPrefilterType(type), f, 0.0, q, fs);
    double grDb = 0;
    const int kind = r.Int(0, 3);
    for (int n = 0; n < 800; ++n)
    {
      // The gain computer's reduction jumps and glides between 0 dB and the floor.
      grDb = (n % 200 == 0) ? r.Uniform(maxGrDb, 0) : std::max(maxGrDb, std::min(0.0, grDb + r.Uniform(-3, 3)));
      const double x = r.Signal(kind, n);
      const double y = deq.ProcessSample(x, std::exp((staticDb + grDb) * 0.11512925464970228));
      const double p = pre.ProcessSample(x);
      ASSERT_TRUE(std::isfinite(y) && std::isfinite(p))
        << "type " << type << " f " << f << " q " << q << " gain " << staticDb << " fs " << fs;
    }
    ASSERT_TRUE(std::isfinite(deq.mY1) && std::isfinite(deq.mY2) && Finite(pre));
  }
}
} // namespace
