#!/usr/bin/env bash
# Cross-builds Kestrove for 64-bit Windows on this Debian machine and packs the zip a user unpacks
# next to the simulator:  bash tools/build-windows.sh
#
# Steps: the Windows toolchain and tools (tools/setup-windows-deps.sh), the Windows builds of the
# libraries from Debian's source packages (tools/build-windows-deps.sh, kept in build/windows-deps),
# the program (build/windows), then build/windows/Kestrove-windows.zip holding the folder Kestrove\
# with kestrove.exe and the docs folder. kestrove.exe links every library in and needs no DLL beyond
# the system's own and the simulator's SimConnect.dll, which it finds at run time.
#
# The build also makes build/windows/platform/simconnect/SimConnect.dll: the project's simulated
# simulator as a Windows SimConnect library, for checking the program under Wine
# (tools/check-windows-wine.sh), and old/SimConnect.dll beside it, the same without one call the
# program makes, as a too old copy. Neither is part of the zip.
#
# Environment: KVT_SKIP_SETUP=1 skips the package installation; JOBS sets the build parallelism.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="${JOBS:-6}"

if [ "${KVT_SKIP_SETUP:-0}" != "1" ]; then
  bash tools/setup-windows-deps.sh
fi
KVT_SKIP_SETUP=1 JOBS="$jobs" bash tools/build-windows-deps.sh build/windows-deps

cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DKVT_WINDOWS_DEPS="$root/build/windows-deps/prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/windows -j "$jobs" --target kestrove kvt_simulated_simconnect \
  kvt_simulated_simconnect_old kvt_dbasegen_tool kvt_liverygen_tool rtpeer
x86_64-w64-mingw32-strip build/windows/app/kestrove.exe -o build/windows/kestrove.exe

# The zip: one folder, the program recognises its folder by the docs folder beside it.
stage="build/windows/package/Kestrove"
rm -rf build/windows/package
mkdir -p "$stage"
cp build/windows/kestrove.exe "$stage/"
cp -r docs "$stage/docs"
rm -f build/windows/Kestrove-windows.zip
(cd build/windows/package && zip -qr ../Kestrove-windows.zip Kestrove)
echo "Windows build: $root/build/windows/kestrove.exe and $root/build/windows/Kestrove-windows.zip"
