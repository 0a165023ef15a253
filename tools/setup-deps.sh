#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running Kestrove needs.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config git ca-certificates python3 \
  libpugixml-dev nlohmann-json3-dev libfmt-dev libcurl4-openssl-dev libzip-dev zlib1g-dev \
  libpng-dev libx11-dev \
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang clang-format libclang-rt-14-dev \
  xvfb x11-utils xdotool xauth zip unzip >/dev/null
