#!/usr/bin/env bash
# Checks the Windows build under Wine on a virtual X display (Debian's wine64 and Xvfb):
#   bash tools/check-windows-wine.sh        (after bash tools/build-windows.sh)
#
#  1. kestrove.exe starts from a program folder and opens its window; with both links up its
#     screenshot is compared with the Linux window test's picture of that state by layout and colour
#     (tools/window_layout.py: the texts' font and the system's controls differ under Wine);
#  2. it reads its settings from %APPDATA%\Kestrove\parameters.xml (a port and the simulator's folder,
#     whose name holds a space and a letter beyond ASCII, prepared there) and writes them back on the
#     way out;
#  3. the road, as on Linux: the project's simulated simulator as SimConnect.dll beside the program,
#     generated liveries in the simulator's Community folder, the reference data from a local copy of
#     the download server, and the RealTraffic test peer (rtpeer.exe, also under Wine) connecting over
#     127.0.0.1 and sending weather and traffic of the installed liveries' airlines and types around
#     the user aircraft (tools/wine_traffic.py); the log must show the library loaded from the program
#     folder, the simulator, the RealTraffic client and both datagram readers connected and the AI
#     aircraft placed, the peer must get the user aircraft's position lines, the simulator must make
#     an AI aircraft of every flight, the peer be told "exit" when the window is closed, the program
#     end with code 0 and the run end once, as the user closed it, and the simulator must have seen no
#     breach of its interface's contract and no AI object left behind;
#  4. without a SimConnect.dll, and with one that lacks a call the program makes, the program says so
#     in red on the message line and in the log, and keeps running until its window is closed.
# Everything runs below build/wine (a fresh Wine prefix each time). Exit code 0 when every check held.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
win="$root/build/windows"
work="$root/build/wine"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine="$(command -v wine64 || command -v wine || true)"
[ -n "$wine" ] || { echo "check-windows-wine: no wine64 (bash tools/setup-windows-deps.sh)" >&2; exit 1; }
for f in app/kestrove.exe platform/simconnect/SimConnect.dll platform/simconnect/old/SimConnect.dll \
         tools/rtpeer/rtpeer.exe tools/dbasegen/kvt_dbasegen_tool.exe tools/liverygen/kvt_liverygen_tool.exe; do
  [ -f "$win/$f" ] || { echo "check-windows-wine: $win/$f missing (bash tools/build-windows.sh)" >&2; exit 1; }
done
# The Linux window layer's picture of the status window with both links up, written by the Linux
# window test (tools/run-tests.sh runs it before this check in CI).
window_reference="${KVT_WINDOW_REFERENCE:-$root/build/asan/tests/app/status_window_links_up.png}"

# Bounds of the waits: generous for a busy machine; a run that works is far quicker.
start_limit=60      # seconds until the window shows and the links are up
ai_limit=120        # seconds until AI aircraft are made (the engine replays traffic 30 s late)
flights=12          # flights the peer sends around the user aircraft (at most; one per livery)
ai_wanted=$flights  # AI aircraft the simulator must have made before the window is closed: all
dbase_records=2000  # registrations in the generated data base: enough for the check, quick to make
demo_liveries=30    # generated liveries: enough for the livery scan to find some, quick to scan

failures=0
lf_check() {  # lf_check "what" command...
  local what="$1"
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
pids=()
lf_cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  WINEPREFIX="$work/prefix" timeout 20 wineserver -k 2>/dev/null || true
}
trap lf_cleanup EXIT

# The display.
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "check-windows-wine: no free display" >&2; exit 1; }
# Wide enough that the whole window is on the screen wherever the program puts it (a screenshot takes
# only what the screen shows).
Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

echo "== Wine prefix"
timeout 180 "$wine" wineboot --init >"$work/wineboot.log" 2>&1 || true
user_dir="$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)"
appdata="$user_dir/AppData/Roaming"
[ -d "$appdata" ] || { echo "check-windows-wine: no AppData folder in the Wine prefix" >&2; exit 1; }

# The program folder and what a start needs.
program="$work/program"
# The simulator's packages folder has a name with a space and a letter beyond ASCII, as a user folder
# may have ("C:\Users\Zoë ..."): the program must find its liveries there. The liveries are made in a
# plain-named folder, which is renamed before the program starts.
simulator="$work/Simulator Zoë"
made="$work/simulator-made"
mkdir -p "$program/input" "$made/Community" "$made/Official/OneStore"
cp "$win/app/kestrove.exe" "$program/"
cp -r docs "$program/docs"
cat > "$program/input/airports_msfs.xml" <<'XML'
<?xml version="1.0"?>
<airports>
	<airport code="EHAM" iata="AMS" lat="52.3086" lon="4.7639" alt="-11"/>
	<airport code="EHRD" iata="RTM" lat="51.9569" lon="4.4372" alt="-15"/>
