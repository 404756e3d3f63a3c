// The meters' run-wise and shortcut forms give, bit for bit, the values of the per-sample rules:
// level meter, loudness windows (also when they take a meter's filtered samples), ballistics
// records, the true-peak filter's silence shortcut and the LEDs' dB comparisons.
#include "dsp/DbThreshold.h"
#include "dsp/LevelMeter.h"
#include "dsp/LoudnessWindow.h"
#include "dsp/MeterBallistics.h"
#include "dsp/TruePeakFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// A noisy stereo signal with silent stretches of signed zeros, a loud burst, a few non-finite
// samples and a few beyond the meters' limit.
std::vector<double> Signal(int n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i)
  {
    const int phase = (i / 3000) % 4;
    x[i] = phase == 1 ? (i % 2 ? -0.0 : 0.0) : (phase == 3 ? 4.0 : 0.3) * u(rng);
  }
  x[n / 3] = std::nan("");
  x[n / 2] = INFINITY;
  x[n / 4] = -3e9; // held at the meters' limit
  x[n / 4 + 5] = 2e9;
  return x;
}

// Run lengths that cross the core's run size and the meters' inner run size.
const int kRuns[] = {1, 7, 64, 300, 5, 513, 64, 2};

bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A stage's state and last output, bit for bit.
bool SameStage(const CKWeightingStage& a, const CKWeightingStage& b) { return a.SameState(b) && Same(a.mOut, b.mOut); }

// A meter window's clock and sums, bit for bit.
bool SameClock(const CMeterWindow& a, const CMeterWindow& b)
{
  return Same(a.mSum, b.mSum) && Same(a.mMeanPower, b.mMeanPower) && Same(a.mMaxPower, b.mMaxPower) &&
         a.mPos == b.mPos && a.mHopCounter == b.mHopCounter && a.mHopDone == b.mHopDone && a.mFull == b.mFull;
}

// Runs body once for each build of the level meter's runs there is here: the baseline ones, and
// the AVX-512 one where the processor has it. The default choice is back after.
template <class F> void ForEachLevelBuild(F body)
{
  for (const bool wide : {false, true})
  {
    if (!CLevelMeter::UseWideBuild(wide) && wide)
      continue;
    SCOPED_TRACE(wide ? "AVX-512 build" : "baseline build");
    body();
  }
  CLevelMeter::UseWideBuild(true);
}

// The ballistics rule as written per update, with branches.
struct SReferenceBallistics
{
  double attack = 0, release = 0, value = 0, maximum = 0;
  int hold = 0, counter = 0, state = 0, invert = 0;
  double Process(double x)
  {
    const double a = std::fabs(x);
    const double y = invert == 1 ? 1.0 - std::min(a, 1.0) : a;
    maximum = std::max(maximum, y);
    if (y > value)
    {
      value = (value - y) * attack + y;
      counter = 0;
      state = 1;
    }
    else if (state == 4)
      value = (value - y) * release + y;
    else if (state == 1)
    {
      const int before = counter++;
      if (before >= hold)
      {
        state = 4;
        value = (value - y) * release + y;
      }
    }
    if (value < 1e-8)
      value = 0.0;
    return invert == 1 ? 1.0 - value : value;
  }
};
} // namespace

TEST(MeterRuns, LevelMeterRunsMatchPerSampleCalls)
{
  ForEachLevelBuild([&] {
    // One meter on its own and a pair run together (each with its own signals, one of the pair
    // cleared part-way), against meters fed per sample. At 8 kHz the short-term window fills within the signal; at 384 kHz the true peak
    // is the sample peak.
    struct SRun
    {
      std::vector<double> l, r, w0, w1, mom, st, p0, p1;
    };
    for (const double rate : {48000.0, 8000.0, 384000.0})
      for (const bool truePeak : {false, true})
        for (const int mode : {0, 1, 2, 5})
        {
          SCOPED_TRACE("rate " + std::to_string(rate) + ", true peak " + std::to_string(truePeak) + ", mode " +
                       std::to_string(mode));
          const int n = 40000;
          CLevelMeter meters[3], refs[3];
          SRun runs[3];
          for (int j = 0; j < 3; ++j)
          {
            ASSERT_TRUE(meters[j].Setup(rate));
            ASSERT_TRUE(refs[j].Setup(rate));
            runs[j].l = Signal(n, 1 + 2 * j);
            runs[j].r = Signal(n, 2 + 2 * j);
            for (auto* v : {&runs[j].w0, &runs[j].w1, &runs[j].mom, &runs[j].st, &runs[j].p0, &runs[j].p1})
              v->assign(n, -1.0);
          }
          // Meter 2 is cleared part-way: its silent channels then leave meter 1's state.
          int clearedAt = -1;
          int at = 0;
          for (int k = 0; at < n; ++k)
          {
            if (k == 40)
            {
              meters[2].Clear();
              clearedAt = at;
            }
            const int len = std::min(kRuns[k % 8], n - at);
            CLevelMeter::SLoudnessRun in[3];
            for (int j = 0; j < 3; ++j)
              in[j] = {&runs[j].l[at], &runs[j].r[at], &runs[j].w0[at], &runs[j].w1[at], &runs[j].mom[at],
                       &runs[j].st[at]};
            ASSERT_TRUE(meters[0].ProcessLoudnessBlock(mode, in[0].c0, in[0].c1, len, in[0].weighted0,
                                                       in[0].weighted1, in[0].momentary, in[0].shortTerm));
            CLevelMeter* pair[2] = {&meters[1], &meters[2]};
            // Without true peaks, in every third run the pair's sample peaks are asked of the
            // loudness pass.
            const bool peaksWithLoudness = !truePeak && k % 3 == 1;
            for (int j = 1; j < 3 && peaksWithLoudness; ++j)
            {
              in[j].peak0 = &runs[j].p0[at];
              in[j].peak1 = &runs[j].p1[at];
            }
            bool ran[2] = {false, false}, peaked[2] = {true, true};
            CLevelMeter::ProcessLoudnessBlocks(mode, pair, in + 1, ran, 2, len, nullptr, peaked);
            ASSERT_TRUE(ran[0] && ran[1]);
            ASSERT_EQ(peaked[0], peaked[1]);
            // Where the pair runs side by side in one pass it measures them: always with two
            // measured channels, with four while the silent ones are alike.
            if (!peaksWithLoudness || mode == 0 || mode == 5 || len > 256)
            {
              ASSERT_FALSE(peaked[0]) << at;
            }
            else if (mode == 1)
            {
              ASSERT_TRUE(peaked[0]) << at;
            }
            // Peaks: in every other run meter 0 on its own and the pair together, else all three
            // together.
            CLevelMeter::SPeaksRun peakRuns[3];
            for (int j = 0; j < 3; ++j)
              peakRuns[j] = {&runs[j].l[at], &runs[j].r[at], &runs[j].p0[at], &runs[j].p1[at]};
            if (peaked[0])
              meters[0].ProcessPeaksBlock(mode, truePeak, &runs[0].l[at], &runs[0].r[at], len, &runs[0].p0[at],
                                          &runs[0].p1[at]);
            else if (k % 2)
            {
              meters[0].ProcessPeaksBlock(mode, truePeak, &runs[0].l[at], &runs[0].r[at], len, &runs[0].p0[at],
                                          &runs[0].p1[at]);
              CLevelMeter::ProcessPeaksBlocks(mode, truePeak, pair, peakRuns + 1, 2, len);
            }
            else
            {
              CLevelMeter* all[3] = {&meters[0], &meters[1], &meters[2]};
              CLevelMeter::ProcessPeaksBlocks(mode, truePeak, all, peakRuns, 3, len);
            }
            for (int j = 0; j < 3; ++j)
            {
              // The run's largest value of each measured channel.
              for (int c = 0; c < 2; ++c)
              {
                const double* p = c == 0 ? &runs[j].p0[at] : &runs[j].p1[at];
                double top = -INFINITY;
                for (int i = 0; i < len; ++i)
                  top = std::max(top, std::fabs(p[i]));
                ASSERT_TRUE(c < CLevelMeter::MeasuredChannels(mode) ? Same(meters[j].mRunPeak[c], top)
                                                                     : std::isnan(meters[j].mRunPeak[c]))
                    << j << " " << c << " " << at;
              }
            }
            at += len;
          }
          for (int j = 0; j < 3; ++j)
          {
            CLevelMeter& a = meters[j];
            CLevelMeter& b = refs[j];
            const SRun& r = runs[j];
            for (int i = 0; i < n; ++i)
            {
              if (j == 2 && i == clearedAt)
                b.Clear();
              b.ProcessLoudness(mode, r.l[i], r.r[i]);
              b.ProcessPeaks(mode, truePeak, r.l[i], r.r[i]);
              ASSERT_TRUE(Same(r.w0[i], b.mWeighted[0])) << j << " " << i;
              ASSERT_TRUE(mode == 0 ? r.w1[i] == 0.0 : Same(r.w1[i], b.mWeighted[1])) << j << " " << i;
              ASSERT_TRUE(Same(r.mom[i], b.mMomentary.mMeanPower) && Same(r.st[i], b.mShortTerm.mMeanPower))
                  << j << " " << i;
              ASSERT_TRUE(Same(r.p0[i], b.mPeakValue[0])) << j << " " << i;
              ASSERT_TRUE(mode == 0 || Same(r.p1[i], b.mPeakValue[1])) << j << " " << i;
            }
            EXPECT_TRUE(Same(a.mMomentary.mMaxPower, b.mMomentary.mMaxPower)) << j;
            EXPECT_TRUE(Same(a.mShortTerm.mMaxPower, b.mShortTerm.mMaxPower)) << j;
            EXPECT_TRUE(Same(a.mIntegrated, b.mIntegrated)) << j;
            EXPECT_TRUE(Same(a.mHistogram.mRange, b.mHistogram.mRange)) << j;
            EXPECT_EQ(a.GetIntegratedBlockCount(), b.GetIntegratedBlockCount()) << j;
            for (int k = 0; k < CLevelMeter::kChannels; ++k)
            {
              EXPECT_TRUE(Same(a.mPeakMax[k], b.mPeakMax[k]) && Same(a.mPeakValue[k], b.mPeakValue[k])) << k;
              EXPECT_TRUE(Same(a.mWeighted[k], b.mWeighted[k])) << k;
              EXPECT_TRUE(SameStage(a.mShelf[k], b.mShelf[k]) && SameStage(a.mHighPass[k], b.mHighPass[k])) << k;
            }
          }
          if (rate < 10000.0)
          {
            EXPECT_EQ(meters[2].mShortTerm.mFull, 1);
            EXPECT_TRUE(meters[2].IsRangeValid());
          }
        }
  });
}

