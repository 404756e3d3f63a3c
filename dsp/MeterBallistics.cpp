#include "dsp/MeterBallistics.h"
#include "dsp/VectorLanes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
using namespace k3lanes;

// The largest transformed input y of a run (see CMeterBallistics::Process), NaN inputs left out
// as the maximum's fold leaves them out; -inf for none. 1 - t falls as t rises (also after
// rounding), so the largest 1 - min(|x|, 1) is 1 - min(smallest |x|, 1): an inverted record needs
// only the smallest |x|, any other only the largest. Two folds of 8 inputs each (the extreme of
// values is the same in any order; a NaN never enters a fold).
template <bool kInvert> K3_LANES_INLINE double LargestInputOf(const double* x, int n)
{
  const double start = kInvert ? INFINITY : -INFINITY;
  auto fold = [](V a, V e) __attribute__((always_inline)) { return Select(kInvert ? (M)(a < e) : (M)(a > e), a, e); };
  V e0 = Splat(start), e1 = e0;
  int i = 0;
  for (; i + 16 <= n; i += 16)
  {
    e0 = fold(Abs(Load(x + i)), e0);
    e1 = fold(Abs(Load(x + i + 4)), e1);
    e0 = fold(Abs(Load(x + i + 8)), e0);
    e1 = fold(Abs(Load(x + i + 12)), e1);
  }
  for (; i + 4 <= n; i += 4)
    e0 = fold(Abs(Load(x + i)), e0);
  const V e = fold(e1, e0);
  double extreme = start;
  for (int l = 0; l < 4; ++l)
    extreme = (kInvert ? e[l] < extreme : e[l] > extreme) ? e[l] : extreme;
  for (; i < n; ++i)
  {
    const double a = std::fabs(x[i]);
    extreme = (kInvert ? a < extreme : a > extreme) ? a : extreme;
  }
  if (!kInvert)
    return extreme;
  return extreme == INFINITY ? -INFINITY : 1.0 - std::min(extreme, 1.0);
}

K3_LANES_CLONES
double LargestInput(const double* x, int n, bool invert)
{
  return invert ? LargestInputOf<true>(x, n) : LargestInputOf<false>(x, n);
}

// The index of the first input whose transformed value y is top (n for none): every vector of
// four, from the last to the first, each lane keeping the index of its latest match (so its
// first one), with no branch on the inputs (the top is as often late in a run as early); then
// the samples after the last whole vector, when no lane matched.
template <bool kInvert> K3_LANES_INLINE int FirstInputAtOf(const double* x, int n, double top)
{
  auto at = [](V a, V t) __attribute__((always_inline)) {
    return (M)((kInvert ? Splat(1.0) - Select((M)(Splat(1.0) < a), Splat(1.0), a) : a) == t);
  };
  const V t = Splat(top);
  const int whole = n / 4 * 4;
  V first = Splat(static_cast<double>(n));
  V index = V{0.0, 1.0, 2.0, 3.0} + Splat(whole - 4.0);
  int i = whole - 4;
  for (; i >= 4; i -= 8)
  {
    first = Select(at(Abs(Load(x + i)), t), index, first);
    first = Select(at(Abs(Load(x + i - 4)), t), index - Splat(4.0), first);
    index -= Splat(8.0);
  }
  if (i == 0)
    first = Select(at(Abs(Load(x)), t), index, first);
  double p = first[0];
  for (int l = 1; l < 4; ++l)
    p = first[l] < p ? first[l] : p;
  if (p < n)
    return static_cast<int>(p);
  for (int k = whole; k < n; ++k)
  {
    const double a = std::fabs(x[k]);
    if ((kInvert ? 1.0 - std::min(a, 1.0) : a) == top)
      return k;
  }
  return n;
}

K3_LANES_CLONES
int FirstInputAt(const double* x, int n, bool invert, double top)
{
  return invert ? FirstInputAtOf<true>(x, n, top) : FirstInputAtOf<false>(x, n, top);
}
} // namespace

