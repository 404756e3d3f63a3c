#pragma once
// In-place forward complex FFT of the content classifier (unnormalised, exponent -i).

#include <cstdint>

// Transforms re/im of n points in place; -1 (arrays untouched) unless n is a power of two from 2 to 1024.
int32_t ClassifierFFT(float* re, float* im, uint32_t n);
