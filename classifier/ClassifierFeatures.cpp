/*
 * Implements the seven classifier features over caller-owned state blocks. Reset checks the
 * block's size and resets its rings, indices and histories. AddFrame checks the frame length and
 * pushes one measured value per frame into a power-of-two ring. Compute reduces the ring to one
 * number and takes the block unchecked, so it needs a block that Reset accepted. The re, im and
 * sorted arrays are scratch: Reset leaves them alone, and each use rewrites them first.
 */
#include "classifier/ClassifierFeatures.h"

#include "classifier/ClassifierFFT.h"
#include "classifier/ClassifierTables.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{
// The module's state, or null when the area is missing or too small.
template <typename T> T* StateOf(void* state, uint64_t size)
{
  return state && size >= sizeof(T) ? static_cast<T*>(state) : nullptr;
}

// The module's state for one frame, or null when the frame is missing or of another length.
template <typename T> T* FrameState(void* state, const float* frame, uint32_t length)
{
  // Checks the frame but not the area's size, so AddFrame needs an area that Reset accepted.
  return state && frame && length == T::kFrameLength ? static_cast<T*>(state) : nullptr;
}

// Clears the first bytes of the module's state: 0, or -1 when the area is missing or too small.
template <typename T> int32_t ClearFront(void* state, uint64_t size, size_t bytes)
{
  T* s = StateOf<T>(state, size);
  if (!s)
    return -1;
  // Callers pass the offset of the first scratch array when the struct ends in scratch, so only
  // the lasting state is cleared.
  std::memset(s, 0, bytes);
  return 0;
}

// ring[index] = v, then the index advances; size is a power of two.
void Push(float* ring, uint32_t& index, uint32_t size, float v)
{
  ring[index] = v;
  // The mask wraps only for a power-of-two size: with 128, index 127 goes to 0.
  index = (index + 1) & (size - 1);
}

float Mean(const float* x, uint32_t n)
{
  float sum = 0.0f;
  for (uint32_t i = 0; i < n; ++i)
    sum += x[i];
  return sum / float(n);
}

float MeanSquare(const float* x, uint32_t n)
{
  float sum = 0.0f;
  for (uint32_t i = 0; i < n; ++i)
    sum += x[i] * x[i];
  return sum / float(n);
}

// Mean squared deviation from the frame's own mean.
float Variance(const float* x, uint32_t n)
{
  const float mean = Mean(x, n);
  float sum = 0.0f;
  for (uint32_t i = 0; i < n; ++i)
    sum += (x[i] - mean) * (x[i] - mean);
  return sum / float(n);
}

// Largest |x|, at least 1.
float Peak(const float* x, uint32_t n)
{
  // Starting at 1 keeps the divisor nonzero and leaves frames whose peak is below 1 unscaled.
  float p = 1.0f;
  for (uint32_t i = 0; i < n; ++i)
    if (std::fabs(x[i]) > p)
      p = std::fabs(x[i]);
  return p;
}

// Sign changes of one frame; a sample of exactly 0 keeps the sign state.
float CountCrossings(uint32_t& negative, const float* x, uint32_t n)
{
  uint32_t count = 0;
  for (uint32_t i = 0; i < n; ++i)
  {
    // Looks for the sign opposite to the stored state, so 3, 0, -2, 0, 5 counts two crossings; the
    // state carries into the next frame.
    if (!negative ? x[i] < 0.0f : x[i] > 0.0f)
    {
      negative ^= 1u;
      ++count;
    }
  }
  return float(count);
}

// Transform, power spectrum, transform again: re then holds the (circular) autocorrelation.
void Autocorrelate(float* re, float* im, uint32_t n)
{
  // The power spectrum is real and even, so the second forward transform gives n times the
  // autocorrelation; callers take only ratios to lag 0, where n cancels.
  ClassifierFFT(re, im, n);
  for (uint32_t k = 0; k < n; ++k)
  {
    re[k] = re[k] * re[k] + im[k] * im[k];
    im[k] = 0.0f;
  }
  ClassifierFFT(re, im, n);
}

// The largest of x[from..to), at least 0.
float PositivePeak(const float* x, uint32_t from, uint32_t to)
{
  float peak = 0.0f;
  for (uint32_t i = from; i < to; ++i)
    if (x[i] > peak)
      peak = x[i];
  return peak;
}

// One value per 256-sample frame into the module's 128-entry ring.
template <typename T, typename Measure>
int32_t AddFrameValue(void* state, const float* x, uint32_t length, Measure measure)
{
  T* s = FrameState<T>(state, x, length);
  if (!s)
    return -1;
  Push(s->ring, s->index, 128, measure(*s, x));
  return 0;
}

