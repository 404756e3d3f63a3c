// Display records and senders: byte layout, queue rule (one slot free, drop when full),
// decimation cadence (records per second), channel order and reset flags.
#include "dsp/DisplayDecimator.h"
#include "dsp/SenderData.h"
#include "platform/iplug/ISender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using LevelSender = iplug::IBufferSender<5, 32, 1>;
using HistoSender = iplug::IBufferSender<3, 32, 1>;
using SpectrumSender = iplug::IBufferSender<2, 4, 4096>;

// Stands in for the editor delegate: keeps a copy of every record handed over.
struct RecordingDelegate
{
  struct Msg
  {
    int ctrlTag, msgTag, size;
    std::vector<unsigned char> bytes;
  };
  std::vector<Msg> msgs;
  void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize, const void* data)
  {
    const auto* p = static_cast<const unsigned char*>(data);
    msgs.push_back({ctrlTag, msgTag, dataSize, std::vector<unsigned char>(p, p + dataSize)});
  }
  template <class T> T As(size_t i) const
  {
    T t;
    std::memcpy(&t, msgs[i].bytes.data(), sizeof(T));
    return t;
  }
};
} // namespace

TEST(SenderRecords, LayoutAndConstructionValues)
{
  EXPECT_EQ(sizeof(LevelDisplayRecord), 52u);
  EXPECT_EQ(sizeof(LoudnessDistRecord), 44u);
  EXPECT_EQ(sizeof(SpectrumRecord), 32800u);
  LevelDisplayRecord r;
  EXPECT_EQ(r.ctrlTag, -1);
  EXPECT_EQ(r.nChans, 5);
  EXPECT_EQ(r.chanOffset, 0);
  EXPECT_EQ(r.nValues, -1);
  EXPECT_EQ(r.constant, -1);
  EXPECT_EQ(r.sampleRate, -1.0f);
  EXPECT_EQ(r.reset, 0);
  EXPECT_EQ(r.trailing, -1);
  // Little-endian bytes of the trailing word at 48.
  unsigned char bytes[52];
  std::memcpy(bytes, &r, 52);
  EXPECT_EQ(bytes[48], 0xff);
  EXPECT_EQ(bytes[51], 0xff);
}

TEST(SenderQueue, KeepsOneSlotFreeDropsWhenFullAndKeepsOrder)
{
  iplug::ISPSCQueue<int, 33> q;
  int accepted = 0;
  for (int i = 0; i < 40; ++i)
    accepted += q.Push(i) ? 1 : 0;
  EXPECT_EQ(accepted, 32);
  EXPECT_EQ(q.ElementsAvailable(), 32);
  int v = -1;
  ASSERT_TRUE(q.Pop(v));
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(q.Push(99));
  EXPECT_FALSE(q.Push(100));
  for (int i = 1; i < 32; ++i)
  {
    ASSERT_TRUE(q.Pop(v));
    EXPECT_EQ(v, i);
  }
  ASSERT_TRUE(q.Pop(v));
  EXPECT_EQ(v, 99);
  EXPECT_FALSE(q.Pop(v));
}

TEST(DisplayDecimator, PeriodsBySpeed)
{
  const struct
  {
    int speed;
    int period;
    double ms;
  } cases[] = {{0, 96, 2}, {1, 240, 5}, {2, 480, 10}, {3, 960, 20}, {4, 2400, 50}, {5, 4800, 100}, {6, 480, 10}, {9, 480, 10}};
  for (const auto& c : cases)
  {
    CDisplayDecimator d;
    d.Setup(c.speed, 6, 48000.0);
    EXPECT_EQ(d.mPeriod, c.period) << c.speed;
    EXPECT_EQ(d.mPeriodMs, c.ms) << c.speed;
    EXPECT_EQ(CDisplayDecimator::PeriodMsFor(c.speed), c.ms) << c.speed;
    EXPECT_EQ(d.IsInfinite(c.speed), c.speed == 6);
  }
}