TEST(MeterRuns, PairInTheSilentCycleGivesWhatPerSampleCallsGive)
{
  ForEachLevelBuild([&] {
    // Two meters measuring four channels, two of them silent, run together long enough for the
    // silent filters to go round their cycle many times (both cleared together mid-way, so that
    // they enter it again), in runs of lengths that end anywhere in it; every third run without the
    // windows' values per sample (as when no display reads them).
    for (const double rate : {48000.0, 8000.0})
    {
      SCOPED_TRACE("rate " + std::to_string(rate));
      const int n = 120000, mode = 2;
      CLevelMeter meters[2], refs[2];
      std::vector<double> l[2], r[2], mom[2], st[2];
      for (int j = 0; j < 2; ++j)
      {
        ASSERT_TRUE(meters[j].Setup(rate) && refs[j].Setup(rate));
        l[j] = Signal(n, 11 + j);
        r[j] = Signal(n, 13 + j);
        mom[j].assign(n, -1.0);
        st[j].assign(n, -1.0);
      }
      const int clearAt = n / 2;
      int at = 0;
      for (int k = 0; at < n; ++k)
      {
        int len = std::min(kRuns[k % 8], n - at);
        if (at < clearAt && at + len > clearAt)
          len = clearAt - at;
        if (at == clearAt)
          for (CLevelMeter* m : {&meters[0], &meters[1], &refs[0], &refs[1]})
            m->Clear();
        CLevelMeter* pair[2] = {&meters[0], &meters[1]};
        const bool values = k % 3 != 0;
        const CLevelMeter::SLoudnessRun in[2] = {
            {&l[0][at], &r[0][at], nullptr, nullptr, values ? &mom[0][at] : nullptr, values ? &st[0][at] : nullptr},
            {&l[1][at], &r[1][at], nullptr, nullptr, values ? &mom[1][at] : nullptr, values ? &st[1][at] : nullptr}};
        bool ran[2] = {false, false};
        CLevelMeter::ProcessLoudnessBlocks(mode, pair, in, ran, 2, len);
        for (int j = 0; j < 2; ++j)
        {
          for (int i = at; i < at + len; ++i)
          {
            refs[j].ProcessLoudness(mode, l[j][i], r[j][i]);
            ASSERT_TRUE(!values ||
                        (Same(mom[j][i], refs[j].mMomentary.mMeanPower) && Same(st[j][i], refs[j].mShortTerm.mMeanPower)))
                << j << " " << i;
          }
          ASSERT_TRUE(SameClock(meters[j].mMomentary, refs[j].mMomentary) &&
                      SameClock(meters[j].mShortTerm, refs[j].mShortTerm))
              << j << " " << at;
        }
        at += len;
      }
      for (int j = 0; j < 2; ++j)
      {
        EXPECT_GE(meters[j].mSilentPhase, 0) << j; // the run ended inside the cycle
        for (int k = 0; k < CLevelMeter::kChannels; ++k)
          EXPECT_TRUE(SameStage(meters[j].mShelf[k], refs[j].mShelf[k]) &&
                      SameStage(meters[j].mHighPass[k], refs[j].mHighPass[k]))
              << j << " " << k;
      }
    }
  });
}

TEST(MeterRuns, MeterWindowsGiveWhatWindowsWithRingsOfTheirOwnGive)
{
  // The momentary window reads its powers from the short-term ring: against two windows with
  // rings of their own, over wraps and hops, before and after a clear part-way.
  struct SReferenceWindow
  {
    std::vector<double> ring;
    int hop, pos = 0, counter = 0, full = 0;
    double sum = 0.0, mean = 0.0, max = 0.0;
    void Push(double p)
    {
      sum += p;
      const double old = ring[pos];
      ring[pos] = p;
      if (++pos >= static_cast<int>(ring.size()))
      {
        pos = 0;
        full = 1;
      }
      const bool done = ++counter >= hop;
      if (done)
        counter = 0;
      if (full)
      {
        sum -= old;
        if (sum < 0.0)
          sum = 0.0;
        if (done && mean > max)
          max = mean;
        mean = sum / ring.size();
      }
      else
        max = mean = sum / ring.size();
    }
  };
  CLevelMeter m;
  ASSERT_TRUE(m.Setup(8000.0));
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  SReferenceWindow mom, st;
  for (int i = 0; i < 70000; ++i)
  {
    if (i == 0 || i == 41234)
    {
      m.Clear();
      mom = {std::vector<double>(m.mMomentary.mN, 0.0), m.mMomentary.mHop};
      st = {std::vector<double>(m.mShortTerm.mN, 0.0), m.mShortTerm.mHop};
    }
    const double p = (i / 5000) % 3 == 1 ? 0.0 : u(rng) * ((i / 700) % 2 ? 1e-3 : 2.0);
    m.PushPower(p);
    mom.Push(p);
    st.Push(p);
    ASSERT_TRUE(Same(m.mMomentary.mMeanPower, mom.mean) && Same(m.mMomentary.mMaxPower, mom.max)) << i;
    ASSERT_TRUE(Same(m.mShortTerm.mMeanPower, st.mean) && Same(m.mShortTerm.mMaxPower, st.max)) << i;
  }
  EXPECT_EQ(m.mShortTerm.mFull, 1);
}

TEST(MeterRuns, IntegratedLoudnessGoesOnFromItsGatedSum)
{
  // The gated sum carried on from the last hop against a full pass over the stored blocks in
  // store order (the rule as written), per hop: steady blocks, slow and sudden changes that move
  // the gate across stored blocks, blocks below the absolute gate, and a small store that wraps.
  struct SFullPass
  {
    std::vector<double> blocks;
    double sum = 0.0, ungated = -141.0, integrated = -141.0;
    int write = 0, wrapped = 0;
    void Update(double power)
    {
      const int capacity = static_cast<int>(blocks.size());
      if (CLevelMeter::PowerToLufs(power) >= -70.0)
      {
        if (wrapped)
          sum -= blocks[write];
        sum = sum < 0.0 ? 0.0 : sum;
        sum += power;
        blocks[write++] = power;
      }
      const int count = wrapped ? capacity : write;
      if (count > 0)
      {
        const double mean = sum / count;
        ungated = CLevelMeter::PowerToLufs(mean);
        const double gate = mean * std::pow(10.0, -10.0 / 10.0);
        double gated = 0.0;
        int passed = 0;
        for (int i = 0; i < count; ++i)
          if (blocks[i] >= gate)
          {
            gated += blocks[i];
            ++passed;
          }
        integrated = CLevelMeter::PowerToLufs(passed > 0 ? gated / passed : 0.0);
      }
      else
        ungated = integrated;
      if (write >= capacity)
      {
        write = 0;
        wrapped = 1;
      }
    }
  };
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const struct
  {
    const char* name;
    int capacity;
  } cases[] = {{"full store", CLevelMeter::kBlockCapacity}, {"store of 40", 40}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    CLevelMeter m;
    ASSERT_TRUE(m.Setup(48000.0));
    m.mCapacity = c.capacity;
    SFullPass ref;
    ref.blocks.assign(c.capacity, 0.0);
    for (int i = 0; i < 600; ++i)
    {
      const int part = i / 60;
      double p;
      switch (part % 5)
      {
      case 0: p = 0.01; break;                               // steady
      case 1: p = 0.01 * (1.0 + i % 60); break;              // rising: the gate passes stored blocks
      case 2: p = u(rng) < 0.3 ? 1e-9 : 1e-4 * u(rng); break; // below the absolute gate at times
      case 3: p = i % 2 ? 1.0 : 0.02; break;                 // alternating loud and quiet
      default: p = u(rng) < 0.1 ? 10.0 : 0.001; break;       // sudden loud blocks
      }
      m.UpdateIntegratedLoudness(p);
      ref.Update(p);
      ASSERT_TRUE(Same(m.mIntegrated, ref.integrated) && Same(m.mUngated, ref.ungated)) << i;
    }
    if (c.capacity < 600)
    {
      EXPECT_EQ(m.mWrapped, 1);
    }
    // Cleared, it starts again from nothing.
    m.Clear();
    SFullPass fresh;
    fresh.blocks.assign(c.capacity, 0.0);
    for (const double p : {0.5, 0.05, 0.04, 0.5})
    {
      m.UpdateIntegratedLoudness(p);
      fresh.Update(p);
      ASSERT_TRUE(Same(m.mIntegrated, fresh.integrated)) << p;
    }
  }
}

TEST(MeterRuns, LoudnessRangeGivesTheFullWalksRange)
{
  // The range found by halving for the gate and stepping over stretches of bins against the walk
  // over every bin (the rule as written): sparse, clustered and full histograms, gates at, between
  // and beyond the bins (NaN too), and several percentile pairs.
  auto fullWalk = [](const CLoudnessHistogram& h) {
    const double threshold = h.mMeanLoudness + h.mRelGate;
    int first = h.mBinCount;
    long long n = 0;
    for (int b = 0; b < h.mBinCount; ++b)
      if (b / 10.0 + h.mAbsGate >= threshold)
      {
        first = first == h.mBinCount ? b : first;
        n += h.mBins[b];
      }
    if (n <= 0)
      return h.mRange.Get();
    const long long lowIndex = static_cast<long long>(std::floor(static_cast<double>(n - 1) * h.mLowPct / 100.0 + 0.5));
    const long long highIndex =
        static_cast<long long>(std::floor(static_cast<double>(n - 1) * h.mHighPct / 100.0 + 0.5));
    double low = 0.0, high = 0.0;
    bool haveLow = false;
    long long seen = 0;
    for (int b = first; b < h.mBinCount; ++b)
    {
      seen += h.mBins[b];
      if (!haveLow && seen > lowIndex)
      {
        low = b / 10.0 + h.mAbsGate;
        haveLow = true;
      }
      if (seen > highIndex)
      {
        high = b / 10.0 + h.mAbsGate;
        break;
      }
    }
    return std::floor(std::max(0.0, high - low) * 10.0 + 0.5) / 10.0;
  };
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> bin(0, CLoudnessHistogram::kBins - 1), count(0, 40);
  const struct
  {
    const char* name;
    int filled;    // bins given a count
    int clustered; // 0: anywhere, else within this many bins of bin 500
  } shapes[] = {{"empty", 0, 0}, {"one bin", 1, 0}, {"sparse", 12, 0}, {"clustered", 200, 30}, {"full", 5000, 0}};
  const double percentiles[][2] = {{10.0, 95.0}, {0.0, 100.0}, {50.0, 50.0}};
  for (const auto& shape : shapes)
    for (const auto& pct : percentiles)
    {
      SCOPED_TRACE(std::string(shape.name) + " " + std::to_string(pct[0]) + " " + std::to_string(pct[1]));
      CLoudnessHistogram h;
      ASSERT_TRUE(h.Setup(16, CLoudnessHistogram::kBins, -70.0, -20.0, pct[0], pct[1]));
      h.mRange = 3.5; // what an empty gate keeps
      for (int k = 0; k < shape.filled; ++k)
      {
        const int b = shape.clustered ? 500 + bin(rng) % (2 * shape.clustered + 1) - shape.clustered : bin(rng);
        h.mBins[b] += count(rng);
      }
      std::vector<double> means = {NAN, -1e9, 1e9, -71.0, 40.0};
      for (int k = 0; k < 40; ++k)
        means.push_back(bin(rng) / 10.0 - 70.0 + 20.0 + (k % 3 == 0 ? 0.0 : 0.05 * (k % 3))); // at and between bins
      for (const double mean : means)
      {
        h.mMeanLoudness = mean;
        ASSERT_TRUE(Same(h.ComputeRange(), fullWalk(h))) << mean;
      }
    }
}

