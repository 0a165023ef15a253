#!/usr/bin/env bash
# Installs what Kestrove needs, builds a release build and starts the program on the built-in
# simulator stand-in. Run from anywhere:  bash tools/run.sh
# With a display (DISPLAY set) the status window opens as an X11 window; without one the program
# runs headless until it is stopped (Ctrl+C).
#
# Environment:
#   KVT_SKIP_SETUP=1   do not install the Debian packages (they are already there)
#   KVT_RUN_FOLDER=DIR program folder to run from (default: build/release/run)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if [ "${KVT_SKIP_SETUP:-0}" != "1" ]; then
  bash tools/setup-deps.sh
fi

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVT_BUILD_TESTS=OFF -DKVT_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j "${JOBS:-8}" --target kestrove

# The program runs from its own folder, recognised by its "docs" folder; its log and data folders
# are made there. Keep them out of the source tree.
run_folder="${KVT_RUN_FOLDER:-$root/build/release/run}"
mkdir -p "$run_folder"
rm -rf "$run_folder/docs"
cp -r "$root/docs" "$run_folder/docs"

cd "$run_folder"
exec "$root/build/release/app/kestrove"