// One record per period once the first (empty) period has passed, at any processing rate;
// spectra one record per 4096 processing samples. Drained every 20 ms as the editor does.
TEST(DisplaySenders, RecordsPerSecond)
{
  for (int factor : {1, 2, 8})
    for (int speed : {0, 2, 5})
    {
      const double rate = 48000.0 * factor;
      CDisplayDecimator dl, dh;
      dl.Setup(speed, 6, rate);
      dh.Setup(speed, 6, rate);
      LevelSender level;
      HistoSender histo;
      SpectrumSender spectrum;
      uint8_t levelReset = 0, histoReset = 0;
      RecordingDelegate ed;
      const int seconds = 2;
      const int n = static_cast<int>(rate) * seconds;
      const int drainEvery = static_cast<int>(0.02 * rate);
      for (int i = 0; i < n; ++i)
      {
        DisplayLevelStep(dl, level, levelReset, 4, static_cast<float>(rate), true, 0.5, 0.25, 0.9);
        DisplayLevelStep(dh, histo, histoReset, 11, static_cast<float>(rate), false, 0.5, 0.25, 0.9);
        spectrum.PushSpectrumSample(7, static_cast<float>(rate), 0.1, 0.2);
        if (i % drainEvery == drainEvery - 1)
        {
          level.TransmitData(ed);
          histo.TransmitData(ed);
          spectrum.TransmitData(ed);
        }
      }
      int nLevel = 0, nHisto = 0, nSpec = 0;
      for (const auto& m : ed.msgs)
      {
        EXPECT_EQ(m.msgTag, 0);
        if (m.ctrlTag == 4)
        {
          ++nLevel;
          EXPECT_EQ(m.size, 52);
        }
        else if (m.ctrlTag == 11)
        {
          ++nHisto;
          EXPECT_EQ(m.size, 44);
        }
        else if (m.ctrlTag == 7)
        {
          ++nSpec;
          EXPECT_EQ(m.size, 32800);
        }
      }
      const int periods = n / dl.mPeriod;
      EXPECT_EQ(nLevel, periods - 1) << factor << " " << speed;
      EXPECT_EQ(nHisto, periods - 1) << factor << " " << speed;
      EXPECT_EQ(nSpec, (n - 1) / 4096) << factor;
      // Per second of host time the level display gets 1000 / period-ms records.
      EXPECT_NEAR((nLevel + 1) / static_cast<double>(seconds), 1000.0 / dl.mPeriodMs, 1.0);
    }
}

TEST(DisplaySenders, ChannelOrderRateAndResetFlag)
{
  CDisplayDecimator dl, dh;
  dl.Setup(0, 6, 48000.0); // 96-sample periods
  dh.Setup(0, 6, 48000.0);
  LevelSender level;
  HistoSender histo;
  uint8_t levelReset = 1, histoReset = 0;
  RecordingDelegate ed;
  auto run = [&](int samples, double in, double out, double gain) {
    for (int i = 0; i < samples; ++i)
    {
      DisplayLevelStep(dl, level, levelReset, 4, 96000.0f, true, in, out, gain);
      DisplayLevelStep(dh, histo, histoReset, 11, 96000.0f, false, in, out, gain);
    }
  };
  run(96, 0.5, 0.25, 0.8); // first period end: nothing sent, pending reset cleared
  EXPECT_EQ(levelReset, 0);
  level.TransmitData(ed);
  EXPECT_TRUE(ed.msgs.empty());
  run(96, 0.1, 0.7, 0.6);
  histoReset = 1;
  run(96, 0.1, 0.7, 0.6);
  level.TransmitData(ed);
  histo.TransmitData(ed);
  ASSERT_EQ(ed.msgs.size(), 4u);
  const auto l0 = ed.As<LevelDisplayRecord>(0);
  EXPECT_EQ(l0.ctrlTag, 4);
  EXPECT_EQ(l0.nChans, 5);
  EXPECT_EQ(l0.nValues, 1);
  EXPECT_EQ(l0.constant, 1);
  EXPECT_EQ(l0.sampleRate, 96000.0f);
  EXPECT_EQ(l0.reset, 0); // the pending flag went with the empty first period
  // The first record carries the first period (the sample that ends a period already belongs
  // to the next one).
  EXPECT_FLOAT_EQ(l0.vals[0][0], 0.25f); // output level
  EXPECT_FLOAT_EQ(l0.vals[1][0], 0.5f);  // input level
  EXPECT_FLOAT_EQ(l0.vals[2][0], 0.8f);  // gain minimum
  EXPECT_EQ(l0.vals[3][0], 0.0f);
  EXPECT_EQ(l0.trailing, -1);
  const auto h1 = ed.As<LoudnessDistRecord>(3);
  EXPECT_EQ(h1.ctrlTag, 11);
  EXPECT_EQ(h1.reset, 1);
  EXPECT_FLOAT_EQ(h1.vals[0][0], 0.5f); // input (the second period began with the last 0.5 sample)
  EXPECT_FLOAT_EQ(h1.vals[2][0], 0.6f); // gain
  EXPECT_FLOAT_EQ(h1.vals[1][0], 0.7f); // output
  EXPECT_EQ(histoReset, 0);
}

