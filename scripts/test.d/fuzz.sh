#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer over
# every library they link) in their own build folder and runs each for a bounded time, starting
# from the seed corpus in fuzz/corpus/<target>; any crash, leak or sanitizer report fails the step.
set -euo pipefail
K3_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
FUZZ_BUILD=${K3_FUZZ_BUILD:-$K3_ROOT/build-fuzz}
FUZZ_SECONDS=${K3_FUZZ_SECONDS:-30}
JOBS=${K3_JOBS:-$(nproc)}

# Light optimisation and line tables only: the build is most of this step's time.
OPT="-O1 -gline-tables-only -DNDEBUG"
CC=clang CXX=clang++ cmake -S "$K3_ROOT" -B "$FUZZ_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$OPT" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$OPT" \
  -DK3_BUILD_FUZZ=ON -DK3_BUILD_TESTS=OFF -DK3_BUILD_BENCH=OFF >/dev/null
targets=()
for src in "$K3_ROOT"/fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$src" .cpp)")
done
cmake --build "$FUZZ_BUILD" -j "$JOBS" --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# fuzz TARGET: one target for its time, in a data folder of its own; 0 when it found nothing.
fuzz() {
  local t=$1
  mkdir -p "$work/$t" "$work/data-$t"
  # New inputs go to the first folder; the seeds are only read.
  local seeds="$K3_ROOT/fuzz/corpus/$t"
  [ -d "$seeds" ] || { echo "FAIL: no seed corpus for $t"; return 1; }
  if ! (cd "$work" && XDG_DATA_HOME="$work/data-$t" ASAN_OPTIONS=detect_leaks=1 \
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "$FUZZ_BUILD/fuzz/$t" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=1 "$work/$t" "$seeds" >"$work/$t.log" 2>&1); then
    echo "FAIL: $t found a problem:"
    tail -n 60 "$work/$t.log"
    return 1
  fi
  echo "$t:"
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$work/$t.log" || true
}

# The targets run side by side, as many at once as there are jobs.
status=0
pids=()
for t in "${targets[@]}"; do
  echo "fuzzing $t for ${FUZZ_SECONDS}s"
  fuzz "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$JOBS" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do
  wait "$p" || status=1
done
exit $status
