/*
 * Turns a mono float stream into a 0 or 1 content verdict, using one caller-provided block whose
 * layout MakeLayout computes. Init zeroes that block, points the header at each sub-state and
 * resets it. Process scales the input to 16-bit range and pushes it into the word ring. RunBlocks
 * then takes whole resampler inputs out of the ring, makes 1024 samples at 16 kHz from each and
 * feeds them to every feature module. After a run-in, every eighth block turns the seven features
 * into a stump-classifier verdict, and IsReady makes Process refuse any block that Init has not
 * completed.
 */
#include "classifier/ContentClassifier.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{
constexpr uint32_t kFrameLength = 1024; // 64 ms at 16 kHz
constexpr uint32_t kMaxBlockLength = 1u << 24;
constexpr int32_t kFirstBlockCount = -24; // the first verdict comes with the 32nd block
constexpr int32_t kBlocksPerVerdict = 8;
constexpr uint32_t kReadyMark = 0x4b33434cu;
constexpr float kInputLimit = 64.0f; // keeps every sum of squares finite

// Rounds up to a multiple of 8, e.g. 20 becomes 24 and 24 stays 24, so each sub-state starts
// 8-byte aligned inside an aligned block.
constexpr uint64_t Align8(uint64_t bytes) { return (bytes + 7) & ~uint64_t(7); }

// Offsets of the sub-states inside the block.
struct Layout
{
  uint64_t slope, stumps, energyPeriodicity, energyDips, variancePeriodicity, flux, zeroCrossMedian, zeroCrossSkew,
    resampler, scaledInput, resamplerInput, frame, fifo, total;
  uint32_t need, fifoWords;
};

// Lays the sub-states out in placement order right behind the header; slope comes first, which
// IsReady relies on. Returns false for a rejected rate or block length, and l is then only partly
// filled.
bool MakeLayout(uint32_t sourceRate, uint32_t maxBlockLength, Layout& l)
{
  // The rate must fit int32_t before the cast below; unsupported rates are caught by the resampler
  // returning 0.
  if (maxBlockLength == 0 || maxBlockLength > kMaxBlockLength || sourceRate > 0x7fffffffu)
    return false;
  const uint64_t resamplerBytes = CResampler16k::GetStateSize(int32_t(sourceRate), 16000, kFrameLength, &l.need);
  if (resamplerBytes == 0)
    return false;
  // RunBlocks always drains the ring below need, so a later write of at most maxBlockLength leaves
  // fewer words than this capacity and the ring never reads as empty while full. For example, 48
  // kHz (need 3072) with maxBlockLength 512 gives 6144.
  l.fifoWords = 2 * (l.need > maxBlockLength ? l.need : maxBlockLength);
  uint64_t at = sizeof(CContentClassifier);
  auto place = [&at](uint64_t& offset, uint64_t bytes)
  {
    offset = at;
    at += Align8(bytes);
  };
  place(l.slope, CSpectralSlopeFeature::GetStateSize());
  place(l.stumps, CStumpClassifier::GetStateSize());
  place(l.energyPeriodicity, CEnergyPeriodicityFeature::GetStateSize());
  place(l.energyDips, CEnergyDipFeature::GetStateSize());
  place(l.variancePeriodicity, CVariancePeriodicityFeature::GetStateSize());
  place(l.flux, CSpectralFluxFeature::GetStateSize());
  place(l.zeroCrossMedian, CZeroCrossMedianFeature::GetStateSize());
  place(l.zeroCrossSkew, CZeroCrossSkewFeature::GetStateSize());
  place(l.resampler, resamplerBytes);
  place(l.scaledInput, uint64_t(maxBlockLength) * 4);
  place(l.resamplerInput, uint64_t(l.need) * 4);
  place(l.frame, kFrameLength * 4);
  place(l.fifo, CWordRing::GetStateSize(l.fifoWords));
  l.total = at;
  return true;
}

bool IsReady(const CContentClassifier* c)
{
  // A block copied elsewhere still points into the old one: not ready either.
  return c && c->ready == kReadyMark &&
         reinterpret_cast<const unsigned char*>(c->slope) ==
           reinterpret_cast<const unsigned char*>(c) + sizeof(CContentClassifier);
}

// NaN and infinite samples become 0, so 100.0 clamps to 64 × 32768 = 2097152, while 0.5 gives
// 16384.
float Scaled(float x)
{
  if (!std::isfinite(x))
    return 0.0f;
  x = x > kInputLimit ? kInputLimit : x < -kInputLimit ? -kInputLimit : x;
  return x * 32768.0f;
}

// Points the header at a module's state and resets it.
template <typename Module> void PlaceModule(unsigned char* at, Module*& pointer)
{
  pointer = reinterpret_cast<Module*>(at);
  Module::Reset(pointer, Module::GetStateSize());
}

// The 16 kHz block to a feature module, cut into the module's frames (halves, quarters or whole).
template <typename Module> void AddFrames(Module* module, const float* block)
{
  // Module::kFrameLength must divide 1024; otherwise the last call would run past the block.
  for (uint32_t at = 0; at < kFrameLength; at += Module::kFrameLength)
    Module::AddFrame(module, block + at, Module::kFrameLength);
}

