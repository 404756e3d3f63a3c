#!/usr/bin/env bash
# Ardour as the host: its VST 3 scanner caches the bundle, then its Lua session tool loads
# Kelvane3 on a bus of a dummy-backend session, lists the parameters, passes audio, and keeps a
# parameter value when the session is saved and reopened. Ardour
# shows a plug-in's automatable parameters (and the host bypass): their titles must match what
# k3host reads from the plug-in itself. A second session, with no editor ever opened, checks the
# latency Ardour holds for the plug-in and the alignment of its exports; a third loads a user
# preset that changes the latency through Ardour's own preset load; a fourth switches the level
# match on and the detector to RMS by automation, and its exports must be the same and switch at
# the point.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${K3_BUILD:-$ROOT/build}
BUNDLE="$BUILD/Kelvane3.vst3"
[ -d "$BUNDLE" ] && [ -x "$BUILD/k3host" ] || { echo "build the Kelvane3 and k3host targets first"; exit 1; }

# The tools come from Debian's ardour package; their folder carries the major version.
scanner=$(dpkg -L ardour | grep -E '/ardour-vst3-scanner$' | head -1)
luatool=$(dpkg -L ardour | grep -E '/bin/ardour[0-9]*-lua$' | head -1)
exporter=$(dpkg -L ardour | grep -E '/bin/ardour[0-9]*-export$' | head -1)
[ -x "$scanner" ] && [ -x "$luatool" ] && [ -x "$exporter" ] ||
  { echo "Ardour's scanner, Lua tool or export tool is missing (package ardour)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
unset XDG_CONFIG_HOME # Ardour's configuration is then the one below, in $HOME/.config
mkdir -p "$HOME" "$work/vst3"
# Ardour (7.3) counts the port resampler's latency (16 samples at its default quality) on ports
# wired to the backend, and whether an export starts with it counted depends on which of its
# threads comes first. Off, every export starts in the same phase of its process cycles.
config="$HOME/.config/ardour$(basename "$luatool" | tr -cd 0-9)"
mkdir -p "$config"
cat >"$config/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="port-resampler-quality" value="0"/>
  </Config>
</Ardour>
XML
cp -r "$BUNDLE" "$work/vst3/"
# Ardour loads a bundle only from a cache newer than the bundle's files.
find "$work/vst3" -exec touch -h -d '2020-01-01 00:00:00' {} +

LD_LIBRARY_PATH="$(dirname "$scanner")" "$scanner" -q -f "$work/vst3/Kelvane3.vst3"
ls "$HOME"/.cache/ardour*/vst/*.v3i >/dev/null 2>&1 || { echo "the scanner wrote no cache record"; exit 1; }

# The flags column is found by its name in the header line.
"$BUILD/k3host" params "$BUNDLE" |
  awk -F'\t' 'NR == 1 {for (i = 1; i <= NF; ++i) if ($i == "flags") f = i; next} $f ~ /automatable/ {print $2}' \
    >"$work/expected.txt"
log="$work/session.log"
# "--" ends the tool's own options, so that negative values reach the script.
VST3_PATH="$work/vst3" timeout 300 "$luatool" -- "$ROOT/tests/tools/ardour_session.lua" \
  "$work/session" Kelvane3 "$(wc -l <"$work/expected.txt")" Threshold -30 >"$log" 2>&1 || true
grep -E '^(check|result) ' "$log" || true
grep -E '^param ' "$log" | cut -f2 >"$work/ardour.txt" || true
status=0
if ! diff "$work/expected.txt" "$work/ardour.txt" >"$work/titles.diff"; then
  echo "Ardour lists other parameter titles than the plug-in reports:"
  cat "$work/titles.diff"
  status=1
fi
if ! grep -q '^result ok$' "$log"; then
  echo "Ardour session check failed; its output:"
  cat "$log"
  status=1
fi

# Latency without an editor: Ardour offers a run loop only to an editor's frame. With lookahead set
# live, Ardour must hold the latency k3host reports for the same settings (live, after the plug-in
# is deactivated and activated, and in the reopened session), and the session's export must line
# up with k3host's compensated render of the same input.
settings=("LA budget=2" "LA Time3ms=2") # "3ms", 2 ms
sets=()
for s in "${settings[@]}"; do sets+=(--set "$s"); done
"$BUILD/k3host" gen "$work/in.wav" --seconds 4 --rate 48000 --channels 2 >/dev/null
sox -V1 "$work/in.wav" "$work/in-left.wav" remix 1
sox -V1 "$work/in.wav" "$work/in-right.wav" remix 2
"$BUILD/k3host" process "$BUNDLE" "$work/in.wav" "$work/reference.wav" --compensate "${sets[@]}" >"$work/k3host.txt"
latency=$(sed -n 's/^latency=//p' "$work/k3host.txt" | tail -1)
[ -n "$latency" ] || { echo "k3host printed no latency:"; cat "$work/k3host.txt"; exit 1; }
latencyLog="$work/latency.log"
VST3_PATH="$work/vst3" timeout 300 "$luatool" -- "$ROOT/tests/tools/ardour_latency.lua" make "$work/latency" \
  Kelvane3 "$work/in-left.wav" "$work/in-right.wav" "$latency" "${settings[@]}" >"$latencyLog" 2>&1 || true
VST3_PATH="$work/vst3" timeout 300 "$luatool" -- "$ROOT/tests/tools/ardour_latency.lua" reopen "$work/latency" \
  Kelvane3 "$latency" >>"$latencyLog" 2>&1 || true
grep -E '^(check|result) ' "$latencyLog" || true
if [ "$(grep -c '^result ok$' "$latencyLog")" -ne 2 ]; then
  status=1
  if [ "$(grep -c '^result ' "$latencyLog")" -ne 2 ]; then
    echo "Ardour's Lua tool stopped before its result; its output:"
    grep -v "^lua/" "$latencyLog"
  else
    echo "Ardour latency check failed"
  fi
fi
# A user preset that changes the latency, loaded through Ardour's own preset load with no editor:
# Ardour holds a lock of its own while it hands the state over, which a restart from inside that
# call would wait on for good. Ardour must not freeze, and its latency must become k3host's for
# the same state.
"$BUILD/k3host" process "$BUNDLE" "$work/in.wav" "$work/preset.wav" --set "LA budget=2" \
  --state-out "$work/preset.state" >"$work/preset.txt"
presetLatency=$(sed -n 's/^latency=//p' "$work/preset.txt" | tail -1)
cid=$("$BUILD/k3host" info "$BUNDLE" | sed -n 's/^class 0 .* cid=\([0-9A-F]*\) .*/\1/p')
presets="$HOME/.vst3/presets/Zentara/Kelvane3"
mkdir -p "$presets"
/usr/bin/python3 "$ROOT/tests/tools/vstpreset.py" "$cid" "$work/preset.state" "$presets/K3 look-ahead.vstpreset"
presetStatus=0
VST3_PATH="$work/vst3" timeout 120 "$luatool" -- "$ROOT/tests/tools/ardour_latency.lua" preset "$work/preset-session" \
  Kelvane3 "K3 look-ahead" "$presetLatency" >"$work/preset.log" 2>&1 || presetStatus=$?
grep -E '^(check|result) ' "$work/preset.log" || true
if [ $presetStatus -eq 124 ]; then
  echo "Ardour froze loading a Kelvane3 preset"
  status=1
elif ! grep -q '^result ok$' "$work/preset.log"; then
  echo "Ardour's preset load check failed; its output:"
  grep -v "^lua/" "$work/preset.log"
  status=1
fi

# Automation that switches the level match on, from Off to Fast at 2 s, and the detector from Peak
# to RMS with a 50 ms window (no latency moves): the settings wait for buffers of new lengths,
# which Ardour's export (offline process calls) must take into use at the point, not when the
# plug-in's wall-clock tick comes. The point is on a whole second, where Ardour's beat-time list
# holds it exactly. k3host renders the same input offline, with the switch at its own sample and
# without it.
automation=("VEMO mode@0=0" "VEMO mode@2=1" "Detector measurement mode@0=0" "Detector measurement mode@2=1"
  "Detector RMS timing@0=600" "Detector RMS timing@2=50")
autos=()
for a in "${automation[@]}"; do autos+=(--automate "$a"); done
"$BUILD/k3host" process "$BUNDLE" "$work/in.wav" "$work/switched.wav" --offline --compensate "${autos[@]}" >/dev/null
"$BUILD/k3host" process "$BUNDLE" "$work/in.wav" "$work/unswitched.wav" --offline --compensate >/dev/null
VST3_PATH="$work/vst3" timeout 300 "$luatool" -- "$ROOT/tests/tools/ardour_latency.lua" automate "$work/switch" \
  Kelvane3 "$work/in-left.wav" "$work/in-right.wav" "${automation[@]}" >"$work/switch.log" 2>&1 || true
grep -E '^(check|result) ' "$work/switch.log" || true
if ! grep -q '^result ok$' "$work/switch.log"; then
  echo "Ardour's automation session failed; its output:"
  grep -v "^lua/" "$work/switch.log"
  status=1
fi

# The export tool loads a saved session in a process of its own and renders its range (4 s, in
# about 3 s). Now and then it hangs at the start, or aborts at the start or at its exit (also
# without the plug-in), and what it leaves then is no export: a bare header, or garbage frames.
# Such a try is made again: five tries for an export, and at most eight failed tries in all (a
# hang costs a minute). The file of a clean exit goes to the checker.
failedTries=0
export_session() { # SESSION OUT.wav
  local log=${2%.wav}.log try rc start failure
  for try in 1 2 3 4 5; do
    [ $failedTries -lt 8 ] || break
    rm -f "$2"
    start=$SECONDS
    rc=0
    # glibc writes why it aborts to stderr, not to a terminal; the subshell keeps bash's own
    # report of a killed job out of the step's output.
    (LIBC_FATAL_STDERR_=1 VST3_PATH="$work/vst3" timeout -k 10 60 "$exporter" -b float -o "$2" "$1" k3latency \
      >"$log" 2>&1; exit $?) 2>/dev/null || rc=$?
    [ $rc -eq 0 ] && return 0
    if [ $rc -eq 124 ]; then
      failure="hung, stopped after 60 s"
    elif [ $rc -gt 128 ]; then
      failure="died of SIG$(kill -l $((rc - 128))) after $((SECONDS - start)) s"
    else
      failure="exited with status $rc after $((SECONDS - start)) s"
    fi
    if [ -f "$2" ]; then failure+=", leaving $(stat -c %s "$2") bytes"; else failure+=", leaving no file"; fi
    echo "export $(basename "$2"): try $try: $(basename "$exporter") $failure"
    tail -n 2 "$log" | tr -d '\r' | sed 's/^/  /'
    failedTries=$((failedTries + 1))
  done
  echo "Ardour's export tool made no export of $(basename "$1") ($failedTries failed tries in this step)"
  return 1
}
if export_session "$work/latency" "$work/export.wav"; then
  /usr/bin/python3 "$ROOT/tests/tools/ardour_export_check.py" "$work/export.wav" "$work/reference.wav" || status=1
else
  status=1
fi
if export_session "$work/switch" "$work/switch-1.wav" && export_session "$work/switch" "$work/switch-2.wav"; then
  /usr/bin/python3 "$ROOT/tests/tools/ardour_export_check.py" "$work/switch-1.wav" "$work/switched.wav" \
    --same "$work/switch-2.wav" --switch 2 "$work/unswitched.wav" || status=1
else
  status=1
fi

[ $status -eq 0 ] && echo "ardour: $(wc -l <"$work/ardour.txt") parameters, audio passes, state kept, latency $latency held, export compensated, preset loaded, automated switch in place and exported alike"
exit $status
