#pragma once
// Lock-free single-producer single-consumer queues from the audio thread to the editor, and
// the buffer senders that fill display records before queueing them.

#include "platform/iplug/ISenderData.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

namespace iplug
{

// SLOTS slots, one always left free: at most SLOTS - 1 elements wait. Push never blocks and
// never allocates; a push into a full queue drops the element.
template <typename T, int SLOTS>
class ISPSCQueue
{
  static_assert(SLOTS >= 2, "one slot always stays free");

public:
  ISPSCQueue() : mSlots(new T[SLOTS]()) {}

  bool Push(const T& v)
  {
    const int w = mWrite.load(std::memory_order_relaxed);
    const int next = (w + 1) % SLOTS;
    if (next == mRead.load(std::memory_order_acquire))
      return false;
    mSlots[w] = v;
    mWrite.store(next, std::memory_order_release);
    return true;
  }

  bool Pop(T& v)
  {
    const int r = mRead.load(std::memory_order_relaxed);
    if (r == mWrite.load(std::memory_order_acquire))
      return false;
    v = mSlots[r];
    mRead.store((r + 1) % SLOTS, std::memory_order_release);
    return true;
  }

  int ElementsAvailable() const
  {
    const int n = mWrite.load(std::memory_order_acquire) - mRead.load(std::memory_order_acquire);
    return n < 0 ? n + SLOTS : n;
  }

  static constexpr int Capacity() { return SLOTS - 1; }

private:
  std::unique_ptr<T[]> mSlots;
  std::atomic<int> mRead{0};
  std::atomic<int> mWrite{0};
};

// A queue of records of type T with QUEUE_SIZE usable slots.
template <typename T, int QUEUE_SIZE>
class ISender
{
public:
  ISender() : mScratch(new T()) {}

  // Audio thread.
  bool PushData(const T& d) { return mQueue.Push(d); }

  // Main thread: hands every waiting record to the delegate's SendControlMsgFromDelegate
  // with the record's control tag, message tag 0 and the record size. Returns the count.
  template <class Delegate>
  int TransmitData(Delegate& delegate)
  {
    int n = 0;
    while (mQueue.Pop(*mScratch))
    {
      delegate.SendControlMsgFromDelegate(mScratch->ctrlTag, 0, static_cast<int>(sizeof(T)), mScratch.get());
      ++n;
    }
    return n;
  }

  // Main thread: pops one record, or returns false.
  bool PopData(T& d) { return mQueue.Pop(d); }
  int ElementsAvailable() const { return mQueue.ElementsAvailable(); }
  static constexpr int Capacity() { return QUEUE_SIZE; }

private:
  ISPSCQueue<T, QUEUE_SIZE + 1> mQueue;
  std::unique_ptr<T> mScratch; // the main thread's copy of a popped record
};

// Sender of MAXNC channels of MAXBUF values per record; holds the record being filled and how
// many value positions of it are filled.
template <int MAXNC = 1, int QUEUE_SIZE = 64, int MAXBUF = 1>
class IBufferSender : public ISender<ISenderDataExt<MAXNC, MAXBUF>, QUEUE_SIZE>
{
public:
  using Record = ISenderDataExt<MAXNC, MAXBUF>;

  IBufferSender() : mRecord(new Record()) {}

  // Level displays: at a period end, sends the record when anything is in it (the fill count
  // restarts even when the queue is full and the record is dropped).
  void SendPending(int ctrlTag, float rate, uint8_t reset)
  {
    if (mFillCount <= 0)
      return;
    WriteHeader(ctrlTag, rate, reset);
    this->PushData(*mRecord);
    mFillCount = 0;
  }

  // Writes one value per channel (the first count channels) at the fill position.
  void AppendPoint(const double* values, int count)
  {
    if (mFillCount >= MAXBUF)
      mFillCount = MAXBUF - 1;
    const int n = count < MAXNC ? count : MAXNC;
    for (int c = 0; c < n; ++c)
      mRecord->vals[c][mFillCount] = static_cast<float>(values[c]);
    ++mFillCount;
  }

