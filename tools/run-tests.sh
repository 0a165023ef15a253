#!/usr/bin/env bash
# Builds Kestrove twice and runs its tests: every test under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the threaded tests again under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKVT_SANITIZE=address >/dev/null
cmake --build build/asan -j "$JOBS"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKVT_SANITIZE=thread >/dev/null
cmake --build build/tsan -j "$JOBS"
# Benchmarks are built (not run) without sanitizers so that they keep compiling.
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVT_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench -j "$JOBS"

status=0
echo "== tests under AddressSanitizer + UndefinedBehaviorSanitizer"
ctest --test-dir build/asan --output-on-failure -j "$JOBS" || status=1
echo "== threaded tests under ThreadSanitizer"
# setarch -R: ThreadSanitizer in this toolchain needs a fixed address layout on newer kernels.
TSAN_RUN=""
if command -v setarch >/dev/null 2>&1 && setarch "$(uname -m)" -R true 2>/dev/null; then
  TSAN_RUN="setarch $(uname -m) -R"
fi
$TSAN_RUN ctest --test-dir build/tsan --output-on-failure -j "$JOBS" -L threaded || status=1
exit $status
