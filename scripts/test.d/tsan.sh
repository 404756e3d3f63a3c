#!/usr/bin/env bash
# The thread tests built with ThreadSanitizer in their own build directory: the two-thread
# plug-in stress run, the same with the editor open (its idle work reading the meters), the
# display-sender queue and the published display curves between an audio and an editor thread,
# the set-up hand-over by the plug-in's own thread in a host without a run loop, that thread's
# calls to the host while the host lets go of its handler and of the plug-in, and the built bundle
# unloaded while that thread is inside such a call.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${K3_TSAN_BUILD:-${K3_BUILD:-$ROOT/build}-tsan}
JOBS=${K3_JOBS:-2}
TSAN="-fsanitize=thread -g -O1"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$TSAN" -DCMAKE_CXX_FLAGS="$TSAN" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=thread" \
  -DK3_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target test_core_threads_test test_editor_editor_threads_test test_dsp_sender_test \
  test_dsp_display_curves_test test_core_handover_test test_core_host_calls_test test_bundle_module_unload_test
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
K3_STRESS_SECONDS=${K3_STRESS_SECONDS:-3} "$BUILD/tests/test_core_threads_test"
K3_STRESS_SECONDS=${K3_STRESS_SECONDS:-3} "$BUILD/tests/test_editor_editor_threads_test"
"$BUILD/tests/test_dsp_sender_test" --gtest_filter='SenderQueue.*'
"$BUILD/tests/test_dsp_display_curves_test" --gtest_filter='SnapshotSlot.*'
"$BUILD/tests/test_core_handover_test"
"$BUILD/tests/test_core_host_calls_test"
"$BUILD/tests/test_bundle_module_unload_test"
