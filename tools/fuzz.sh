#!/usr/bin/env bash
# Runs one fuzz target: tools/fuzz.sh NAME [seconds] [libFuzzer options ...]
# NAME is the part of fuzz/fuzz_NAME.cpp after "fuzz_" (tools/fuzz.sh --list names them all).
# Builds the fuzz configuration in build/fuzz (clang) when needed, then fuzzes for the given time
# (default 300 s) from the seeds in fuzz/corpus/NAME/. New inputs are kept in build/fuzz/corpus/NAME/
# (the next run goes on from them; FUZZ_FRESH=1 starts from the seeds alone); a crash is written to
# build/fuzz/artifacts/ and ends the run with a non-zero status. FUZZ_SEED fixes the random seed
# (default: a new one each run). JOBS bounds the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
BUILD="$ROOT/build/fuzz"

if [ "${1:-}" = "--list" ]; then
  for f in fuzz/fuzz_*.cpp; do n="${f#fuzz/fuzz_}"; echo "${n%.cpp}"; done
  exit 0
fi
if [ $# -lt 1 ] || [ ! -f "fuzz/fuzz_$1.cpp" ]; then
  echo "usage: tools/fuzz.sh NAME [seconds] [libFuzzer options ...]; NAME one of:" >&2
  for f in fuzz/fuzz_*.cpp; do n="${f#fuzz/fuzz_}"; echo "  ${n%.cpp}" >&2; done
  exit 2
fi
NAME="$1"
SECONDS_TO_RUN="${2:-300}"
shift $(( $# >= 2 ? 2 : 1 ))

if [ "${FUZZ_SKIP_BUILD:-0}" != 1 ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKVT_BUILD_TESTS=OFF -DKVT_BUILD_BENCH=OFF -DKVT_BUILD_FUZZ=ON >/dev/null
  cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target "fuzz_$NAME"
fi

WORK="$BUILD/corpus/$NAME"
if [ "${FUZZ_FRESH:-0}" = 1 ]; then rm -rf "$WORK"; fi
mkdir -p "$WORK" "$BUILD/artifacts"
SEEDS="$ROOT/fuzz/corpus/$NAME"
mkdir -p "$SEEDS"

# Leaks are checked at the end of the run; the one made on purpose is suppressed.
export LSAN_OPTIONS="suppressions=$ROOT/tools/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The first folder receives new inputs; the seeds are only read. A single input taking over 10 s
# counts as a hang; the outer timeout is a last guard should the fuzzer itself not end.
cd "$BUILD"
timeout --kill-after=10 $(( SECONDS_TO_RUN + 120 )) "$BUILD/fuzz/fuzz_$NAME" \
  -max_total_time="$SECONDS_TO_RUN" -seed="${FUZZ_SEED:-0}" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$NAME-" "$@" "$WORK" "$SEEDS"
