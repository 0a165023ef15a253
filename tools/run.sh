#!/usr/bin/env bash
# Installs what Kestrove needs, builds a release build and starts the program from a prepared
# program folder, on the built-in simulator stand-in. Run from anywhere:  bash tools/run.sh
#
# With a display (DISPLAY set) the status window opens as an X11 window; close it to end Kestrove.
# Without one the program runs headless until it is stopped: Ctrl+C (or SIGTERM) ends it as closing
# the window does. The RealTraffic test peer is built beside it (build/release/tools/rtpeer/rtpeer).
#
# The program folder (build/release/run) gets what a start needs on a machine without the real
# simulator and without the download server: the docs folder, a small airport list and type-fix file,
# a packages folder for the simulator stand-in with a few hundred generated liveries in AI-traffic
# packages (scanned on the first run), and a local copy of the download server (a generated
# data base, the add-on data package, a small AIG registration file and the airport archive files of
# the demo airports, served on 127.0.0.1 only while Kestrove runs). Files already there are kept.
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
# Size of the generated data base: enough registrations for a session, quick to make.
dbase_records=20000
# Liveries of the generated AI-traffic packages in the stand-in's Community folder: enough to see
# the livery scan at work on a first run, quick to scan.
demo_liveries=300

# The program runs from its own folder, recognised by its "docs" folder.
rm -rf "$run_folder/docs"
cp -r "$root/docs" "$run_folder/docs"

mkdir -p "$run_folder/input"
if [ ! -f "$run_folder/input/airports_msfs.xml" ]; then
  cat > "$run_folder/input/airports_msfs.xml" <<'XML'
<?xml version="1.0"?>
<airports>
	<airport code="EDDF" iata="FRA" lat="50.0333" lon="8.5706" alt="364"/>
	<airport code="EGLL" iata="LHR" lat="51.4706" lon="-0.4619" alt="83"/>
	<airport code="EHAM" iata="AMS" lat="52.3086" lon="4.7639" alt="-11"/>
	<airport code="EHRD" iata="RTM" lat="51.9569" lon="4.4372" alt="-15"/>
	<airport code="KSEA" iata="SEA" lat="47.4490" lon="-122.3093" alt="433"/>
	<airport code="LFPG" iata="CDG" lat="49.0097" lon="2.5479" alt="392"/>
</airports>
XML
fi
if [ ! -f "$run_folder/input/fixes.xml" ]; then
  printf '<?xml version="1.0"?>\n<fixes/>\n' > "$run_folder/input/fixes.xml"
fi

# A small airport file for the stand-in's default place of the user aircraft (Amsterdam Schiphol),
# so that the first run has a park airport with stands and the stand uses learned there (static
# parked aircraft fill a few of its stands at once); the user aircraft stands on A1. It lies in
# the folders of the user's own airport files of both simulator generations.
for folder in my_thirdparty my_thirdparty2024; do
  mkdir -p "$run_folder/airports/$folder"
  if [ ! -f "$run_folder/airports/$folder/EHAM.xml" ]; then
    cp "$root/tools/samples/EHAM.xml" "$run_folder/airports/$folder/EHAM.xml"
  fi
done

# The simulator stand-in's packages folder.
mkdir -p "$run_folder/simulator/Community" "$run_folder/simulator/Official/OneStore"
# A few add-on airports in it, for the airport scan ("Scan for addon airports" is on for a first
# run): each becomes a generated airport file in airports/my_thirdparty.
if [ ! -d "$run_folder/simulator/Community/kvt-addon-ehrd" ]; then
  build/release/tools/bglgen/kvt_bglgen_tool "$run_folder/simulator" \
    EHRD,51.9569,4.4372,24,1 LFPG,49.0097,2.5479,60,2 EDDF,50.0333,8.5706,40,1 >/dev/null
fi

# Settings: a first run points the install path at the stand-in's packages folder.
export APPDATA="${APPDATA:-$run_folder/appdata}"
mkdir -p "$APPDATA/Kestrove"
if [ ! -f "$APPDATA/Kestrove/parameters.xml" ]; then
  cat > "$APPDATA/Kestrove/parameters.xml" <<XML
<?xml version="1.0"?>
<parameters>
	<parameter name="MSFS_INSTALL_PATH" value="$run_folder/simulator" />
</parameters>
XML
fi

# The generated packages (aircraft.cfg files with their texture folders) go into the stand-in's
# Community folder, and the data base learns their aircraft types, airlines and registrations.
demo_marker="$run_folder/simulator/Community/.kestrove-demo-liveries"
[ -f "$demo_marker" ] || rm -f "$server_folder/dbase.zip"
# A local copy of the download server: the program version, the MSFS 2024 add-on data package, the
# data base, the AIG registration file and the demo airports' archive files.
bash tools/make-download-server.sh "$server_folder" build/release/tools/dbasegen/kvt_dbasegen_tool "$dbase_records"
if [ ! -f "$demo_marker" ]; then
  (cd "$server_folder" && python3 -m zipfile -e dbase.zip . && rm -f dbase.zip)
  build/release/tools/liverygen/kvt_liverygen_tool "$run_folder/simulator" "$demo_liveries" \
    --merge-dbase "$server_folder/dbase.xml"
  (cd "$server_folder" && zip -q dbase.zip dbase.xml && rm -f dbase.xml)
  touch "$demo_marker"
fi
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
