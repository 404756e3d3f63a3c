/*
 * Runs an in-place radix-2 decimation-in-frequency FFT: m-1 butterfly stages with twiddles, a
 * twiddle-free pass over adjacent pairs, then a bit-reversal swap into natural order.
 */
#include "classifier/ClassifierFFT.h"

#include "classifier/ClassifierTables.h"

int32_t ClassifierFFT(float* re, float* im, uint32_t n)
{
  uint32_t m = 0;
  while (m < 10 && (2u << m) != n)
    ++m;
  if (m == 10)
    return -1;
  // (2 << m) matched n, so n is 2^(m+1); for n = 2, m ends at 1, no stage runs and only the final
  // pair pass does.
  m += 1; // n = 2^m

  // Decimation in frequency; the twiddle advances by rotation within each group.
  for (uint32_t s = 0; s + 1 < m; ++s)
  {
    const uint32_t span = 1u << (m - s), half = span >> 1;
    const float c = kClassifierFFTCos[10 - m][s], sn = kClassifierFFTSin[10 - m][s];
    float wr = 1.0f, wi = 0.0f;
    for (uint32_t j = 0; j < half; ++j)
    {
      for (uint32_t k = j; k < n; k += span)
      {
        const float ar = re[k], ai = im[k], br = re[k + half], bi = im[k + half];
        re[k] = ar + br;
        im[k] = ai + bi;
        const float dr = ar - br, di = ai - bi;
        re[k + half] = dr * wr - di * wi;
        im[k + half] = dr * wi + di * wr;
      }
      // Rotates the twiddle by the stage's table step, so no cosine or sine is computed per
      // butterfly.
      const float t = wr * c - wi * sn;
      wi = wr * sn + wi * c;
      wr = t;
    }
  }
  for (uint32_t k = 0; k < n; k += 2)
  {
    const float ar = re[k], ai = im[k];
    re[k] = ar + re[k + 1];
    im[k] = ai + im[k + 1];
    re[k + 1] = ar - re[k + 1];
    im[k + 1] = ai - im[k + 1];
  }
  // Bit reversal to natural order.
  for (uint32_t i = 0, j = 0; i < n; ++i)
  {
    // Swapping only when i < j moves each pair once.
    if (i < j)
    {
      const float tr = re[i], ti = im[i];
      re[i] = re[j];
      im[i] = im[j];
      re[j] = tr;
      im[j] = ti;
    }
    uint32_t bit = n >> 1;
    while (bit && (j & bit))
    {
      j ^= bit;
      bit >>= 1;
    }
    j |= bit;
  }
  return 0;
}