// Resamples, analyses and votes on every whole resampler block the FIFO holds.
void RunBlocks(CContentClassifier* c)
{
  // Stops when the ring holds less than one resampler input, which can be need - 1 while the
  // resampler carries a sample.
  for (;;)
  {
    const uint32_t need = CResampler16k::GetInputFramesNeeded(c->resampler);
    if (CWordRing::GetFill(c->fifo) < need)
      return;
    CWordRing::Read(c->fifo, c->resamplerInput, need);
    float peak = 0.0f;
    for (uint32_t i = 0; i < need; ++i)
      peak = std::fabs(c->resamplerInput[i]) > peak ? std::fabs(c->resamplerInput[i]) : peak;
    if (need > 0 && peak < 1.0f) // below one 16-bit step: exact silence
      std::memset(c->resamplerInput, 0, size_t(c->resampler->need) * 4);
    // Always writes 1024 samples into frame; need came from the resampler itself, so the count
    // matches.
    CResampler16k::Process(c->resampler, int32_t(need), c->resamplerInput, c->frame);

    AddFrames(c->slope, c->frame);
    AddFrames(c->energyPeriodicity, c->frame);
    AddFrames(c->energyDips, c->frame);
    AddFrames(c->variancePeriodicity, c->frame);
    AddFrames(c->flux, c->frame);
    AddFrames(c->zeroCrossMedian, c->frame);
    AddFrames(c->zeroCrossSkew, c->frame);

    // The counter climbs from -24, so the first verdict needs 32 blocks and each later one needs
    // 8; Process returns the previous verdict in between.
    if (++c->blockCounter == kBlocksPerVerdict)
    {
      float* f = c->features.value;
      f[kFeatureSpectralSlope] = CSpectralSlopeFeature::Compute(c->slope);
      f[kFeatureEnergyPeriodicity] = CEnergyPeriodicityFeature::Compute(c->energyPeriodicity);
      f[kFeatureEnergyDips] = CEnergyDipFeature::Compute(c->energyDips);
      f[kFeatureVariancePeriodicity] = CVariancePeriodicityFeature::Compute(c->variancePeriodicity);
      f[kFeatureSpectralFlux] = CSpectralFluxFeature::Compute(c->flux);
      f[kFeatureZeroCrossMedianRatio] = CZeroCrossMedianFeature::Compute(c->zeroCrossMedian);
      f[kFeatureZeroCrossSkewness] = CZeroCrossSkewFeature::Compute(c->zeroCrossSkew);
      // Classify also stores this vote sum in its four-slot history, so each verdict weighs the
      // last four evaluations.
      c->verdict = int32_t(CStumpClassifier::Classify(c->stumps, f));
      c->blockCounter = 0;
    }
  }
}
} // namespace

uint64_t CContentClassifier::GetStateSize(uint32_t sourceRate, uint32_t maxBlockLength)
{
  Layout l;
  return MakeLayout(sourceRate, maxBlockLength, l) ? l.total : 0;
}

int32_t CContentClassifier::Init(void* block, uint64_t size, uint32_t sourceRate, uint32_t maxBlockLength)
{
  if (!block || reinterpret_cast<uintptr_t>(block) % 8 != 0)
    return -1;
  auto* c = static_cast<CContentClassifier*>(block);
  Layout l;
  if (!MakeLayout(sourceRate, maxBlockLength, l) || size < l.total)
  {
    if (size >= sizeof(CContentClassifier))
      c->ready = 0; // a block that held a classifier before stops here
    return -1;
  }
  auto* base = static_cast<unsigned char*>(block);
  std::memset(base, 0, size_t(l.total));
  PlaceModule(base + l.slope, c->slope);
  PlaceModule(base + l.stumps, c->stumps);
  PlaceModule(base + l.energyPeriodicity, c->energyPeriodicity);
  PlaceModule(base + l.energyDips, c->energyDips);
  PlaceModule(base + l.variancePeriodicity, c->variancePeriodicity);
  PlaceModule(base + l.flux, c->flux);
  PlaceModule(base + l.zeroCrossMedian, c->zeroCrossMedian);
  PlaceModule(base + l.zeroCrossSkew, c->zeroCrossSkew);
  c->resampler = reinterpret_cast<CResampler16k*>(base + l.resampler);
  c->scaledInput = reinterpret_cast<float*>(base + l.scaledInput);
  c->resamplerInput = reinterpret_cast<float*>(base + l.resamplerInput);
  c->frame = reinterpret_cast<float*>(base + l.frame);
  c->fifo = reinterpret_cast<CWordRing*>(base + l.fifo);
  // Each sub-state gets the distance to the next offset, which is at least the size MakeLayout
  // reserved for it.
  if (CResampler16k::Init(c->resampler, l.scaledInput - l.resampler, kFrameLength, int32_t(sourceRate), 16000) != 0 ||
      CWordRing::Init(c->fifo, l.total - l.fifo, l.fifoWords) != 0)
    return -1; // not reached: the layout made room for both
  c->maxBlockLength = maxBlockLength;
  c->blockCounter = kFirstBlockCount;
  c->verdict = -1;
  c->ready = kReadyMark;
  return 0;
}

int32_t CContentClassifier::Process(void* block, const float* samples, uint32_t n)
{
  auto* c = static_cast<CContentClassifier*>(block);
  if (!IsReady(c) || (n > 0 && !samples))
    return -1;
  while (n > 0)
  {
    // Chunks match scaledInput's size, e.g. n = 5000 with a maximum of 2048 gives 2048, 2048 and
    // 904, with a drain after each.
    const uint32_t chunk = n < c->maxBlockLength ? n : c->maxBlockLength;
    for (uint32_t i = 0; i < chunk; ++i)
      c->scaledInput[i] = Scaled(samples[i]);
    CWordRing::Write(c->fifo, c->scaledInput, chunk);
    RunBlocks(c);
    samples += chunk;
    n -= chunk;
  }
  return c->verdict;
}
