#pragma once
// Peak-hold ballistics of one displayed value (instant attack by default, hold, then release).

#include "dsp/RelaxedAtomic.h"

#include <algorithm>
#include <cmath>
#include <cstring>

class CMeterBallistics
{
public:
  enum EState { kIdle = 0, kHolding = 1, kReleasing = 4 };

  // Times in seconds; a time of 0 gives coefficient 0 (instant).
  void Setup(double attackS, double releaseS, double holdS, int invert, double fs)
  {
    mAttack = Coef(attackS, fs);
    mRelease = Coef(releaseS, fs);
    mHoldLength = static_cast<int>(holdS * fs);
    mHoldCounter = 0;
    mValue = mMaximum = 0.0;
    mState = kIdle;
    mInvert = invert;
  }
  void Clear()
  {
    mValue = mMaximum = 0.0;
    mState = kIdle;
  }

  // The state one update changes, in plain locals for runs of updates.
  struct SState
  {
    double value, maximum;
    int counter, state;
  };
  SState Load() const { return {mValue.Get(), mMaximum.Get(), mHoldCounter, mState}; }
  void Store(const SState& s)
  {
    mValue = s.value;
    mMaximum = s.maximum;
    mHoldCounter = s.counter;
    mState = s.state;
  }

  // One update of s; returns the shown quantity (1 - value for an inverted record). Written
  // without branches on the signal (meter inputs are noisy); every value is the one the rule gives.
  double Step(SState& s, double x) const
  {
    const double a = std::fabs(x);
    const double y = mInvert == 1 ? 1.0 - std::min(a, 1.0) : a;
    s.maximum = std::max(s.maximum, y);
    const bool rising = y > s.value;
    const int before = s.counter;
    const bool holding = s.state == kHolding;
    const bool holdEnds = holding && before >= mHoldLength;
    const bool releasing = s.state == kReleasing || holdEnds;
    const double attacked = (s.value - y) * mAttack + y;
    const double released = (s.value - y) * mRelease + y;
    const double v = rising ? attacked : (releasing ? released : s.value);
    s.counter = rising ? 0 : (holding ? before + 1 : before);
    s.state = rising ? kHolding : (holdEnds ? kReleasing : s.state);
    s.value = v < 1e-8 ? 0.0 : v;
    return mInvert == 1 ? 1.0 - s.value : s.value;
  }

  // One update; returns the shown quantity.
  double Process(double x)
  {
    SState s = Load();
    const double shown = Step(s, x);
    Store(s);
    return shown;
  }

  // Process over a run of inputs, the state kept in locals; shown (when given) receives each
  // update's shown quantity.
  void ProcessBlock(const double* x, int n, double* shown)
  {
    SState s = Load();
    for (int i = 0; i < n; ++i)
    {
      const double v = Step(s, x[i]);
      if (shown)
        shown[i] = v;
    }
    Store(s);
  }

  // Whether o holds the same settings and state, bit for bit: fed the same inputs, both then
  // give the same. (The fields fill the record without padding.)
  bool SameAs(const CMeterBallistics& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }

  double Shown() const
  {
    const double v = mValue;
    return mInvert == 1 ? 1.0 - v : v;
  }
  double ShownMaximum() const
  {
    const double m = mMaximum;
    return mInvert == 1 ? 1.0 - m : m;
  }

  static double Coef(double t, double fs) { return t > 0.0 && fs > 0.0 ? std::pow(10.0, -1.0 / (t * fs)) : 0.0; }

  double mAttack = 0.0;
  double mRelease = 0.0;
  int mHoldLength = 0;
  int mHoldCounter = 0;
  // Read by the editor's idle work on the main thread.
  RelaxedAtomic<double> mValue{0.0};
  RelaxedAtomic<double> mMaximum{0.0};
  int mState = kIdle;
  int mInvert = 0;
};
static_assert(sizeof(CMeterBallistics) == 4 * sizeof(double) + 4 * sizeof(int) && sizeof(RelaxedAtomic<double>) == sizeof(double),
              "CMeterBallistics::SameAs");

// Several records over one run in lanes of four (one field per array), so that the rule runs on
// four records per vector operation; each lane gives bit for bit what CMeterBallistics::Process
// gives. The counter and state are held as one double, phase (see PhaseOf). Records with outputs
// are best added first: a group of four whose lanes all lack one writes nothing; records with
// one input best one after the other: a quiet run scans it once. A busy record with the setting
// and state of one given one of the latest four lanes, fed alike (the channels of a linked pair,
// say), runs in that one's lane.
struct SBallisticsLanes
{
  static constexpr int kMaxLanes = 32;
  // The lanes the kernel runs, filled by Run from the records that are not quiet over the run.
  // The input's transform and the shown value take one form (see the kernel): limit, offset, sign.
  double value[kMaxLanes], maximum[kMaxLanes], phase[kMaxLanes];
  double attack[kMaxLanes], release[kMaxLanes], hold[kMaxLanes];
  double limit[kMaxLanes], offset[kMaxLanes], sign[kMaxLanes];
  // A plain lane's largest |x| over the run when known, else NaN: the kernel may then take the
  // maximum from it instead of from each update.
  double top[kMaxLanes];
  const double* x[kMaxLanes];
  double* shown[kMaxLanes];
  // The records added, with their inputs and outputs; largest: see Add; busy: known not quiet.
  CMeterBallistics* record[kMaxLanes];
  const double* in[kMaxLanes];
  double* out[kMaxLanes];
  bool busy[kMaxLanes];
  double largest[kMaxLanes];
  // After Run: where record j's shown values are (out[j], or with shared twins its elder's).
  const double* shownOf[kMaxLanes];
  int records = 0;
  // After Run: lanes filled from records (busy and not twins), and with the copies that pad the
  // last group.
  int filled = 0;
  int lanes = 0;

