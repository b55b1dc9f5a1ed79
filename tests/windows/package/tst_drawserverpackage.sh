#!/usr/bin/env bash
# The drawing server and the tool as an operator gets them: dist/'s zip unpacked into a fresh
# Wine prefix, drawserver.exe and ORDANEX.exe started from its folder. A cell replaces a text and
# a one-line text is made, each picked with the mouse in the drawing server's window (xdotool on
# the X display, never the control object, which only watches); the drawing is then saved as DXF
# and read back by an independent reader (ezdxf). Needs an X display.
# usage: tst_drawserverpackage.sh BUILD_DIR DRAWCTL_EXE
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=$1
drawctl=$(realpath "$2")
zip=$(scripts/package-windows.sh --no-build)
name=$(basename "$zip" .zip)
work=$(realpath -m "$build/drawserver-package-test")
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$work/prefix
cleanup() { WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true; }
trap cleanup EXIT
fail() {
  echo "$*"
  cat "$work/server.log" "$work/tool.log" "$work/drawctl.log" 2>/dev/null || true
  import -window root "$work/failed.png" 2>/dev/null && echo "the screen: $work/failed.png"
  exit 1
}
scripts/wine-run.sh "$WINEPREFIX" cmd /c exit 0 >/dev/null 2>&1
# A persistent server with its services already started: otherwise the drawing server's first
# registration in the running object table waits for rpcss in a fresh prefix and never returns.
wineserver -w
wineserver -p
scripts/wine-run.sh "$WINEPREFIX" cmd /c exit 0 >/dev/null 2>&1

# The zip holds one folder, named after it.
[ "$(unzip -Z1 "$zip" | cut -d/ -f1 | sort -u)" = "$name" ] || fail "the zip does not unpack into one folder $name"
unzip -q "$zip" -d "$WINEPREFIX/drive_c"
app=$WINEPREFIX/drive_c/$name
grep -q $'^描画サーバー\tOrdanex.DrawServer' "$app/TargetCAD_APIVersion.txt" ||
  fail "the target CAD list does not name the drawing server"

# Where the test clicks, in pixels from the top left of each window, the windows placed as below
# on the Wine of a fresh prefix (read from a screenshot: Qt lays out the tool's window with the
# fonts of the prefix).
ServerGeometry=420x500+0+0 # the drawing server's window, left of the tool's
ToolLeft=425
TextInView="210 217"    # the one text, across the middle of the view
EmptyInView="196 337"   # below it
Cell="135 120"          # 部品リスト: row 1, column 2 ("NEWTEXT")
ReplaceButton="538 91"  # 1セル 置き換え
PasteTab="137 13"       # ペーストエリア
PasteEditor="275 127"   # its editor
WorkTab="233 13"        # 作業エリア
WorkLine="225 104"      # its first line
OneLineButton="511 103" # １行作成

# One text alone in the drawing: the view shows it across its middle.
printf '%s\n' '{"entities": [{"handle": "A1", "type": "TEXT", "text": "OLD", "insertion": [0, 0], "height": 10,' \
  '"alignment": 10, "alignmentPoint": [0, 5]}]}' >"$app/test.json"
printf '\xEF\xBB\xBF1,NEWTEXT,M6\r\n' >"$app/parts.csv"
printf '[Form]\r\nLeft=%d\r\nTop=0\r\nMinimized=0\r\n[Target]\r\nProgID=Ordanex.DrawServer\r\n[Ordanex]\r\nFileName=parts.csv\r\n' \
  "$ToolLeft" >"$app/ORDANEX.ini"

here=$PWD
run() { (cd "$app" && exec "$here/scripts/wine-run.sh" "$WINEPREFIX" "$@"); }
window() { # TITLE: the visible window of that title, waited for
  local id=""
  for _ in $(seq 120); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && break
    sleep 1
  done
  echo "$id"
}

run 'C:\'"$name"'\drawserver.exe' test.json --geometry "$ServerGeometry" >"$work/server.log" 2>&1 &
server=$(window '^test\.json - drawserver$')
[ -n "$server" ] || fail "no drawing server window within two minutes"
run 'C:\'"$name"'\ORDANEX.exe' >"$work/tool.log" 2>&1 &
tool=$(window '\[ 描画サーバー \]$')
[ -n "$tool" ] || fail "no tool window naming the drawing server within two minutes"

drawctl() { run "Z:$drawctl" Ordanex.DrawServer "$@" 2>>"$work/drawctl.log" | tr -d '\r'; }
click() { # WINDOW "X Y"
  # shellcheck disable=SC2086
  xdotool mousemove --window "$1" $2 click 1
}
untilPrompt() { # COUNT_BEFORE WHAT
  for _ in $(seq 60); do
    [ "$(drawctl prompts)" -gt "$1" ] 2>/dev/null && return 0
    sleep 1
  done
  fail "no prompt for $2"
}
untilDrawingHolds() { # TEXT WHAT
  for _ in $(seq 60); do
    drawctl drawing | grep -q "\"text\":\"$1\"" && return 0
    sleep 1
  done
  fail "the drawing does not hold \"$1\" after $2"
}

# The window shows before the server takes its place in the running object table.
shown=""
for _ in $(seq 60); do
  shown=$(drawctl prompts || true)
  [ -n "$shown" ] && break
  sleep 1
done
[ -n "$shown" ] || fail "the drawing server's control object cannot be reached"

# Replace: the cell, "1セル 置き換え", then the text picked in the drawing server's window.
click "$tool" "$Cell"
click "$tool" "$ReplaceButton"
untilPrompt "$shown" "the replace"
click "$server" "$TextInView"
untilDrawingHolds NEWTEXT "the replace"

# A one-line text: a line typed into the paste area, chosen on the work area, "１行作成", then a
# point picked in the drawing server's window.
click "$tool" "$PasteTab"
click "$tool" "$PasteEditor"
xdotool type --window "$tool" "line1" 2>/dev/null
click "$tool" "$WorkTab"
click "$tool" "$WorkLine"
shown=$(drawctl prompts) || fail "the drawing server's control object cannot be reached"
click "$tool" "$OneLineButton"
untilPrompt "$shown" "the one-line text"
click "$server" "$EmptyInView"
untilDrawingHolds line1 "the one-line text"

drawctl save 'C:\saved.dxf' >/dev/null || fail "the drawing was not saved"
# The first python3 on the path may be one without ezdxf (Debian's python3-ezdxf).
python=$(for p in python3 /usr/bin/python3; do "$p" -c 'import ezdxf' 2>/dev/null && echo "$p" && break; done || true)
[ -n "$python" ] || fail "no python3 that imports ezdxf: install python3-ezdxf"
"$python" - "$WINEPREFIX/drive_c/saved.dxf" <<'PY' || fail "the saved drawing does not hold both texts"
import sys
import ezdxf
texts = sorted(e.dxf.text for e in ezdxf.readfile(sys.argv[1]).modelspace().query("TEXT"))
print(texts)
sys.exit(0 if texts == ["NEWTEXT", "line1"] else 1)
PY
echo "a replace and a one-line text picked in the drawing server's window, saved and read back"
