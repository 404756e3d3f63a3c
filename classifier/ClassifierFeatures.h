#pragma once
// The seven frame features of the content classifier. Each struct is its module's state layout and
// its static functions the module: GetStateSize, Reset (state, size), AddFrame (state, frame,
// length) and Compute (state). Samples come at 16-bit scale (+-32768 at full scale), 16 kHz.
// Reset and AddFrame return 0, or -1 (nothing touched) for a size below GetStateSize or a frame
// length other than the module's.

#include <cstdint>

// Slots of ContentFeatureVector.
enum EContentFeature : uint32_t
{
  kFeatureSpectralFlux = 0,
  kFeatureSpectralSlope,
  kFeatureEnergyDips,
  kFeatureZeroCrossSkewness,
  kFeatureZeroCrossMedianRatio,
  kFeatureVariancePeriodicity,
  kFeatureEnergyPeriodicity,
  kContentFeatureCount
};

struct ContentFeatureVector
{
  float value[kContentFeatureCount];
};

// What every feature module shares: its frame length and its state size (the derived struct's).
template <typename State, uint32_t FrameLength> struct CFeatureModule
{
  static constexpr uint32_t kFrameLength = FrameLength;
  static uint32_t GetStateSize() { return sizeof(State); }
};

// Normalised spectral change between 1024-sample frames, 109 Hz to 7.8 kHz; log of the mean over 32 frames.
struct CSpectralFluxFeature : CFeatureModule<CSpectralFluxFeature, 1024>
{
  float ring[32];
  uint32_t index;
  float previous[512];
  float re[1024];
  float im[1024];

  static int32_t Reset(void* state, uint64_t size);
  static int32_t AddFrame(void* state, const float* frame, uint32_t length);
  static float Compute(void* state);
};

// Least-squares slope of the 512-sample log spectrum; log of the |third central moment| over 64 frames.
struct CSpectralSlopeFeature : CFeatureModule<CSpectralSlopeFeature, 512>
{
  float slopes[64];
  uint32_t slopeIndex;
  float peaks[16];
  uint32_t peakIndex;
  float re[512];
  float im[512];

  static int32_t Reset(void* state, uint64_t size);
  static int32_t AddFrame(void* state, const float* frame, uint32_t length);
  static float Compute(void* state);
};

// Falls of the 256-sample frame energy from above to below a quarter of the 128-frame mean.
struct CEnergyDipFeature : CFeatureModule<CEnergyDipFeature, 256>
{
  float ring[128];
  uint32_t index;

  static int32_t Reset(void* state, uint64_t size);
  static int32_t AddFrame(void* state, const float* frame, uint32_t length);
  static float Compute(void* state);
};

// Skewness of the zero-crossing counts of 128 frames of 256 samples.
struct CZeroCrossSkewFeature : CFeatureModule<CZeroCrossSkewFeature, 256>
{
  float ring[128];
  uint32_t index;
  uint32_t negative; // sign state: the last non-zero sample was negative

  static int32_t Reset(void* state, uint64_t size);
  static int32_t AddFrame(void* state, const float* frame, uint32_t length);
  static float Compute(void* state);
};

// Median over mean of the zero-crossing counts of 128 frames of 256 samples.
struct CZeroCrossMedianFeature : CFeatureModule<CZeroCrossMedianFeature, 256>
{
  float ring[128];
  uint32_t index;
  uint32_t negative;
  float sorted[128];

  static int32_t Reset(void* state, uint64_t size);
  static int32_t AddFrame(void* state, const float* frame, uint32_t length);
  static float Compute(void* state);
};

// Largest autocorrelation (lags 10 to 127) of the 128 frame variances, smoothed over three Compute calls.
struct CVariancePeriodicityFeature : CFeatureModule<CVariancePeriodicityFeature, 256>
{
  float ring[128];
  uint32_t index;
  float history1[128]; // unsmoothed autocorrelation of the previous Compute
  float history2[128]; // and of the one before
  float re[256];
  float im[256];

  static int32_t Reset(void* state, uint64_t size);
  static int32_t AddFrame(void* state, const float* frame, uint32_t length);
  static float Compute(void* state);
};

// Largest autocorrelation (lags 30 to 255) of the last 256 frame energies. Compute also moves the
// older half on, so it must come once every 32 frames.
struct CEnergyPeriodicityFeature : CFeatureModule<CEnergyPeriodicityFeature, 256>
{
  float ring[128];
  uint32_t index;
  float older[128];
  float re[512];
  float im[512];

  static int32_t Reset(void* state, uint64_t size);
  static int32_t AddFrame(void* state, const float* frame, uint32_t length);
  static float Compute(void* state);
};

static_assert(sizeof(CSpectralFluxFeature) == 10372, "flux state size");
static_assert(sizeof(CSpectralSlopeFeature) == 4424, "slope state size");
static_assert(sizeof(CEnergyDipFeature) == 516, "energy dip state size");
static_assert(sizeof(CZeroCrossSkewFeature) == 520, "zero-crossing skewness state size");
static_assert(sizeof(CZeroCrossMedianFeature) == 1032, "zero-crossing median state size");
static_assert(sizeof(CVariancePeriodicityFeature) == 3588, "variance periodicity state size");
static_assert(sizeof(CEnergyPeriodicityFeature) == 5124, "energy periodicity state size");
