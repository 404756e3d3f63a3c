#pragma once
// Arrays of channel pointers to doubles: allocation, copying and zeroing.
#include <cstdint>

double** AllocChannelBuffers(uint64_t frames, int channels);
void FreeChannelBuffers(double** buffers, int channels);
void CopyChannelBuffers(double* const* src, double* const* dst, uint64_t frames, int channels, uint64_t dstOffset);
void CopyChannelBuffer(const double* src, double* dst, uint64_t frames, uint64_t dstOffset);
void ZeroChannelBuffers(double* const* buffers, uint64_t frames, int channels);
