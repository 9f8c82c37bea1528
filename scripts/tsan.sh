#!/usr/bin/env bash
# Builds the transcription tests (the realtime streams, their socket threads and the
# murnavel-transcribe tool) with ThreadSanitizer into ./build-tsan and runs them.
# Not part of CI: a by-hand check for changes to the streaming code.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
sanitize="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  -DMURNAVEL_BUILD_BENCHMARKS=OFF "$@" >/dev/null
cmake --build build-tsan -j"$(nproc)" --target test_transcription
export TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/scripts/tsan.supp${TSAN_OPTIONS:+ $TSAN_OPTIONS}"
QT_QPA_PLATFORM=offscreen ./build-tsan/tests/transcription/test_transcription
