#!/usr/bin/env bash
# ./run.sh with a drawing of one's own: a drawing it cannot use is refused with the reason; one it
# can is what the drawing server holds, on a virtual display it found free. The drawing server
# outlives the tool, and run.sh ends when the drawing server's window is closed.
# usage: tst_runsh.sh BUILD_DIR   (run.sh is started as installed and built, on a bus of its own)
set -euo pipefail
source=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
runner=""
cleanup() {
  # run.sh ends what it started when it ends; found by its path, even when the test failed
  # before it knew it.
  pkill -f "$work/clone/run.sh" 2>/dev/null || true
  [ -z "$runner" ] || kill "$runner" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ ! -f "$work/out" ] || sed 's/^/  run.sh: /' "$work/out" >&2
  exit 1
}
# The tool's settings and the drawing server's data (a recovery copy left behind, recent files) are
# the test's own: the operator's would change what the windows ask at start.
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
# Waits for a condition, a command, up to so many tenths of a second; await: about 30 seconds.
within() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
await() { within 300 "$@"; }

# run.sh as in a clone: its own folder holds the build and the scripts.
clone=$work/clone
mkdir -p "$clone"
cp "$source/run.sh" "$clone/"
ln -s "$source/scripts" "$clone/scripts"
ln -s "$build" "$clone/build"

# Refused before anything is installed or built, naming the file and the reason.
mkdir "$work/folder.dxf"
echo "not a drawing" >"$work/notes.txt"
refusals=(
  "$work/none.dxf|no such drawing: $work/none.dxf"
  "$work/folder.dxf|cannot be read"
  "$work/notes.txt|a drawing is a .dxf or .json file"
)
if [ "$(id -u)" -ne 0 ]; then
  echo "{}" >"$work/secret.json"
  chmod 000 "$work/secret.json"
  refusals+=("$work/secret.json|cannot be read")
fi
for refusal in "${refusals[@]}"; do
  file=${refusal%%|*} reason=${refusal#*|}
  if out=$(env -u DBUS_SESSION_BUS_ADDRESS "$clone/run.sh" "$file" 2>&1); then
    fail "run.sh $file started"
  fi
  grep -qF -- "$reason" <<<"$out" || fail "run.sh $file: expected \"$reason\", got: $out"
done

# A file the drawing server cannot read ends run.sh with the server's reason.
echo "garbage" >"$work/broken.dxf"
if (cd "$work" && timeout 120 dbus-run-session -- env -u DISPLAY -u WAYLAND_DISPLAY \
  "$clone/run.sh" --inside broken.dxf >"$work/out" 2>&1); then
  fail "run.sh with a broken drawing ended well"
fi
grep -qF "broken.dxf" "$work/out" || fail "the reason does not name the drawing"
grep -qF "The drawing server ended" "$work/out" || fail "run.sh does not say the drawing server ended"

# A drawing of one's own, named from another folder.
cat >"$work/mine.json" <<'EOF'
{"entities": [{"handle": "1A", "type": "TEXT", "text": "自分の図面", "insertion": [10, 20], "height": 5}]}
EOF
(cd "$work" && exec dbus-run-session -- env -u DISPLAY -u WAYLAND_DISPLAY "$clone/run.sh" --inside mine.json \
  >"$work/out" 2>&1) &
runner=$!
printed() { grep -q "$1" "$work/out"; }
await printed "Drawing server started on the session bus" || fail "the drawing server did not start"
bus=$(sed -n "s/^Drawing server started on the session bus //p" "$work/out")
display=$(sed -n 's/^No display found: running on the virtual display \(:[0-9]*\)\.$/\1/p' "$work/out")
[ -n "$display" ] || fail "run.sh does not name its display"
xdpyinfo -display "$display" >/dev/null 2>&1 || fail "no display at $display"

drawctl() { DBUS_SESSION_BUS_ADDRESS=$bus "$source/scripts/drawctl" "$@"; }
holds_mine() { drawctl drawing 2>/dev/null | grep -q '"text": "自分の図面"'; }
await holds_mine || fail "the drawing server does not hold the drawing: $(drawctl drawing 2>&1)"

# Each process run.sh started is its child: the tool and the drawing server by their names.
script=$(pgrep -P "$runner" -f "run.sh --inside") || fail "run.sh is not the bus's child"
tool=$(pgrep -P "$script" -x ordanex) || fail "no tool among run.sh's children"
server=$(pgrep -P "$script" -x drawserver) || fail "no drawing server among run.sh's children"
xvfb=$(pgrep -P "$script" -x Xvfb) || fail "no virtual display among run.sh's children"

# The tool ends: the drawing server and run.sh stay.
kill "$tool"
await printed "The tool ended; the drawing server keeps running" || fail "run.sh did not notice the tool ending"
await holds_mine || fail "the drawing server ended with the tool: $(drawctl drawing 2>&1 | tail -n 3)"
kill -0 "$runner" 2>/dev/null || fail "run.sh ended with the tool"

# The operator closes the drawing server's window: everything ends, and run.sh with success.
window=$(DISPLAY=$display timeout 30 xdotool search --sync --onlyvisible --pid "$server" | head -n 1) ||
  fail "the drawing server shows no window"
activated() { DISPLAY=$display timeout 5 xdotool windowactivate --sync "$window" 2>/dev/null; }
ended() { ! kill -0 "$runner" 2>/dev/null; }
# On a loaded machine the window manager now and then drops a key pressed right after it
# activated a window: the operator would press it again.
for _ in 1 2 3; do
  await activated || ended || fail "the drawing server's window cannot be brought to the front;" \
    "the window manager: $(DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK _NET_ACTIVE_WINDOW 2>&1)"
  # The display may end before the key's last event is sent: run.sh ending is what counts.
  DISPLAY=$display xdotool key alt+F4 2>/dev/null || true
  within 100 ended && break
done
if ! ended; then
  titles=$(DISPLAY=$display xdotool search --onlyvisible --name . getwindowname %@ 2>&1 || true)
  fail "run.sh still runs after alt+F4 three times; windows shown: $titles"
fi
status=0
wait "$runner" || status=$?
runner=""
[ "$status" -eq 0 ] || fail "run.sh ended with $status after the window closed"
printed "window was closed" || fail "run.sh did not say why it ended"
for child in "$server" "$xvfb"; do
  ! kill -0 "$child" 2>/dev/null || fail "$(ps -o args= -p "$child") still runs"
done
echo "PASS"