TEST(DisplaySenders, FullQueueDropsAndRestartsTheRecord)
{
  SpectrumSender s;
  RecordingDelegate ed;
  // Six records' worth with no draining: four fit, the rest are dropped.
  for (int i = 0; i < 6 * 4096 + 1; ++i)
    s.PushSpectrumSample(8, 48000.0f, i, -i);
  EXPECT_EQ(s.ElementsAvailable(), 4);
  EXPECT_EQ(s.GetFillCount(), 1);
  s.TransmitData(ed);
  ASSERT_EQ(ed.msgs.size(), 4u);
  for (size_t r = 0; r < 4; ++r)
  {
    const auto& m = ed.msgs[r];
    SpectrumRecord rec;
    std::memcpy(&rec, m.bytes.data(), sizeof(rec));
    EXPECT_EQ(rec.ctrlTag, 8);
    EXPECT_EQ(rec.nValues, 4096);
    EXPECT_EQ(rec.reset, 0);
    // 4096 consecutive samples per record.
    EXPECT_EQ(rec.vals[0][0], static_cast<float>(4096 * r));
    EXPECT_EQ(rec.vals[1][4095], -static_cast<float>(4096 * r + 4095));
  }
}

TEST(DisplaySenders, RunsSendWhatSampleStepsSend)
{
  // The run forms against the per-sample steps, over runs of several lengths crossing period
  // ends and record ends, with random levels (and a NaN) and a reset flag raised mid-way.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int n = 20000;
  std::vector<double> in(n), out(n), gain(n), s0(n), s1(n);
  for (int i = 0; i < n; ++i)
  {
    in[i] = u(rng);
    out[i] = u(rng) * 0.5;
    gain[i] = 1.0 - u(rng) * 0.3;
    s0[i] = u(rng) - 0.5;
    s1[i] = u(rng) * 1e-3;
  }
  in[777] = std::nan("");
  // Silent stretches with zeros of both signs (a fold in lanes must keep the zero the plain fold
  // keeps), the gain reaching zero in one of them.
  for (int i = 9000; i < 12000; ++i)
  {
    in[i] = i % 3 ? 0.0 : -0.0;
    out[i] = i < 10500 ? 0.0 : -0.0;
    gain[i] = i >= 10000 && i < 11000 ? (i % 7 ? 0.0 : -0.0) : gain[i];
  }
  const int runs[] = {1, 64, 7, 300, 96, 5000, 2, 95};
  for (const int speed : {0, 2, 5})
  {
    SCOPED_TRACE("speed " + std::to_string(speed));
    CDisplayDecimator stepD, runD;
    stepD.Setup(speed, 6, 48000.0);
    runD.Setup(speed, 6, 48000.0);
    LevelSender stepS, runS;
    SpectrumSender stepSpec, runSpec;
    uint8_t stepReset = 0, runReset = 0;
    RecordingDelegate stepEd, runEd;
    int at = 0;
    for (int k = 0; at < n; ++k)
    {
      const int len = std::min(runs[k % 8], n - at);
      if (k == 5)
        stepReset = runReset = 1;
      for (int i = at; i < at + len; ++i)
      {
        DisplayLevelStep(stepD, stepS, stepReset, 4, 48000.0f, true, in[i], out[i], gain[i]);
        stepSpec.PushSpectrumSample(7, 48000.0f, s0[i], s1[i]);
      }
      DisplayLevelRun(runD, runS, runReset, 4, 48000.0f, true, &in[at], &out[at], &gain[at], len);
      runSpec.PushSpectrumRun(7, 48000.0f, &s0[at], &s1[at], len);
      at += len;
      stepS.TransmitData(stepEd);
      runS.TransmitData(runEd);
      stepSpec.TransmitData(stepEd);
      runSpec.TransmitData(runEd);
      ASSERT_EQ(stepReset, runReset);
      ASSERT_EQ(stepD.mCounter, runD.mCounter);
      ASSERT_EQ(stepS.GetFillCount(), runS.GetFillCount());
      ASSERT_EQ(stepSpec.GetFillCount(), runSpec.GetFillCount());
    }
    ASSERT_EQ(stepEd.msgs.size(), runEd.msgs.size());
    EXPECT_GT(stepEd.msgs.size(), 4u);
    for (size_t m = 0; m < stepEd.msgs.size(); ++m)
      EXPECT_EQ(stepEd.msgs[m].bytes, runEd.msgs[m].bytes) << m;
    EXPECT_EQ(std::memcmp(stepD.mAggregates, runD.mAggregates, sizeof stepD.mAggregates), 0);
    EXPECT_EQ(std::memcmp(stepD.mResults, runD.mResults, sizeof stepD.mResults), 0);
    EXPECT_EQ(std::memcmp(&stepSpec.GetRecord(), &runSpec.GetRecord(), sizeof(SpectrumRecord)), 0);
  }
}