inline bool SBallisticsLanes::Quiet(int j, int n)
{
  // Idle, or holding with the hold not ending within the run (the counter before each update
  // stays below the hold length), and no input above the value: the rule changes only the
  // maximum and a holding record's counter, and shows the value all along.
  CMeterBallistics& r = *record[j];
  // Records whose hold would end within the run (without a hold, say) are holding or releasing
  // at random from run to run, neither quiet unless instant and without outputs: asked first.
  if (r.mState != CMeterBallistics::kIdle && static_cast<int64_t>(r.mHoldCounter) + n > r.mHoldLength &&
      (out[j] || r.mAttack != 0.0))
    return false;
  const bool holding = r.mState == CMeterBallistics::kHolding;
  if (!holding && r.mState != CMeterBallistics::kIdle)
    return false;
  const int64_t counter = holding ? r.mHoldCounter : 0, hold = r.mHoldLength;
  const bool holdsAll = !holding || counter + n <= hold;
  // A run with a rise is taken below only by an instant record without outputs (tested only
  // where needed: most runs hold all along).
  auto mayRise = [&] { return r.mAttack == 0.0 && !out[j]; };
  if (!holdsAll && !mayRise())
    return false;
  // Records that share their input (a ballistics and its hold) are best added one after the
  // other: the input is then scanned once.
  // A plain record's largest transformed input is the largest |x|, when the caller gave it.
  const bool inv = r.mInvert == 1;
  const bool given = !inv && !std::isnan(largest[j]);
  if (!given && !(mScannedX == in[j] && mScannedInvert == inv))
  {
    mScannedX = in[j];
    mScannedInvert = inv;
    mScannedTop = LargestInput(in[j], n, inv);
  }
  const double top = given ? largest[j] : mScannedTop;
  if (!(top > r.mValue))
  {
    if (!holdsAll)
      return false;
    r.mMaximum = std::max(r.mMaximum.Get(), top);
    if (holding)
      r.mHoldCounter += n;
    if (out[j])
      std::fill(out[j], out[j] + n, r.Shown());
    return true;
  }
  // A run with a rise, with attack 0: a rise to a finite y gives (v - y) x 0 + y = y (v is
  // finite: no y rises above a NaN value), then held (y >= 1e-8). The first input at the top,
  // p, rises above every value before it (none is above top, and v < top), and none after it
  // rises: the record holds top with counter n - 1 - p after the run, if no hold ends. None ends
  // before p when counter + p <= hold (idle: the rises before p start the counter afresh), none
  // after it when n - 1 - p <= hold. Largest inputs below the floor or infinite take the rule.
  if (!mayRise() || !(top >= 1e-8 && top < INFINITY))
    return false;
  const int p = FirstInputAt(in[j], n, inv, top);
  if (p >= n || counter + p > hold || n - 1 - p > hold)
    return false;
  r.mMaximum = std::max(r.mMaximum.Get(), top);
  r.mValue = top;
  r.mHoldCounter = n - 1 - p;
  r.mState = CMeterBallistics::kHolding;
  return true;
}

inline int SBallisticsLanes::TwinOf(int j, int n, const int* from, int used)
{
  // The latest lanes, the latest first: the channels of a record come one after the other, the
  // records fed alike close together (a search of every lane costs more than the twins it finds
  // where many records are busy). Inputs compared once in a run are not compared again (a
  // ballistics and its hold share theirs). A value NaN has no twin (no lane value equals it).
  constexpr int kReach = 4;
  const CMeterBallistics& r = *record[j];
  for (int k = used - 1; k >= 0 && k >= used - kReach; --k)
  {
    if (value[k] != r.mValue) // the lane's record's value (filled as it was given): most differ
      continue;
    const int i = from[k];
    if (!record[i]->SameAs(r) || (!out[i] && out[j]))
      continue;
    if (in[i] == in[j])
      return i;
    if (mComparedA != in[i] || mComparedB != in[j])
    {
      mComparedA = in[i];
      mComparedB = in[j];
      mComparedAlike = std::memcmp(in[i], in[j], sizeof(double) * n) == 0;
    }
    if (mComparedAlike)
      return i;
  }
  return -1;
}

