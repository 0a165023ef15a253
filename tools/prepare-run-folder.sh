#!/usr/bin/env bash
# Prepares a program folder for running Kestrove on a machine without the real simulator and without
# the download server, and the folder of a local copy of that server. Used by tools/run.sh and by the
# program's end-to-end test, so both start from the same folder. Files already there are kept.
#
#   bash tools/prepare-run-folder.sh RUN_FOLDER SERVER_FOLDER BUILD_FOLDER
#
# BUILD_FOLDER is the build tree holding the generators (tools/dbasegen, tools/bglgen,
# tools/liverygen). The settings go to $APPDATA/Kestrove (default APPDATA: RUN_FOLDER/appdata).
#
# The program folder gets what a start needs: the docs folder, a small airport list and type-fix
# file, an airport file of Amsterdam Schiphol (tools/samples/EHAM.xml), a packages folder for the
# simulator stand-in with a few add-on airports and generated liveries in AI-traffic packages
# (scanned on the first run), and parameters.xml pointing the install path at it. The server folder
# gets the program version, the MSFS 2024 add-on data package and a generated data base that knows
# the liveries' types, airlines and registrations; serve it with
#   python3 -m http.server PORT --bind 127.0.0.1 --directory SERVER_FOLDER
# and point KESTROVE_DOWNLOAD_BASE at http://127.0.0.1:PORT/.
#
# Environment:
#   KVT_DBASE_RECORDS=N     registrations of the generated data base (default 20000)
#   KVT_DEMO_LIVERIES=N     generated liveries (default 300)
set -euo pipefail
if [ "$#" -ne 3 ]; then
  echo "usage: $0 RUN_FOLDER SERVER_FOLDER BUILD_FOLDER" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
run_folder="$(mkdir -p "$1" && cd "$1" && pwd)"
server_folder="$(mkdir -p "$2" && cd "$2" && pwd)"
build="$(cd "$3" && pwd)"
# Size of the generated data base: enough registrations for a session, quick to make.
dbase_records="${KVT_DBASE_RECORDS:-20000}"
# Liveries of the generated AI-traffic packages in the stand-in's Community folder: enough to see
# the livery scan at work on a first run, quick to scan.
demo_liveries="${KVT_DEMO_LIVERIES:-300}"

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
  "$build/tools/bglgen/kvt_bglgen_tool" "$run_folder/simulator" \
    EHRD,51.9569,4.4372,24,1 LFPG,49.0097,2.5479,60,2 EDDF,50.0333,8.5706,40,1 >/dev/null
fi

# Settings: a first run points the install path at the stand-in's packages folder.
appdata="${APPDATA:-$run_folder/appdata}"
mkdir -p "$appdata/Kestrove"
if [ ! -f "$appdata/Kestrove/parameters.xml" ]; then
  cat > "$appdata/Kestrove/parameters.xml" <<XML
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
# The local copy of the download server: the program version, the MSFS 2024 add-on data package, the
# data base, the AIG registration file and the demo airports' archive files.
bash "$root/tools/make-download-server.sh" "$server_folder" "$build/tools/dbasegen/kvt_dbasegen_tool" "$dbase_records"
if [ ! -f "$demo_marker" ]; then
  (cd "$server_folder" && python3 -m zipfile -e dbase.zip . && rm -f dbase.zip)
  "$build/tools/liverygen/kvt_liverygen_tool" "$run_folder/simulator" "$demo_liveries" \
    --merge-dbase "$server_folder/dbase.xml"
  (cd "$server_folder" && zip -q dbase.zip dbase.xml && rm -f dbase.xml)
  touch "$demo_marker"
fi
