#!/usr/bin/env bash
# Builds the libraries Kestrove uses for 64-bit Windows (x86_64-w64-mingw32) from Debian's own
# source packages: zlib, libcurl (Windows TLS: schannel), libzip, pugixml and fmt, as static
# libraries; nlohmann-json is Debian's header-only package, copied in. Nothing is fetched from
# anywhere but the Debian archive the machine's apt sources name.
#
#   bash tools/build-windows-deps.sh [PREFIX_PARENT]     (default: build/windows-deps)
#
# Result: <parent>/prefix (include/, lib/, lib/cmake, share/cmake). A library already built there
# is kept (one stamp file per library); delete the folder to build everything again.
# Environment: KVT_SKIP_SETUP=1 skips the package installation; JOBS sets the build parallelism.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
base="$(mkdir -p "${1:-build/windows-deps}" && cd "${1:-build/windows-deps}" && pwd)"
prefix="$base/prefix"
jobs="${JOBS:-6}"
toolchain="$root/cmake/mingw-w64.cmake"
mkdir -p "$prefix" "$base/src" "$base/build" "$base/stamps"

if [ "${KVT_SKIP_SETUP:-0}" != "1" ]; then
  bash "$root/tools/setup-windows-deps.sh"
fi

# A private apt configuration that sees the source indexes of the archives the machine already
# uses: the binary entries of its own source lists with "deb" turned into "deb-src".
aptdir="$base/apt"
lf_prepareApt() {
  [ -f "$aptdir/ready" ] && return 0
  rm -rf "$aptdir"
  mkdir -p "$aptdir/sources.list.d" "$aptdir/lists/partial" "$aptdir/cache/archives/partial"
  : > "$aptdir/sources.list"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    # One-line form: only the Debian archive lines.
    grep -E '^[[:space:]]*deb[[:space:]].*(deb\.debian\.org|security\.debian\.org|ftp\.[a-z.]*debian\.org)' "$f" \
      | sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' >> "$aptdir/sources.list" || true
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # deb822 form: the stanzas whose URIs are the Debian archive, as deb-src.
    awk 'BEGIN{RS=""; ORS="\n\n"} /URIs:[^\n]*(deb\.debian\.org|security\.debian\.org)/ {
           gsub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" > "$aptdir/sources.list.d/$(basename "$f")"
  done
  if ! grep -qs . "$aptdir/sources.list" "$aptdir"/sources.list.d/*.sources; then
    echo "build-windows-deps: no Debian archive in the apt sources" >&2
    exit 1
  fi
  apt-get -o Dir::Etc::SourceList="$aptdir/sources.list" -o Dir::Etc::SourceParts="$aptdir/sources.list.d" \
    -o Dir::State::Lists="$aptdir/lists" -o Dir::Cache="$aptdir/cache" \
    -o APT::Get::List-Cleanup=0 update -qq
  touch "$aptdir/ready"
}

# Unpacks one Debian source package (patches applied) into src/<package>; echoes the folder.
lf_source() {
  local package="$1"
  local dest="$base/src/$package"
  if [ ! -f "$dest/.unpacked" ]; then
    lf_prepareApt
    rm -rf "$dest" && mkdir -p "$dest"
    # The newest source first; when a mirror lacks it (an update suite not mirrored in full), the
    # release's own version.
    local codename
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
    local candidate ok=0
    for candidate in "$package" ${codename:+"$package/$codename"}; do
      rm -rf "${dest:?}"/*
      if (cd "$dest" && apt-get -o Dir::Etc::SourceList="$aptdir/sources.list" \
            -o Dir::Etc::SourceParts="$aptdir/sources.list.d" -o Dir::State::Lists="$aptdir/lists" \
            -o Dir::Cache="$aptdir/cache" -qq source "$candidate" >"$base/src/$package.log" 2>&1); then
        ok=1
        break
      fi
    done
    if [ "$ok" != 1 ]; then
      cat "$base/src/$package.log" >&2
      echo "build-windows-deps: cannot get the Debian source of $package" >&2
      exit 1
    fi
    touch "$dest/.unpacked"
  fi
  local tree
  tree="$(find "$dest" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
  [ -n "$tree" ] || { echo "build-windows-deps: no source tree for $package" >&2; exit 1; }
  echo "$tree"
}

# Configures, builds and installs one CMake project into the prefix.
lf_cmakeBuild() {
  local name="$1" source="$2"
  shift 2
  if [ -f "$base/stamps/$name" ]; then
    echo "== $name: already built"
    return 0
  fi
  echo "== $name"
  rm -rf "$base/build/$name"
  cmake -S "$source" -B "$base/build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DKVT_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" >"$base/build/$name.configure.log" 2>&1 \
    || { tail -n 40 "$base/build/$name.configure.log" >&2; exit 1; }
  cmake --build "$base/build/$name" -j "$jobs" >"$base/build/$name.build.log" 2>&1 \
    || { tail -n 40 "$base/build/$name.build.log" >&2; exit 1; }
  cmake --install "$base/build/$name" >/dev/null
  touch "$base/stamps/$name"
}

# zlib: the static library only. Its CMake build would also make the DLL, whose resource file
# Debian's source leaves out, so only the static target is built and installed by hand.
if [ ! -f "$base/stamps/zlib" ]; then
  echo "== zlib"
  src="$(lf_source zlib)"
  rm -rf "$base/build/zlib"
  cmake -S "$src" -B "$base/build/zlib" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" >"$base/build/zlib.configure.log" 2>&1 \
    || { tail -n 40 "$base/build/zlib.configure.log" >&2; exit 1; }
  cmake --build "$base/build/zlib" -j "$jobs" --target zlibstatic >"$base/build/zlib.build.log" 2>&1 \
    || { tail -n 40 "$base/build/zlib.build.log" >&2; exit 1; }
  mkdir -p "$prefix/include" "$prefix/lib"
  cp -f "$src/zlib.h" "$base/build/zlib/zconf.h" "$prefix/include/"
  cp -f "$base/build/zlib/libzlibstatic.a" "$prefix/lib/libz.a"
  touch "$base/stamps/zlib"
fi
zlib_args=(-DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include")

lf_cmakeBuild curl "$(lf_source curl)" "${zlib_args[@]}" \
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF \
  -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_GSSAPI=OFF \
  -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF -DBUILD_CURL_EXE=OFF \
  -DENABLE_UNIX_SOCKETS=OFF -DCURL_ZLIB=ON

lf_cmakeBuild libzip "$(lf_source libzip)" "${zlib_args[@]}" \
  -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
  -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF

lf_cmakeBuild pugixml "$(lf_source pugixml)"

lf_cmakeBuild fmt "$(lf_source fmtlib)" -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON

# nlohmann-json: Debian's header-only package, with its CMake package files in the same layout.
if [ ! -f "$base/stamps/nlohmann-json" ]; then
  echo "== nlohmann-json (Debian's headers)"
  [ -d /usr/include/nlohmann ] || { echo "build-windows-deps: nlohmann-json3-dev is not installed" >&2; exit 1; }
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  touch "$base/stamps/nlohmann-json"
fi
echo "Windows libraries ready in $prefix"
