#!/usr/bin/env bash
# Installs the Debian 12 packages the Windows build needs on top of tools/setup-deps.sh: the
# MinGW-w64 cross toolchain, the tools that unpack Debian source packages, and Wine with Xvfb for
# the Windows build's checks.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev \
  cmake ninja-build dpkg-dev xz-utils patch nlohmann-json3-dev \
  wine64 xvfb x11-utils zip unzip python3 >/dev/null
