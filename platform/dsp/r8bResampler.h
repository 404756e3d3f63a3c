#pragma once
// Power-of-two sample-rate converter: a cascade of linear-phase Kaiser-windowed FIR stages of
// factor 2 (a sharp first stage next to the lower rate, half-band stages above it).
//
// Output is time-aligned with the input: the first samples of the filters' delay are held back,
// so a fresh resampler returns fewer samples (or none) until that delay is used up and exactly
// ratio x input count from then on. process() never allocates.

#include <memory>
#include <vector>

namespace r8b
{

enum EDSPFilterPhaseResponse
{
  fprLinearPhase = 0,
  fprMinPhase = 1 // accepted; the filters are always linear phase
};

class CDSPResampler
{
public:
  // Throws std::invalid_argument unless the rates are positive and one is the other times
  // 1, 2, 4, ..., 256, and aMaxInLen is at least 1.
  CDSPResampler(double srcSampleRate, double dstSampleRate, int aMaxInLen, double reqTransBand = 8.0,
                double reqAtten = 124.28, EDSPFilterPhaseResponse reqPhase = fprLinearPhase);
  virtual ~CDSPResampler();
  CDSPResampler(const CDSPResampler&) = delete;
  CDSPResampler& operator=(const CDSPResampler&) = delete;

  // Feeds l samples (at most the maximum input length; a longer call is refused and returns 0)
  // and returns how many output samples are ready; op0 then points at them inside the
  // resampler (or at ip0 itself when the rates are equal). Valid until the next call.
  int process(double* ip0, int l, double*& op0);
  // Back to the state after construction.
  void clear();

  int getMaxInLen() const { return mMaxInLen; }
  int getMaxOutLen() const { return mMaxOutLen; }
  // Factor between the rates (2 = twice or half the rate), 1 when equal.
  int getFactor() const { return mFactor; }
  bool isUpsampling() const { return mUp; }
  // Filter delay held back, in samples of the higher rate.
  int getDelayAtHighRate() const { return mDelayHigh; }
  // Input samples consumed before the first output sample appears.
  int getInLenBeforeOutStart() const;
  // Input samples after which the state no longer depends on what came before them (every
  // stage's history filled from them, the held-back delay used up), whatever the state was.
  int getInLenForState() const;

  // One factor-2 stage (exposed for tests).
  class CStage
  {
  public:
    CStage(const std::vector<double>& taps, bool up, int maxChunk);
    void Clear();
    // Up: writes 2n samples to out. Down: writes the outputs due and returns their count.
    int Up(const double* in, int n, double* out);
    int Down(const double* in, int n, double* out);
    int Delay() const { return mDelay; }
    int History() const { return mHistory; }
    int Length() const { return static_cast<int>(mTaps.size()); }

  private:
    std::vector<double> mTaps;
    bool mUp;
    int mDelay;     // (L - 1) / 2 at the stage's higher rate
    int mHistory;   // samples kept from call to call
    std::vector<double> mBuf;
    // Down: the samples of mBuf (or of a part of it) split by parity, for the vector loops.
    std::vector<double> mOdd, mEven;
    // Up: the two polyphase branches, trimmed of zero taps and reversed.
    std::vector<double> mPhase[2];
    int mPhaseLast[2] = {0, 0}; // index of the branch's last (oldest) tap
    bool mPhaseSymmetric[2] = {false, false};
    bool mSymmetric = false; // down: the taps read the same backwards
    int mNext = 0;              // down: chunk position of the next output's newest sample
  };

  // Taps of the factor-2 stage next to the lower rate (index 0) or of a half-band stage at
  // 2^k times the lower rate (k >= 2), for the given transition band (percent) and attenuation.
  static std::vector<double> DesignStage(int k, double transBandPct, double attenDb);

private:
  static constexpr int kChunk = 256; // input samples per pass at the lower rate
  int mFactor = 1;
  bool mUp = true;
  int mMaxInLen = 0;
  int mMaxOutLen = 0;
  int mDelayHigh = 0;
  int mSkip = 0; // up: output samples still to hold back
  std::vector<std::unique_ptr<CStage>> mStages; // in processing order
  std::vector<std::vector<double>> mScratch;    // between stages
  std::vector<double> mOut;
};

// The converter as the oversampler builds it: 8 % transition band, 124.28 dB, linear phase.
class CDSPResampler24_44k : public CDSPResampler
{
public:
  CDSPResampler24_44k(double srcSampleRate, double dstSampleRate, int aMaxInLen, double reqTransBand = 8.0,
                      double reqAtten = 124.28, EDSPFilterPhaseResponse reqPhase = fprLinearPhase)
    : CDSPResampler(srcSampleRate, dstSampleRate, aMaxInLen, reqTransBand, reqAtten, reqPhase)
  {
  }
};

} // namespace r8b