TEST(MeterRuns, SilentCycleGivesWhatTheFiltersGive)
{
  // Filters fed zeros from their cleared state reach the cycle; from there on, for several turns
  // of it, its outputs and states are the filters' own.
  for (const double rate : {8000.0, 44100.0, 48000.0, 96000.0, 384000.0})
  {
    SCOPED_TRACE("rate " + std::to_string(rate));
    CSilentCycle cycle;
    ASSERT_TRUE(cycle.Find(rate));
    ASSERT_GT(cycle.Length(), 0);
    CKWeightingStage shelf, highPass;
    shelf.Design(rate, CKWeightingStage::kShelf);
    highPass.Design(rate, CKWeightingStage::kHighPass);
    int phase = -1, i = 0;
    for (; i < 200000 && phase < 0; ++i)
    {
      highPass.Process(shelf.Process(0.0));
      if (cycle.Holds(0, shelf, highPass))
        phase = 0;
    }
    ASSERT_EQ(phase, 0);
    for (int k = 0; k < 3 * cycle.Length() + 5; ++k)
    {
      ASSERT_TRUE(cycle.Holds(phase, shelf, highPass)) << k;
      CKWeightingStage s, h;
      s.Design(rate, CKWeightingStage::kShelf);
      h.Design(rate, CKWeightingStage::kHighPass);
      cycle.Load(phase, s, h);
      ASSERT_TRUE(s.SameState(shelf) && h.SameState(highPass) && h.mOut == highPass.mOut) << k;
      const double z = highPass.Process(shelf.Process(0.0));
      ASSERT_TRUE(Same(z, cycle.Output(phase))) << k;
      phase = (phase + 1) % cycle.Length();
    }
  }
  // No cycle within the search at an extreme rate: none is kept.
  CSilentCycle none;
  EXPECT_FALSE(none.Find(1536000.0));
  EXPECT_EQ(none.Length(), 0);
}

TEST(MeterRuns, LoudnessWindowShortcutsMatchTwoChannelProcessing)
{
  const int n = 30000;
  const std::vector<double> x = Signal(n, 3), other = Signal(n, 4);
  for (const int mode : {CLoudnessWindow::kPlain, CLoudnessWindow::kMomentary, CLoudnessWindow::kShortTerm})
  {
    SCOPED_TRACE("mode " + std::to_string(mode));
    CLoudnessWindow reference, same, run, shared;
    for (CLoudnessWindow* w : {&reference, &same, &run, &shared})
      ASSERT_TRUE(w->Setup(mode, 0.05, 48000.0));
    // The level meter's channel 0 filters the same samples from the same (cleared) state.
    CLevelMeter meter;
    ASSERT_TRUE(meter.Setup(48000.0));
    std::vector<double> weighted(n), unused(n), ms(n), msShared(n);
    int at = 0;
    for (int k = 0; at < n; ++k)
    {
      const int len = std::min(kRuns[k % 8], n - at);
      run.ProcessSameBlock(&x[at], len, &ms[at]);
      const bool like = shared.WeightsLike(meter.mShelf[0], meter.mHighPass[0]);
      meter.ProcessLoudnessBlock(1, &x[at], &x[at], len, &weighted[at], &unused[at], nullptr, nullptr);
      if (shared.IsWeighted())
      {
        ASSERT_TRUE(like);
        shared.ProcessSameWeightedBlock(&weighted[at], len, &msShared[at]);
        shared.AdoptWeighting(meter.mShelf[0], meter.mHighPass[0]);
      }
      at += len;
    }
    for (int i = 0; i < n; ++i)
    {
      reference.Process(x[i], x[i]);
      same.ProcessSame(x[i]);
      ASSERT_TRUE(Same(reference.mMeanSquare, same.mMeanSquare)) << i;
      ASSERT_TRUE(Same(reference.mMeanSquare, ms[i])) << i;
      if (shared.IsWeighted())
      {
        ASSERT_TRUE(Same(reference.mMeanSquare, msShared[i])) << i;
      }
    }
    // Channel 1 catches up when the two channels next differ.
    for (int i = 0; i < 2000; ++i)
    {
      reference.Process(x[i], other[i]);
      same.Process(x[i], other[i]);
      run.Process(x[i], other[i]);
      ASSERT_TRUE(Same(reference.mMeanSquare, same.mMeanSquare) && Same(reference.mMeanSquare, run.mMeanSquare)) << i;
    }
  }
}

TEST(MeterRuns, WindowsSideBySideMatchOneByOne)
{
  // Four windows fed their own weighted samples together: all alike, then with the last one a
  // sample ahead (a pair runs together, the rest one by one), against windows fed per sample.
  // Window 1's mean squares are asked for in every other run only.
  const int n = 25000;
  std::vector<double> y[4];
  for (int j = 0; j < 4; ++j)
  {
    y[j] = Signal(n, 30 + j);
    for (double& v : y[j])
      v = std::isfinite(v) ? v : 0.0; // weighted samples are always finite
  }
  for (const bool ahead : {false, true})
  {
    SCOPED_TRACE(ahead ? "last window ahead" : "all alike");
    CLoudnessWindow run[4], one[4];
    for (int j = 0; j < 4; ++j)
    {
      ASSERT_TRUE(run[j].Setup(CLoudnessWindow::kMomentary, 0.0, 8000.0)); // 3200-sample rings
      ASSERT_TRUE(one[j].Setup(CLoudnessWindow::kMomentary, 0.0, 8000.0));
    }
    if (ahead)
    {
      run[3].ProcessSameWeighted(0.5);
      one[3].ProcessSameWeighted(0.5);
    }
    std::vector<double> ms[4];
    for (auto& m : ms)
      m.assign(n, 0.0);
    std::vector<bool> given1(n, false);
    CLoudnessWindow* windows[4] = {&run[0], &run[1], &run[2], &run[3]};
    int at = 0;
    for (int k = 0; at < n; ++k)
    {
      const int len = std::min(kRuns[k % 8], n - at);
      const double* in[4] = {&y[0][at], &y[1][at], &y[2][at], &y[3][at]};
      double* out[4] = {&ms[0][at], k % 2 ? &ms[1][at] : nullptr, &ms[2][at], &ms[3][at]};
      for (int i = at; i < at + len; ++i)
        given1[i] = k % 2 != 0;
      double largest[4];
      CLoudnessWindow::ProcessSameWeightedBlocks(windows, in, out, 4, len, largest);
      // The run's largest mean square, where the windows ran side by side (all but the last
      // when it is ahead).
      for (int j = 0; j < 4; ++j)
      {
        const bool known = !ahead || j < 2;
        ASSERT_EQ(std::isnan(largest[j]), !known) << j << " " << at;
        if (known && out[j])
        {
          ASSERT_TRUE(Same(largest[j], *std::max_element(out[j], out[j] + len))) << j << " " << at;
        }
      }
      at += len;
    }
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < 4; ++j)
      {
        one[j].ProcessSameWeighted(y[j][i]);
        if (j != 1 || given1[i])
        {
          ASSERT_TRUE(Same(ms[j][i], one[j].mMeanSquare)) << j << " " << i;
        }
      }
    for (int j = 0; j < 4; ++j)
    {
      EXPECT_TRUE(Same(run[j].mMeanSquare, one[j].mMeanSquare) && Same(run[j].mSum, one[j].mSum)) << j;
      EXPECT_EQ(run[j].mPos, one[j].mPos) << j;
    }
  }
}

// Settings of a ballistics record.
TEST(MeterRuns, MeterWindowsAndPeaksTakenWithTheFiltersMatchPerSampleCalls)
{
  ForEachLevelBuild([&] {
    // Two meters and four windows taking their weighted samples (window l: meter l / 2's channel
    // l % 2), as the plug-in runs them: pushed with the filters where they can be, the rest from
    // the weighted outputs. Against meters and windows fed per sample, in runs of every length from
    // 1 to 64 (and a few longer ones) that cross the windows' wraps and hops, over noise, silence,
    // NaN and inf, with two or four measured channels (two silent), the meters' window values asked
    // for in every other run, and with the windows alike or one of them a sample ahead. The sample
    // peaks are measured in the same pass; the weighted outputs are given for the samples the
    // windows did not take.
    const int n = 14000;
    const double rate = 8000.0; // 3200-sample momentary windows, hops of 800 and 799 samples
    std::vector<double> x[4];
    for (int l = 0; l < 4; ++l)
      x[l] = Signal(n, 60 + l);
    for (const int mode : {1, 2})
      for (const bool ahead : {false, true})
      {
        SCOPED_TRACE("mode " + std::to_string(mode) + (ahead ? ", last window ahead" : ""));
        CLevelMeter meters[2], refMeters[2];
        CLoudnessWindow windows[4], refWindows[4];
        for (int j = 0; j < 2; ++j)
          ASSERT_TRUE(meters[j].Setup(rate) && refMeters[j].Setup(rate));
        for (int l = 0; l < 4; ++l)
          ASSERT_TRUE(windows[l].Setup(CLoudnessWindow::kMomentary, 0.0, rate) &&
                      refWindows[l].Setup(CLoudnessWindow::kMomentary, 0.0, rate));
        if (ahead)
        {
          windows[3].ProcessSameWeighted(0.25);
          refWindows[3].ProcessSameWeighted(0.25);
        }
        std::vector<double> weighted[4], ms[4], mom[2], st[2], peak[4];
        for (auto* v : {weighted, ms, peak})
          for (int l = 0; l < 4; ++l)
            v[l].assign(n, -1.0);
        for (int j = 0; j < 2; ++j)
        {
          mom[j].assign(n, -1.0);
          st[j].assign(n, -1.0);
        }
        std::vector<bool> given(n, false), weightedGiven(n, false);
        int pushedRuns = 0, partRuns = 0;
        int at = 0;
        for (int k = 0; at < n; ++k)
        {
          const int len = std::min(k % 70 < 64 ? k % 70 + 1 : 100 + 30 * (k % 70 - 64), n - at);
          const bool values = k % 2 != 0;
          for (int i = at; i < at + len; ++i)
            given[i] = values;
          CLevelMeter* pair[2] = {&meters[0], &meters[1]};
          CLevelMeter::SLoudnessRun in[2];
          for (int j = 0; j < 2; ++j)
            in[j] = {&x[2 * j][at], &x[2 * j + 1][at], &weighted[2 * j][at], &weighted[2 * j + 1][at],
                     values ? &mom[j][at] : nullptr, values ? &st[j][at] : nullptr, &peak[2 * j][at],
                     &peak[2 * j + 1][at]};
          CLoudnessWindow* w[4] = {&windows[0], &windows[1], &windows[2], &windows[3]};
          double* const out[4] = {&ms[0][at], &ms[1][at], &ms[2][at], &ms[3][at]};
          CLevelMeter::SWeightedWindows shared{w, out, {}, -1};
          bool ran[2] = {false, false}, peaked[2] = {false, false};
          CLevelMeter::ProcessLoudnessBlocks(mode, pair, in, ran, 2, len, &shared, peaked);
          ASSERT_TRUE(ran[0] && ran[1] && peaked[0] && peaked[1]);
          for (int l = 0; l < 4; ++l)
          {
            double top = -INFINITY;
            for (int i = at; i < at + len; ++i)
              top = std::max(top, peak[l][i]);
            ASSERT_TRUE(Same(meters[l / 2].mRunPeak[l % 2], top)) << l << " " << at;
          }
          ASSERT_TRUE(shared.pushed >= 0 && shared.pushed <= len && shared.pushed % 4 == 0) << at;
          if (ahead)
          {
            ASSERT_EQ(shared.pushed, 0) << at;
          }
          pushedRuns += shared.pushed == len;
          partRuns += shared.pushed > 0 && shared.pushed < len;
          const int p = shared.pushed;
          for (int i = at; i < at + len; ++i)
            weightedGiven[i] = i >= at + p;
          const double* rest[4] = {&weighted[0][at + p], &weighted[1][at + p], &weighted[2][at + p],
                                   &weighted[3][at + p]};
          double* restOut[4] = {out[0] + p, out[1] + p, out[2] + p, out[3] + p};
          double top[4];
          CLoudnessWindow::ProcessSameWeightedBlocks(w, rest, restOut, 4, len - p, top);
          for (int l = 0; l < 4 && p > 0; ++l)
          {
            const double whole = std::max(shared.top[l], len > p ? top[l] : -INFINITY);
            ASSERT_TRUE(Same(whole, *std::max_element(out[l], out[l] + len))) << l << " " << at;
          }
          at += len;
        }
        if (!ahead)
        {
          EXPECT_GT(pushedRuns, 0);
          EXPECT_GT(partRuns, 0);
        }
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < 2; ++j)
          {
            refMeters[j].ProcessLoudness(mode, x[2 * j][i], x[2 * j + 1][i]);
            refMeters[j].ProcessPeaks(mode, false, x[2 * j][i], x[2 * j + 1][i]);
            ASSERT_TRUE(!given[i] || (Same(mom[j][i], refMeters[j].mMomentary.mMeanPower) &&
                                      Same(st[j][i], refMeters[j].mShortTerm.mMeanPower)))
                << j << " " << i;
            for (int c = 0; c < 2; ++c)
            {
              const int l = 2 * j + c;
              ASSERT_TRUE(!weightedGiven[i] || Same(weighted[l][i], refMeters[j].mWeighted[c])) << l << " " << i;
              ASSERT_TRUE(Same(peak[l][i], refMeters[j].mPeakValue[c])) << l << " " << i;
              refWindows[l].ProcessSame(x[l][i]);
              ASSERT_TRUE(Same(ms[l][i], refWindows[l].mMeanSquare)) << l << " " << i;
            }
          }
        for (int j = 0; j < 2; ++j)
        {
          EXPECT_TRUE(SameClock(meters[j].mMomentary, refMeters[j].mMomentary) &&
                      SameClock(meters[j].mShortTerm, refMeters[j].mShortTerm) &&
                      Same(meters[j].mIntegrated, refMeters[j].mIntegrated))
              << j;
          for (int k = 0; k < CLevelMeter::kChannels; ++k)
            EXPECT_TRUE(SameStage(meters[j].mShelf[k], refMeters[j].mShelf[k]) &&
                        SameStage(meters[j].mHighPass[k], refMeters[j].mHighPass[k]) &&
                        Same(meters[j].mPeakMax[k], refMeters[j].mPeakMax[k]) &&
                        Same(meters[j].mPeakValue[k], refMeters[j].mPeakValue[k]))
                << j << " " << k;
        }
        for (int l = 0; l < 4; ++l)
          EXPECT_TRUE(Same(windows[l].mSum, refWindows[l].mSum) && windows[l].mPos == refWindows[l].mPos &&
                      Same(windows[l].mMeanSquare, refWindows[l].mMeanSquare))
              << l;
      }
  });
}