</airports>
XML
printf '<?xml version="1.0"?>\n<fixes/>\n' > "$program/input/fixes.xml"

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')"
simulator_win="Z:$(echo "$simulator" | sed 's|/|\\|g')"
mkdir -p "$appdata/Kestrove" "$appdata/InsideSystems"
echo x > "$appdata/InsideSystems/RealTraffic.jar"  # RealTraffic is installed: the program serves it over TCP
cat > "$appdata/Kestrove/parameters.xml" <<XML
<?xml version="1.0"?>
<parameters>
	<parameter name="MSFS_INSTALL_PATH" value="$simulator_win" />
	<parameter name="PORT_NUMBER" value="$port" />
	<parameter name="SCAN_AIRPORTS" value="true" />
</parameters>
XML

# The local copy of the download server.
server="$work/server"
mkdir -p "$server/release"
echo "10.7.1" > "$server/release/version.json"
lf_windowsPath() { echo "Z:$(echo "$1" | sed 's|/|\\|g')"; }
# Generated AI-traffic liveries in the simulator's Community folder (the start-up needs liveries),
# whose types, airlines and registrations the data base learns.
(cd "$server" && timeout 120 "$wine" "$win/tools/dbasegen/kvt_dbasegen_tool.exe" dbase.xml "$dbase_records" >/dev/null 2>&1 \
  && timeout 120 "$wine" "$win/tools/liverygen/kvt_liverygen_tool.exe" "$(lf_windowsPath "$made")" \
       "$demo_liveries" --plain --merge-dbase "$(lf_windowsPath "$server/dbase.xml")" >/dev/null 2>&1 \
  && zip -q dbase.zip dbase.xml && rm -f dbase.xml)
[ -f "$server/dbase.zip" ] || { echo "check-windows-wine: the data base could not be made" >&2; exit 1; }
# An add-on airport whose scenery file has a name beyond the system's code page (Windows hands such
# names over as wide text only): the airport scan must read it like any other. Made with the scenery
# generator of the Linux test build.
bglgen="${KVT_BGLGEN:-$root/build/asan/tools/bglgen/kvt_bglgen_tool}"
[ -x "$bglgen" ] || { echo "check-windows-wine: no scenery generator $bglgen (run tools/run-tests.sh first)" >&2; exit 1; }
"$bglgen" "$made" EHRD,51.9569,4.4372,4,0 >/dev/null
mv "$made/Community/kvt-addon-ehrd/scenery/ehrd.bgl" "$made/Community/kvt-addon-ehrd/scenery/ehrd 空港.bgl"
mv "$made" "$simulator"
# The peer's traffic: flights of the airlines and types of the installed liveries, so that the engine
# finds a livery for each and makes it an AI aircraft.
traffic="$work/traffic.txt"
lf_writeTraffic() {  # sets flights to the number of flights written (fewer when fewer liveries)
  flights="$(python3 "$root/tools/wine_traffic.py" "$simulator/Community" 52.3086,4.7639 "$flights" \
    $(( start_limit + ai_limit + 60 )) "$traffic")"
  ai_wanted="$flights"
}
http_port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')"
python3 -m http.server "$http_port" --bind 127.0.0.1 --directory "$server" >/dev/null 2>&1 &
pids+=($!)
export KESTROVE_DOWNLOAD_BASE="http://127.0.0.1:$http_port/"
export KESTROVE_SIM_USER="52.3086,4.7639,-11,90,ground"
# The simulated library writes what it saw here when the program closes its connection.
sim_report="$work/sim-report.txt"
export KESTROVE_SIM_REPORT="Z:$(echo "$sim_report" | sed 's|/|\\|g')"

# Samples a window's pixels: "x,y" pairs in client coordinates -> "x,y=RRGGBB" lines.
lf_samples() {
  local window="$1"
  shift
  python3 "$root/tools/x11_window.py" pixels "$window" "$@"
}

lf_windowId() { xwininfo -root -tree 2>/dev/null | awk '/"Kestrove"/ {print $1; exit}'; }

lf_closeWindow() {
  # The window manager's close; Wine turns it into WM_CLOSE.
  python3 "$root/tools/x11_window.py" close "$1"
}

# The program logs in its folder; its log is complete once it has ended.
lf_logHas() { grep -qE -- "$1" "$program/Log.txt" 2>/dev/null; }

lf_waitForWindow() {
  local id=""
  for _ in $(seq $(( start_limit * 5 ))); do
    id="$(lf_windowId)"
    [ -n "$id" ] && break
    sleep 0.2
  done
  echo "$id"
}

