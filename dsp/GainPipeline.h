#pragma once
// The Classic run's five steps over a part's groups of four as a pipeline: group j's smoothing
// beside group j - 1's logarithm, j - 2's exponent, j - 3's exponential and j - 4's envelope, so
// that their table reads and chains overlap. The last group is full when lastFull.

template <class Smooth, class Logarithm, class Exponent, class Exponential, class Envelope>
__attribute__((always_inline)) inline void RunGainPipeline(int groups, bool lastFull, Smooth& smooth,
                                                          Logarithm& logarithm, Exponent& exponent,
                                                          Exponential& exponential, Envelope& envelope)
{
  const int last = groups - 1;
  if (groups > 4) // the steps fill, run and drain
  {
    smooth(0, true);
    smooth(1, true);
    logarithm(0);
    smooth(2, true);
    logarithm(1);
    exponent(0);
    smooth(3, true);
    logarithm(2);
    exponent(1);
    exponential(0);
    for (int j = 4; j < last; ++j) // every step on a full group
    {
      smooth(j, true);
      logarithm(j - 1);
      exponent(j - 2);
      exponential(j - 3);
      envelope(j - 4, true);
    }
    smooth(last, lastFull);
    logarithm(last - 1);
    exponent(last - 2);
    exponential(last - 3);
    envelope(last - 4, true);
    logarithm(last);
    exponent(last - 1);
    exponential(last - 2);
    envelope(last - 3, true);
    exponent(last);
    exponential(last - 1);
    envelope(last - 2, true);
    exponential(last);
    envelope(last - 1, true);
    envelope(last, lastFull);
  }
  else
    for (int j = 0; j < groups + 4; ++j) // each step where its group is in the part
    {
      if (j < groups)
        smooth(j, j < last || lastFull);
      if (j >= 1 && j <= groups)
        logarithm(j - 1);
      if (j >= 2 && j <= groups + 1)
        exponent(j - 2);
      if (j >= 3 && j <= groups + 2)
        exponential(j - 3);
      if (j >= 4)
        envelope(j - 4, j - 4 < last || lastFull);
    }
}
