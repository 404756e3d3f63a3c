#!/usr/bin/python3
"""An export from Ardour against k3host's delay-compensated render of the same input.

usage: ardour_export_check.py EXPORT.wav REFERENCE.wav [--same OTHER.wav] [--switch SECONDS UNSWITCHED.wav]

Both are stereo files at one rate. From the second second onward (Ardour declicks the first
samples after the transport starts), the export's lag against the reference, from their
cross-correlation, must be 0 and their largest sample difference below -60 dBFS.
--same: OTHER.wav, another export of the same session, must hold the same samples, bit for bit
(the files themselves differ in the time stamp of their PEAK chunk).
--switch: the reference has a setting switched by automation at SECONDS, and UNSWITCHED.wav is
the render without it. The export must leave UNSWITCHED.wav within one of Ardour's process
cycles before the point (see CYCLE), and match the reference outside the cycle and the time it
takes to settle after it (see SETTLE).
Every file must be a whole WAV file (its samples all there, finite and below LOUDEST).
Prints one "export <name> lag=... diff=..." line; exit status 1 when the export fails a check.
"""
import argparse
import io
import os
import sys
import warnings

import numpy as np
from scipy import signal
from scipy.io import wavfile

MAX_LAG = 4096  # samples either side; a missed latency of up to 85 ms at 48 kHz shows
MAX_DIFF = 1e-3  # -60 dBFS: a shift of one sample on music already differs far more
# A switch shows from the first sample that leaves the unswitched render by more than this:
# -100 dBFS, far above the rounding Ardour's float path adds (about -150 dBFS), far below what
# the first samples after a level-match switch change.
ONSET = 1e-5
# Ardour hands a plug-in its automation once per process cycle: a step lands on the first sample
# of the cycle that holds its point, up to one cycle early. ardour7-export renders on the dummy
# backend, whose cycle is 1024 samples (the cycles' phase against the timeline is Ardour's own).
CYCLE = 1024
# A level-match switch one cycle earlier than k3host's leaves its gain off k3host's by more than
# -60 dBFS for about half a second (k3host renders with switches 1024 samples apart).
SETTLE = 1.0
# +20 dBFS: louder than anything these sessions play; a frame of garbage is far above it.
LOUDEST = 10.0


class Unusable(Exception):
    """A file that is not a whole recording; the message says what is wrong with it."""


def require_samples(name, raw):
    """Unusable unless the WAV file in raw holds all the samples its header declares."""
    if len(raw) < 12 or raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise Unusable(f"{name} is not a WAV file ({len(raw)} bytes)")
    at = 12
    while at + 8 <= len(raw):
        size = int.from_bytes(raw[at + 4:at + 8], "little")
        if raw[at:at + 4] == b"data":
            held = len(raw) - at - 8
            if held == 0:
                break
            if size == 0:
                raise Unusable(f"{name} has an unfinished header: its data chunk says 0 bytes, {held} follow")
            if held < size:
                raise Unusable(f"{name} is cut short: {held} of its {size} bytes of samples")
            return
        at += 8 + size + (size & 1)
    raise Unusable(f"{name} holds only its header ({len(raw)} bytes)")


def read(path):
    """Rate and samples (frames x channels) of a whole WAV file; Unusable otherwise."""
    name = os.path.basename(path)
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        raise Unusable(f"{name} cannot be read: {e.strerror}")
    require_samples(name, raw)
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", wavfile.WavFileWarning)  # Ardour's broadcast chunk
            rate, data = wavfile.read(io.BytesIO(raw))
    except Exception as e:  # scipy's reader fails in many ways on a broken file
        raise Unusable(f"{name} cannot be read: {type(e).__name__}: {e}")
    data = data.reshape(len(data), -1)
    if data.dtype.kind == "f":
        bad = np.count_nonzero(~np.isfinite(data))
        if bad:
            raise Unusable(f"{name} holds {bad} non-finite samples")
        peak = float(np.max(np.abs(data))) if data.size else 0.0
        if peak > LOUDEST:
            loud = np.nonzero(np.max(np.abs(data), axis=1) > LOUDEST)[0]
            raise Unusable(f"{name} holds {len(loud)} frames far above full scale, up to "
                           f"{decibels(peak):+.0f} dBFS, the first at {loud[0] / rate:.4f} s")
    return rate, data