// Ring entry j in time order (oldest first).
inline float Oldest(const float* ring, uint32_t index, uint32_t j, uint32_t size)
{
  // index is the next slot to write, so with index 5, j = 0 reads ring[5] and j = 127 reads
  // ring[4].
  return ring[(index + j) & (size - 1)];
}
} // namespace

// ---- spectral flux ----

int32_t CSpectralFluxFeature::Reset(void* state, uint64_t size)
{
  // Clears ring, index and previous, so the first frame's flux is taken against an all-zero
  // spectrum.
  return ClearFront<CSpectralFluxFeature>(state, size, offsetof(CSpectralFluxFeature, re));
}

int32_t CSpectralFluxFeature::AddFrame(void* state, const float* x, uint32_t length)
{
  auto* s = FrameState<CSpectralFluxFeature>(state, x, length);
  if (!s)
    return -1;
  const float p = Peak(x, 1024);
  for (uint32_t n = 0; n < 1024; ++n)
  {
    s->re[n] = x[n] / p * kClassifierWindow1024[n];
    s->im[n] = 0.0f;
  }
  ClassifierFFT(s->re, s->im, 1024);
  float energy = 0.0f;
  // Only bins 0 to 511 are read; for a real frame the upper half mirrors them.
  for (uint32_t k = 0; k < 512; ++k)
  {
    const float power = s->re[k] * s->re[k] + s->im[k] * s->im[k];
    s->re[k] = power > 0.0f ? std::sqrt(power) : 0.0f; // the bin's magnitude from here on
    energy += s->re[k] * s->re[k] + s->previous[k] * s->previous[k];
  }
  energy /= 1024.0f;
  // norm is the RMS over both frames' 512 magnitudes, so the flux does not follow the level; a
  // silent pair of frames keeps norm at 1.
  const float norm = energy > 0.0f ? std::sqrt(energy) : 1.0f;
  float flux = 0.0f;
  for (uint32_t k = 0; k < 512; ++k)
  {
    if (k >= 7 && k < 500) // about 109 Hz to 7.8 kHz
    {
      const float d = (s->re[k] - s->previous[k]) / norm;
      flux += d * d;
    }
    s->previous[k] = s->re[k];
  }
  Push(s->ring, s->index, 32, flux);
  return 0;
}

float CSpectralFluxFeature::Compute(void* state)
{
  const float mean = Mean(static_cast<CSpectralFluxFeature*>(state)->ring, 32);
  // The ring starts at zero after Reset, so fewer than 32 frames lower the mean; a zero mean gives
  // 0 rather than the log's minus infinity.
  return mean > 0.0f ? std::log(mean) : 0.0f;
}

// ---- spectral slope ----

int32_t CSpectralSlopeFeature::Reset(void* state, uint64_t size)
{
  auto* s = StateOf<CSpectralSlopeFeature>(state, size);
  if (!s)
    return -1;
  std::memset(s->slopes, 0, sizeof s->slopes);
  s->slopeIndex = 0;
  // Full-scale entries keep the normalising peak at 32768 or more until 16 loud frames have
  // replaced them.
  for (float& p : s->peaks)
    p = 32768.0f;
  s->peakIndex = 0;
  return 0;
}

int32_t CSpectralSlopeFeature::AddFrame(void* state, const float* x, uint32_t length)
{
  auto* s = FrameState<CSpectralSlopeFeature>(state, x, length);
  if (!s)
    return -1;
  float sumAbs = 0.0f;
  for (uint32_t n = 0; n < 512; ++n)
    sumAbs += std::fabs(x[n]);
  if (sumAbs < 5120.0f) // mean absolute value below 10: a quiet frame counts as flat
  {
    Push(s->slopes, s->slopeIndex, 64, 0.0f);
    return 0;
  }
  const float mean = sumAbs / 512.0f;
  // Quiet frames return above, so peaks holds the last 16 loud frames' peaks and norm is the
  // largest of them.
  Push(s->peaks, s->peakIndex, 16, Peak(x, 512));
  const float norm = Peak(s->peaks, 16);
  for (uint32_t n = 0; n < 512; ++n)
  {
    s->re[n] = (x[n] - mean) * kClassifierWindow512[n] / norm;
    s->im[n] = 0.0f;
  }
  ClassifierFFT(s->re, s->im, 512);
  float sumKL = 0.0f, sumL = 0.0f;
  for (uint32_t k = 0; k < 256; ++k)
  {
    const float power = s->re[k] * s->re[k] + s->im[k] * s->im[k];
    const float level = power > 0.0f ? 10.0f * std::log10(power) : -120.0f;
    sumKL += float(k) * level;
    sumL += level;
  }
  // 32640 = sum of k, 357908480 = 256 sum(k^2) - (sum k)^2, k = 0..255
  Push(s->slopes, s->slopeIndex, 64, (256.0f * sumKL - 32640.0f * sumL) / 357908480.0f);
  return 0;
}

