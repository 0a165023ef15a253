#!/usr/bin/env bash
# Fills a folder with a local copy of the download server, as Kestrove's start-up asks it: the
# program version, the MSFS 2024 add-on data package (its version and a zip archive of redirect files
# into the airport archive) and a generated data base. Files already there are kept.
#
#   bash tools/make-download-server.sh FOLDER DBASEGEN [RECORDS]
#
# DBASEGEN is the data base generator (build/.../tools/dbasegen/kvt_dbasegen_tool); RECORDS the
# number of registrations it writes (default 20000: enough for a session, quick to make).
set -euo pipefail
folder="$1"
dbasegen="$2"
records="${3:-20000}"

mkdir -p "$folder/release" "$folder/rivovoduri24"
# The version of this program: a start finds no newer one and goes on.
echo "10.7.1" > "$folder/release/version.json"
echo "1.0.0" > "$folder/rivovoduri24/version.json"
if [ ! -f "$folder/rivovoduri24/my_simaddon2024.zip" ]; then
  package="$(mktemp -d)"
  for icao in EHAM EGLL; do echo "archive/simaddon/$icao.xml" > "$package/$icao.txt"; done
  (cd "$package" && zip -q "$package/my_simaddon2024.zip" EHAM.txt EGLL.txt)
  mv "$package/my_simaddon2024.zip" "$folder/rivovoduri24/my_simaddon2024.zip"
  rm -rf "$package"
fi
if [ ! -f "$folder/dbase.zip" ]; then
  "$dbasegen" "$folder/dbase.xml" "$records"
  (cd "$folder" && rm -f dbase.zip && zip -q dbase.zip dbase.xml && rm -f dbase.xml)
fi