TEST(MeterRuns, WideBuildGivesTheBaselineBuildsBits)
{
  // The AVX-512 build of the pair's runs (its shelves a group of four samples ahead of the
  // high-passes) against the baseline build, the two fed the same: every output and the state
  // after each run, bit for bit. Runs of every length from 1 to 70 and a few longer ones, at
  // 48 kHz and at 8 kHz (windows that wrap and hop often), with two or four measured channels,
  // with the meter windows taking the weighted samples or not, and the windows' values asked for
  // in every third run; the signals are noise, silence, bursts, NaN and inf.
  if (!CLevelMeter::UseWideBuild(true))
    GTEST_SKIP() << "no AVX-512 here";
  const int n = 9000;
  std::vector<double> x[4];
  for (int l = 0; l < 4; ++l)
    x[l] = Signal(n, 80 + l);
  for (const double rate : {48000.0, 8000.0})
    for (const int mode : {1, 2})
      for (const bool windowsGiven : {true, false})
      {
        SCOPED_TRACE("rate " + std::to_string(rate) + ", mode " + std::to_string(mode) +
                     (windowsGiven ? ", windows" : ""));
        struct SSide
        {
          CLevelMeter meters[2];
          CLoudnessWindow windows[4];
          std::vector<double> out[14]; // weighted 0-3, mean squares 4-7, momentary 8-9, short-term 10-11, peaks 12-13
          std::vector<double> peaks[4];
        } sides[2];
        for (SSide& d : sides)
        {
          for (CLevelMeter& m : d.meters)
            ASSERT_TRUE(m.Setup(rate));
          for (CLoudnessWindow& w : d.windows)
            ASSERT_TRUE(w.Setup(CLoudnessWindow::kMomentary, 0.0, rate));
          for (auto& v : d.out)
            v.assign(n, -1.0);
          for (auto& v : d.peaks)
            v.assign(n, -1.0);
        }
        int at = 0;
        for (int k = 0; at < n; ++k)
        {
          const int len = std::min(k % 76 < 70 ? k % 76 + 1 : 200 + 37 * (k % 76 - 70), n - at);
          const bool values = k % 3 == 0;
          int pushed[2];
          for (int b = 0; b < 2; ++b)
          {
            SSide& d = sides[b];
            CLevelMeter::UseWideBuild(b == 1);
            CLevelMeter* pair[2] = {&d.meters[0], &d.meters[1]};
            CLevelMeter::SLoudnessRun in[2];
            for (int j = 0; j < 2; ++j)
              in[j] = {&x[2 * j][at],        &x[2 * j + 1][at],
                       &d.out[2 * j][at],    &d.out[2 * j + 1][at],
                       values ? &d.out[8 + j][at] : nullptr, values ? &d.out[10 + j][at] : nullptr,
                       &d.peaks[2 * j][at],  &d.peaks[2 * j + 1][at]};
            CLoudnessWindow* w[4] = {&d.windows[0], &d.windows[1], &d.windows[2], &d.windows[3]};
            double* const out[4] = {&d.out[4][at], &d.out[5][at], &d.out[6][at], &d.out[7][at]};
            CLevelMeter::SWeightedWindows shared{w, out, {}, -1};
            bool ran[2] = {false, false}, peaked[2] = {false, false};
            CLevelMeter::ProcessLoudnessBlocks(mode, pair, in, ran, 2, len, windowsGiven ? &shared : nullptr,
                                               peaked);
            ASSERT_TRUE(ran[0] && ran[1]);
            ASSERT_EQ(peaked[0] && peaked[1], len <= 256); // longer runs leave the peaks to the caller
            pushed[b] = windowsGiven ? shared.pushed : 0;
            for (int l = 0; l < 4 && windowsGiven; ++l)
              d.out[12 + l / 2][at] = shared.top[l] + l % 2; // both tops of a meter, folded
            const int p = pushed[b];
            const double* rest[4] = {&d.out[0][at + p], &d.out[1][at + p], &d.out[2][at + p], &d.out[3][at + p]};
            double* restOut[4] = {out[0] + p, out[1] + p, out[2] + p, out[3] + p};
            CLoudnessWindow::ProcessSameWeightedBlocks(w, rest, restOut, 4, len - p);
          }
          ASSERT_EQ(pushed[0], pushed[1]) << at;
          for (int i = at; i < at + len; ++i)
          {
            for (int o = 0; o < 14; ++o)
              ASSERT_TRUE(Same(sides[0].out[o][i], sides[1].out[o][i])) << o << " " << i;
            for (int l = 0; l < 4; ++l)
              ASSERT_TRUE(Same(sides[0].peaks[l][i], sides[1].peaks[l][i])) << l << " " << i;
          }
          for (int j = 0; j < 2; ++j)
          {
            const CLevelMeter &a = sides[0].meters[j], &b = sides[1].meters[j];
            ASSERT_TRUE(Same(a.mMomentary.mSum, b.mMomentary.mSum) && Same(a.mShortTerm.mSum, b.mShortTerm.mSum) &&
                        Same(a.mMomentary.mMaxPower, b.mMomentary.mMaxPower) &&
                        Same(a.mShortTerm.mMaxPower, b.mShortTerm.mMaxPower) && Same(a.mIntegrated, b.mIntegrated) &&
                        a.mSilentPhase == b.mSilentPhase)
                << j << " " << at;
            for (int c = 0; c < CLevelMeter::kChannels; ++c)
              ASSERT_TRUE(a.mShelf[c].SameState(b.mShelf[c]) && a.mHighPass[c].SameState(b.mHighPass[c]) &&
                          Same(a.mShelf[c].mOut, b.mShelf[c].mOut) && Same(a.mHighPass[c].mOut, b.mHighPass[c].mOut) &&
                          Same(a.mWeighted[c], b.mWeighted[c]) && Same(a.mPeakMax[c], b.mPeakMax[c]) &&
                          Same(a.mPeakValue[c], b.mPeakValue[c]))
                  << j << " " << c << " " << at;
          }
          for (int l = 0; l < 4; ++l)
          {
            const CLoudnessWindow &a = sides[0].windows[l], &b = sides[1].windows[l];
            ASSERT_TRUE(Same(a.mSum, b.mSum) && a.mPos == b.mPos && Same(a.mMeanSquare, b.mMeanSquare)) << l << " " << at;
          }
          at += len;
        }
      }
  CLevelMeter::UseWideBuild(true);
}

struct SRecordRow
{
  double attackS, releaseS, holdS;
  int invert;
};

TEST(MeterRuns, BallisticsRecordsFollowTheirRule)
{
  const SRecordRow rows[] = {
      {0.0, 1.0, 0.0, 0}, {0.0, 1.0, 2.0, 0}, {0.0, 1.0, 0.0, 1}, {0.0, 1.0, 0.001, 1}, {0.4, 0.4, 0.0, 1}};
  const int n = 50000;
  std::vector<double> x = Signal(n, 5);
  for (int i = 0; i < n; ++i)
    x[i] = (i / 5000) % 2 ? std::fabs(x[i]) * 0.01 : x[i]; // loud and quiet stretches
  for (const SRecordRow& row : rows)
  {
    CMeterBallistics run, single;
    run.Setup(row.attackS, row.releaseS, row.holdS, row.invert, 48000.0);
    single.Setup(row.attackS, row.releaseS, row.holdS, row.invert, 48000.0);
    SReferenceBallistics ref;
    ref.attack = run.mAttack;
    ref.release = run.mRelease;
    ref.hold = run.mHoldLength;
    ref.invert = row.invert;
    std::vector<double> shown(n);
    int at = 0;
    for (int k = 0; at < n; ++k)
    {
      const int len = std::min(kRuns[k % 8], n - at);
      run.ProcessBlock(&x[at], len, &shown[at]);
      at += len;
    }
    for (int i = 0; i < n; ++i)
    {
      const double expected = ref.Process(x[i]);
      ASSERT_TRUE(Same(single.Process(x[i]), expected)) << i;
      ASSERT_TRUE(Same(shown[i], expected)) << i;
    }
    EXPECT_TRUE(Same(run.mValue, ref.value) && Same(run.mMaximum, ref.maximum));
    EXPECT_EQ(run.mState, ref.state);
    EXPECT_EQ(run.mHoldCounter, ref.counter);
  }
}

