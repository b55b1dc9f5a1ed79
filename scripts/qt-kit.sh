#!/usr/bin/env bash
# Prints the folder of the Qt kit for the Windows build (Qt 6.4.2 qtbase for mingw-w64, shared
# libraries), making it first when needed: unpacked from ../shared/kits/ beside the clone when
# that copy is there, otherwise built from Debian's qt6-base source package with
# scripts/build-qt-mingw.sh (about an hour on two cores; needs a deb-src line, which it adds).
# ORDANEX_QT_KIT_ARCHIVE names another copy of the archive.
# usage: scripts/qt-kit.sh [CACHE_FOLDER]   (default .cache/qt-kit in the clone)
#        scripts/qt-kit.sh --needs-build [CACHE_FOLDER]
#          exits with 0 when the kit would have to be built from source, else 1; makes nothing
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = "--needs-build" ]; then
  check=1
  shift
fi
name=qt-6.4.2-mingw-w64-x86_64
sha256=dce00a52d2d8fccc7cb6c2a17e1c35edf9552a4703440672c2db8f2686f472db
cache=$(realpath -m "${1:-.cache/qt-kit}")
kit=$cache/$name
if [ -f "$kit/.unpacked" ]; then
  [ $check -eq 0 ] || exit 1
  echo "$kit"
  exit 0
fi
# Beside the clone; for a git worktree, also beside the main clone.
archive=${ORDANEX_QT_KIT_ARCHIVE:-}
if [ -z "$archive" ]; then
  for clone in . "$(dirname "$(git rev-parse --path-format=absolute --git-common-dir 2>/dev/null || echo .)")"; do
    if [ -f "$clone/../shared/kits/$name.tar.xz" ]; then
      archive=$clone/../shared/kits/$name.tar.xz
      break
    fi
  done
fi
if [ $check -eq 1 ]; then
  [ -z "$archive" ] && [ ! -f "$cache/$name.tar.xz" ]
  exit
fi
mkdir -p "$cache"
if [ -z "$archive" ]; then
  archive=$cache/$name.tar.xz
  if [ ! -f "$archive" ]; then
    echo "Building the Qt kit from Debian's qt6-base source (about an hour)..." >&2
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo scripts/build-qt-mingw.sh "$archive" >&2
  fi
elif ! echo "$sha256  $archive" | sha256sum -c --quiet - >&2; then
  echo "*** $archive is not the kit this project was built with (checksum)." >&2
fi
rm -rf "$kit"
tar -xJf "$archive" -C "$cache"
touch "$kit/.unpacked"
echo "$kit"