TEST(DisplaySenders, TwoSpectraInOnePassSendWhatEachSends)
{
  // Two spectrum senders pushed together against each pushed on its own: runs of many lengths,
  // records filling up mid-run, and senders filled alike or one a few samples ahead (never alike).
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int n = 20000;
  std::vector<double> ch[4];
  for (auto& v : ch)
  {
    v.resize(n);
    for (double& x : v)
      x = u(rng);
  }
  const int runs[] = {64, 1, 300, 7, 64, 4096, 33, 64};
  for (const int ahead : {0, 5})
  {
    SCOPED_TRACE("ahead " + std::to_string(ahead));
    SpectrumSender ownA, ownB, pairA, pairB;
    RecordingDelegate ownEd, pairEd;
    for (int i = 0; i < ahead; ++i)
    {
      ownB.PushSpectrumSample(8, 48000.0f, 0.25, -0.25);
      pairB.PushSpectrumSample(8, 48000.0f, 0.25, -0.25);
    }
    int at = 0;
    for (int k = 0; at < n; ++k)
    {
      const int len = std::min(runs[k % 8], n - at);
      ownA.PushSpectrumRun(7, 48000.0f, &ch[0][at], &ch[1][at], len);
      ownB.PushSpectrumRun(8, 48000.0f, &ch[2][at], &ch[3][at], len);
      pairA.PushSpectrumRuns(7, 48000.0f, &ch[0][at], &ch[1][at], pairB, 8, &ch[2][at], &ch[3][at], len);
      at += len;
      for (SpectrumSender* s : {&ownA, &ownB})
        s->TransmitData(ownEd);
      for (SpectrumSender* s : {&pairA, &pairB})
        s->TransmitData(pairEd);
      ASSERT_EQ(ownA.GetFillCount(), pairA.GetFillCount());
      ASSERT_EQ(ownB.GetFillCount(), pairB.GetFillCount());
    }
    ASSERT_EQ(ownEd.msgs.size(), pairEd.msgs.size());
    EXPECT_GT(ownEd.msgs.size(), 6u);
    for (size_t m = 0; m < ownEd.msgs.size(); ++m)
      EXPECT_EQ(ownEd.msgs[m].bytes, pairEd.msgs[m].bytes) << m;
    EXPECT_EQ(std::memcmp(&ownA.GetRecord(), &pairA.GetRecord(), sizeof(SpectrumRecord)), 0);
    EXPECT_EQ(std::memcmp(&ownB.GetRecord(), &pairB.GetRecord(), sizeof(SpectrumRecord)), 0);
  }
}