TEST(MeterRuns, BallisticsLanesGiveEachRecordsRule)
{
  // Records of every kind side by side in the vector lanes (three groups, the last padded), in
  // runs of several lengths; mid-way the records start from states of every kind (holding with
  // the counter near its end, releasing, idle). Records 1 and 2, holds of two lengths, share one
  // input, next to a hold with another; as in the plug-in every run comes in the same buffers.
  // Arranged as added, and with records 0, 1, 2 and 5 spare, filling empty lanes or moving to an
  // overflow set that runs after (one record added to it first); and so with twins whose outputs
  // are their elders' (read through shownOf). A fourth pass, all added, takes every run length
  // from 1 to 64 in turn. A fifth pass keeps both sets from run to run (as the plug-in does):
  // added once, with outputs in buffers of their own, the overflow set back to its own record
  // before each run, the largest inputs set anew.
  enum EMode { kAllAdded, kSpares, kSharedTwins, kEveryLength, kKeptSets };
  for (const EMode mode : {kAllAdded, kSpares, kSharedTwins, kEveryLength, kKeptSets})
  {
    SCOPED_TRACE(mode == kAllAdded      ? "all added"
                 : mode == kSpares      ? "spares"
                 : mode == kSharedTwins ? "shared twins"
                 : mode == kKeptSets    ? "kept sets"
                                        : "runs of 1 to 64");
    const bool spares = mode == kSpares || mode == kSharedTwins || mode == kKeptSets;
    const bool kept = mode == kKeptSets, shareTwins = mode == kSharedTwins || kept;
    // Record 7 is record 6's twin, fed a copy of its signal in a buffer of its own but for a
    // stretch in which it differs; record 8 has record 4's settings and signal but an output.
    // Record 9 is record 0's twin (a copy of its signal) with lanes given between them; records
    // 10 and 11 are a pair of another setting fed the buffers of 6 and 7 (compared once a run).
    const SRecordRow rows[] = {{0.0, 1.0, 2.0, 0},    {0.0, 1.0, 0.02, 0},   {0.0, 1.0, 2.0, 0},
                               {0.0, 1.0, 0.0, 1},    {0.0, 0.01, 0.001, 1}, {0.4, 0.4, 0.0, 1},
                               {0.0, 1.0, 0.0, 0},    {0.0, 1.0, 0.0, 0},    {0.0, 0.01, 0.001, 1},
                               {0.0, 1.0, 2.0, 0},    {0.0, 0.01, 0.0, 0},   {0.0, 0.01, 0.0, 0}};
    constexpr int kRecords = 12;
    const int source[kRecords] = {0, 1, 1, 3, 4, 5, 6, 7, 4, 9, 6, 7}; // the signal each record is fed
    const int buffer[kRecords] = {0, 1, 1, 3, 4, 5, 6, 7, 8, 9, 6, 7}; // the buffer it reads
    constexpr int kSilent = 4;                                          // the record that writes no output
    const int n = 30000;
    std::vector<double> x[kRecords];
    for (int j = 0; j < kRecords; ++j)
    {
      x[j] = Signal(n, 20 + j);
      for (int i = 0; i < n; ++i)
        x[j][i] = ((i + 700 * j) / 4000) % 2 ? std::fabs(x[j][i]) * 0.01 : x[j][i];
    }
    for (int i = 0; i < n; ++i)
      x[7][i] = i >= 10000 && i < 10500 ? 0.5 * x[6][i] : x[6][i];
    // Kept, twins part and meet again before the values turn NaN (a kept twin's shownOf goes back
    // to its own outputs).
    for (int i = 2000; kept && i < 2400; ++i)
      x[7][i] = 0.5 * x[6][i];
    x[9] = x[0];
    CMeterBallistics records[kRecords];
    SReferenceBallistics ref[kRecords];
    for (int j = 0; j < kRecords; ++j)
    {
      records[j].Setup(rows[j].attackS, rows[j].releaseS, rows[j].holdS, rows[j].invert, 48000.0);
      ref[j].attack = records[j].mAttack;
      ref[j].release = records[j].mRelease;
      ref[j].hold = records[j].mHoldLength;
      ref[j].invert = rows[j].invert;
    }
    std::vector<double> shown[kRecords];
    for (auto& s : shown)
      s.assign(n, -1.0);
    static double in[kRecords][520], keptOut[kRecords][520];
    SBallisticsLanes keptLanes, keptOverflow;
    int at = 0;
    for (int k = 0; at < n; ++k)
    {
      const int len = std::min(mode == kEveryLength ? k % 64 + 1 : kRuns[k % 8], n - at);
      for (int j = 0; j < kRecords; ++j)
        std::copy(&x[source[j]][at], &x[source[j]][at] + len, in[buffer[j]]);
      const double* inputs[kRecords];
      double* outputs[kRecords];
      for (int j = 0; j < kRecords; ++j)
      {
        inputs[j] = in[buffer[j]];
        outputs[j] = j == kSilent ? nullptr : kept ? keptOut[j] : &shown[j][at];
      }
      SBallisticsLanes freshLanes, freshOverflow;
      SBallisticsLanes& lanes = kept ? keptLanes : freshLanes;
      SBallisticsLanes& overflow = kept ? keptOverflow : freshOverflow;
      const bool addNow = !kept || at == 0;
      if (kept)
        overflow.Keep(at == 0 ? 0 : 1);
      SBallisticsLanes* set[kRecords]; // the set each record was added to, at place
      int place[kRecords];
      for (int j = 0; j < kRecords; ++j)
      {
        // With spares, the plain records come with their run's largest |x|.
        const bool spare = spares && (j <= 2 || j == 5);
        double largest = NAN;
        if (spares && rows[j].invert == 0)
        {
          largest = -INFINITY;
          for (int i = 0; i < len; ++i)
            largest = std::max(largest, std::fabs(inputs[j][i]));
        }
        set[j] = spares && j == 6 ? &overflow : &lanes;
        place[j] = set[j] == &overflow ? 0 : j - (spares && j > 6 ? 1 : 0);
        if (!addNow)
        {
          set[j]->largest[place[j]] = largest;
          continue;
        }
        ASSERT_EQ(place[j], set[j]->records);
        if (set[j] == &overflow)
          ASSERT_TRUE(overflow.Add(records[j], inputs[j], outputs[j], largest));
        else
          ASSERT_TRUE(spare ? lanes.AddSpare(records[j], inputs[j], outputs[j], largest)
                            : lanes.Add(records[j], inputs[j], outputs[j], largest));
      }
      lanes.Run(len, spares ? &overflow : nullptr, shareTwins);
      overflow.Run(len);
      for (int i = at; i < at + len; ++i)
        for (int j = 0; j < kRecords; ++j)
        {
          const double expected = ref[j].Process(x[source[j]][i]);
          if (j == kSilent)
            continue;
          const double* s = set[j]->shownOf[place[j]];
          ASSERT_TRUE(s) << j;
          ASSERT_TRUE(Same(s[i - at], expected)) << j << " " << i;
          if (!shareTwins)
          {
            ASSERT_EQ(s, outputs[j]) << j;
          }
        }
      at += len;
      for (int j = 0; j < kRecords; ++j)
      {
        ASSERT_TRUE(Same(records[j].mValue, ref[j].value) && Same(records[j].mMaximum, ref[j].maximum)) << j << " " << at;
        ASSERT_EQ(records[j].mState, ref[j].state) << j << " " << at;
        ASSERT_EQ(records[j].mHoldCounter, ref[j].counter) << j << " " << at;
      }
    }
    EXPECT_TRUE(std::all_of(shown[kSilent].begin(), shown[kSilent].end(), [](double v) { return v == -1.0; }));
    // Shared, a twin's own outputs are left as they were at least once (0 and 9 run in one lane:
    // 9's lane comes first, as 0 is spare).
    if (mode == kSharedTwins)
    {
      EXPECT_TRUE(std::any_of(shown[0].begin(), shown[0].end(), [](double v) { return v == -1.0; }));
    }
  }
}

TEST(MeterRuns, BallisticsTwinsAreFoundWithinTheLatestFourLanes)
{
  // A record and its twin (same settings, fed the same input) with other busy records before
  // them and between them: the twin takes no lane when its elder is among the latest four lanes
  // (fewer than four lanes given, or four and more), else a lane of its own; a value NaN finds no
  // twin. Without holds no record is ever quiet: each run's lanes are known.
  struct SCase
  {
    int before, gap;
    bool sameBuffer, nanValue, twin;
  };
  const SCase cases[] = {{0, 1, true, false, true},  {0, 3, false, false, true}, {1, 4, true, false, true},
                         {4, 1, true, false, true},  {4, 2, false, false, true}, {4, 4, true, false, true},
                         {4, 5, true, false, false}, {2, 2, true, true, false},  {6, 1, true, true, false}};
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.before << " before, gap " << c.gap << (c.nanValue ? ", NaN" : ""));
    const int records = c.before + c.gap + 1, elder = c.before, twin = records - 1;
    const int n = 3000;
    std::vector<double> x[16];
    std::vector<CMeterBallistics> r(records);
    std::vector<SReferenceBallistics> ref(records);
    for (int j = 0; j < records; ++j)
    {
      const bool pair = j == elder || j == twin;
      std::mt19937 rng(pair ? 70 : 71 + j); // finite noise: the values stay finite
      std::uniform_real_distribution<double> u(-1.0, 1.0);
      for (int i = 0; i < n; ++i)
        x[j].push_back(u(rng));
      r[j].Setup(0.001, pair ? 0.5 : 0.02 + 0.01 * j, 0.0, 0, 48000.0);
      if (pair && c.nanValue)
      {
        r[j].mValue = NAN;
        r[j].mState = CMeterBallistics::kReleasing;
      }
      ref[j].attack = r[j].mAttack;
      ref[j].release = r[j].mRelease;
      ref[j].hold = r[j].mHoldLength;
      ref[j].value = r[j].mValue;
      ref[j].state = r[j].mState;
    }
    static double in[16][520], out[16][520];
    int at = 0;
    for (int k = 0; at < n; ++k)
    {
      const int len = std::min(kRuns[k % 8], n - at);
      SBallisticsLanes lanes;
      for (int j = 0; j < records; ++j)
      {
        std::copy(&x[j][at], &x[j][at] + len, in[j]);
        ASSERT_TRUE(lanes.Add(r[j], j == twin && c.sameBuffer ? in[elder] : in[j], out[j]));
      }
      lanes.Run(len);
      EXPECT_EQ(lanes.filled, c.twin ? records - 1 : records) << at;
      for (int j = 0; j < records; ++j)
      {
        for (int i = 0; i < len; ++i)
          ASSERT_TRUE(Same(out[j][i], ref[j].Process(x[j][at + i]))) << j << " " << at + i;
        ASSERT_TRUE(Same(r[j].mValue, ref[j].value) && Same(r[j].mMaximum, ref[j].maximum)) << j << " " << at;
        ASSERT_EQ(r[j].mState, ref[j].state) << j << " " << at;
        ASSERT_EQ(r[j].mHoldCounter, ref[j].counter) << j << " " << at;
      }
      at += len;
    }
  }
}

