// The decision-stump vote: the silence vote, the threshold rule, and the four-vote smoothing.
#include "classifier/StumpClassifier.h"

#include "classifier/ClassifierFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct Stumps
{
  Stumps() { EXPECT_EQ(CStumpClassifier::Reset(&state, sizeof state), 0); }
  uint32_t Classify(const ContentFeatureVector& v) { return CStumpClassifier::Classify(&state, v.value); }
  float LastVote() const { return state.votes[(state.index + 3) & 3]; }
  CStumpClassifier state;
};

// Every feature far to the side that makes all 20 stumps vote +weight (sign +1) or -weight (-1).
ContentFeatureVector Extreme(float sign)
{
  ContentFeatureVector v;
  for (unsigned slot = 0; slot < kContentFeatureCount; ++slot)
  {
    // flux, slope, dips and skewness vote with polarity +1, the others with -1
    const bool positive = slot <= kFeatureZeroCrossSkewness;
    v.value[slot] = (positive ? sign : -sign) * 1000.0f;
  }
  return v;
}

constexpr double kWeightSum = 4.973142; // all 20 weights
} // namespace

TEST(StumpClassifier, StateTakes20Bytes) { EXPECT_EQ(CStumpClassifier::GetStateSize(), 20u); }

TEST(StumpClassifier, ZeroVectorVotesMinus087853)
{
  Stumps s;
  const ContentFeatureVector zero = {};
  EXPECT_EQ(s.Classify(zero), 0u);
  EXPECT_NEAR(s.LastVote(), -0.87853, 1e-5);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(s.Classify(zero), 0u);
}

TEST(StumpClassifier, ExtremeVectorsVoteAllWeights)
{
  Stumps s;
  s.Classify(Extreme(1));
  EXPECT_NEAR(s.LastVote(), kWeightSum, 1e-5);
  s.Classify(Extreme(-1));
  EXPECT_NEAR(s.LastVote(), -kWeightSum, 1e-5);
}

TEST(StumpClassifier, FeatureAtTheThresholdIsNotBelowIt)
{
  // Stump 10 alone looks at the slope (threshold -10.885657, polarity +1, weight 0.14712): at,
  // just below and just above its threshold, with everything else at zero.
  const struct
  {
    float slope;
    double vote;
  } table[] = {
    {-10.885657f, -0.87853},
    {std::nextafter(-10.885657f, -100.0f), -0.87853 - 2 * 0.14712},
    {std::nextafter(-10.885657f, 100.0f), -0.87853},
  };
  for (const auto& row : table)
  {
    Stumps s;
    ContentFeatureVector v = {};
    v.value[kFeatureSpectralSlope] = row.slope;
    s.Classify(v);
    EXPECT_NEAR(s.LastVote(), row.vote, 1e-5) << row.slope;
  }
}

TEST(StumpClassifier, VerdictFollowsTheSumOfTheLastFourVotes)
{
  // Each row: the vote sign sequence fed from a reset state and the verdicts expected.
  const struct
  {
    std::vector<float> signs;
    std::vector<uint32_t> verdicts;
  } table[] = {
    {{1}, {1}}, // the first verdict: the first vote alone
    {{-1}, {0}},
    {{-1, -1, -1, 1}, {0, 0, 0, 0}},             // one strong vote outweighed by three before it
    {{1, 1, 1, -1, -1, -1}, {1, 1, 1, 1, 1, 0}}, // ties (+2 - 2 = 0) give 1; the fifth drops out the first
    {{1, -1}, {1, 1}},                           // 0 after reset plus a tie: 1
  };
  for (const auto& row : table)
  {
    Stumps s;
    std::vector<uint32_t> got;
    for (float sign : row.signs)
      got.push_back(s.Classify(Extreme(sign)));
    EXPECT_EQ(got, row.verdicts) << "sequence of " << row.signs.size();
  }
}

TEST(StumpClassifier, ResetClearsTheVotes)
{
  Stumps s;
  s.Classify(Extreme(-1));
  ASSERT_EQ(CStumpClassifier::Reset(&s.state, sizeof s.state), 0);
  EXPECT_EQ(s.Classify(Extreme(1)), 1u);
  EXPECT_EQ(CStumpClassifier::Reset(&s.state, 19), -1);
}