TEST(DisplaySenders, TwoDisplaysOnOneFoldSendWhatEachSends)
{
  // The paired run against each display's own run, for decimators in step, one that starts a few
  // samples into its period (never in step), and one that comes into step after a restart; with a
  // reset flag on one display mid-way.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int n = 12000;
  std::vector<double> in(n), out(n), gain(n);
  for (int i = 0; i < n; ++i)
  {
    in[i] = u(rng);
    out[i] = u(rng) * 0.5;
    gain[i] = 1.0 - u(rng) * 0.3;
  }
  const int runs[] = {1, 64, 7, 300, 96, 2000, 2, 95};
  for (const int offset : {0, 3, -1})
  {
    SCOPED_TRACE("offset " + std::to_string(offset));
    CDisplayDecimator ownD[2], pairD[2];
    LevelSender ownS[2], pairS[2];
    uint8_t ownReset[2] = {}, pairReset[2] = {};
    RecordingDelegate ownEd[2], pairEd[2];
    for (CDisplayDecimator* d : {&ownD[0], &ownD[1], &pairD[0], &pairD[1]})
      d->Setup(1, 6, 48000.0);
    ownD[1].mCounter = pairD[1].mCounter = std::max(0, offset);
    int at = 0;
    for (int k = 0; at < n; ++k)
    {
      const int len = std::min(runs[k % 8], n - at);
      if (k == 5)
        ownReset[1] = pairReset[1] = 1;
      if (k == 9 && offset < 0) // the second display restarts at the first one's place
        for (auto* d : {ownD, pairD})
          d[1] = d[0];
      DisplayLevelRun(ownD[0], ownS[0], ownReset[0], 4, 48000.0f, true, &in[at], &out[at], &gain[at], len);
      DisplayLevelRun(ownD[1], ownS[1], ownReset[1], 11, 48000.0f, false, &in[at], &out[at], &gain[at], len);
      DisplayLevelRuns(pairD[0], pairS[0], pairReset[0], 4, true, pairD[1], pairS[1], pairReset[1], 11, false,
                       48000.0f, &in[at], &out[at], &gain[at], len);
      at += len;
      for (int d = 0; d < 2; ++d)
      {
        ownS[d].TransmitData(ownEd[d]);
        pairS[d].TransmitData(pairEd[d]);
        ASSERT_EQ(ownReset[d], pairReset[d]);
        ASSERT_EQ(ownD[d].mCounter, pairD[d].mCounter);
        ASSERT_EQ(std::memcmp(ownD[d].mAggregates, pairD[d].mAggregates, sizeof ownD[d].mAggregates), 0);
        ASSERT_EQ(std::memcmp(ownD[d].mResults, pairD[d].mResults, sizeof ownD[d].mResults), 0);
      }
    }
    for (int d = 0; d < 2; ++d)
    {
      ASSERT_EQ(ownEd[d].msgs.size(), pairEd[d].msgs.size());
      EXPECT_GT(ownEd[d].msgs.size(), 4u);
      for (size_t m = 0; m < ownEd[d].msgs.size(); ++m)
        EXPECT_EQ(ownEd[d].msgs[m].bytes, pairEd[d].msgs[m].bytes) << d << " " << m;
    }
  }
}