TEST(MeterRuns, KeptBallisticsLanesTakeSettingsChangedBetweenRuns)
{
  // A set kept from run to run takes its records' settings as they are at each run: settings
  // changed between runs are taken, also when records turn quiet or busy and so move to other
  // lanes (or to the padding of the last group). Each case changes one record's settings at one
  // run in one way; all records against the rule fed sample by sample (with the same change).
  enum EChange { kNone, kCoefficients, kHold, kInvert, kSetup, kNeighbours, kEveryRun };
  struct SCase
  {
    const char* name;
    int record, run;
    EChange change;
  };
  const SCase cases[] = {{"none", 0, 0, kNone},
                         {"attack and release", 1, 9, kCoefficients},
                         {"hold", 2, 9, kHold},
                         {"inverted", 3, 9, kInvert},
                         {"plain", 4, 12, kInvert},
                         {"set up again", 0, 9, kSetup},
                         {"the next record's settings", 1, 9, kNeighbours},
                         {"every run", 2, 1, kEveryRun}};
  const SRecordRow rows[] = {{0.0, 0.05, 0.002, 0}, {0.001, 0.02, 0.0, 0}, {0.0, 0.01, 0.004, 0},
                             {0.0, 0.03, 0.001, 0}, {0.0, 0.01, 0.0, 1},   {0.002, 0.05, 0.003, 1}};
  constexpr int kRecords = 6;
  const int n = 12000;
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    std::vector<double> x[kRecords];
    CMeterBallistics r[kRecords];
    SReferenceBallistics ref[kRecords];
    for (int j = 0; j < kRecords; ++j)
    {
      // Loud and quiet stretches apart from record to record: the records held all along a run
      // take no lane, so the others' lanes change.
      x[j] = Signal(n, 90 + j);
      for (int i = 0; i < n; ++i)
        x[j][i] = ((i + 350 * j) / 700) % 2 ? std::fabs(x[j][i]) * 0.001 : x[j][i];
      r[j].Setup(rows[j].attackS, rows[j].releaseS, rows[j].holdS, rows[j].invert, 48000.0);
      ref[j].attack = r[j].mAttack;
      ref[j].release = r[j].mRelease;
      ref[j].hold = r[j].mHoldLength;
      ref[j].invert = rows[j].invert;
    }
    static double in[kRecords][520], out[kRecords][520];
    SBallisticsLanes lanes;
    for (int j = 0; j < kRecords; ++j)
      ASSERT_TRUE(lanes.Add(r[j], in[j], j % 3 == 2 ? nullptr : out[j]));
    int at = 0;
    for (int k = 0; at < n; ++k)
    {
      const int len = std::min(kRuns[k % 8], n - at);
      CMeterBallistics& changed = r[c.record];
      if (c.change != kNone && (k == c.run || (c.change == kEveryRun && k >= c.run)))
      {
        const CMeterBallistics& next = r[(c.record + 1) % kRecords];
        switch (c.change)
        {
        case kCoefficients:
          changed.mAttack = CMeterBallistics::Coef(0.003, 48000.0);
          changed.mRelease = CMeterBallistics::Coef(0.2, 48000.0);
          break;
        case kHold: changed.mHoldLength += 37; break;
        case kInvert: changed.mInvert = 1 - changed.mInvert; break;
        case kSetup: changed.Setup(0.0, 0.3, 0.01, 1, 48000.0); break;
        case kNeighbours:
          changed.mAttack = next.mAttack;
          changed.mRelease = next.mRelease;
          changed.mHoldLength = next.mHoldLength;
          changed.mInvert = next.mInvert;
          break;
        default: // every run: holds of 0 to 99 samples in turn
          changed.mHoldLength = (k * 37) % 100;
          break;
        }
        SReferenceBallistics& e = ref[c.record];
        if (c.change == kSetup)
          e = SReferenceBallistics();
        e.attack = changed.mAttack;
        e.release = changed.mRelease;
        e.hold = changed.mHoldLength;
        e.invert = changed.mInvert;
      }
      for (int j = 0; j < kRecords; ++j)
        std::copy(&x[j][at], &x[j][at] + len, in[j]);
      lanes.Run(len);
      for (int j = 0; j < kRecords; ++j)
      {
        for (int i = 0; i < len; ++i)
        {
          const double expected = ref[j].Process(x[j][at + i]);
          if (j % 3 != 2)
          {
            ASSERT_TRUE(Same(out[j][i], expected)) << j << " " << at + i;
          }
        }
        ASSERT_TRUE(Same(r[j].mValue, ref[j].value) && Same(r[j].mMaximum, ref[j].maximum)) << j << " " << at;
        ASSERT_EQ(r[j].mState, ref[j].state) << j << " " << at;
        ASSERT_EQ(r[j].mHoldCounter, ref[j].counter) << j << " " << at;
      }
      at += len;
    }
  }
}

TEST(MeterRuns, BallisticsLanesOfHoldlessRecordsGiveEachRecordsRule)
{
  // Sets of records without a hold, whose runs take the kernel's lighter forms once no record is
  // idle (releasing whenever not rising; plain records without outputs after those with): against
  // each record fed sample by sample, in runs of every length from 1 to 64. Each record starts
  // idle; one input starts with a silent stretch (with a NaN), so that its record stays idle for
  // a few runs and the whole set takes the general form; signals with NaN, inf, values near the
  // floor and values beyond 1.
  struct SSet
  {
    const char* name;
    int records, withOutput; // the first withOutput records have outputs
    bool inverted[12];
    double attackS[12];
    bool given; // plain records come with their run's largest |x|
  };
  const SSet sets[] = {
      {"outputs, then plain", 8, 4, {true, true, false, false}, {0.0, 0.4}, false},
      {"plain with outputs", 4, 4, {}, {0.0, 0.0, 0.001}, false},
      {"plain without outputs", 4, 0, {}, {}, false},
      {"inverted without outputs", 12, 8, {true, false, true, false, true, true, false, false, true, true, false, true}, {0.4}, false},
      {"one group more", 10, 3, {false, true, false}, {0.0, 0.0, 0.4}, false},
      {"outputs, then plain, largest given", 8, 4, {true, true, false, false}, {0.0, 0.4}, true},
      {"plain without outputs, largest given", 4, 0, {}, {}, true},
      {"outputs, then plain and inverted, largest given", 8, 4, {true, false, true, false, false, false, true}, {}, true},
      {"one group more, largest given", 10, 3, {false, true, false}, {0.0, 0.0, 0.4}, true},
  };
  const int n = 9000;
  for (const SSet& set : sets)
  {
    SCOPED_TRACE(set.name);
    CMeterBallistics records[12], single[12];
    std::vector<double> x[12], shown[12];
    for (int j = 0; j < set.records; ++j)
    {
      records[j].Setup(set.attackS[j], j % 3 == 2 ? 0.001 : 1.0, 0.0, set.inverted[j] ? 1 : 0, 48000.0);
      single[j] = records[j];
      x[j] = Signal(n, 70 + j);
      for (int i = 0; i < n; ++i)
        x[j][i] *= ((i + 500 * j) / 900) % 3 == 2 ? 3e-8 : 1.0;
      shown[j].assign(n, -1.0);
    }
    for (int i = 0; i < 300; ++i)
      x[1][i] = i == 100 ? std::nan("") : 0.0;
    int at = 0;
    for (int len = 1; at < n; len = len % 64 + 1)
    {
      const int m = std::min(len, n - at);
      SBallisticsLanes lanes;
      for (int j = 0; j < set.records; ++j)
      {
        double largest = NAN;
        if (set.given && !set.inverted[j])
        {
          largest = -INFINITY;
          for (int i = at; i < at + m; ++i)
            largest = std::isnan(x[j][i]) ? largest : std::max(largest, std::fabs(x[j][i]));
        }
        ASSERT_TRUE(lanes.Add(records[j], &x[j][at], j < set.withOutput ? &shown[j][at] : nullptr, largest));
      }
      lanes.Run(m);
      for (int j = 0; j < set.records; ++j)
      {
        for (int i = at; i < at + m; ++i)
        {
          const double expected = single[j].Process(x[j][i]);
          if (j < set.withOutput)
          {
            ASSERT_TRUE(Same(shown[j][i], expected)) << j << " " << i;
          }
        }
        ASSERT_TRUE(Same(records[j].mValue, single[j].mValue) && Same(records[j].mMaximum, single[j].mMaximum))
            << j << " " << at;
        ASSERT_EQ(records[j].mState, single[j].mState) << j << " " << at;
        ASSERT_EQ(records[j].mHoldCounter, single[j].mHoldCounter) << j << " " << at;
      }
      at += m;
    }
  }
}

