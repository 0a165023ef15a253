#!/usr/bin/env bash
# Builds Kestrove and runs its tests: every test under AddressSanitizer and UndefinedBehaviorSanitizer,
# the threaded tests again under ThreadSanitizer, and every fuzz target for a short bounded time
# (FUZZ_SECONDS each, default 8, FUZZ_JOBS at a time, default 4) with a fixed seed; a crash found
# by a fuzz target fails the run.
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
# The fuzz targets: clang, coverage instrumentation, AddressSanitizer + UndefinedBehaviorSanitizer.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKVT_BUILD_TESTS=OFF -DKVT_BUILD_BENCH=OFF -DKVT_BUILD_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$JOBS" --target fuzz_targets

status=0
echo "== format"
bash tools/check-format.sh || status=1
echo "== tests under AddressSanitizer + UndefinedBehaviorSanitizer"
ctest --test-dir build/asan --output-on-failure -j "$JOBS" || status=1
echo "== threaded tests under ThreadSanitizer"
# setarch -R: ThreadSanitizer in this toolchain needs a fixed address layout on newer kernels.
TSAN_RUN=""
if command -v setarch >/dev/null 2>&1 && setarch "$(uname -m)" -R true 2>/dev/null; then
  TSAN_RUN="setarch $(uname -m) -R"
fi
$TSAN_RUN ctest --test-dir build/tsan --output-on-failure -j "$JOBS" -L threaded || status=1
FUZZ_SECONDS="${FUZZ_SECONDS:-8}"
# Each target fuzzes in a process and scratch folder of its own, so a few run side by side.
FUZZ_JOBS="${FUZZ_JOBS:-4}"
echo "== fuzz targets, ${FUZZ_SECONDS} s each, ${FUZZ_JOBS} at a time"
names="$(bash tools/fuzz.sh --list)"
for name in $names; do rm -f "build/fuzz/$name.status"; done
printf '%s\n' $names | xargs -P "$FUZZ_JOBS" -I{} sh -c \
  'FUZZ_SKIP_BUILD=1 FUZZ_SEED=1 FUZZ_FRESH=1 bash tools/fuzz.sh "$1" "$2" >"build/fuzz/$1.log" 2>&1; echo $? >"build/fuzz/$1.status"' \
  fuzz {} "$FUZZ_SECONDS" || true
for name in $names; do
  log="build/fuzz/$name.log"
  if [ "$(cat "build/fuzz/$name.status" 2>/dev/null)" = 0 ]; then
    echo "fuzz_$name: $(grep -m1 -o 'Done [0-9]* runs' "$log" || echo 'ran')"
  else
    echo "fuzz_$name: FAILED (log $log, inputs in build/fuzz/artifacts/)"
    tail -n 60 "$log"
    status=1
  fi
done
exit $status