# Ends the program through its window; sets exit_code ("" when it did not end in time). Runs in this
# shell (not in a command substitution), which is the one that may wait for the program.
exit_code=""
lf_closeAndWait() {  # lf_closeAndWait window pid
  exit_code=""
  [ -n "$1" ] && lf_closeWindow "$1"
  for _ in $(seq 150); do
    if ! kill -0 "$2" 2>/dev/null; then
      exit_code=0
      wait "$2" || exit_code=$?
      return
    fi
    sleep 0.2
  done
}

for _ in $(seq 100); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $http_port), 0.1)" 2>/dev/null && break
  sleep 0.1
done

# The program receives RealTraffic's datagrams on its fixed UDP ports (weather 49004, traffic 49005),
# which Wine shares with the rest of the machine: another program holding them would fail the road.
lf_udpPortsFree() {
  python3 -c "
import socket, sys
for port in (49004, 49005):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        s.bind(('0.0.0.0', port))
    except OSError:
        sys.exit(1)
    finally:
        s.close()
"
}
for _ in $(seq "$start_limit"); do lf_udpPortsFree && break; sleep 1; done
if ! lf_udpPortsFree; then
  echo "check-windows-wine: UDP port 49004 or 49005 is held by another program on this machine;" \
       "the road check needs them (end that program and run the check again)" >&2
  exit 1
fi

echo "== the road: simulated SimConnect.dll and the RealTraffic test peer"
cp "$win/platform/simconnect/SimConnect.dll" "$program/"
(cd "$program" && exec "$wine" ./kestrove.exe >"$work/kestrove.out" 2>&1) &
kestrove_pid=$!
pids+=($kestrove_pid)
window="$(lf_waitForWindow)"
lf_check "the window opens" test -n "$window"
# The peer connects to the program's RealTraffic server and sends traffic until it is told "exit"
# (its own end is only a bound).
lf_writeTraffic
(exec "$wine" "$win/tools/rtpeer/rtpeer.exe" --port "$port" --replay "$(lf_windowsPath "$traffic")" --qnh 1013 \
  --seconds $(( start_limit + ai_limit + 60 )) >"$work/rtpeer.out" 2>&1) &
peer_pid=$!
pids+=($peer_pid)
for _ in $(seq $(( start_limit * 5 ))); do
  grep -q "version request answered" "$work/rtpeer.out" 2>/dev/null && break
  sleep 0.2
done
lf_check "the RealTraffic test peer is served over 127.0.0.1" grep -q "version request answered" "$work/rtpeer.out"
# The engine replays each flight 30 seconds behind its reports: the first AI aircraft is placed about
# half a minute after the first traffic lines came in. The simulated library records each one it
# makes in its report.
lf_created() { sed -n 's/^ai objects created: \([0-9]*\)$/\1/p' "$sim_report" 2>/dev/null | head -n 1 || true; }
for _ in $(seq $(( ai_limit * 2 ))); do
  [ "$(lf_created)" -ge "$ai_wanted" ] 2>/dev/null && break
  sleep 0.5
done
created_while_running="$(lf_created)"
lf_check "the simulator makes AI aircraft from the traffic ($created_while_running of $flights flights)" \
  test "${created_while_running:-0}" -ge "$ai_wanted"
lf_check "the peer gets the user aircraft's position lines" grep -q "^< Qs121=" "$work/rtpeer.out"
if [ -n "$window" ]; then
  # The window with both links up, against the Linux window layer's picture of the same state.
  python3 "$root/tools/x11_window.py" shot "$window" "$work/window.png" || true
  if [ -f "$window_reference" ]; then
    lf_check "the window's layout and colours match the Linux picture (window-layout.txt)" \
      python3 "$root/tools/window_layout.py" "$work/window.png" "$window_reference" --report "$work/window-layout.txt"
  else
    lf_check "the Linux window test's picture is there ($window_reference: run tools/run-tests.sh first)" false
  fi
  # The places the Linux window test samples, with the states the links give them.
  lf_samples "$window" 870,20 870,50 410,100 440,100 870,137 870,440 870,470 > "$work/samples.txt" || true
  lf_check "title strip black" grep -qx '870,20=000000' "$work/samples.txt"
  lf_check "status area black" grep -qx '870,50=000000' "$work/samples.txt"
  lf_check "controls area light blue" grep -qx '870,137=99CCFF' "$work/samples.txt"
  lf_check "airport area black" grep -qx '870,440=000000' "$work/samples.txt"
  lf_check "Sim box green (the simulator link is up)" grep -qx '410,100=32CD32' "$work/samples.txt"
  lf_check "RealTraffic box green (the client link is up)" grep -qx '440,100=32CD32' "$work/samples.txt"
  lf_check "message line green or red" grep -qE '^870,470=(32CD32|FF0000)$' "$work/samples.txt"