TEST(MeterRuns, BallisticsKernelGivesTheBaselineBuildsBits)
{
  // The kernel as the processor runs it (its vector build where there is one) against its build
  // for baseline x86-64, lane by lane: one group without outputs, two with, three with outputs
  // in the first two only; settings, start states (idle, holding near the end, releasing, values
  // near the floor, NaN) and signals (noise, silence, values near the floor, NaN, inf) of every
  // kind, in runs of every length from 1 to 64.
  const int n = 6000;
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> pick(0, 1 << 20);
  std::vector<double> x[12];
  for (int j = 0; j < 12; ++j)
  {
    x[j] = Signal(n, 40 + j);
    for (int i = 0; i < n; ++i)
    {
      x[j][i] *= ((i + 300 * j) / 700) % 3 == 2 ? 3e-8 : 1.0;
      x[j][i] = std::isfinite(x[j][i]) || j % 4 == 3 ? x[j][i] : 0.5; // NaN stays: non-finite in a few lanes only
    }
  }
  const double holds[] = {0.0, 3.0, 50.0, 96000.0};
  const double coefs[] = {0.0, 0.5, 0.9999};
  for (const int groups : {1, 2, 3})
  {
    SCOPED_TRACE(groups);
    const int lanes = 4 * groups, withOut = groups == 1 ? 0 : groups == 2 ? 8 : 6;
    SBallisticsLanes a, b;
    std::vector<double> outA[12], outB[12];
    for (int k = 0; k < lanes; ++k)
    {
      const double hold = holds[pick(rng) % 4];
      const int state = pick(rng) % 3;
      const int counter = state == 1 ? std::max(0, static_cast<int>(hold) - pick(rng) % 3) : pick(rng) % 7;
      a.value[k] = k == 10 ? std::nan("") : (pick(rng) % 4) * 0.6e-8;
      a.maximum[k] = a.value[k];
      a.phase[k] = SBallisticsLanes::PhaseOf(counter, state == 0 ? CMeterBallistics::kIdle
                                                      : state == 1 ? CMeterBallistics::kHolding
                                                                   : CMeterBallistics::kReleasing);
      a.attack[k] = coefs[pick(rng) % 3];
      a.release[k] = coefs[pick(rng) % 3];
      a.hold[k] = hold;
      const bool inv = pick(rng) % 2 == 1;
      a.limit[k] = inv ? 1.0 : INFINITY;
      a.offset[k] = inv ? 1.0 : 0.0;
      a.sign[k] = inv ? -1.0 : 1.0;
      a.top[k] = NAN;
      outA[k].assign(64, -1.0);
      outB[k].assign(64, -1.0);
    }
    a.lanes = lanes;
    b = a;
    for (int k = 0; k < lanes; ++k)
    {
      a.shown[k] = k < withOut ? outA[k].data() : nullptr;
      b.shown[k] = k < withOut ? outB[k].data() : nullptr;
    }
    int at = 0;
    for (int len = 1; at < n; len = len % 64 + 1)
    {
      const int m = std::min(len, n - at);
      for (int k = 0; k < lanes; ++k)
      {
        a.x[k] = b.x[k] = &x[k][at];
        // Every other run, the plain lanes come with their largest |x|.
        a.top[k] = b.top[k] = NAN;
        if (m % 2 == 0 && a.limit[k] == INFINITY)
        {
          a.top[k] = b.top[k] = -INFINITY;
          for (int i = at; i < at + m; ++i)
            a.top[k] = b.top[k] = std::isnan(x[k][i]) ? a.top[k] : std::max(a.top[k], std::fabs(x[k][i]));
        }
      }
      ProcessBallisticsLanes(a, m);
      ProcessBallisticsLanesBaseline(b, m);
      for (int k = 0; k < lanes; ++k)
      {
        ASSERT_TRUE(Same(a.value[k], b.value[k]) && Same(a.maximum[k], b.maximum[k]) && a.phase[k] == b.phase[k])
            << k << " " << at;
        ASSERT_EQ(std::memcmp(outA[k].data(), outB[k].data(), sizeof(double) * 64), 0) << k << " " << at;
      }
      at += m;
    }
  }
}

TEST(MeterRuns, TruePeakSilenceShortcutKeepsTheFilterExact)
{
  // Against the filter equation written out: 4 phases of 12 taps over the last 12 inputs.
  CTruePeakFilter f;
  f.Setup(48000.0);
  std::vector<double> hist(12, 0.0);
  std::mt19937 rng(6);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 0; i < 20000; ++i)
  {
    const double x = (i / 40) % 3 == 1 ? 0.0 : u(rng); // silent stretches longer than the history
    hist.insert(hist.begin(), x * 4.0);
    hist.pop_back();
    double peak = 0.0;
    for (int j = 0; j < 4; ++j)
    {
      double acc = 0.0;
      for (int t = 0; t < 12; ++t)
        acc += kTruePeakTable4x[47 - j - 4 * t] * hist[t];
      peak = std::max(peak, std::fabs(acc));
    }
    const double expected = std::max(peak, std::fabs(x)) * f.mGain;
    ASSERT_NEAR(f.Process(x), expected, 1e-15) << i;
    if (x == 0.0 && (i % 40) >= 12 && (i / 40) % 3 == 1)
    {
      ASSERT_EQ(f.GetLast(), 0.0) << i;
    }
  }
}

TEST(MeterRuns, DbThresholdGivesTheDbComparison)
{
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> expo(-200.0, 20.0);
  for (const double db : {-144.0, -96.0, -60.0, -18.5, -1.0, 0.0, 0.01, 3.3, 12.0, -300.0, 400.0})
  {
    CDbThreshold t;
    t.Set(db);
    std::vector<double> xs = {0.0, -1.0, 1e-300, 1.0, std::pow(10.0, db / 20.0)};
    for (int i = 0; i < 4000; ++i)
      xs.push_back(std::pow(10.0, expo(rng) / 20.0));
    // Around the flip point, one ulp at a time.
    double x = std::pow(10.0, db / 20.0);
    for (int i = 0; i < 8; ++i)
      x = std::nextafter(x, 0.0);
    for (int i = 0; i < 16; ++i)
    {
      xs.push_back(x);
      x = std::nextafter(x, INFINITY);
    }
    for (const double v : xs)
    {
      const double vDb = CDbThreshold::ToDb(v);
      ASSERT_EQ(t.Below(v), vDb < db) << db << " " << v;
      ASSERT_EQ(t.Above(v), vDb > db) << db << " " << v;
    }
    // Whether any of a stretch compares so: stretches of the values around the flip point (with
    // a zero, a negative and a NaN put in some), of every length up to 17 from every start.
    std::vector<double> near(xs.end() - 16, xs.end());
    near.insert(near.begin() + 5, 0.0);
    near.insert(near.begin() + 11, std::nan(""));
    near.push_back(-1.0);
    const int m = static_cast<int>(near.size());
    for (int from = 0; from < m; ++from)
      for (int len = 1; from + len <= m; ++len)
      {
        bool below = false, above = false;
        for (int i = from; i < from + len; ++i)
        {
          below = below || t.Below(near[i]);
          above = above || t.Above(near[i]);
        }
        ASSERT_EQ(t.AnyBelow(&near[from], len), below) << db << " " << from << " " << len;
        ASSERT_EQ(t.AnyAbove(&near[from], len), above) << db << " " << from << " " << len;
        ASSERT_EQ(t.AnyBelow(CDbThreshold::ExtremesBelow(&near[from], len)), below) << db << " " << from << " " << len;
        ASSERT_EQ(t.AnyAbove(CDbThreshold::ExtremesAbove(&near[from], len)), above) << db << " " << from << " " << len;
      }
  }
}

TEST(MeterRuns, BallisticsRunsWithARiseOfAnInstantRecordTakeNoLane)
{
  // A record with attack 0 and no outputs whose hold cannot end within a run that rises takes
  // the run's largest transformed input and the first index of it instead of a lane; any other
  // run takes the rule in a lane. Each case: one record from a start state over a run of noise
  // with values put in, then a quiet run (which shows where the hold ends), against the rule
  // written per update; plain records both with and without their run's largest |x| given.
  struct SPut
  {
    int at;
    double x;
  };
  struct SCase
  {
    const char* name;
    int state, counter; // start state (0 idle, 1 holding, 4 releasing) and counter
    double value, maximum;
    int hold, invert, n;
    double attack, noise; // noise: amplitude of the run's noise (inverted: about 1 - noise)
    SPut put[4];
    bool output;
    bool inLane; // whether the run takes a lane
  };
  const double nan = std::nan(""), inf = INFINITY;
  const SCase cases[] = {
      {"idle, top twice", 0, 0, 0.0, 0.0, 20, 0, 16, 0.0, 0.3, {{5, 0.9}, {9, -0.9}}, false, false},
      {"holding, top first and last", 1, 3, 0.5, 0.7, 20, 0, 16, 0.0, 0.3, {{2, 0.9}, {15, 0.9}}, false, false},
      {"holding, would end after the rise's place", 1, 15, 0.5, 0.5, 20, 0, 16, 0.0, 0.3, {{4, 0.9}}, false, false},
      {"holding, rise as the hold would end", 1, 16, 0.5, 0.5, 20, 0, 16, 0.0, 0.3, {{4, 0.9}}, false, false},
      {"holding, ends before the rise", 1, 17, 0.5, 0.5, 20, 0, 16, 0.0, 0.3, {{4, 0.9}}, false, true},
      {"hold ends exactly after the run", 1, 4, 0.5, 0.5, 20, 0, 24, 0.0, 0.3, {{3, 0.9}}, false, false},
      {"hold ends at the run's last update", 1, 4, 0.5, 0.5, 20, 0, 25, 0.0, 0.3, {{3, 0.9}}, false, true},
      {"idle, top late in a long run", 0, 0, 0.0, 0.0, 20, 0, 64, 0.0, 0.3, {{40, 0.9}}, false, true},
      {"idle, long hold, top late", 0, 0, 0.0, 0.0, 96000, 0, 64, 0.0, 0.3, {{63, 0.9}}, false, false},
      {"releasing", 4, 7, 0.5, 0.8, 96000, 0, 64, 0.0, 0.3, {{6, 0.9}}, false, true},
      {"releasing, no rise", 4, 7, 0.5, 0.8, 96000, 0, 64, 0.0, 0.3, {}, false, true},
      {"inverted, smallest |x| twice", 0, 0, 0.0, 0.0, 96000, 1, 64, 0.0, 0.5, {{7, -0.1}, {20, 0.1}}, false, false},
      {"inverted, beyond 1 and infinite", 1, 50, 0.2, 0.2, 96000, 1, 64, 0.0, 0.5, {{3, 4.0}, {9, -inf}, {30, 0.05}}, false, false},
      {"inverted, NaN before the top", 1, 50, 0.2, 0.2, 96000, 1, 33, 0.0, 0.5, {{0, nan}, {8, 0.02}, {9, nan}}, false, false},
      {"NaN inputs", 1, 90, 0.1, 0.2, 96000, 0, 64, 0.0, 0.3, {{0, nan}, {10, nan}, {12, 0.95}, {13, nan}}, false, false},
      {"infinite input", 1, 90, 0.1, 0.2, 96000, 0, 64, 0.0, 0.3, {{11, -inf}}, false, true},
      {"everything below the floor", 0, 0, 0.0, 0.0, 96000, 0, 20, 0.0, 5e-9, {{4, 9e-9}, {7, 4.9e-324}, {12, -2e-310}}, false, true},
      {"top at the floor", 0, 0, 0.0, 0.0, 96000, 0, 20, 0.0, 5e-9, {{6, 1e-8}, {10, -1e-8}}, false, false},
      {"top just below the floor", 1, 3, 0.0, 0.0, 96000, 0, 20, 0.0, 5e-9, {{6, 9.999999e-9}}, false, true},
      {"attack not 0", 1, 3, 0.2, 0.2, 96000, 0, 64, 0.5, 0.3, {{6, 0.9}}, false, true},
      {"with outputs", 1, 3, 0.2, 0.2, 96000, 0, 64, 0.0, 0.3, {{6, 0.9}}, true, true},
      {"value NaN", 1, 3, nan, 0.2, 96000, 0, 64, 0.0, 0.3, {{6, 0.9}}, false, false},
      {"maximum NaN", 1, 3, 0.2, nan, 96000, 0, 64, 0.0, 0.3, {{6, 0.9}}, false, false},
      {"maximum above the top", 1, 3, 0.2, 2.0, 96000, 0, 64, 0.0, 0.3, {{6, 0.9}}, false, false},
      {"top in the last block of 4", 1, 3, 0.2, 0.2, 96000, 0, 20, 0.0, 0.3, {{19, 0.9}}, false, false},
      {"top past the blocks of 4", 1, 3, 0.2, 0.2, 96000, 1, 35, 0.0, 0.5, {{33, 0.02}, {34, -0.02}}, false, false},
      {"top twice late in a block", 0, 0, 0.0, 0.0, 96000, 0, 64, 0.0, 0.3, {{61, 0.9}, {63, 0.9}}, false, false},
      {"top in every lane, first in the last", 1, 3, 0.2, 0.2, 96000, 0, 64, 0.0, 0.3, {{7, 0.9}, {9, -0.9}, {26, 0.9}, {44, 0.9}}, false, false},
      {"no hold, one update", 0, 0, 0.0, 0.0, 0, 0, 1, 0.0, 0.3, {{0, 0.9}}, false, false},
      {"no hold, two updates", 0, 0, 0.0, 0.0, 0, 0, 2, 0.0, 0.3, {{0, 0.9}}, false, true},
      // Records whose hold ends within the run, asked before their state: quiet only when idle.
      {"no hold, holding, with outputs", 1, 0, 0.5, 0.5, 0, 0, 16, 0.0, 0.3, {}, true, true},
      {"no hold, releasing, with outputs", 4, 1, 0.5, 0.5, 0, 0, 16, 0.0, 0.3, {}, true, true},
      {"no hold, holding, attack not 0", 1, 0, 0.2, 0.2, 0, 0, 16, 0.5, 0.3, {{3, 0.9}}, false, true},
      {"no hold, idle, silent, with outputs", 0, 0, 0.0, 0.0, 0, 0, 16, 0.0, 0.0, {}, true, false},
      {"no hold, idle, silent, attack not 0", 0, 7, 0.0, 0.3, 0, 1, 16, 0.5, 0.0, {}, false, false},
      {"hold ends just after the run, with outputs", 1, 4, 0.5, 0.5, 20, 0, 16, 0.0, 0.3, {}, true, false},
      {"hold ends at the run's last update, with outputs", 1, 5, 0.5, 0.5, 20, 0, 16, 0.0, 0.3, {}, true, true},
      {"hold ends at the run's last update, attack not 0", 1, 5, 0.5, 0.5, 20, 0, 16, 0.5, 0.3, {}, false, true},
      {"releasing within the hold, with outputs", 4, 2, 0.5, 0.5, 96000, 0, 16, 0.0, 0.3, {}, true, true},
  };
  const int kQuietRun = 40;
  for (const SCase& c : cases)
    for (const bool given : {false, true})
    {
      if (given && c.invert == 1)
        continue;
      SCOPED_TRACE(std::string(c.name) + (given ? ", largest given" : ""));
      std::mt19937 rng(11);
      std::uniform_real_distribution<double> u(-1.0, 1.0);
      std::vector<double> x(c.n), quiet(kQuietRun);
      for (double& v : x)
        v = c.invert == 1 ? (1.0 - c.noise) + 0.5 * c.noise * std::fabs(u(rng)) : c.noise * u(rng);
      for (const SPut& p : c.put)
        if (p.x != 0.0)
          x[p.at] = p.x;
      for (double& v : quiet)
        v = c.invert == 1 ? 1.0 : 1e-3 * u(rng);
      CMeterBallistics r;
      r.Setup(0.0, 0.01, c.hold / 48000.0, c.invert, 48000.0);
      r.mAttack = c.attack;
      r.mHoldLength = c.hold;
      r.mState = c.state;
      r.mHoldCounter = c.counter;
      r.mValue = c.value;
      r.mMaximum = c.maximum;
      SReferenceBallistics ref;
      ref.attack = r.mAttack;
      ref.release = r.mRelease;
      ref.hold = r.mHoldLength;
      ref.invert = c.invert;
      ref.state = c.state;
      ref.counter = c.counter;
      ref.value = c.value;
      ref.maximum = c.maximum;
      int run = 0;
      for (const std::vector<double>* in : {&x, &quiet})
      {
        const int n = static_cast<int>(in->size());
        std::vector<double> shown(n, -1.0);
        double largest = NAN;
        if (given)
        {
          largest = -INFINITY;
          for (const double v : *in)
            largest = std::isnan(v) ? largest : std::max(largest, std::fabs(v));
        }
        SBallisticsLanes lanes;
        ASSERT_TRUE(lanes.Add(r, in->data(), c.output ? shown.data() : nullptr, largest));
        lanes.Run(n);
        if (run == 0)
        {
          EXPECT_EQ(lanes.filled, c.inLane ? 1 : 0);
        }
        for (int i = 0; i < n; ++i)
        {
          const double expected = ref.Process((*in)[i]);
          if (c.output)
          {
            ASSERT_TRUE(Same(shown[i], expected)) << run << " " << i;
          }
        }
        ASSERT_TRUE(Same(r.mValue, ref.value)) << run << " " << r.mValue << " " << ref.value;
        ASSERT_TRUE(Same(r.mMaximum, ref.maximum)) << run << " " << r.mMaximum << " " << ref.maximum;
        ASSERT_EQ(r.mState, ref.state) << run;
        ASSERT_EQ(r.mHoldCounter, ref.counter) << run;
        ++run;
      }
    }
}

