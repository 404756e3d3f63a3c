#!/usr/bin/python3
"""Reference magnitude responses of the Butterworth designs, computed with scipy.

Each design is built the textbook way with scipy's own prototype and transforms
(buttap, lp2lp/lp2hp/lp2bp/lp2bs with prewarped edges, bilinear_zpk) and evaluated
with freqz_zpk. Run with the Debian python3 (python3-scipy):

    /usr/bin/python3 tests/dsp/make_butterworth_reference.py > tests/dsp/fixtures/butterworth_reference.csv
"""
import math
import sys

import numpy as np
from scipy import signal

FREQS_PER_CASE = 12
FLOOR_DB = -250.0  # rows deeper than this say nothing useful about a 1e-6 dB match


def low_shelf_prototype(order, gain_db):
    """Unit-frequency Butterworth low shelf: gain_db at DC, 0 dB at infinity, half in dB at 1."""
    _, p, _ = signal.buttap(order)
    g = 10.0 ** (gain_db / 20.0)
    return p * g ** (0.5 / order), p * g ** (-0.5 / order), 1.0


def prewarp(f, fs):
    # bilinear_zpk with fs = 0.5 uses s = (z - 1) / (z + 1)
    return math.tan(math.pi * f / fs)


def band_edges(fs, centre, width):
    d = math.log10(centre / width + centre) - math.log10(centre)
    upper = 10.0 ** (math.log10(centre) + d)
    lower = 10.0 ** (math.log10(centre) - d)
    upper = upper if upper < fs - 1.0 else fs - 1.0
    lower = max(lower, 1.0)
    wu = 2.0 * math.pi * upper / fs
    wl = 2.0 * math.pi * lower / fs
    wl = max(wl, 1e-8)
    wu = min(wu, math.pi - 0.001)
    return math.tan(wu / 2.0), math.tan(wl / 2.0)


def design(kind, order, fs, freq, width, gain_db):
    if kind in ("LowPass", "HighPass", "BandPass1", "BandStop1"):
        z, p, k = signal.buttap(order)
    else:
        z, p, k = low_shelf_prototype(order, gain_db)
    if kind in ("LowPass", "LowShelf"):
        z, p, k = signal.lp2lp_zpk(z, p, k, prewarp(freq, fs))
    elif kind in ("HighPass", "HighShelf"):
        z, p, k = signal.lp2hp_zpk(z, p, k, prewarp(freq, fs))
    else:
        wu, wl = band_edges(fs, freq, width)
        wo, bw = math.sqrt(wu * wl), wu - wl
        if kind == "BandStop1":
            z, p, k = signal.lp2bs_zpk(z, p, k, wo, bw)
        else:
            z, p, k = signal.lp2bp_zpk(z, p, k, wo, bw)
    return signal.bilinear_zpk(z, p, k, 0.5)


# (kind, fs, frequency, width, gain dB) per order: two settings each, a third for the band edge clamp
def cases():
    for order in range(1, 17):
        for kind, gain in (("LowPass", 0.0), ("HighPass", 0.0), ("LowShelf", 12.0), ("HighShelf", 12.0)):
            yield kind, order, 48000.0, 1000.0, 0.0, gain
            fs, f = ((44100.0, 60.0), (96000.0, 15000.0), (44100.0, 7000.0))[order % 3]
            yield kind, order, fs, f, 0.0, -gain * 1.5
        for kind, gain in (("BandPass1", 0.0), ("BandStop1", 0.0), ("BandShelf1", 9.0)):
            yield kind, order, 48000.0, 1000.0, 1.0, gain
            yield kind, order, 44100.0, 6000.0, 0.7, -gain * 5.0 / 3.0
            if order % 4 == 0:
                yield kind, order, 44100.0, 20000.0, 1.0, gain


def main():
    out = sys.stdout
    out.write("design,order,fs,frequency,width,gain_db,f,magnitude_db\n")
    for kind, order, fs, freq, width, gain_db in cases():
        z, p, k = design(kind, order, fs, freq, width, gain_db)
        fs_eval = np.geomspace(10.0, 0.49 * fs, FREQS_PER_CASE)
        if freq < 0.49 * fs:
            fs_eval = np.sort(np.append(fs_eval, freq))
        _, h = signal.freqz_zpk(z, p, k, worN=2.0 * np.pi * fs_eval / fs)
        for f, hv in zip(fs_eval, h):
            mag = abs(hv)
            if mag <= 0.0:
                continue
            db = 20.0 * math.log10(mag)
            if db < FLOOR_DB:
                continue
            out.write(f"{kind},{order},{fs:g},{freq:g},{width:g},{gain_db:g},{f:.17g},{db:.12f}\n")


if __name__ == "__main__":
    main()
