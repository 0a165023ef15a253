#!/usr/bin/env bash
# Installs what Kestrove needs, builds a release build and starts the program from a prepared
# program folder, on the built-in simulator stand-in. Run from anywhere:  bash tools/run.sh
#
# With a display (DISPLAY set) the status window opens as an X11 window; close it to end Kestrove.
# Without one the program runs headless until it is stopped: Ctrl+C (or SIGTERM) ends it as closing
# the window does. The RealTraffic test peer is built beside it (build/release/tools/rtpeer/rtpeer).
#
# The program folder (build/release/run) is prepared by tools/prepare-run-folder.sh with what a start
# needs on a machine without the real simulator and without the download server: the docs folder, a
# small airport list and type-fix file, an airport file of Amsterdam Schiphol, a packages folder for
# the simulator stand-in with a few hundred generated liveries in AI-traffic packages (scanned on the
# first run), and a local copy of the download server (a generated data base, the add-on data
# package, a small AIG registration file and the airport archive files of the demo airports, served
# on 127.0.0.1 only while Kestrove runs). Files already there are kept.
#
# Environment:
#   KVT_SKIP_SETUP=1        do not install the Debian packages (they are already there)
#   KVT_RUN_FOLDER=DIR      program folder to run from (default: build/release/run)
#   APPDATA=DIR             per-user data folder of the settings (default: <run folder>/appdata)
#   KESTROVE_SIM_USER=...   where the stand-in puts the user aircraft: "lat,lon[,alt ft[,hdg[,ground|air]]]"
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if [ "${KVT_SKIP_SETUP:-0}" != "1" ]; then
  bash tools/setup-deps.sh
fi

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVT_BUILD_TESTS=OFF -DKVT_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j "${JOBS:-8}" --target kestrove kvt_dbasegen_tool kvt_bglgen_tool kvt_liverygen_tool rtpeer

run_folder="$(mkdir -p "${KVT_RUN_FOLDER:-$root/build/release/run}" && cd "${KVT_RUN_FOLDER:-$root/build/release/run}" && pwd)"
server_folder="$root/build/release/run-server"
export APPDATA="${APPDATA:-$run_folder/appdata}"
bash tools/prepare-run-folder.sh "$run_folder" "$server_folder" build/release

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')"
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$server_folder" >/dev/null 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
export KESTROVE_DOWNLOAD_BASE="http://127.0.0.1:$port/"
# Give the server a moment to listen.
for _ in $(seq 50); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.1)" 2>/dev/null && break
  sleep 0.1
done

cd "$run_folder"
echo "Kestrove runs from $run_folder (log: $run_folder/Log.txt, settings: $APPDATA/Kestrove)"
"$root/build/release/app/kestrove" &
kestrove_pid=$!
# A stop request to this script (SIGTERM, or Ctrl+C in its terminal) goes on to Kestrove, which
# then ends in order as when its window is closed; the script waits for it.
trap 'kill -TERM "$kestrove_pid" 2>/dev/null || true' TERM INT
status=0
while :; do
  if wait "$kestrove_pid"; then status=0; else status=$?; fi
  kill -0 "$kestrove_pid" 2>/dev/null || break
done
exit "$status"
