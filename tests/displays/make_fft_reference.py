#!/usr/bin/python3
"""Reference spectra for the analysers' FFTs, computed with numpy.

The inputs are pseudo-random floats in [-1, 1) from a small linear congruential generator that
the test repeats (x <- (1103515245 x + 12345) mod 2^31, value x / 2^30 - 1, stored as float32),
so only numpy's results are kept. Every case writes its complex results as little-endian float32
pairs (Re, Im), in the order of CASES. Run with the Debian python3 (python3-numpy):

    /usr/bin/python3 tests/displays/make_fft_reference.py tests/displays/fixtures/fft_reference.f32
"""
import sys

import numpy as np

# (kind, size, isign, seed): "real" is a real transform of size samples (bins 0 .. size/2),
# "complex" a complex transform of size values; isign +1 is exp(+i theta).
CASES = [
    ("real", 8192, 1, 1),
    ("complex", 4096, 1, 2),
    ("complex", 4096, -1, 3),
    ("real", 16, 1, 4),
    ("real", 4, 1, 5),
]


def lcg(seed, count):
    x = seed
    out = np.empty(count, dtype=np.float32)
    for i in range(count):
        x = (1103515245 * x + 12345) % (1 << 31)
        out[i] = np.float32(x / float(1 << 30) - 1.0)
    return out


def main(path):
    parts = []
    for kind, size, isign, seed in CASES:
        if kind == "real":
            x = lcg(seed, size).astype(np.float64)
            y = np.fft.rfft(x)
        else:
            v = lcg(seed, 2 * size).astype(np.float64)
            z = v[0::2] + 1j * v[1::2]
            y = np.fft.fft(z) if isign < 0 else np.fft.ifft(z) * size
        if kind == "real" and isign > 0:
            y = np.conj(y)  # numpy's forward transform uses exp(-i theta)
        pairs = np.empty(2 * len(y), dtype="<f4")
        pairs[0::2] = y.real
        pairs[1::2] = y.imag
        parts.append(pairs)
    np.concatenate(parts).tofile(path)


if __name__ == "__main__":
    main(sys.argv[1])
