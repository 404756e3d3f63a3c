#!/usr/bin/python3
"""An export from Ardour against k3host's delay-compensated render of the same input.

usage: ardour_export_check.py EXPORT.wav REFERENCE.wav

Both are stereo files at one rate. From the second second onward (Ardour declicks the first
samples after the transport starts), the export's lag against the reference, from their
cross-correlation, must be 0 and their largest sample difference below -60 dBFS. Prints one
"export <name> lag=... diff=..." line; exit status 1 when the export does not line up.
"""
import os
import sys
import warnings

import numpy as np
from scipy import signal
from scipy.io import wavfile

MAX_LAG = 4096  # samples either side; a missed latency of up to 85 ms at 48 kHz shows
MAX_DIFF = 1e-3  # -60 dBFS: a shift of one sample on music already differs far more


def read(path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", wavfile.WavFileWarning)  # Ardour's broadcast chunk
        rate, data = wavfile.read(path)
    data = np.asarray(data, dtype=np.float64)
    return rate, data.reshape(len(data), -1)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    name = os.path.basename(argv[1])
    rate, export = read(argv[1])
    refRate, reference = read(argv[2])
    problems = []
    if rate != refRate or export.shape[1] != reference.shape[1]:
        print(f"export {name} FAIL format {rate} Hz x{export.shape[1]}, reference {refRate} Hz x{reference.shape[1]}")
        return 1
    if len(export) != len(reference):
        problems.append(f"length {len(export)} != {len(reference)}")
    start, end = rate, min(len(export), len(reference))
    if end - start < rate:
        print(f"export {name} FAIL too short: {len(export)} samples")
        return 1

    a = export[start:end].sum(axis=1)
    b = reference[start:end].sum(axis=1)
    corr = signal.correlate(a, b, mode="full", method="fft")
    zero = len(b) - 1
    window = corr[zero - MAX_LAG:zero + MAX_LAG + 1]
    lag = int(np.argmax(window)) - MAX_LAG  # positive: the export comes later
    diff = float(np.max(np.abs(export[start:end] - reference[start:end])))
    if lag != 0:
        problems.append(f"the export is {lag} samples {'late' if lag > 0 else 'early'}")
    if not diff < MAX_DIFF:
        problems.append("samples differ")
    diffDb = 20 * np.log10(diff) if diff > 0 else float("-inf")
    print(f"export {name} {'FAIL' if problems else 'ok'} lag={lag} diff={diffDb:.1f} dBFS"
          + (" (" + "; ".join(problems) + ")" if problems else ""))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