  // A record with its n inputs and, when out is given, n outputs (the shown quantity after each
  // update); largestAbs: the largest |input| of the run when the caller knows it (NaN: not
  // known). Returns false, adding nothing, when the lanes are full.
  bool Add(CMeterBallistics& r, const double* x, double* out, double largestAbs = NAN)
  {
    return Put(r, x, out, largestAbs, false, false);
  }
  // Add for a record that may as well run with a later set (its input is no output of this one):
  // when not quiet, it fills a lane the last group would leave empty, or else moves to Run's
  // overflow set.
  bool AddSpare(CMeterBallistics& r, const double* x, double* out, double largestAbs = NAN)
  {
    return Put(r, x, out, largestAbs, true, false);
  }
  // Drops the records added from the count-th on, which must all have come by Add (as those an
  // overflow took): a set kept from run to run keeps the records it always has.
  void Keep(int count)
  {
    mMains -= records - count;
    records = count;
  }
  // Runs every record added over n inputs and writes the states back into the records; spare
  // records that find no empty lane go to overflow (when given, and not full), to be run there.
  // With shareTwins, a twin's outputs are not written: its shownOf is its elder's outputs (until
  // the next Run). A set may run again (its inputs' contents, in and largest changed between).
  void Run(int n, SBallisticsLanes* overflow = nullptr, bool shareTwins = false);

  // A record's hold counter c and state in one whole number, exact as a double: c while holding,
  // c - kPhaseStep while idle, c + kPhaseStep while releasing (|c| < 2^31 < kPhaseStep / 2). Then
  // releasing or ending its hold is phase >= hold length, holding is |phase| < kPhaseStep / 2.
  static constexpr double kPhaseStep = 1099511627776.0; // 2^40
  static double PhaseOf(int counter, int state)
  {
    const double c = counter;
    return state == CMeterBallistics::kHolding ? c : state == CMeterBallistics::kReleasing ? c + kPhaseStep : c - kPhaseStep;
  }
  static void FromPhase(double phase, CMeterBallistics& r)
  {
    const bool idle = phase < -0.5 * kPhaseStep, releasing = phase >= 0.5 * kPhaseStep;
    r.mState = idle ? CMeterBallistics::kIdle : releasing ? CMeterBallistics::kReleasing : CMeterBallistics::kHolding;
    r.mHoldCounter = static_cast<int>(idle ? phase + kPhaseStep : releasing ? phase - kPhaseStep : phase);
  }

private:
  bool Put(CMeterBallistics& r, const double* x, double* o, double largestAbs, bool isSpare, bool isBusy)
  {
    if (records >= kMaxLanes)
      return false;
    const int j = records++;
    record[j] = &r;
    in[j] = x;
    out[j] = o;
    shownOf[j] = o;
    largest[j] = largestAbs;
    busy[j] = isBusy;
    if (isSpare)
      mSpare[mSpares++] = j;
    else
      mMain[mMains++] = j;
    return true;
  }
  // Lane k from record j.
  void Fill(int k, int j);
  // Record j over a run in which the rule can change nothing but its maximum and hold counter,
  // or, for a record with attack 0 and without outputs, one whose rises leave it holding their
  // largest input with no hold ending: updates it; returns false, changing nothing, for a run
  // that is not such. Only within Run (the inputs it scanned are kept for the run).
  bool Quiet(int j, int n);
  // The lane record of j's twin (see Run), or -1; from: the records given lanes so far.
  int TwinOf(int j, int n, const int* from, int used);
  // The records added by Add and by AddSpare, in order.
  int mMain[kMaxLanes], mSpare[kMaxLanes];
  int mMains = 0, mSpares = 0;
  // The input Quiet scanned last in this run, with its largest transformed value.
  const double* mScannedX = nullptr;
  bool mScannedInvert = false;
  double mScannedTop = 0.0;
  // The two inputs TwinOf compared last in this run, and whether they were alike.
  const double* mComparedA = nullptr;
  const double* mComparedB = nullptr;
  bool mComparedAlike = false;
  // The twins whose shownOf the last Run set to their elders' outputs.
  int mShared[kMaxLanes];
  int mShareds = 0;
};

// The kernel of SBallisticsLanes::Run: every lane (lanes a multiple of 4) over n inputs.
void ProcessBallisticsLanes(SBallisticsLanes& s, int n);
// The same kernel built for baseline x86-64 whatever the processor has (tests compare the two).
void ProcessBallisticsLanesBaseline(SBallisticsLanes& s, int n);