TEST(DisplaySenders, PairLevelsMadeInTheFoldSendWhatTheirValuesSend)
{
  // The level values made from two channels in the displays' pass (the larger peak, the smaller
  // gain times the ratio, with and without the limiter's smaller gain; without the ratio, as a
  // ratio of ones gives) against the same values made first per sample with std::max and
  // std::min: peaks with ties and zeros, gains with ties, over runs of many lengths, two displays
  // in step and one a few samples into its period.
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int n = 6000;
  std::vector<double> ch[9];
  for (auto& v : ch)
    v.resize(n);
  for (int i = 0; i < n; ++i)
  {
    const bool quiet = (i / 700) % 3 == 1, tie = i % 5 == 0;
    for (int c = 0; c < 4; ++c)
      ch[c][i] = quiet ? 0.0 : u(rng);
    if (tie)
      ch[1][i] = ch[0][i];
    for (int c = 4; c < 9; ++c)
      ch[c][i] = 1.0 - 0.5 * u(rng);
    if (tie)
      ch[5][i] = ch[4][i];
  }
  const SPairLevelInputs inputs{ch[0].data(), ch[1].data(), ch[2].data(), ch[3].data(), ch[4].data(),
                                ch[5].data(), ch[6].data(), ch[7].data(), ch[8].data()};
  const int runs[] = {1, 64, 7, 300, 8, 64, 3, 95};
  struct SForm
  {
    bool limiter, ratio;
  };
  for (const SForm form : {SForm{false, true}, SForm{true, true}, SForm{false, false}, SForm{true, false}})
    for (const int offset : {0, 3})
    {
      const bool limiter = form.limiter;
      SCOPED_TRACE(std::string(limiter ? "limiter" : "no limiter") + (form.ratio ? "" : ", no ratio") + ", offset " +
                   std::to_string(offset));
      std::vector<double> in(n), out(n), gain(n);
      const std::vector<double> ones(n, 1.0);
      const std::vector<double>& ratio = form.ratio ? ch[6] : ones;
      for (int i = 0; i < n; ++i)
      {
        in[i] = std::max(ch[0][i], ch[1][i]);
        out[i] = std::max(ch[2][i], ch[3][i]);
        gain[i] = limiter ? std::min(ch[4][i], ch[5][i]) * std::min(ch[7][i], ch[8][i]) * ratio[i]
                          : std::min(ch[4][i], ch[5][i]) * ratio[i];
      }
      CDisplayDecimator arrD[2], pairD[2];
      LevelSender arrS[2], pairS[2];
      uint8_t arrReset[2] = {}, pairReset[2] = {};
      RecordingDelegate arrEd[2], pairEd[2];
      for (CDisplayDecimator* d : {&arrD[0], &arrD[1], &pairD[0], &pairD[1]})
        d->Setup(0, 6, 48000.0);
      arrD[1].mCounter = pairD[1].mCounter = offset;
      int at = 0;
      for (int k = 0; at < n; ++k)
      {
        const int len = std::min(runs[k % 8], n - at);
        DisplayLevelRuns(arrD[0], arrS[0], arrReset[0], 4, true, arrD[1], arrS[1], arrReset[1], 11, false, 48000.0f,
                         &in[at], &out[at], &gain[at], len);
        SPairLevelInputs from = inputs;
        for (const double** p : {&from.in0, &from.in1, &from.out0, &from.out1, &from.gain0, &from.gain1, &from.ratio,
                                 &from.limiter0, &from.limiter1})
          *p += at;
        auto pairRuns = [&](const auto& src) {
          DisplayLevelRuns(pairD[0], pairS[0], pairReset[0], 4, true, pairD[1], pairS[1], pairReset[1], 11, false,
                           48000.0f, src, len);
        };
        if (!form.ratio)
          from.ratio = nullptr; // not read
        if (limiter && form.ratio)
          pairRuns(SPairLevels<true>{from});
        else if (form.ratio)
          pairRuns(SPairLevels<false>{from});
        else if (limiter)
          pairRuns(SPairLevels<true, false>{from});
        else
          pairRuns(SPairLevels<false, false>{from});
        at += len;
        for (int d = 0; d < 2; ++d)
        {
          arrS[d].TransmitData(arrEd[d]);
          pairS[d].TransmitData(pairEd[d]);
          ASSERT_EQ(arrD[d].mCounter, pairD[d].mCounter);
          ASSERT_EQ(std::memcmp(arrD[d].mAggregates, pairD[d].mAggregates, sizeof arrD[d].mAggregates), 0) << at;
          ASSERT_EQ(std::memcmp(arrD[d].mResults, pairD[d].mResults, sizeof arrD[d].mResults), 0) << at;
        }
      }
      for (int d = 0; d < 2; ++d)
      {
        ASSERT_EQ(arrEd[d].msgs.size(), pairEd[d].msgs.size());
        EXPECT_GT(arrEd[d].msgs.size(), 4u);
        for (size_t m = 0; m < arrEd[d].msgs.size(); ++m)
          EXPECT_EQ(arrEd[d].msgs[m].bytes, pairEd[d].msgs[m].bytes) << d << " " << m;
      }
    }
}

