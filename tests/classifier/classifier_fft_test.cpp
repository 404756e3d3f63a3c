// The classifier FFT: numpy agreement on random data at every size, the impulse and constant
// cases, and unsupported sizes left untouched.
#include "classifier/ClassifierFFT.h"

#include "support/ClassifierReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Compares the in-place transform with the stored numpy results for each of the six reference
// sizes. The error is measured against the largest output magnitude, so one relative tolerance
// serves every size.
TEST(ClassifierFFT, AgreesWithNumpyOnRandomData)
{
  const k3test::ClassifierReference ref = k3test::loadClassifierReference();
  ASSERT_EQ(ref.fft.size(), 6u);
  for (const auto& [n, r] : ref.fft)
  {
    // These are copies because ClassifierFFT writes the spectrum over its input arrays, and the
    // reference input must stay intact.
    std::vector<float> re = r.inRe, im = r.inIm;
    ASSERT_EQ(re.size(), n);
    ASSERT_EQ(ClassifierFFT(re.data(), im.data(), n), 0);
    double scale = 0, worst = 0;
    for (unsigned k = 0; k < n; ++k)
    {
      scale = std::fmax(scale, std::hypot(r.outRe[k], r.outIm[k]));
      worst = std::fmax(worst, std::hypot(re[k] - r.outRe[k], im[k] - r.outIm[k]));
    }
    EXPECT_LT(worst, 1e-5 * scale) << "n = " << n; // float twiddles by rotation: about 4e-6 at n = 1024
  }
}

TEST(ClassifierFFT, ImpulseAndConstantAtEverySize)
{
  for (unsigned n = 2; n <= 1024; n *= 2)
  {
    // A unit impulse at index 0 has a flat spectrum of ones. A constant of ones puts all of its
    // energy in bin 0 (re[0] = 8 at n = 8), and every other bin should be near zero.
    std::vector<float> re(n, 0.0f), im(n, 0.0f);
    re[0] = 1.0f;
    ASSERT_EQ(ClassifierFFT(re.data(), im.data(), n), 0);
    for (unsigned k = 0; k < n; ++k)
    {
      EXPECT_NEAR(re[k], 1.0f, 1e-6) << n << " bin " << k;
      EXPECT_NEAR(im[k], 0.0f, 1e-6) << n << " bin " << k;
    }
    std::fill(re.begin(), re.end(), 1.0f);
    std::fill(im.begin(), im.end(), 0.0f);
    ASSERT_EQ(ClassifierFFT(re.data(), im.data(), n), 0);
    EXPECT_FLOAT_EQ(re[0], float(n));
    for (unsigned k = 1; k < n; ++k)
      EXPECT_NEAR(std::hypot(re[k], im[k]), 0.0f, 1e-4) << n << " bin " << k;
  }
}

TEST(ClassifierFFT, RejectsUnsupportedSizesWithoutTouchingTheArrays)
{
  // Both vectors hold 2048 entries, so even n = 2048 stays inside them. The check is that -1 comes
  // back and no entry was written.
  for (unsigned n : {0u, 1u, 3u, 6u, 1000u, 2048u})
  {
    std::vector<float> re(2048, 0.5f), im(2048, -0.25f);
    EXPECT_EQ(ClassifierFFT(re.data(), im.data(), n), -1) << n;
    EXPECT_EQ(re, std::vector<float>(2048, 0.5f)) << n;
    EXPECT_EQ(im, std::vector<float>(2048, -0.25f)) << n;
  }
}
