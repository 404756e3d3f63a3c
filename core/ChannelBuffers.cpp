/*
 * Allocates, frees, copies and zeroes arrays of per-channel double buffers.
 */
#include "core/ChannelBuffers.h"

#include <cstring>

double** AllocChannelBuffers(uint64_t frames, int channels)
{
  // Returns an empty array rather than null, so FreeChannelBuffers can delete it like any other.
  if (channels < 1)
    return new double*[0];
  // Value-initialised to null, so that if an allocation throws, freeing touches only the buffers
  // already made.
  double** buffers = new double*[static_cast<size_t>(channels)]();
  try
  {
    for (int c = 0; c < channels; ++c)
      buffers[c] = new double[static_cast<size_t>(frames)];
  }
  catch (...)
  {
    FreeChannelBuffers(buffers, channels);
    throw;
  }
  return buffers;
}

void FreeChannelBuffers(double** buffers, int channels)
{
  if (!buffers)
    return;
  for (int c = 0; c < channels; ++c)
    delete[] buffers[c];
  delete[] buffers;
}

void CopyChannelBuffers(double* const* src, double* const* dst, uint64_t frames, int channels, uint64_t dstOffset)
{
  if (!src || !dst)
    return;
  for (int c = 0; c < channels; ++c)
    CopyChannelBuffer(src[c], dst[c], frames, dstOffset);
}

void CopyChannelBuffer(const double* src, double* dst, uint64_t frames, uint64_t dstOffset)
{
  if (!src || !dst || frames == 0)
    return;
  // memmove allows overlapping ranges; dstOffset counts frames, not bytes.
  std::memmove(dst + dstOffset, src, sizeof(double) * static_cast<size_t>(frames));
}

void ZeroChannelBuffers(double* const* buffers, uint64_t frames, int channels)
{
  if (!buffers)
    return;
  for (int c = 0; c < channels; ++c)
    if (buffers[c])
      std::memset(buffers[c], 0, sizeof(double) * static_cast<size_t>(frames));
}
