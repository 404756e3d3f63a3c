#!/usr/bin/env bash
# The unit-test programs built with AddressSanitizer and UndefinedBehaviorSanitizer in their own
# build folder (no benchmarks) and run; any sanitizer report, leak or failing test fails the step.
# Built with clang, whose UndefinedBehaviorSanitizer also checks loaded enumeration values.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
export ROOT
BUILD=${K3_ASAN_BUILD:-${K3_BUILD:-$ROOT/build}-asan}
JOBS=${K3_JOBS:-2}
# The vptr check is left out: the VST 3 interfaces cross between k3host and a bundle, each with its
# own (hidden) type information, which the check takes for objects of other types.
SAN="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
# The shared runtime: the plug-in bundle links with --no-undefined and takes the sanitizers'
# symbols from it, in k3host as in the test programs.
LINK="-fsanitize=address,undefined -shared-libsan"
LD_LIBRARY_PATH="$(dirname "$(clang++ -print-file-name=libclang_rt.asan-x86_64.so)")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export LD_LIBRARY_PATH
# Light optimisation and line tables only: the build is most of this step's time.
OPT="-O1 -gline-tables-only -DNDEBUG"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$SAN" -DCMAKE_CXX_FLAGS="$SAN" \
  -DCMAKE_EXE_LINKER_FLAGS="$LINK" -DCMAKE_SHARED_LINKER_FLAGS="$LINK" -DCMAKE_MODULE_LINKER_FLAGS="$LINK" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$OPT" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$OPT" \
  -DK3_BUILD_BENCH=OFF >/dev/null

# Left out: the tests that load plug-ins or hosts built without the sanitizers. Ardour's scanner
# cannot load an instrumented bundle, and k3host's foreign-plug-in and editor tests load Debian's
# zam-plugins; scripts/test runs them from the plain build.
source "$ROOT/scripts/common.sh"
skip=" ${K3_NATIVE_TESTS[*]} "
programs=()
for src in "$ROOT"/tests/*/*_test.cpp; do
  name="test_$(basename "$(dirname "$src")")_$(basename "$src" .cpp)"
  [[ "$skip" == *" $name "* ]] || programs+=("$name")
done
cmake --build "$BUILD" -j "$JOBS" --target "${programs[@]}"

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1 ${UBSAN_OPTIONS:-}"
export K3_STORM_SECONDS=${K3_STORM_SECONDS:-6}
export LSAN_OPTIONS="suppressions=$ROOT/scripts/test.d/lsan.supp ${LSAN_OPTIONS:-}"
# LeakSanitizer's tracer now and then fails in the k3host processes the tools tests start: leaks
# are looked for in the other programs, which run the plug-in in-process. The X11 tests (the real
# editor view of the bundle opened and closed fifty times among them) run on a virtual X server.
# The X11 programs unwind allocations the slow way: cairo has no frame pointers, and the leak
# suppressions name the editor's function that called into it.
run() {
  local leaks=1 prefix=() unwind=""
  [[ "$2" == test_tools_* ]] && leaks=0
  [[ "$2" == test_x11_* ]] && prefix=("$ROOT/tests/xvfb-run.sh") && unwind=":fast_unwind_on_malloc=0"
  ASAN_OPTIONS="detect_leaks=$leaks:halt_on_error=1$unwind ${ASAN_OPTIONS:-}" "${prefix[@]}" "$1/tests/$2" --gtest_brief=1 \
    >"$3/$2.log" 2>&1 || echo "$2" >>"$3/failed"
}
export -f run
printf '%s\n' "${programs[@]}" | xargs -P "$JOBS" -I{} bash -c 'run "$@"' _ "$BUILD" {} "$logs"
if [ -s "$logs/failed" ]; then
  while read -r name; do
    echo "FAIL under the sanitizers: $name"
    tail -n 40 "$logs/$name.log"
  done <"$logs/failed"
  exit 1
fi
echo "asan: ${#programs[@]} test programs pass under AddressSanitizer and UndefinedBehaviorSanitizer"
