#include "platform/dsp/r8bResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>


namespace r8b
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

// Zeroth-order modified Bessel function of the first kind (power series).
double BesselI0(double x)
{
  double sum = 1.0, term = 1.0;
  const double q = x * x / 4.0;
  for (int k = 1; k < 200; ++k)
  {
    term *= q / (static_cast<double>(k) * k);
    sum += term;
    if (term < sum * 1e-17)
      break;
  }
  return sum;
}

double KaiserBeta(double atten)
{
  if (atten > 50.0)
    return 0.1102 * (atten - 8.7);
  if (atten > 21.0)
    return 0.5842 * std::pow(atten - 21.0, 0.4) + 0.07886 * (atten - 21.0);
  return 0.0;
}

// Kaiser's estimate of the taps needed for a transition of df (cycles per sample), with margin.
int KaiserOrder(double atten, double df) { return static_cast<int>(std::ceil((atten - 7.95) / (14.36 * df))) + 8; }

// Four or eight doubles per vector (the compiler's generic vectors: one AVX-512 operation, two
// AVX or four SSE2 ones for eight); only elementwise IEEE operations, so every build and width
// gives the same bits. Lane j of a dot product's vector is output j of a group: it keeps the
// partial sums of the one-output form, in its order.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double V4 __attribute__((vector_size(32)));
typedef double V8 __attribute__((vector_size(64)));
typedef long long M4 __attribute__((vector_size(32)));
template <class W>
__attribute__((always_inline)) inline W Load(const double* p)
{
  W v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
__attribute__((always_inline)) inline V4 Load4(const double* p) { return Load<V4>(p); }
#if defined(__clang__)
__attribute__((always_inline)) inline V4 Reversed4(const V4& v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }
#else
__attribute__((always_inline)) inline V4 Reversed4(const V4& v) { return __builtin_shuffle(v, M4{3, 2, 1, 0}); }
#endif

// The dot loops are built for AVX-512 (eight outputs to a vector), AVX2 and baseline x86-64
// (four), chosen when the library loads (not under the sanitizers, whose runtime is not up then).
// The library is built without contraction into fused multiply-adds, so all give the same bits.
// K3_RESAMPLER_BUILDS(Name, (parameters), (arguments)) defines Name from the template NameLanes<W>.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && \
  !defined(__SANITIZE_ADDRESS__)
#define K3_RESAMPLER_BUILDS(Name, Parameters, Arguments)                                                    \
  __attribute__((target("arch=x86-64-v4"), flatten)) void Name Parameters { Name##Lanes<V8> Arguments; }  \
  __attribute__((target("avx2"), flatten)) void Name Parameters { Name##Lanes<V4> Arguments; }            \
  __attribute__((target("default"), flatten)) void Name Parameters { Name##Lanes<V4> Arguments; }
#else
#define K3_RESAMPLER_BUILDS(Name, Parameters, Arguments)                                                    \
  __attribute__((flatten)) void Name Parameters { Name##Lanes<V4> Arguments; }
#endif

// Dot product with four partial sums (lets the compiler keep several multiply-adds in flight).
__attribute__((always_inline)) inline double Dot(const double* a, const double* b, int n)
{
  V4 acc = {0.0, 0.0, 0.0, 0.0};
  int i = 0;
  for (; i + 4 <= n; i += 4)
    acc += Load4(a + i) * Load4(b + i);
  double s0 = acc[0];
  for (; i < n; ++i)
    s0 += a[i] * b[i];
  return (s0 + acc[1]) + (acc[2] + acc[3]);
}

// The same for taps that read the same forwards and backwards: each pair of equal taps takes
// one multiplication (t with n - 1 - t, and the middle tap of an odd count on its own).
__attribute__((always_inline)) inline double SymmetricDot(const double* a, const double* b, int n)
{
  const int half = n / 2;
  const double* e = b + n - 1;
  V4 acc = {0.0, 0.0, 0.0, 0.0};
  int i = 0;
  for (; i + 4 <= half; i += 4)
    acc += Load4(a + i) * (Load4(b + i) + Reversed4(Load4(e - i - 3)));
  double s0 = acc[0], s1 = acc[1];
  for (; i < half; ++i)
    s0 += a[i] * (b[i] + e[-i]);
  if (n % 2)
    s1 += a[half] * b[half];
  return (s0 + s1) + (acc[2] + acc[3]);
}

// SymmetricDot(a, b + j, n) for each lane j of W: each lane keeps the four partial sums and the
// order of SymmetricDot (a tap times a vector is the tap in every lane times it).
template <class W>
__attribute__((always_inline)) inline W SymmetricDotLanes(const double* a, const double* b, int n)
{
  const int half = n / 2;
  const double* e = b + n - 1;
  W s0 = {}, s1 = s0, s2 = s0, s3 = s0;
  int i = 0;
  for (; i + 4 <= half; i += 4)
  {
    s0 += (Load<W>(b + i) + Load<W>(e - i)) * a[i];
    s1 += (Load<W>(b + i + 1) + Load<W>(e - i - 1)) * a[i + 1];
    s2 += (Load<W>(b + i + 2) + Load<W>(e - i - 2)) * a[i + 2];
    s3 += (Load<W>(b + i + 3) + Load<W>(e - i - 3)) * a[i + 3];
  }
  for (; i < half; ++i)
    s0 += (Load<W>(b + i) + Load<W>(e - i)) * a[i];
  if (n % 2)
    s1 += Load<W>(b + half) * a[half];
  return (s0 + s1) + (s2 + s3);
}

// Groups of outputs, the widest first: group(i, V8{}) while eight are left (where W is V8), then
// group(i, V4{}) while four are; returns where the groups end (the rest go one at a time).
template <class W, class Group>
__attribute__((always_inline)) inline int ForGroups(int n, Group&& group)
{
  int i = 0;
  if constexpr (sizeof(W) == sizeof(V8))
    for (; i + 8 <= n; i += 8)
      group(i, V8{});
  for (; i + 4 <= n; i += 4)
    group(i, V4{});
  return i;
}

// One branch of an up-sampling stage for n inputs: out[2 i] from buf[i ...] (phase taps r, len
// of them), every other output.
template <class W>
__attribute__((always_inline)) inline void UpBranchLanes(const double* x, const double* r, int len, bool symmetric,
                                                         double* out, int n)
{
  if (len == 1)
    for (int i = 0; i < n; ++i)
      out[2 * i] = r[0] * x[i];
  else if (symmetric)
  {
    int i = ForGroups<W>(n, [&](int at, auto lanes) {
      using G = decltype(lanes);
      const G y = SymmetricDotLanes<G>(r, x + at, len);
      for (int j = 0; j < static_cast<int>(sizeof(G) / sizeof(double)); ++j)
        out[2 * (at + j)] = y[j];
    });
    for (; i < n; ++i)
      out[2 * i] = SymmetricDot(r, x + i, len);
  }
  else
    for (int i = 0; i < n; ++i)
      out[2 * i] = Dot(r, x + i, len);
}
K3_RESAMPLER_BUILDS(UpBranch, (const double* x, const double* r, int len, bool symmetric, double* out, int n),
                    (x, r, len, symmetric, out, n))

// One output of a half-band stage with symmetric taps (non-zero at the even indices and the
// centre d): tap t pairs with 2 d - t; taps 0, 4, 8, ... and the tail in one sum, 2, 6, ... in
// the other.
__attribute__((always_inline)) inline double HalfBandOutput(const double* x, const double* h, int d)
{
  const double* e = x + 2 * d;
  double a0 = 0.0, a1 = 0.0;
  int t = 0;
  for (; t + 4 <= d; t += 4)
  {
    a0 += h[t] * (x[t] + e[-t]);
    a1 += h[t + 2] * (x[t + 2] + e[-t - 2]);
  }
  for (; t < d; t += 2)
    a0 += h[t] * (x[t] + e[-t]);
  return h[d] * x[d] + (a0 + a1);
}

// The outputs of a half-band down-sampling stage with symmetric taps (non-zero at the even
// indices and the centre d, odd), a group at a time: lane j is output k + j, whose inputs start
// at buffer position first + 2 (k + j). Its even taps t read the samples of first's parity,
// o[m] = buf[first + 2 m], its centre those of the other parity, c[m] = buf[first + d + 2 m];
// it keeps the scalar form's two partial sums: taps 0, 4, 8, ... (and the tail) in one, 2, 6,
// 10, ... in the other.
template <class W>
__attribute__((always_inline)) inline void DownHalfBandLanes(const double* buf, const double* o, const double* c,
                                                             const double* h, int d, int first, double* out, int count)
{
  int k = ForGroups<W>(count, [&](int at, auto lanes) {
    using G = decltype(lanes);
    G a0 = {}, a1 = a0;
    const double *u = o + at, *v = o + at + d;
    int t = 0;
    for (; t + 4 <= d; t += 4, u += 2, v -= 2)
    {
      a0 += (Load<G>(u) + Load<G>(v)) * h[t];
      a1 += (Load<G>(u + 1) + Load<G>(v - 1)) * h[t + 2];
    }
    for (; t < d; t += 2, ++u, --v)
      a0 += (Load<G>(u) + Load<G>(v)) * h[t];
    const G y = Load<G>(c + at) * h[d] + (a0 + a1);
    std::memcpy(out + at, &y, sizeof y);
  });
  for (; k < count; ++k)
    out[k] = HalfBandOutput(buf + first + 2 * k, h, d);
}
K3_RESAMPLER_BUILDS(DownHalfBand,
                    (const double* buf, const double* o, const double* c, const double* h, int d, int first,
                     double* out, int count),
                    (buf, o, c, h, d, first, out, count))

// SymmetricDot(a, x + 2 j, n) for each lane j of W and an odd n, from the input split by parity
// (x[2 m] = even[m], x[2 m + 1] = odd[m]); each lane keeps the partial sums and the order of
// SymmetricDot. Tap i pairs with n - 1 - i, of the same parity.
template <class W>
__attribute__((always_inline)) inline W SymmetricDotEvenLanes(const double* a, const double* even, const double* odd,
                                                              int n)
{
  const int half = n / 2; // (n - 1) / 2: x[n - 1] is even[half]
  auto at = [even, odd](int i) { return i % 2 ? Load<W>(odd + (i - 1) / 2) : Load<W>(even + i / 2); };
  W s0 = {}, s1 = s0, s2 = s0, s3 = s0;
  int i = 0;
  for (int m = 0; i + 4 <= half; i += 4, m += 2)
  {
    s0 += (Load<W>(even + m) + Load<W>(even + half - m)) * a[i];
    s1 += (Load<W>(odd + m) + Load<W>(odd + half - 1 - m)) * a[i + 1];
    s2 += (Load<W>(even + m + 1) + Load<W>(even + half - m - 1)) * a[i + 2];
    s3 += (Load<W>(odd + m + 1) + Load<W>(odd + half - 2 - m)) * a[i + 3];
  }
  for (; i < half; ++i)
    s0 += (at(i) + at(n - 1 - i)) * a[i];
  s1 += at(half) * a[half];
  return (s0 + s1) + (s2 + s3);
}

// The outputs of a down-sampling stage with a full filter: out[k] from x[2 k ...]. With
// symmetric taps, a group at a time from the input split by parity (even and odd hold room for
// count + len / 2 samples each).
template <class W>
__attribute__((always_inline)) inline void DownFullLanes(const double* x, const double* h, int len, bool symmetric,
                                                         double* out, int count, double* even, double* odd)
{
  int k = 0;
  if (symmetric && count >= 4 && len % 2 == 1)
  {
    // The last output reads x[2 count + len - 3].
    for (int i = 0, m = count + (len - 1) / 2; i < m; ++i)
      even[i] = x[2 * i];
    for (int i = 0, m = count + (len - 2) / 2; i < m; ++i)
      odd[i] = x[2 * i + 1];
    k = ForGroups<W>(count, [&](int at, auto lanes) {
      using G = decltype(lanes);
      const G y = SymmetricDotEvenLanes<G>(h, even + at, odd + at, len);
      std::memcpy(out + at, &y, sizeof y);
    });
  }
  if (symmetric)
    for (; k < count; ++k)
      out[k] = SymmetricDot(h, x + 2 * k, len);
  else
    for (; k < count; ++k)
      out[k] = Dot(h, x + 2 * k, len);
}
K3_RESAMPLER_BUILDS(DownFull,
                    (const double* x, const double* h, int len, bool symmetric, double* out, int count,
                     double* even, double* odd),
                    (x, h, len, symmetric, out, count, even, odd))

bool IsSymmetric(const std::vector<double>& h)
{
  for (size_t i = 0, j = h.size(); i < j--; ++i)
    if (h[i] != h[j])
      return false;
  return true;
}

double Sinc(double x) { return x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x); }

// Exact power of two from 1 to 256, or 0.
int PowerOfTwoRatio(double hi, double lo)
{
  const double r = hi / lo;
  for (int f = 1; f <= 256; f *= 2)
    if (std::fabs(r - f) <= 1e-9 * f)
      return f;
  return 0;
}
} // namespace

std::vector<double> CDSPResampler::DesignStage(int k, double transBandPct, double attenDb)
{
  const double atten = std::clamp(attenDb, 20.0, 200.0);
  const double beta = KaiserBeta(atten);
  double fc, df;
  int len;
  const bool halfBand = k >= 2;
  if (!halfBand)
  {
    // Normalised to the doubled rate: the lower rate's Nyquist is 0.25; the stop band starts
    // there and the pass band ends tb % x 2 below it.
    const double tb = std::clamp(transBandPct, 0.5, 45.0) / 100.0;
    const double stop = 0.25;
    const double pass = (1.0 - 2.0 * tb) * 0.25;
    df = stop - pass;
    fc = 0.5 * (stop + pass);
    len = KaiserOrder(atten, df) + 1;
    if (len % 2 == 0)
      ++len;
  }
  else
  {
    // At 2^k times the lower rate the content ends at the lower rate's Nyquist, so the first
    // image starts 2^(k-1) - 1/2 lower rates up: a wide half-band transition.
    const double edge = 0.5 / std::ldexp(1.0, k);
    df = 0.5 - 2.0 * edge;
    fc = 0.25;
    const int n = KaiserOrder(atten, df) + 1;
    len = 4 * ((n + 1 + 3) / 4) - 1; // 4K - 1: centre tap at an odd index
  }
  const int d = (len - 1) / 2;
  std::vector<double> h(static_cast<size_t>(len));
  const double i0b = BesselI0(beta);
  for (int n = 0; n < len; ++n)
  {
    const double r = static_cast<double>(n - d) / d;
    const double w = BesselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0b;
    h[static_cast<size_t>(n)] = 2.0 * fc * Sinc(2.0 * fc * (n - d)) * w;
  }
  if (halfBand)
    for (int n = 0; n < len; ++n)
      if (n != d && (n - d) % 2 == 0)
        h[static_cast<size_t>(n)] = 0.0;
  // Each polyphase branch sums to exactly 1/2: unity gain at DC and no image of DC.
  for (int p = 0; p < 2; ++p)
  {
    double s = 0.0;
    for (int n = p; n < len; n += 2)
      s += h[static_cast<size_t>(n)];
    for (int n = p; n < len; n += 2)
      h[static_cast<size_t>(n)] *= 0.5 / s;
  }
  return h;
}

// --- CStage -----------------------------------------------------------------------------------

CDSPResampler::CStage::CStage(const std::vector<double>& taps, bool up, int maxChunk)
  : mTaps(taps), mUp(up), mDelay((static_cast<int>(taps.size()) - 1) / 2)
{
  const int len = static_cast<int>(taps.size());
  if (up)
  {
    mHistory = 0;
    for (int p = 0; p < 2; ++p)
    {
      // Branch p: 2 x taps[2s + p]; keep the span of non-zero taps, reversed for a forward dot.
      int first = -1, last = -1;
      for (int s = 0; 2 * s + p < len; ++s)
        if (taps[static_cast<size_t>(2 * s + p)] != 0.0)
        {
          if (first < 0)
            first = s;
          last = s;
        }
      if (first < 0)
        first = last = 0;
      for (int s = last; s >= first; --s)
      {
        const int t = 2 * s + p;
        mPhase[p].push_back(t < len ? 2.0 * taps[static_cast<size_t>(t)] : 0.0);
      }
      mPhaseLast[p] = last;
      mPhaseSymmetric[p] = IsSymmetric(mPhase[p]);
      mHistory = std::max(mHistory, last);
    }
  }
  else
  {
    mHistory = len - 1;
    mSymmetric = IsSymmetric(mTaps);
  }
  mBuf.assign(static_cast<size_t>(mHistory + maxChunk), 0.0);
  if (!up)
  {
    mOdd.assign(static_cast<size_t>((mHistory + maxChunk) / 2 + 2), 0.0);
    mEven.assign(mOdd.size(), 0.0);
  }
  Clear();
}

void CDSPResampler::CStage::Clear()
{
  std::fill(mBuf.begin(), mBuf.end(), 0.0);
  mNext = mDelay;
}

int CDSPResampler::CStage::Up(const double* in, int n, double* out)
{
  double* buf = mBuf.data();
  std::memcpy(buf + mHistory, in, sizeof(double) * static_cast<size_t>(n));
  const int len0 = static_cast<int>(mPhase[0].size());
  const int len1 = static_cast<int>(mPhase[1].size());
  const double* r0 = mPhase[0].data();
  const double* r1 = mPhase[1].data();
  UpBranch(buf + mHistory - mPhaseLast[0], r0, len0, mPhaseSymmetric[0], out, n);
  UpBranch(buf + mHistory - mPhaseLast[1], r1, len1, mPhaseSymmetric[1], out + 1, n);
  std::memmove(buf, buf + n, sizeof(double) * static_cast<size_t>(mHistory));
  return 2 * n;
}

int CDSPResampler::CStage::Down(const double* in, int n, double* out)
{
  double* buf = mBuf.data();
  std::memcpy(buf + mHistory, in, sizeof(double) * static_cast<size_t>(n));
  const int len = static_cast<int>(mTaps.size());
  const double* h = mTaps.data();
  const bool halfBand = len > 2 && mTaps[0] != 0.0 && mTaps[1] == 0.0 && (mDelay % 2) == 1;
  int produced = 0;
  // The output whose newest input sample sits at chunk position mNext reads buf[mNext ..
  // mNext + len - 1] (the taps are symmetric, so no reversal is needed).
  if (!halfBand && mNext < n)
  {
    produced = (n - mNext + 1) / 2;
    DownFull(buf + mNext, h, len, mSymmetric, out, produced, mEven.data(), mOdd.data());
    mNext += 2 * produced;
  }
  else if (halfBand && mSymmetric && mNext < n)
  {
    produced = (n - mNext + 1) / 2;
    // The even taps read the samples of mNext's parity.
    const int p = mNext & 1;
    double *same = mOdd.data(), *other = mEven.data();
    for (int i = 0, m = (mHistory + n - 1 - p) / 2 + 1; i < m; ++i)
      same[i] = buf[2 * i + p];
    // The centres (mDelay is odd) read the other parity.
    const int q = (mNext + mDelay) & 1;
    for (int i = 0, m = (mHistory + n - 1 - q) / 2 + 1; i < m; ++i)
      other[i] = buf[2 * i + q];
    DownHalfBand(buf, same + (mNext - p) / 2, other + (mNext + mDelay - q) / 2, h, mDelay, mNext, out, produced);
    mNext += 2 * produced;
  }
  while (mNext < n)
  {
    const double* x = buf + mNext;
    double acc = 0.0;
    if (halfBand && mSymmetric)
      acc = HalfBandOutput(x, h, mDelay);
    else if (halfBand)
    {
      double a0 = 0.0, a1 = 0.0;
      int t = 0;
      for (; t + 4 <= len; t += 4)
      {
        a0 += h[t] * x[t];
        a1 += h[t + 2] * x[t + 2];
      }
      for (; t < len; t += 2)
        a0 += h[t] * x[t];
      acc = h[mDelay] * x[mDelay] + (a0 + a1);
    }
    else
    {
      acc = mSymmetric ? SymmetricDot(h, x, len) : Dot(h, x, len);
    }
    out[produced++] = acc;
    mNext += 2;
  }
  mNext -= n;
  std::memmove(buf, buf + n, sizeof(double) * static_cast<size_t>(mHistory));
  return produced;
}

// --- CDSPResampler ----------------------------------------------------------------------------

CDSPResampler::CDSPResampler(double srcSampleRate, double dstSampleRate, int aMaxInLen, double reqTransBand,
                             double reqAtten, EDSPFilterPhaseResponse)
{
  if (!(srcSampleRate > 0.0) || !(dstSampleRate > 0.0) || !std::isfinite(srcSampleRate) ||
      !std::isfinite(dstSampleRate) || aMaxInLen < 1)
    throw std::invalid_argument("resampler: bad rate or length");
  mUp = dstSampleRate >= srcSampleRate;
  mFactor = mUp ? PowerOfTwoRatio(dstSampleRate, srcSampleRate) : PowerOfTwoRatio(srcSampleRate, dstSampleRate);
  if (mFactor == 0)
    throw std::invalid_argument("resampler: ratio must be a power of two up to 256");
  mMaxInLen = aMaxInLen;
  int stages = 0;
  for (int f = mFactor; f > 1; f /= 2)
    ++stages;

  if (mUp)
  {
    mMaxOutLen = mFactor * aMaxInLen;
    for (int k = 1; k <= stages; ++k)
    {
      const int chunkIn = kChunk << (k - 1);
      mStages.push_back(std::make_unique<CStage>(DesignStage(k, reqTransBand, reqAtten), true, chunkIn));
      // Delay at this stage's output rate, counted at the final rate.
      mDelayHigh += mStages.back()->Delay() * (mFactor >> k);
      if (k < stages)
        mScratch.emplace_back(static_cast<size_t>(2 * chunkIn), 0.0);
    }
  }
  else
  {
    mMaxOutLen = aMaxInLen / mFactor + 8;
    // Highest rate first; chunks of 2 x kChunk samples at the top rate.
    const int top = 2 * kChunk;
    for (int k = stages, j = 0; k >= 1; --k, ++j)
    {
      const int chunkIn = (top >> j) + 2;
      mStages.push_back(std::make_unique<CStage>(DesignStage(k, reqTransBand, reqAtten), false, chunkIn));
      mDelayHigh += mStages.back()->Delay() * (mFactor >> k);
      if (k > 1)
        mScratch.emplace_back(static_cast<size_t>((top >> (j + 1)) + 2), 0.0);
    }
  }
  mOut.assign(static_cast<size_t>(std::max(1, mMaxOutLen)), 0.0);
  clear();
}

CDSPResampler::~CDSPResampler() = default;

void CDSPResampler::clear()
{
  for (auto& s : mStages)
    s->Clear();
  mSkip = mUp ? mDelayHigh : 0;
}

int CDSPResampler::getInLenBeforeOutStart() const
{
  if (mFactor == 1)
    return 0;
  return mUp ? mDelayHigh / mFactor : mDelayHigh;
}

int CDSPResampler::getInLenForState() const
{
  if (mFactor == 1)
    return 0;
  // Stage k runs at 2^k times the input rate when up-sampling, at 2^-k times it when down-sampling.
  long long n = 0;
  for (size_t k = 0; k < mStages.size(); ++k)
  {
    const long long h = mStages[k]->History();
    n += mUp ? (h + (1LL << k) - 1) >> k : h << k;
  }
  return static_cast<int>(std::min<long long>(std::max<long long>(n, getInLenBeforeOutStart()) + 1, 1 << 30));
}

int CDSPResampler::process(double* ip0, int l, double*& op0)
{
  if (mFactor == 1)
  {
    op0 = ip0;
    return l > 0 ? l : 0;
  }
  op0 = mOut.data();
  if (l <= 0 || l > mMaxInLen || !ip0)
    return 0;
  double* out = mOut.data();
  int n = 0;
  const int stages = static_cast<int>(mStages.size());
  if (mUp)
  {
    for (int pos = 0; pos < l; pos += kChunk)
    {
      const int c = std::min(kChunk, l - pos);
      const double* in = ip0 + pos;
      int len = c;
      for (int k = 0; k < stages; ++k)
      {
        double* dst = k + 1 < stages ? mScratch[static_cast<size_t>(k)].data() : out + n;
        len = mStages[static_cast<size_t>(k)]->Up(in, len, dst);
        in = dst;
      }
      if (mSkip > 0)
      {
        const int drop = std::min(mSkip, len);
        std::memmove(out + n, out + n + drop, sizeof(double) * static_cast<size_t>(len - drop));
        mSkip -= drop;
        len -= drop;
      }
      n += len;
    }
  }
  else
  {
    const int top = 2 * kChunk;
    for (int pos = 0; pos < l; pos += top)
    {
      const int c = std::min(top, l - pos);
      const double* in = ip0 + pos;
      int len = c;
      for (int k = 0; k < stages && len > 0; ++k)
      {
        double* dst = k + 1 < stages ? mScratch[static_cast<size_t>(k)].data() : out + n;
        len = mStages[static_cast<size_t>(k)]->Down(in, len, dst);
        in = dst;
        if (k + 1 == stages)
          n += len;
      }
    }
  }
  return n;
}

} // namespace r8b