// One producer and one consumer thread: records arrive whole and in order; the producer
// never waits (full queues drop).
TEST(SenderQueue, ProducerAndConsumerThreads)
{
  iplug::ISender<LevelDisplayRecord, 32> sender;
  constexpr int kRecords = 200000;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    LevelDisplayRecord r;
    for (int i = 0; i < kRecords; ++i)
    {
      r.ctrlTag = i;
      for (int c = 0; c < 5; ++c)
        r.vals[c][0] = static_cast<float>(i);
      sender.PushData(r);
    }
    done = true;
  });
  int last = -1, received = 0;
  bool intact = true, ordered = true;
  LevelDisplayRecord r;
  while (!done || sender.ElementsAvailable() > 0)
  {
    while (sender.PopData(r))
    {
      ++received;
      ordered = ordered && r.ctrlTag > last;
      last = r.ctrlTag;
      for (int c = 0; c < 5; ++c)
        intact = intact && r.vals[c][0] == static_cast<float>(r.ctrlTag);
    }
  }
  producer.join();
  EXPECT_TRUE(ordered);
  EXPECT_TRUE(intact);
  EXPECT_GT(received, 0);
  EXPECT_LE(received, kRecords);
}

TEST(DisplaySenders, PairedSpectraInFoursConvertAsEachSample)
{
  // The paired push converts four values of each channel at a time: against per-sample pushes,
  // values whose float rounding differs (halfway cases, beyond the float range, below its
  // smallest, NaN, zeros of both signs) at every place of runs of lengths around multiples of four.
  const double special[] = {1.0 + 0x1p-24, 1.0 + 0x1p-23 + 0x1p-24, -(1.0 + 0x1p-24), 3.5e38, -3.5e38, 1e-46,
                            -1e-46, 0x1p-149, 0x1p-150, NAN, -0.0, 0.0, INFINITY, -INFINITY, 0.1, 1.0 / 3.0};
  const int specials = static_cast<int>(std::size(special));
  const int lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 31, 32, 33, 63, 64};
  for (const int len : lengths)
    for (int shift = 0; shift < 3; ++shift)
    {
      SCOPED_TRACE("length " + std::to_string(len) + ", shift " + std::to_string(shift));
      std::vector<double> ch[4];
      for (int c = 0; c < 4; ++c)
        for (int i = 0; i < len; ++i)
          ch[c].push_back(special[(i * 5 + c * 3 + shift) % specials]);
      SpectrumSender pairA, pairB, ownA, ownB;
      for (int rep = 0; rep < 3; ++rep)
      {
        pairA.PushSpectrumRuns(7, 48000.0f, ch[0].data(), ch[1].data(), pairB, 8, ch[2].data(), ch[3].data(), len);
        for (int i = 0; i < len; ++i)
        {
          ownA.PushSpectrumSample(7, 48000.0f, ch[0][i], ch[1][i]);
          ownB.PushSpectrumSample(8, 48000.0f, ch[2][i], ch[3][i]);
        }
        ASSERT_EQ(pairA.GetFillCount(), ownA.GetFillCount());
        ASSERT_EQ(pairB.GetFillCount(), ownB.GetFillCount());
        const int filled = ownA.GetFillCount();
        for (int c = 0; c < 2; ++c)
        {
          ASSERT_EQ(std::memcmp(pairA.GetRecord().vals[c], ownA.GetRecord().vals[c], filled * sizeof(float)), 0) << c;
          ASSERT_EQ(std::memcmp(pairB.GetRecord().vals[c], ownB.GetRecord().vals[c], filled * sizeof(float)), 0) << c;
        }
      }
    }
}