def decibels(x):
    return 20 * np.log10(x) if x > 0 else float("-inf")


def same_samples(raw, other_path, rate):
    """Problems of an export that must hold the same samples as the one at other_path."""
    other_rate, other = read(other_path)
    name = os.path.basename(other_path)
    if other_rate != rate or other.dtype != raw.dtype or other.shape[1] != raw.shape[1]:
        return [f"{name} has another format"]
    problems = []
    if len(other) != len(raw):
        problems.append(f"{name} is {len(other)} samples long, this one {len(raw)}")
    n = min(len(raw), len(other))
    a = np.ascontiguousarray(raw[:n]).view(np.uint8).reshape(n, -1)
    b = np.ascontiguousarray(other[:n]).view(np.uint8).reshape(n, -1)
    differ = np.nonzero(np.any(a != b, axis=1))[0]
    if len(differ):
        problems.append(f"{len(differ)} samples differ from {name}, from {differ[0] / rate:.4f} s "
                        f"to {differ[-1] / rate:.4f} s")
    return problems


def main(argv):
    parser = argparse.ArgumentParser(usage=__doc__.strip().splitlines()[2][len("usage: "):], add_help=False)
    parser.add_argument("export")
    parser.add_argument("reference")
    parser.add_argument("--same")
    parser.add_argument("--switch", nargs=2, metavar=("SECONDS", "UNSWITCHED"))
    args = parser.parse_args(argv[1:])
    name = os.path.basename(args.export)
    try:
        return check(args, name)
    except Unusable as e:
        print(f"export {name} FAIL {e}")
        return 1


def check(args, name):
    rate, raw = read(args.export)
    export = raw.astype(np.float64)
    refRate, reference = read(args.reference)
    reference = reference.astype(np.float64)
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
    compared = np.ones(end, dtype=bool)
    compared[:start] = False
    notes = []
    if args.switch:
        point = round(float(args.switch[0]) * rate)
        unRate, unswitched = read(args.switch[1])
        unswitched = unswitched.astype(np.float64)
        n = min(end, len(unswitched))
        if unRate != rate or unswitched.shape[1] != export.shape[1]:
            problems.append("the unswitched render has another format")
        else:
            left = np.nonzero(np.max(np.abs(export[start:n] - unswitched[start:n]), axis=1) > ONSET)[0]
            if not len(left):
                problems.append("the switch never happens")
            else:
                onset = start + int(left[0])
                notes.append(f"switch at {onset / rate:.4f} s ({onset - point:+d} samples)")
                if not point - CYCLE < onset <= point:
                    problems.append(f"the switch is not in the cycle of its point at {point / rate:.4f} s")
        compared[max(point - CYCLE, 0):point + round(SETTLE * rate)] = False
    diff = float(np.max(np.abs(export[:end] - reference[:end])[compared])) if compared.any() else 0.0
    if lag != 0:
        problems.append(f"the export is {lag} samples {'late' if lag > 0 else 'early'}")
    if not diff < MAX_DIFF:
        problems.append("samples differ")
    if args.same:
        same = same_samples(raw, args.same, rate)
        problems += same
        if not same:
            notes.append(f"same samples as {os.path.basename(args.same)}")
    print(f"export {name} {'FAIL' if problems else 'ok'} lag={lag} diff={decibels(diff):.1f} dBFS"
          + "".join(", " + n for n in notes) + (" (" + "; ".join(problems) + ")" if problems else ""))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
