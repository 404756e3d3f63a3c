#!/usr/bin/python3
"""Reference values for the content classifier's FFT and feature modules, computed with numpy.

FFT: seeded random data of each supported size with numpy.fft.fft of it. Features: an independent
float64 implementation of the seven features on a test signal that the C++ test builds with the same
integer formula (classifier_signal below), computed after 32 and after 40 blocks of 1024 samples.
Run with the Debian python3 (python3-numpy) from the project root:

    /usr/bin/python3 tests/classifier/make_classifier_reference.py > tests/classifier/fixtures/classifier_reference.txt
"""
import numpy as np

BLOCK = 1024


def classifier_signal(blocks):
    """Integer samples at 16-bit scale: triangle tones that change pitch every 1600 samples under a
    gated envelope (1000 of every 5000 samples silent), plus uniform noise of +-15 from an LCG."""
    periods = [16, 23, 37, 11, 50, 29, 8, 41]
    seed = 1
    out = np.zeros(blocks * BLOCK)
    for n in range(blocks * BLOCK):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        noise = (seed >> 8) % 31 - 15
        seg = n // 1600
        p = periods[seg % 8]
        tri = 4 * (n % p) * 1024 // p
        t = tri - 1024 if tri < 2048 else 3072 - tri
        gate = 1 if n % 5000 >= 1000 else 0
        amp = 8 + (seg * 5) % 13
        out[n] = gate * amp * t + noise
    return out


def hamming_half(n):
    return 0.54 - 0.46 * np.cos(2 * np.pi * (np.arange(n) + 0.5) / n)


def frames(x, length):
    return x[: len(x) // length * length].reshape(-1, length)


def flux(x):
    w = hamming_half(1024)
    prev = np.zeros(512)
    values = []
    for f in frames(x, 1024):
        p = max(np.abs(f).max(), 1.0)
        m = np.abs(np.fft.fft(f / p * w))[:512]
        e = (np.sum(m ** 2) + np.sum(prev ** 2)) / 1024
        norm = np.sqrt(e) if e > 0 else 1.0
        d = (m - prev) / norm
        d[:7] = 0
        d[500:] = 0
        values.append(np.sum(d ** 2))
        prev = m
    mean = np.mean(values[-32:])
    return np.log(mean) if mean > 0 else 0.0


def slope(x):
    w = hamming_half(512)
    k = np.arange(256)
    peaks = [32768.0] * 16
    slopes = []
    for f in frames(x, 512):
        total = np.abs(f).sum()
        if total < 5120:
            slopes.append(0.0)
            continue
        peaks = peaks[1:] + [max(np.abs(f).max(), 1.0)]
        norm = max(max(peaks), 1.0)
        spectrum = np.fft.fft((f - total / 512) * w / norm)[:256]
        power = np.abs(spectrum) ** 2
        level = np.where(power > 0, 10 * np.log10(np.maximum(power, 1e-300)), -120.0)
        slopes.append(np.polyfit(k, level, 1)[0])
    s = np.array(slopes[-64:])
    m3 = np.mean((s - s.mean()) ** 3)
    return np.log(abs(m3)) if m3 != 0 else 0.0


def energies(x):
    return np.mean(frames(x, 256) ** 2, axis=1)


def energy_dips(x):
    e = energies(x)
    # array order of the 128-entry ring: entry i holds frame number i mod 128
    n = len(e)
    ring = np.empty(128)
    for i in range(n - 128, n):
        ring[i % 128] = e[i]
    m = ring.mean()
    return float(np.sum((4 * ring[:-1] > m) & (4 * ring[1:] < m)))


def crossings(x):
    sign = np.sign(x)
    sign = sign[sign != 0]
    # state starts "not negative": a leading negative sample counts
    states = np.concatenate([[1.0], sign])
    change = np.nonzero(states[1:] != states[:-1])[0]
    position = np.nonzero(x != 0)[0][change]
    counts = np.bincount(position // 256, minlength=len(x) // 256)
    return counts[: len(x) // 256].astype(float)


def zc_skewness(x):
    c = crossings(x)[-128:]
    d = c - c.mean()
    m2, m3 = np.mean(d ** 2), np.mean(d ** 3)
    return m3 / m2 ** 1.5 if m3 != 0 and m2 > 0 else 0.0


def zc_median_ratio(x):
    c = crossings(x)[-128:]
    s = np.sort(c)[::-1]
    return (s[63] + s[64]) / 2 / c.mean() if c.mean() != 0 else 0.0


def autocorrelation(series, size):
    padded = np.zeros(size)
    padded[: len(series)] = series
    return np.correlate(padded, padded, "full")[size - 1:]


def variance_periodicity(x, calls):
    """calls: the frame counts at which Compute ran (each needs the two before it for smoothing)."""
    v = np.var(frames(x, 256), axis=1)
    h1 = np.zeros(128)
    h2 = np.zeros(128)
    result = 0.0
    for count in calls:
        ring = v[count - 128:count]
        m = ring.mean()
        if not m > 0:
            result = 0.0
            continue
        a = ring / m
        raw = autocorrelation(a - a.mean(), 256)[:128] * 256  # unnormalised transform pair
        s = raw + 0.5 * h1 + 0.25 * h2
        h2, h1 = h1, raw
        peak = max(s[10:].max(), 0.0)
        result = peak / s[0] if s[0] != 0 else 0.0
    return result


def energy_periodicity(x, count):
    e = energies(x)[:count]
    # the 128 newest frames and the 128 before them, frames before the stream counting as 0
    series = np.concatenate([np.zeros(256), e])[-256:]
    r = autocorrelation(series - series.mean(), 512)
    peak = max(r[30:256].max(), 0.0)
    return peak / r[0] if r[0] > 0 else 0.0


def main():
    rng = np.random.default_rng(20240611)
    print("# numpy reference for the classifier FFT and features")
    for n in (2, 4, 8, 32, 256, 1024):
        re = rng.standard_normal(n).astype(np.float32)
        im = rng.standard_normal(n).astype(np.float32)
        out = np.fft.fft(re.astype(float) + 1j * im.astype(float))
        print(f"fft {n}")
        for name, values in (("in_re", re), ("in_im", im), ("out_re", out.real), ("out_im", out.imag)):
            print(name, " ".join(repr(float(v)) for v in values))

    x = classifier_signal(40)
    for blocks in (32, 40):
        head = x[: blocks * BLOCK]
        frames256 = blocks * 4
        calls = list(range(128, frames256 + 1, 32))
        values = [
            ("flux", flux(head)),
            ("slope", slope(head)),
            ("energy_dips", energy_dips(head)),
            ("zc_skewness", zc_skewness(head)),
            ("zc_median_ratio", zc_median_ratio(head)),
            ("variance_periodicity", variance_periodicity(head, calls)),
            ("energy_periodicity", energy_periodicity(head, frames256)),
        ]
        for name, v in values:
            print(f"feature {blocks} {name} {float(v)!r}")


if __name__ == "__main__":
    main()