TEST(DisplayDecimator, InStepIsTheSlotwiseComparison)
{
  // The in-step check against period, place and every aggregate compared with ==: zeros of
  // either sign are alike, NaN never is, and each slot and the place count.
  struct SCase
  {
    const char* what;
    int slot;         // aggregate set in the second (-1: none)
    double mine, its; // the slot's values in the first and the second
    int counter, period;
  };
  const SCase cases[] = {{"alike", -1, 0.0, 0.0, 0, 0},
                         {"zeros of both signs", 0, 0.0, -0.0, 0, 0},
                         {"-0 gain", 2, -0.0, 0.0, 0, 0},
                         {"NaN in both", 1, NAN, NAN, 0, 0},
                         {"level differs", 0, 0.5, 0.25, 0, 0},
                         {"output differs", 1, 0.5, 0.25, 0, 0},
                         {"gain differs", 2, 0.5, 0.25, 0, 0},
                         {"fourth slot", 3, 0.0, 1e-300, 0, 0},
                         {"fifth slot", 4, 0.0, -1.0, 0, 0},
                         {"fifth slot NaN", 4, NAN, NAN, 0, 0},
                         {"place", -1, 0.0, 0.0, 1, 0},
                         {"period", -1, 0.0, 0.0, 0, 1}};
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    CDisplayDecimator a, b;
    a.Setup(1, 6, 48000.0);
    b.Setup(1, 6, 48000.0);
    a.mCounter = b.mCounter = 17;
    for (int k = 0; k < CDisplayDecimator::kSlots; ++k)
      a.mAggregates[k] = b.mAggregates[k] = 0.125 * k;
    if (c.slot >= 0)
    {
      a.mAggregates[c.slot] = c.mine;
      b.mAggregates[c.slot] = c.its;
    }
    b.mCounter += c.counter;
    b.mPeriod += c.period;
    const bool want = a.mPeriod == b.mPeriod && a.mCounter == b.mCounter &&
                      std::equal(a.mAggregates, a.mAggregates + CDisplayDecimator::kSlots, b.mAggregates);
    EXPECT_EQ(b.InStepWith(a), want);
    EXPECT_EQ(a.InStepWith(b), want);
    // Following takes the place and aggregates bit for bit.
    b.FollowStep(a, true);
    EXPECT_EQ(b.mCounter, a.mCounter);
    EXPECT_EQ(std::memcmp(b.mAggregates, a.mAggregates, sizeof a.mAggregates), 0);
    EXPECT_EQ(std::memcmp(b.mResults, a.mResults, sizeof a.mResults), 0);
  }
}

TEST(DisplayDecimator, RunFoldsGiveTheStepsAggregates)
{
  // Runs folding four samples at a time (largest and smallest across lanes) against per-sample
  // steps, bit for bit: signals whose extremes sit in each lane, ties of +0 and -0 (the aggregates
  // starting at either zero), NaN levels, and negative gains, over runs of many lengths; the
  // slots past the three aggregates (spare) are left as they are.
  struct SCase
  {
    const char* what;
    double start[3]; // the aggregates before the first run
    int kind;
    double spare = 0.0;
  };
  const SCase cases[] = {{"random", {0.0, 0.0, 1.0}, 0},     {"zeros", {0.0, 0.0, 1.0}, 1},
                         {"zeros from -0", {-0.0, -0.0, -0.0}, 1}, {"NaN levels", {0.0, 0.0, 1.0}, 2},
                         {"negatives", {-1.0, -2.0, 0.0}, 3},  {"NaN start", {NAN, NAN, NAN}, 0},
                         {"spare slots kept", {0.0, 0.0, 1.0}, 0, 0.375}};
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int lengths[] = {8, 9, 12, 15, 16, 31, 32, 33, 64, 5, 1};
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    const int n = 4000;
    std::vector<double> v[3];
    for (auto& x : v)
      x.resize(n);
    for (int i = 0; i < n; ++i)
      for (int s = 0; s < 3; ++s)
      {
        double x = u(rng);
        if (c.kind == 1)
          x = (i + s) % 3 == 0 ? -0.0 : 0.0;
        else if (c.kind == 2 && s < 2 && i % 5 == 1)
          x = NAN;
        else if (c.kind == 3)
          x = -x;
        v[s][i] = x;
      }
    CDisplayDecimator run, step;
    run.Setup(2, 6, 48000.0); // 10 ms periods
    step.Setup(2, 6, 48000.0);
    for (CDisplayDecimator* d : {&run, &step})
    {
      std::copy(c.start, c.start + 3, d->mAggregates);
      d->mAggregates[3] = d->mAggregates[4] = c.spare;
    }
    int ends = 0, stepEnds = 0;
    for (int at = 0, r = 0; at < n; ++r)
    {
      const int len = std::min(lengths[r % std::size(lengths)], n - at);
      run.Run(&v[0][at], &v[1][at], &v[2][at], len, [&]() { ++ends; });
      for (int i = at; i < at + len; ++i)
        stepEnds += step.Step(v[0][i], v[1][i], v[2][i]) ? 1 : 0;
      at += len;
      ASSERT_EQ(run.mCounter, step.mCounter);
      ASSERT_EQ(std::memcmp(run.mAggregates, step.mAggregates, sizeof run.mAggregates), 0) << at;
      ASSERT_EQ(std::memcmp(run.mResults, step.mResults, sizeof run.mResults), 0) << at;
    }
    EXPECT_EQ(ends, stepEnds);
  }
}