fi
lf_closeAndWait "$window" "$kestrove_pid"
lf_check "the program ends with 0 after its window is closed" test "$exit_code" = 0
for _ in $(seq 100); do kill -0 "$peer_pid" 2>/dev/null || break; sleep 0.2; done
lf_check "the peer is told exit" grep -q "< exit" "$work/rtpeer.out"
lf_check "SimConnect.dll is loaded from the program folder" lf_logHas "SimConnect.dll loaded from .*program"
lf_check "the simulated simulator connects" lf_logHas "MSFS 2020 \\(.*\\) connected"
lf_check "the RealTraffic client connects" lf_logHas "RealTraffic connected"
lf_check "the traffic datagrams arrive" lf_logHas "Traffic Reader connected"
lf_check "the weather datagrams arrive" lf_logHas "QNH Reader connected"
lf_check "the engine logs the AI aircraft it placed" lf_logHas ": [A-Z]{3}[0-9]+ +placed "
lf_check "the run ends as the user closed it, once" test "$(grep -c "Exiting: USER CLOSED SIM" "$program/Log.txt")" = 1
lf_check "the flight was running throughout" bash -c "! grep -q 'Flight not running' '$program/Log.txt'"
lf_check "the simulator saw the connection closed" test -f "$sim_report"
lf_check "the simulator saw no breach of the interface's contract" bash -c "! grep -q '^violation' '$sim_report'"
lf_check "the simulator's record holds the AI aircraft made" test "$(lf_created)" -ge "${created_while_running:-1}"
lf_check "no AI object is left in the simulator" grep -qx "ai objects: 0" "$sim_report"
lf_check "the settings are written back under %APPDATA%" \
  grep -q 'name="PORT_NUMBER" value="'"$port"'"' "$appdata/Kestrove/parameters.xml"
lf_check "the simulator's folder beyond ASCII is kept in the settings" \
  grep -qF 'value="'"$simulator_win"'"' "$appdata/Kestrove/parameters.xml"
lf_check "the liveries are found in the folder beyond ASCII" lf_logHas "liveries found in .*Simulator Zoë"
lf_check "the airport scan reads a scenery file named beyond the code page" \
  bash -c "grep -q 'Airports scan successful' '$program/Log.txt' && ! grep -q 'Exception in' '$program/Log.txt' \
    && grep -q 'ehrd 空港.bgl' '$program/output/info/AirportsScanLog.txt' && find '$program/airports' -name EHRD.xml | grep -q ."
cp "$program/Log.txt" "$work/road-Log.txt" 2>/dev/null || true
cp "$sim_report" "$work/road-sim-report.txt" 2>/dev/null || true

# Starts the program with a missing or unusable SimConnect.dll: the window opens, the message line
# turns red and closing the window ends the program with 0. $1 says with what, $2 names the output.
lf_runWithoutUsableSimConnect() {
  rm -f "$program/Log.txt"
  (cd "$program" && exec "$wine" ./kestrove.exe >"$work/kestrove-$2.out" 2>&1) &
  kestrove_pid=$!
  pids+=($kestrove_pid)
  window="$(lf_waitForWindow)"
  lf_check "the window opens $1" test -n "$window"
  if [ -n "$window" ]; then
    message=""
    for _ in $(seq $(( start_limit * 2 ))); do
      message="$(lf_samples "$window" 870,470 || true)"
      [ "$message" = "870,470=FF0000" ] && break
      sleep 0.5
    done
    lf_check "the message line shows an error in red" test "$message" = "870,470=FF0000"
  fi
  lf_closeAndWait "$window" "$kestrove_pid"
  lf_check "the program ends with 0 after its window is closed" test "$exit_code" = 0
}

echo "== without SimConnect.dll"
rm -f "$program/SimConnect.dll"
lf_runWithoutUsableSimConnect "without SimConnect.dll" nodll
lf_check "the missing library is logged as an error" lf_logHas "Error SimConnect.dll was not found"
cp "$program/Log.txt" "$work/nodll-Log.txt" 2>/dev/null || true

echo "== with a SimConnect.dll too old for the program"
cp "$win/platform/simconnect/old/SimConnect.dll" "$program/SimConnect.dll"
lf_runWithoutUsableSimConnect "with a too old SimConnect.dll" old
lf_check "the missing call is named in the log" \
  lf_logHas "Error SimConnect.dll at .* is too old for Kestrove: it has no SimConnect_AISetAircraftFlightPlan"
cp "$program/Log.txt" "$work/old-Log.txt" 2>/dev/null || true
rm -f "$program/SimConnect.dll"

echo "== $failures failed check(s); logs in $work"
[ "$failures" -eq 0 ]