inline void SBallisticsLanes::Fill(int k, int j)
{
  const CMeterBallistics& r = *record[j];
  value[k] = r.mValue;
  maximum[k] = r.mMaximum;
  phase[k] = PhaseOf(r.mHoldCounter, r.mState);
  attack[k] = r.mAttack;
  release[k] = r.mRelease;
  hold[k] = r.mHoldLength;
  const bool inv = r.mInvert == 1;
  limit[k] = inv ? 1.0 : INFINITY;
  offset[k] = inv ? 1.0 : 0.0;
  sign[k] = inv ? -1.0 : 1.0;
  top[k] = inv ? NAN : largest[j];
  x[k] = in[j];
  shown[k] = out[j];
}

void SBallisticsLanes::Run(int n, SBallisticsLanes* overflow, bool shareTwins)
{
  // The records that are not quiet over the run go through the rule in lanes, then the spare
  // ones while the last group has room; that group's lanes left over are copies of the first
  // lane that write nowhere. A busy record with the settings and state of one given a lane, fed
  // the same inputs, takes that one's results: the pairs (lane's record, twin) in twin.
  int from[kMaxLanes], twin[2 * kMaxLanes], twins = 0;
  int used = 0;
  for (int t = 0; t < mShareds; ++t)
    shownOf[mShared[t]] = out[mShared[t]];
  mShareds = 0;
  mScannedX = nullptr;
  mComparedA = mComparedB = nullptr;
  // Whether record j needs a lane of its own: not quiet over the run, and no twin (noted).
  auto needsLane = [&](int j) {
    if (!busy[j] && Quiet(j, n))
      return false;
    const int i = TwinOf(j, n, from, used);
    if (i < 0)
      return true;
    twin[twins++] = i;
    twin[twins++] = j;
    return false;
  };
  auto give = [&](int j) {
    Fill(used, j);
    from[used++] = j;
  };
  for (int m = 0; m < mMains; ++m)
    if (needsLane(mMain[m]))
      give(mMain[m]);
  int room = (4 - used % 4) % 4;
  for (int m = 0; m < mSpares; ++m)
  {
    const int j = mSpare[m];
    if (!needsLane(j))
      continue;
    if (room == 0 && overflow && overflow->Put(*record[j], in[j], out[j], largest[j], false, true))
      continue;
    room = room > 0 ? room - 1 : 3;
    give(j);
  }
  filled = lanes = used;
  while (lanes % 4 != 0)
  {
    const int k = lanes++;
    value[k] = value[0];
    maximum[k] = maximum[0];
    phase[k] = phase[0];
    attack[k] = attack[0];
    release[k] = release[0];
    hold[k] = hold[0];
    limit[k] = limit[0];
    offset[k] = offset[0];
    sign[k] = sign[0];
    top[k] = 0.0; // its maximum is not kept
    x[k] = x[0];
    shown[k] = nullptr;
  }
  if (lanes > 0)
    ProcessBallisticsLanes(*this, n);
  for (int k = 0; k < used; ++k)
  {
    CMeterBallistics& r = *record[from[k]];
    r.mValue = value[k];
    r.mMaximum = maximum[k];
    FromPhase(phase[k], r);
  }
  for (int t = 0; t < twins; t += 2)
  {
    const int i = twin[t], j = twin[t + 1];
    record[j]->Store(record[i]->Load()); // the settings are alike (SameAs)
    if (!out[j])
      continue;
    if (shareTwins)
    {
      shownOf[j] = out[i];
      mShared[mShareds++] = j;
    }
    else
      std::memcpy(out[j], out[i], sizeof(double) * n);
  }
}

