#!/usr/bin/env bash
# Writes dist/ORDANEX-<version>-win64.zip, which unpacks into one folder of that name: ORDANEX.exe
# and the drawing server (drawserver.exe, a CAD window serving its drawing over COM) with
# everything they need to start on a clean 64-bit Windows (Qt's DLLs and plugins, the compiler's
# runtime DLLs), the sample drawing, the target CAD list and the operator's README. Cross-builds
# into build-win/ first (scripts/qt-kit.sh).
# usage: scripts/package-windows.sh [--no-build]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-env.sh
if [ "${1:-}" != "--no-build" ]; then
  ordanex_install_packages "${ORDANEX_WINDOWS_PACKAGES[@]}"
  ORDANEX_WINDOWS_QT=1 ordanex_build_windows >/dev/null
fi
version=$(sed -n 's/^project(ordanex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
kit=$(scripts/qt-kit.sh)
name=ORDANEX-$version-win64
stage=build-win/package/$name
rm -rf "$stage"
mkdir -p "$stage/platforms" "$stage/styles" dist

cp build-win/app/ORDANEX.exe build-win/tools/drawserver/drawserver.exe "$stage/"
x86_64-w64-mingw32-strip "$stage/ORDANEX.exe" "$stage/drawserver.exe"
for dll in Qt6Core Qt6Gui Qt6Widgets; do
  cp "$kit/bin/$dll.dll" "$stage/"
done
cp "$kit/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$kit/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
# The compiler's runtime, which Qt's DLLs and the executable link.
cp /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libstdc++-6.dll \
  /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libgcc_s_seh-1.dll \
  /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$stage/"
x86_64-w64-mingw32-strip --strip-unneeded "$stage"/lib*.dll
cp samples/drawings/sample.json "$stage/"
# Notepad on every Windows reads UTF-8 with a mark; lines end in CR LF there.
for text in README.txt TargetCAD_APIVersion.txt; do
  { printf '\xEF\xBB\xBF'; sed 's/$/\r/' "packaging/windows/$text"; } >"$stage/$text"
done

# Every DLL a file of the package imports is in the package or part of Windows.
missing=$(for f in "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll; do
  x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\tDLL Name: //p'
done | sort -u | while read -r dll; do
  case $dll in api-ms-win-*) continue ;; esac # sets of Windows' own API
  lower=$(echo "${dll%.*}" | tr '[:upper:]' '[:lower:]')
  # Windows' own DLLs are those the compiler has an import library for.
  if [ -z "$(find "$stage" -iname "$dll")" ] && [ ! -f "/usr/x86_64-w64-mingw32/lib/lib$lower.a" ]; then
    echo "$dll"
  fi
done)
if [ -n "$missing" ]; then
  echo "*** The package lacks: $missing" >&2
  exit 1
fi

zip=dist/$name.zip
rm -f "$zip"
(cd "$stage/.." && TZ=UTC find "$name" -exec touch -d "${version//./-} 00:00:00" {} + && zip -qrX "../../$zip" "$name")
echo "$zip"
