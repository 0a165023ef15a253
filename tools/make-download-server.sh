#!/usr/bin/env bash
# Fills a folder with a local copy of the download server, as Kestrove's start-up and scans ask it:
# the program version, the MSFS 2024 add-on data package (its version and a zip archive of redirect
# files into the airport archive), a generated data base, a small generated AIG registration file and
# the airport archive's files of the demo airports (the airport list of tools/run.sh). Files already
# there are kept.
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
if [ ! -f "$folder/AIG-regcodes.zip" ]; then
  "$dbasegen" --aig-regcodes "$folder/AIG-regcodes.xml"
  (cd "$folder" && zip -q AIG-regcodes.zip AIG-regcodes.xml && rm -f AIG-regcodes.xml)
fi

# One airport file of the archive: a row of stands beside the airport's reference point, with no
# learned figures (so no airport is taken for offline learning).
#   write_airport FILE "ICAO|name|latitude|longitude|altitude"
write_airport() {
  mkdir -p "$(dirname "$1")"
  echo "$2" | awk -F'|' '{
    stands = 6
    printf "<?xml version=\"1.0\"?>\n<meta>\n\t<info name=\"author\" value=\"Kestrove\" />\n"
    printf "\t<info name=\"version\" value=\"10.7.1\" />\n\t<info name=\"date\" value=\"Jan 1, 2026\" />\n</meta>\n"
    printf "<parameters>\n\t<parameter name=\"airport_name\" value=\"%s\" />\n", $2
    printf "\t<parameter name=\"publisher\" value=\"Kestrove demo\" />\n"
    printf "\t<parameter name=\"altitude\" value=\"%d\" />\n", $5
    printf "\t<parameter name=\"num_parkpos\" value=\"%d\" />\n</parameters>\n<parkpositions>\n", stands
    for (i = 1; i <= stands; i++) {
      cargo = i == stands ? "true" : "false"
      printf "\t<parkpos id=\"D%d\" latitude=\"%.6f\" longitude=\"%.6f\" heading=\"180.0\" radius=\"%s\" cargo=\"%s\" ramp=\"false\" />\n",
        i, $3 + 0.0009, $4 + 0.0012 * i, i == stands ? "36.0" : "25.0", cargo
    }
    printf "</parkpositions>\n"
  }' > "$1.tmp"
  mv "$1.tmp" "$1"
}
# The stock files of the demo airports: an add-on airport's scan asks whether its stock file is
# suitable for offline learning, and an airport without a file of its own is parked from it.
while IFS= read -r airport; do
  icao="${airport%%|*}"
  [ -f "$folder/MSFS/archive/stock/$icao.xml" ] || write_airport "$folder/MSFS/archive/stock/$icao.xml" "$airport"
  # The files the add-on data package's redirects point at.
  case "$icao" in
    EHAM|EGLL)
      [ -f "$folder/MSFS/archive/simaddon/$icao.xml" ] ||
        write_airport "$folder/MSFS/archive/simaddon/$icao.xml" "$airport" ;;
  esac
done <<'AIRPORTS'
EDDF|Frankfurt Main|50.0333|8.5706|364
EGLL|London Heathrow|51.4706|-0.4619|83
EHAM|Amsterdam Schiphol|52.3086|4.7639|-11
EHRD|Rotterdam The Hague|51.9569|4.4372|-15
KSEA|Seattle Tacoma|47.4490|-122.3093|433
LFPG|Paris Charles de Gaulle|49.0097|2.5479|392
AIRPORTS
