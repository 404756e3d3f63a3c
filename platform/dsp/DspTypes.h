#pragma once
// Complex numbers, pole/zero pairs, layouts and the parameter array shared by the filter designs.

#include <cmath>
#include <complex>
#include <limits>

namespace Dsp
{
using complex_t = std::complex<double>;

constexpr double kPi = 3.1415926535897932384626433832795;
constexpr double kTwoPi = 6.283185307179586476925286766559;

inline complex_t infinity() { return complex_t(std::numeric_limits<double>::infinity(), 0.0); }
inline bool isInfinite(const complex_t& c) { return std::isinf(c.real()) || std::isinf(c.imag()); }

struct ComplexPair
{
  complex_t first;
  complex_t second;
};

// Two poles and two zeros (one second-order stage), or one real pole and one real zero.
struct PoleZeroPair
{
  ComplexPair poles;
  ComplexPair zeros;
  bool isSingle = false;
};

// Poles and zeros of a filter with its normalisation point: at angular frequency normalW
// (radians per sample; 0 = DC, pi = Nyquist, or infinity for an analog layout) the gain is normalGain.
// Storage belongs to a Layout<N>; adds beyond its capacity are ignored.
class LayoutBase
{
public:
  LayoutBase(PoleZeroPair* storage, int maxPoles) : mPairs(storage), mMaxPoles(maxPoles) {}
  LayoutBase(const LayoutBase&) = delete;
  LayoutBase& operator=(const LayoutBase&) = delete;

  void reset() { mNumPoles = 0; }
  int getNumPoles() const { return mNumPoles; }
  int getNumPairs() const { return (mNumPoles + 1) / 2; }
  const PoleZeroPair& operator[](int pairIndex) const { return mPairs[pairIndex]; }

  // One real pole with one real zero; comes last, after every pair.
  void add(const complex_t& pole, const complex_t& zero)
  {
    if (mNumPoles + 1 > mMaxPoles || (mNumPoles & 1)) return;
    mPairs[mNumPoles / 2] = PoleZeroPair{{pole, 0.0}, {zero, 0.0}, true};
    ++mNumPoles;
  }
  // A pole with its conjugate and a zero with its conjugate.
  void addPoleZeroConjugatePairs(const complex_t& pole, const complex_t& zero)
  {
    add(ComplexPair{pole, std::conj(pole)}, ComplexPair{zero, std::conj(zero)});
  }
  // Any two poles and two zeros whose products and sums are real.
  void add(const ComplexPair& poles, const ComplexPair& zeros)
  {
    if (mNumPoles + 2 > mMaxPoles || (mNumPoles & 1)) return;
    mPairs[mNumPoles / 2] = PoleZeroPair{poles, zeros, false};
    mNumPoles += 2;
  }

  double getNormalW() const { return mNormalW; }
  double getNormalGain() const { return mNormalGain; }
  void setNormal(double w, double gain)
  {
    mNormalW = w;
    mNormalGain = gain;
  }

private:
  PoleZeroPair* mPairs;
  int mMaxPoles;
  int mNumPoles = 0;
  double mNormalW = 0.0;
  double mNormalGain = 1.0;
};

template <int MaxPoles>
class Layout : public LayoutBase
{
public:
  Layout() : LayoutBase(mStorage, MaxPoles) {}

private:
  PoleZeroPair mStorage[(MaxPoles + 1) / 2];
};

// The parameter array of a filter: sample rate, order, frequency, then design-specific values.
struct Params
{
  static constexpr int kMaxParameters = 8;
  double value[kMaxParameters] = {};
  double& operator[](int i) { return value[i]; }
  double operator[](int i) const { return value[i]; }
};
} // namespace Dsp
