#!/usr/bin/env bash
# The display-sender queue between an audio and an editor thread, built with ThreadSanitizer
# (shares the ThreadSanitizer build directory of tsan.sh).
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
cmake --build "$BUILD" -j "$JOBS" --target test_dsp_sender_test
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" "$BUILD/tests/test_dsp_sender_test" --gtest_filter='SenderQueue.*'
