// All seven feature-module states, reset, fed block by block as the classifier feeds them.
#pragma once

#include "classifier/ClassifierFeatures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace k3test
{

// Holds one state of each of the seven feature modules side by side; the modules are driven only
// through their static Reset, AddFrame and Compute calls, each given a pointer to its state here.
struct FeatureModules
{
  CSpectralFluxFeature flux;
  CSpectralSlopeFeature slope;
  CEnergyDipFeature dips;
  CZeroCrossSkewFeature skew;
  CZeroCrossMedianFeature median;
  CVariancePeriodicityFeature variance;
  CEnergyPeriodicityFeature energy;

  // The whole object is first filled with a nonzero byte pattern, so any field a Reset does not
  // write holds garbage rather than zero; each Reset gets its state's exact size and must return
  // 0.
  FeatureModules()
  {
    std::memset(this, 0xA5, sizeof *this); // what Reset leaves alone must not matter
    EXPECT_EQ(CSpectralFluxFeature::Reset(&flux, sizeof flux), 0);
    EXPECT_EQ(CSpectralSlopeFeature::Reset(&slope, sizeof slope), 0);
    EXPECT_EQ(CEnergyDipFeature::Reset(&dips, sizeof dips), 0);
    EXPECT_EQ(CZeroCrossSkewFeature::Reset(&skew, sizeof skew), 0);
    EXPECT_EQ(CZeroCrossMedianFeature::Reset(&median, sizeof median), 0);
    EXPECT_EQ(CVariancePeriodicityFeature::Reset(&variance, sizeof variance), 0);
    EXPECT_EQ(CEnergyPeriodicityFeature::Reset(&energy, sizeof energy), 0);
  }

  // x must point at 1024 samples: the slope module sees two 512-sample halves, the energy, dip and
  // variance modules four 256-sample quarters, the flux module the whole block once, and the two
  // zero-cross modules the same four quarters.
  void AddBlock(const float* x)
  {
    CSpectralSlopeFeature::AddFrame(&slope, x, 512);
    CSpectralSlopeFeature::AddFrame(&slope, x + 512, 512);
    for (int q = 0; q < 1024; q += 256)
    {
      CEnergyPeriodicityFeature::AddFrame(&energy, x + q, 256);
      CEnergyDipFeature::AddFrame(&dips, x + q, 256);
      CVariancePeriodicityFeature::AddFrame(&variance, x + q, 256);
    }
    CSpectralFluxFeature::AddFrame(&flux, x, 1024);
    for (int q = 0; q < 1024; q += 256)
    {
      CZeroCrossMedianFeature::AddFrame(&median, x + q, 256);
      CZeroCrossSkewFeature::AddFrame(&skew, x + q, 256);
    }
  }

  // Block b starts at sample b * 1024, so x must hold at least toBlock * 1024 samples; a fromBlock
  // at or past toBlock adds nothing, and successive calls keep feeding the same states.
  void AddBlocks(const std::vector<float>& x, size_t fromBlock, size_t toBlock)
  {
    for (size_t b = fromBlock; b < toBlock; ++b)
      AddBlock(x.data() + b * 1024);
  }

  ContentFeatureVector Compute()
  {
    // Only the seven slots named below are filled, each from its own module's state.
    ContentFeatureVector v;
    v.value[kFeatureSpectralSlope] = CSpectralSlopeFeature::Compute(&slope);
    v.value[kFeatureEnergyPeriodicity] = CEnergyPeriodicityFeature::Compute(&energy);
    v.value[kFeatureEnergyDips] = CEnergyDipFeature::Compute(&dips);
    v.value[kFeatureVariancePeriodicity] = CVariancePeriodicityFeature::Compute(&variance);
    v.value[kFeatureSpectralFlux] = CSpectralFluxFeature::Compute(&flux);
    v.value[kFeatureZeroCrossMedianRatio] = CZeroCrossMedianFeature::Compute(&median);
    v.value[kFeatureZeroCrossSkewness] = CZeroCrossSkewFeature::Compute(&skew);
    return v;
  }
};

} // namespace k3test