namespace
{
// One update of four lanes: CMeterBallistics::Process's values (no contraction); returns the
// shown quantities. The inverted and plain transforms are one form: y = offset + sign x
// min(limit, |x|) gives 1 - min(|x|, 1) with (1, -1, 1) and |x| with (0, 1, inf), exactly (the
// product by +-1 is exact, 0 + t is t for t >= +0 and NaN).
//
// Within a run the counter and state are held as the index of the update from which the lane
// releases, end: -inf while releasing, +inf while idle; a rise at update i sets it to i + 1 +
// hold length (the hold counts from 0 after the rise). Releasing or ending the hold is then
// i >= end: the rule's releasing, for a holding lane as for a releasing one. A lane that changes
// takes (v - y) x coefficient + y, the attack's coefficient when rising; any other keeps v.
struct SGroup
{
  V value, maximum, end;
};
// Forms of the update that drop work where a run's lanes allow it. Steady: every lane releases
// whenever it does not rise (hold length 0 and not idle: the end stays at or below every index,
// and a rise sets it to the next index). Plain: no lane is inverted (y = |x|, shown = value).
// Given: every lane's largest |x| is known (top): the maximum is taken from it after the run,
// as the fold of the updates gives it (NaN inputs left out, a NaN maximum kept). (plain and
// given are constant where the groups' loop is unrolled.)
template <bool kSteady>
K3_LANES_INLINE V Update(SGroup& r, const SBallisticsLanes& s, int g, bool kPlain, bool kGiven, V x, V index,
                         V indexNext)
{
  const V a = Abs(x);
  V limit, offset, sign, y = a;
  if (!kPlain)
  {
    limit = Load(s.limit + 4 * g), offset = Load(s.offset + 4 * g), sign = Load(s.sign + 4 * g);
    y = offset + sign * Select((M)(limit < a), limit, a);
  }
  if (!kGiven)
    r.maximum = Select((M)(r.maximum < y), y, r.maximum);
  const V v = r.value;
  const M rising = (M)(y > v);
  const V coef = Select(rising, Load(s.attack + 4 * g), Load(s.release + 4 * g));
  V next = (v - y) * coef + y;
  if (kSteady)
    r.end = Select(rising, indexNext, r.end);
  else
  {
    const M releasing = (M)(index >= r.end);
    next = Select(rising | releasing, next, v);
    r.end = Select(rising, indexNext + Load(s.hold + 4 * g), r.end);
  }
  r.value = Select((M)(next < Splat(1e-8)), Splat(0.0), next);
  return kPlain ? r.value : offset + sign * r.value;
}

// The lanes' phases (see SBallisticsLanes::PhaseOf) as ends at the start of a run, and back after
// n updates (n >= 1). A holding lane with counter c ends at hold - c. Back: a lane whose end is
// finite is holding since its last rise at end - hold - 1 (or with counter hold - end at the
// start), unless an update from max(end, 0) on ended it: the counter then stopped at its value
// before that update plus one.
K3_LANES_INLINE V EndOf(V phase, V hold)
{
  const V half = Splat(0.5 * SBallisticsLanes::kPhaseStep);
  const M holding = (M)(Abs(phase) < half);
  return Select(holding, hold - phase, Select((M)(phase < -half), Splat(INFINITY), Splat(-INFINITY)));
}
K3_LANES_INLINE V PhaseAfter(V phase, V hold, V end, int n)
{
  const V zero = Splat(0.0), one = Splat(1.0);
  const V start = end - hold; // the first update's index that counts from 0
  const M ended = (M)(end <= Splat(n - 1.0));
  const V releasedAt = Select((M)(end < zero), zero, end);
  const V released = releasedAt - start + one + Splat(SBallisticsLanes::kPhaseStep);
  const V holding = Splat(static_cast<double>(n)) - start;
  return Select((M)(Abs(end) < Splat(INFINITY)), Select(ended, released, holding), phase);
}

// G groups of four lanes, sample by sample, the groups interleaved so that their chains overlap.
// Blocks of four samples take their inputs and give their outputs through 4 x 4 transposes in
// registers; the samples after the last whole block gather and scatter lane by lane. The groups
// from O on have no outputs: their shown quantities are not kept. Steady: every lane is (see
// Update); plainTail: the lanes of the groups from O on are plain; givenTail: and given.
template <int G, int O, bool kSteady, bool kPlainTail, bool kGivenTail = false>
K3_LANES_INLINE void RunGroups(SBallisticsLanes& s, int n)
{
  constexpr int L = 4 * G;
  SGroup r[G];
  const double* x[L];
  double* out[L];
  for (int g = 0; g < G; ++g)
    r[g] = {Load(s.value + 4 * g), Load(s.maximum + 4 * g), EndOf(Load(s.phase + 4 * g), Load(s.hold + 4 * g))};
  for (int j = 0; j < L; ++j)
  {
    x[j] = s.x[j];
    out[j] = s.shown[j];
  }
  const V one = Splat(1.0);
  V index = Splat(0.0);
  int start = 0;
  for (; start + 4 <= n; start += 4)
  {
    V in[G][4];
    for (int g = 0; g < G; ++g)
    {
      for (int q = 0; q < 4; ++q)
        in[g][q] = Load(x[4 * g + q] + start);
      Transpose(in[g][0], in[g][1], in[g][2], in[g][3]);
    }
    V shown[O > 0 ? O : 1][4];
    for (int q = 0; q < 4; ++q)
    {
      const V indexNext = index + one;
      for (int g = 0; g < G; ++g)
      {
        const V v = Update<kSteady>(r[g], s, g, kPlainTail && g >= O, kGivenTail && g >= O, in[g][q], index, indexNext);
        if (g < O)
          shown[g][q] = v;
      }
      index = indexNext;
    }
    for (int g = 0; g < O; ++g)
    {
      Transpose(shown[g][0], shown[g][1], shown[g][2], shown[g][3]);
      for (int l = 0; l < 4; ++l)
        if (out[4 * g + l])
          Store(out[4 * g + l] + start, shown[g][l]);
    }
  }
  for (int i = start; i < n; ++i)
  {
    const V indexNext = index + one;
    for (int g = 0; g < G; ++g)
    {
      const double* const* xg = x + 4 * g;
      const V v = Update<kSteady>(r[g], s, g, kPlainTail && g >= O, kGivenTail && g >= O,
                                  V{xg[0][i], xg[1][i], xg[2][i], xg[3][i]}, index, indexNext);
      for (int l = 0; g < O && l < 4; ++l)
        if (out[4 * g + l])
          out[4 * g + l][i] = v[l];
    }
    index = indexNext;
  }
  for (int g = 0; g < G; ++g)
  {
    if (kGivenTail && g >= O)
    {
      const V top = Load(s.top + 4 * g);
      r[g].maximum = Select((M)(r[g].maximum < top), top, r[g].maximum);
    }
    Store(s.value + 4 * g, r[g].value);
    Store(s.maximum + 4 * g, r[g].maximum);
    Store(s.phase + 4 * g, PhaseAfter(Load(s.phase + 4 * g), Load(s.hold + 4 * g), r[g].end, n));
  }
}

// RunGroups for G groups of which the first groupsOut hold every output: none, all but the last
// (the records with outputs come first), or all; the lighter forms of the update where the run's
// lanes allow them (steady runs of up to four groups).
template <int G, int O>
K3_LANES_INLINE void RunGroupsOfForm(SBallisticsLanes& s, int n, bool steady, bool plainTail, bool givenTail)
{
  if constexpr (G > 4)
    RunGroups<G, O, false, false>(s, n);
  else if (!steady)
    RunGroups<G, O, false, false>(s, n);
  else if constexpr (O < G)
  {
    if (plainTail && givenTail)
      RunGroups<G, O, true, true, true>(s, n);
    else if (plainTail)
      RunGroups<G, O, true, true>(s, n);
    else
      RunGroups<G, O, true, false>(s, n);
  }
  else
    RunGroups<G, O, true, false>(s, n);
}
template <int G>
K3_LANES_INLINE void RunGroupsWithOutputs(SBallisticsLanes& s, int n, int groupsOut, bool steady, bool plainTail,
                                          bool givenTail)
{
  if (groupsOut == 0)
    RunGroupsOfForm<G, 0>(s, n, steady, plainTail, givenTail);
  else if (groupsOut == G - 1)
    RunGroupsOfForm<G, G - 1>(s, n, steady, plainTail, givenTail);
  else
    RunGroupsOfForm<G, G>(s, n, steady, plainTail, givenTail);
}

K3_LANES_INLINE void RunLanes(SBallisticsLanes& s, int n)
{
  if (n <= 0)
    return;
  int groupsOut = 0;
  for (int k = 0; k < s.lanes; ++k)
    groupsOut = s.shown[k] ? k / 4 + 1 : groupsOut;
  // Steady: hold length 0 and phase >= 0 (not idle, a holding counter not negative) in every
  // lane; plainTail: limit inf, offset 0 and sign 1 in every lane from group groupsOut on;
  // givenTail: and top known (not NaN).
  M steadyLanes = ~M{}, plainLanes = ~M{}, givenLanes = ~M{};
  for (int k = 0; k < s.lanes; k += 4)
  {
    steadyLanes &= (M)(Load(s.hold + k) == Splat(0.0)) & (M)(Load(s.phase + k) >= Splat(0.0));
    if (k >= 4 * groupsOut)
    {
      plainLanes &= (M)(Load(s.limit + k) == Splat(INFINITY)) & (M)(Load(s.offset + k) == Splat(0.0)) &
                    (M)(Load(s.sign + k) == Splat(1.0));
      givenLanes &= (M)(Load(s.top + k) == Load(s.top + k));
    }
  }
  const bool steady = (steadyLanes[0] & steadyLanes[1] & steadyLanes[2] & steadyLanes[3]) != 0;
  const bool plainTail = (plainLanes[0] & plainLanes[1] & plainLanes[2] & plainLanes[3]) != 0;
  const bool givenTail = (givenLanes[0] & givenLanes[1] & givenLanes[2] & givenLanes[3]) != 0;
  switch (s.lanes / 4)
  {
  case 0: break;
  case 1: RunGroupsWithOutputs<1>(s, n, groupsOut, steady, plainTail, givenTail); break;
  case 2: RunGroupsWithOutputs<2>(s, n, groupsOut, steady, plainTail, givenTail); break;
  case 3: RunGroupsWithOutputs<3>(s, n, groupsOut, steady, plainTail, givenTail); break;
  case 4: RunGroupsWithOutputs<4>(s, n, groupsOut, steady, plainTail, givenTail); break;
  case 5: RunGroupsWithOutputs<5>(s, n, groupsOut, steady, plainTail, givenTail); break;
  case 6: RunGroupsWithOutputs<6>(s, n, groupsOut, steady, plainTail, givenTail); break;
  case 7: RunGroupsWithOutputs<7>(s, n, groupsOut, steady, plainTail, givenTail); break;
  default: RunGroupsWithOutputs<8>(s, n, groupsOut, steady, plainTail, givenTail); break;
  }
}
} // namespace

void ProcessBallisticsLanesBaseline(SBallisticsLanes& s, int n)
{
  RunLanes(s, n);
}

// The kernel's AVX2 build where the processor has AVX2, else the baseline one (chosen per call,
// as K3_LANES_CLONES would choose when the library loads: one build less than clones and a
// baseline build of their own).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && \
  !defined(__SANITIZE_ADDRESS__)
namespace
{
__attribute__((target("avx2"))) void ProcessBallisticsLanesAvx2(SBallisticsLanes& s, int n)
{
  RunLanes(s, n);
}
} // namespace

void ProcessBallisticsLanes(SBallisticsLanes& s, int n)
{
  if (__builtin_cpu_supports("avx2"))
    ProcessBallisticsLanesAvx2(s, n);
  else
    ProcessBallisticsLanesBaseline(s, n);
}
#else
void ProcessBallisticsLanes(SBallisticsLanes& s, int n)
{
  ProcessBallisticsLanesBaseline(s, n);
}
#endif