float CSpectralSlopeFeature::Compute(void* state)
{
  const float* slopes = static_cast<CSpectralSlopeFeature*>(state)->slopes;
  // The log of |m3| keeps only the size of the third central moment: m3 = -1e-6 and 1e-6 both give
  // about -13.8.
  const float m = Mean(slopes, 64);
  float m3 = 0.0f;
  for (uint32_t i = 0; i < 64; ++i)
  {
    const float d = slopes[i] - m;
    m3 += d * d * d;
  }
  m3 /= 64.0f;
  return m3 != 0.0f ? std::log(std::fabs(m3)) : 0.0f;
}

// ---- energy dips ----

int32_t CEnergyDipFeature::Reset(void* state, uint64_t size)
{
  return ClearFront<CEnergyDipFeature>(state, size, sizeof(CEnergyDipFeature));
}

int32_t CEnergyDipFeature::AddFrame(void* state, const float* x, uint32_t length)
{
  return AddFrameValue<CEnergyDipFeature>(state, x, length, [](auto&, const float* f) { return MeanSquare(f, 256); });
}

float CEnergyDipFeature::Compute(void* state)
{
  const float* e = static_cast<CEnergyDipFeature*>(state)->ring;
  const float m = Mean(e, 128);
  // A dip is a pair whose first value is above m/4 and whose second is below it: with m = 100,
  // energies 30 then 20 count one.
  uint32_t dips = 0;
  for (uint32_t i = 0; i + 1 < 128; ++i) // array order: one pair straddles the write index
    if (4.0f * e[i] > m && 4.0f * e[i + 1] < m)
      ++dips;
  return float(dips);
}

// ---- zero-crossing skewness ----

int32_t CZeroCrossSkewFeature::Reset(void* state, uint64_t size)
{
  // Clearing negative as well makes each run start as if the last sample were positive.
  return ClearFront<CZeroCrossSkewFeature>(state, size, sizeof(CZeroCrossSkewFeature));
}

int32_t CZeroCrossSkewFeature::AddFrame(void* state, const float* x, uint32_t length)
{
  // The sign state carries over, so a crossing at a frame boundary counts in the later frame.
  return AddFrameValue<CZeroCrossSkewFeature>(
    state, x, length, [](auto& s, const float* f) { return CountCrossings(s.negative, f, 256); });
}

float CZeroCrossSkewFeature::Compute(void* state)
{
  const float* c = static_cast<CZeroCrossSkewFeature*>(state)->ring;
  const float m = Mean(c, 128);
  float m2 = 0.0f, m3 = 0.0f;
  for (uint32_t i = 0; i < 128; ++i)
  {
    const float d = c[i] - m;
    m2 += d * d;
    m3 += d * d * d;
  }
  m2 /= 128.0f;
  m3 /= 128.0f;
  // Skewness m3 / m2^1.5; a ring of equal counts has m2 = 0 and gives 0.
  return m3 != 0.0f && m2 > 0.0f ? m3 / (m2 * std::sqrt(m2)) : 0.0f;
}

// ---- zero-crossing median ratio ----

int32_t CZeroCrossMedianFeature::Reset(void* state, uint64_t size)
{
  return ClearFront<CZeroCrossMedianFeature>(state, size, offsetof(CZeroCrossMedianFeature, sorted));
}

int32_t CZeroCrossMedianFeature::AddFrame(void* state, const float* x, uint32_t length)
{
  return AddFrameValue<CZeroCrossMedianFeature>(
    state, x, length, [](auto& s, const float* f) { return CountCrossings(s.negative, f, 256); });
}

