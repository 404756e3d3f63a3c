#pragma once
// In-place radix-2 FFTs of the spectrum analysers, single precision. isign = 1 transforms with
// e^(+i theta), -1 with e^(-i theta); the forward direction applies no scaling.

// nComplex interleaved complex values (2 x nComplex floats); nComplex a power of two.
void ComplexFFT(float* data, int nComplex, int isign);

// n real samples (n a power of two, at least 4) in data[0 .. n-1]; data holds n + 2 floats.
// Result: bins 0 .. n/2 as (Re, Im) pairs at data[2k], data[2k + 1] (DC and Nyquist real).
void RealFFT(float* data, int n, int isign);