  // Spectra: sends the record once it is full, then stores this sample's two channel values.
  void PushSpectrumSample(int ctrlTag, float rate, double v0, double v1)
  {
    if (mFillCount >= MAXBUF)
    {
      WriteHeader(ctrlTag, rate, 0);
      this->PushData(*mRecord);
      mFillCount = 0;
    }
    mRecord->vals[0][mFillCount] = static_cast<float>(v0);
    if (MAXNC > 1)
      mRecord->vals[MAXNC > 1 ? 1 : 0][mFillCount] = static_cast<float>(v1);
    ++mFillCount;
  }

  // PushSpectrumSample for n samples of the two channels.
  void PushSpectrumRun(int ctrlTag, float rate, const double* v0, const double* v1, int n)
  {
    int i = 0;
    while (i < n)
    {
      if (mFillCount >= MAXBUF)
      {
        WriteHeader(ctrlTag, rate, 0);
        this->PushData(*mRecord);
        mFillCount = 0;
      }
      const int k = n - i < MAXBUF - mFillCount ? n - i : MAXBUF - mFillCount;
      float* d0 = mRecord->vals[0] + mFillCount;
      float* d1 = mRecord->vals[MAXNC > 1 ? 1 : 0] + mFillCount;
      for (int j = 0; j < k; ++j)
        d0[j] = static_cast<float>(v0[i + j]);
      if (MAXNC > 1)
        for (int j = 0; j < k; ++j)
          d1[j] = static_cast<float>(v1[i + j]);
      mFillCount += k;
      i += k;
    }
  }

  // PushSpectrumRun of this sender and of o over the same n samples; while both are filled alike
  // and the run fits in their records, in one pass.
  void PushSpectrumRuns(int ctrlTag, float rate, const double* v0, const double* v1, IBufferSender& o, int oCtrlTag,
                        const double* w0, const double* w1, int n)
  {
    if (mFillCount != o.mFillCount || n > MAXBUF - mFillCount)
    {
      PushSpectrumRun(ctrlTag, rate, v0, v1, n);
      o.PushSpectrumRun(oCtrlTag, rate, w0, w1, n);
      return;
    }
    constexpr int kSecond = MAXNC > 1 ? 1 : 0;
    float* a0 = mRecord->vals[0] + mFillCount;
    float* a1 = mRecord->vals[kSecond] + mFillCount;
    float* b0 = o.mRecord->vals[0] + mFillCount;
    float* b1 = o.mRecord->vals[kSecond] + mFillCount;
    // Four values of each channel at a time (the same conversions), then the rest one by one.
    int j = 0;
    if (MAXNC > 1)
      for (; j + 4 <= n; j += 4)
      {
        ConvertFour(v0 + j, a0 + j);
        ConvertFour(w0 + j, b0 + j);
        ConvertFour(v1 + j, a1 + j);
        ConvertFour(w1 + j, b1 + j);
      }
    for (; j < n; ++j)
    {
      a0[j] = static_cast<float>(v0[j]);
      b0[j] = static_cast<float>(w0[j]);
    }
    if (MAXNC > 1)
      for (int k = n & ~3; k < n; ++k)
      {
        a1[k] = static_cast<float>(v1[k]);
        b1[k] = static_cast<float>(w1[k]);
      }
    mFillCount += n;
    o.mFillCount += n;
  }

  int GetFillCount() const { return mFillCount; }
  const Record& GetRecord() const { return *mRecord; }

private:
  // to[i] = static_cast<float>(from[i]) for i 0..3.
  static __attribute__((always_inline)) inline void ConvertFour(const double* from, float* to)
  {
    typedef double D4 __attribute__((vector_size(32)));
    typedef float F4 __attribute__((vector_size(16)));
    D4 d;
    std::memcpy(&d, from, sizeof d);
    const F4 f = __builtin_convertvector(d, F4);
    std::memcpy(to, &f, sizeof f);
  }

  void WriteHeader(int ctrlTag, float rate, uint8_t reset)
  {
    mRecord->ctrlTag = ctrlTag;
    mRecord->nChans = MAXNC;
    mRecord->chanOffset = 0;
    mRecord->nValues = MAXBUF;
    mRecord->constant = 1;
    mRecord->sampleRate = rate;
    mRecord->reset = reset;
  }

  std::unique_ptr<Record> mRecord;
  int mFillCount = 0;
};

} // namespace iplug