// Up to three meters of sample peaks at 48 kHz and as many to feed per sample, each with two
// channels of n samples (seeds from seed on) and their peak outputs, filled with -1.
struct SPeakMeters
{
  SPeakMeters(int count, int n, unsigned seed) : count(count)
  {
    for (int j = 0; j < count; ++j)
    {
      ok = ok && meters[j].Setup(48000.0) && refs[j].Setup(48000.0);
      for (int k = 0; k < 2; ++k)
      {
        x[j][k] = Signal(n, seed + 2 * j + k);
        p[j][k].assign(n, -1.0);
      }
    }
  }
  // The meters over len samples from at in one call; without secondOutput the first meter's
  // second channel has no output.
  void Run(int mode, int at, int len, bool secondOutput = true)
  {
    CLevelMeter::SPeaksRun runs[3];
    for (int j = 0; j < count; ++j)
      runs[j] = {&x[j][0][at], &x[j][1][at], &p[j][0][at], secondOutput || j > 0 ? &p[j][1][at] : nullptr};
    CLevelMeter::ProcessPeaksBlocks(mode, false, all, runs, count, len);
  }
  const int count;
  bool ok = true;
  CLevelMeter meters[3], refs[3];
  CLevelMeter* all[3] = {&meters[0], &meters[1], &meters[2]};
  std::vector<double> x[3][2], p[3][2];
};

TEST(MeterRuns, SamplePeaksOfOneToThreeMetersGiveWhatPerSampleCallsGive)
{
  // Meters of sample peaks run together in one pass (every channel with an output) or one
  // channel at a time (one output left out), against meters fed per sample; the signals hold
  // non-finite samples and samples beyond the meters' limit, the runs end anywhere.
  struct SCase
  {
    int count, mode;
    bool allOutputs;
  };
  const SCase cases[] = {{1, 1, true}, {2, 1, true}, {3, 1, true}, {1, 2, true}, {2, 5, true},
                         {1, 1, false}, {2, 2, false}, {3, 0, true}};
  for (const SCase& c : cases)
  {
    SCOPED_TRACE("count " + std::to_string(c.count) + ", mode " + std::to_string(c.mode) + ", all outputs " +
                 std::to_string(c.allOutputs));
    const int n = 9000;
    SPeakMeters f(c.count, n, 31);
    ASSERT_TRUE(f.ok);
    auto &meters = f.meters, &refs = f.refs;
    auto &x = f.x, &p = f.p;
    for (int at = 0, r = 0; at < n; ++r)
    {
      const int len = std::min(kRuns[r % 8], n - at);
      f.Run(c.mode, at, len, c.allOutputs);
      for (int j = 0; j < c.count; ++j)
        for (int k = 0; k < 2; ++k)
        {
          if (k >= CLevelMeter::MeasuredChannels(c.mode))
          {
            EXPECT_TRUE(std::isnan(meters[j].mRunPeak[k]));
            continue;
          }
          double top = -INFINITY;
          for (int i = 0; i < len; ++i)
            top = std::max(top, std::fabs(SafeMeterSample(x[j][k][at + i])));
          ASSERT_TRUE(Same(meters[j].mRunPeak[k], top)) << j << " " << k << " " << at;
        }
      at += len;
    }
    for (int j = 0; j < c.count; ++j)
    {
      for (int i = 0; i < n; ++i)
      {
        refs[j].ProcessPeaks(c.mode, false, x[j][0][i], x[j][1][i]);
        ASSERT_TRUE(Same(p[j][0][i], refs[j].mPeakValue[0])) << j << " " << i;
        if (c.mode > 0 && (c.allOutputs || j > 0))
        {
          ASSERT_TRUE(Same(p[j][1][i], refs[j].mPeakValue[1])) << j << " " << i;
        }
      }
      for (int k = 0; k < CLevelMeter::kChannels; ++k)
        EXPECT_TRUE(Same(meters[j].mPeakMax[k], refs[j].mPeakMax[k]) &&
                    Same(meters[j].mPeakValue[k], refs[j].mPeakValue[k]))
            << j << " " << k;
    }
  }
}

TEST(MeterRuns, SamplePeaksOfChannelPairsGiveEachChannelsPeaksAfterEveryRun)
{
  // The one-pass sample peaks take the lanes' largest of two channels at a time and settle the
  // silent channels in one go: after every run (lengths around multiples of four) each meter's
  // peak state of every channel against a meter fed per sample, for one to three meters and
  // layouts with two to six measured channels.
  struct SCase
  {
    int count, mode;
  };
  const SCase cases[] = {{1, 1}, {1, 2}, {2, 2}, {3, 2}, {1, 5}, {2, 5}, {3, 4}, {3, 1}};
  const int lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 31, 32, 33, 64, 63};
  for (const SCase& c : cases)
  {
    SCOPED_TRACE("count " + std::to_string(c.count) + ", mode " + std::to_string(c.mode));
    const int n = 3000;
    SPeakMeters f(c.count, n, 71);
    ASSERT_TRUE(f.ok);
    auto &meters = f.meters, &refs = f.refs;
    auto &x = f.x, &p = f.p;
    for (int at = 0, r = 0; at < n; ++r)
    {
      const int len = std::min(lengths[r % std::size(lengths)], n - at);
      f.Run(c.mode, at, len);
      for (int j = 0; j < c.count; ++j)
      {
        for (int i = at; i < at + len; ++i)
          refs[j].ProcessPeaks(c.mode, false, x[j][0][i], x[j][1][i]);
        for (int k = 0; k < CLevelMeter::kChannels; ++k)
          ASSERT_TRUE(Same(meters[j].mPeakMax[k], refs[j].mPeakMax[k]) &&
                      Same(meters[j].mPeakValue[k], refs[j].mPeakValue[k]))
              << j << " " << k << " " << at;
        for (int k = 0; k < 2 && k < CLevelMeter::MeasuredChannels(c.mode); ++k)
        {
          double top = -INFINITY;
          for (int i = at; i < at + len; ++i)
            top = std::max(top, std::fabs(SafeMeterSample(x[j][k][i])));
          ASSERT_TRUE(Same(meters[j].mRunPeak[k], top)) << j << " " << k << " " << at;
          ASSERT_TRUE(Same(p[j][k][at + len - 1], refs[j].mPeakValue[k])) << j << " " << k << " " << at;
        }
      }
      at += len;
    }
  }
}
