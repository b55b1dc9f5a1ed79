#!/usr/bin/env bash
# The Windows package as an operator gets it: dist/'s zip unpacked in a fresh Wine prefix (into
# its one folder), a Shift_JIS parts list and settings put beside ORDANEX.exe, started without
# anything of the build tree; the main window must come up with the list chosen and no error
# box, and close cleanly, writing its settings. Needs an X display.
# usage: tst_package.sh BUILD_DIR [SCREENSHOT.png]
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=$1
shot=${2:-}
zip=$(scripts/package-windows.sh --no-build)
work=$(realpath -m "$build/package-test")
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$work/prefix
name=$(basename "$zip" .zip)
app=$WINEPREFIX/drive_c/$name
cleanup() { WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true; }
trap cleanup EXIT
scripts/wine-run.sh "$WINEPREFIX" cmd /c exit 0 >/dev/null 2>&1

unzip -q "$zip" -d "$WINEPREFIX/drive_c"
cp samples/parts_frame_sjis.csv "$app/"
printf '[Target]\r\nProgID=Ordanex.DrawServer\r\n' >"$app/ORDANEX.ini"

scripts/wine-run.sh "$WINEPREFIX" 'C:\'"$name"'\ORDANEX.exe' >"$work/run.log" 2>&1 &
pid=$!
version=$(sed -n 's/^project(ordanex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
title="ORDANEX $version"
main=""
for _ in $(seq 120); do
  main=$(xdotool search --onlyvisible --name "^$title \\[ 描画サーバー \\]\$" 2>/dev/null | head -n 1 || true)
  [ -n "$main" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "ORDANEX.exe ended before its window showed:"; cat "$work/run.log"; exit 1; }
  sleep 1
done
[ -n "$main" ] || { echo "no main window within two minutes"; cat "$work/run.log"; exit 1; }
sleep 3 # time for a box that start-up might still show
# A message box carries the bare title.
boxes=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null || true)
if [ -n "$boxes" ]; then
  echo "an error box came up"
  exit 1
fi
[ -z "$shot" ] || import -window root "$shot"
# As Windows closes a program: WM_CLOSE to its windows.
WINEPREFIX=$WINEPREFIX wine taskkill /im ORDANEX.exe >/dev/null 2>&1
for _ in $(seq 60); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "ORDANEX.exe did not end on WM_CLOSE"
  exit 1
fi
wait "$pid" || { echo "ORDANEX.exe ended with $?"; exit 1; }
grep -q '^FileName=parts_frame_sjis.csv' "$app/ORDANEX.ini" ||
  { echo "the settings do not name the parts list:"; cat "$app/ORDANEX.ini"; exit 1; }
echo "package starts and ends cleanly"