float CZeroCrossMedianFeature::Compute(void* state)
{
  auto* s = static_cast<CZeroCrossMedianFeature*>(state);
  float* v = s->sorted;
  std::memcpy(v, s->ring, sizeof s->sorted);
  // Selection sort, descending; the first of equal largest values moves.
  for (uint32_t i = 0; i + 1 < 128; ++i)
  {
    uint32_t best = i;
    for (uint32_t j = i + 1; j < 128; ++j)
      if (v[j] > v[best])
        best = j;
    const float t = v[i];
    v[i] = v[best];
    v[best] = t;
  }
  const float m = Mean(s->ring, 128);
  // After the descending sort, v[63] and v[64] are the middle two of 128 counts, so their mean is
  // the median; counts all 20 give 1.
  return m != 0.0f ? (v[63] + v[64]) / 2.0f / m : 0.0f;
}

// ---- variance periodicity ----

int32_t CVariancePeriodicityFeature::Reset(void* state, uint64_t size)
{
  // Clears ring, index and both histories, so the first two Compute calls smooth with zeros.
  return ClearFront<CVariancePeriodicityFeature>(state, size, offsetof(CVariancePeriodicityFeature, re));
}

int32_t CVariancePeriodicityFeature::AddFrame(void* state, const float* x, uint32_t length)
{
  return AddFrameValue<CVariancePeriodicityFeature>(state, x, length,
                                                    [](auto&, const float* f) { return Variance(f, 256); });
}

float CVariancePeriodicityFeature::Compute(void* state)
{
  auto* s = static_cast<CVariancePeriodicityFeature*>(state);
  const float m = Mean(s->ring, 128);
  if (!(m > 0.0f))
    return 0.0f;
  for (uint32_t j = 0; j < 128; ++j)
    s->re[j] = Oldest(s->ring, s->index, j, 128) / m;
  const float meanA = Mean(s->re, 128);
  for (uint32_t j = 0; j < 256; ++j)
  {
    // Zero padding to twice the length keeps lags 0 to 127 of the circular autocorrelation from
    // wrapping.
    s->re[j] = j < 128 ? s->re[j] - meanA : 0.0f;
    s->im[j] = 0.0f;
  }
  Autocorrelate(s->re, s->im, 256);
  // Lags 0..127, smoothed with the two previous calls' unsmoothed values.
  for (uint32_t j = 0; j < 128; ++j)
  {
    const float raw = s->re[j];
    // Weights are 1, 0.5 and 0.25; the histories hold unsmoothed values, so the smoothing does not
    // compound.
    s->re[j] = raw + 0.5f * s->history1[j] + 0.25f * s->history2[j];
    s->history2[j] = s->history1[j];
    s->history1[j] = raw;
  }
  // Lags below 10 are skipped, the ratio is taken against the smoothed lag 0, and the peak is at
  // least 0.
  const float peak = PositivePeak(s->re, 10, 128);
  return s->re[0] != 0.0f ? peak / s->re[0] : 0.0f;
}

// ---- energy periodicity ----

int32_t CEnergyPeriodicityFeature::Reset(void* state, uint64_t size)
{
  return ClearFront<CEnergyPeriodicityFeature>(state, size, offsetof(CEnergyPeriodicityFeature, re));
}

int32_t CEnergyPeriodicityFeature::AddFrame(void* state, const float* x, uint32_t length)
{
  return AddFrameValue<CEnergyPeriodicityFeature>(state, x, length,
                                                  [](auto&, const float* f) { return MeanSquare(f, 256); });
}

float CEnergyPeriodicityFeature::Compute(void* state)
{
  auto* s = static_cast<CEnergyPeriodicityFeature*>(state);
  float sum = 0.0f;
  for (uint32_t j = 0; j < 128; ++j)
    sum += s->older[j] + s->ring[j];
  const float m = sum / 256.0f;
  for (uint32_t j = 0; j < 512; ++j)
  {
    // re holds older, then the ring in time order, each less m, then zero padding to 512 so lags
    // up to 255 do not wrap.
    s->re[j] = j < 128 ? s->older[j] - m : j < 256 ? Oldest(s->ring, s->index, j - 128, 128) - m : 0.0f;
    s->im[j] = 0.0f;
  }
  // The older half moves on by the 32 frames the ring will overwrite next.
  std::memmove(s->older, s->older + 32, 96 * sizeof(float));
  // These are the ring's 32 oldest entries, which the next 32 AddFrame calls overwrite, so with
  // Compute every 32 frames older stays just before the ring.
  for (uint32_t j = 0; j < 32; ++j)
    s->older[96 + j] = Oldest(s->ring, s->index, j, 128);
  Autocorrelate(s->re, s->im, 512);
  // Lags 30 to 255; a lag 0 that is not positive gives 0.
  const float peak = PositivePeak(s->re, 30, 256);
  return s->re[0] > 0.0f ? peak / s->re[0] : 0.0f;
}
