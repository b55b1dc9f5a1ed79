#!/usr/bin/env bash
# Installs what is missing, builds the tool and the drawing server (not the tests: ./test.sh
# builds those), then starts the drawing server's window with a drawing and, above it, the tool
# from its application folder, build/app.
#   ./run.sh            the sample drawing, samples/drawings/sample.json
#   ./run.sh DRAWING    your own drawing, a .dxf or .json file
# Closing the drawing server's window ends both; the tool may be closed and started again alone.
set -euo pipefail

# Itself by its full path: it works from its own folder and starts itself again on a new bus.
self=$(realpath -- "$0")
usage() { sed -n '2,7p' "$self" | sed 's/^# \{0,1\}//'; }

# --inside: started again on a bus of its own, installed and built already.
inside=false
if [ "${1:-}" = "--inside" ]; then
  inside=true
  shift
fi
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
esac
if [ $# -gt 1 ]; then
  usage >&2
  exit 2
fi
if [ $# -eq 1 ]; then
  # Refused before anything is built. The drawing is named from the caller's folder; the script
  # works from its own.
  if [ ! -e "$1" ]; then
    echo "run.sh: no such drawing: $1" >&2
    exit 1
  fi
  if [ ! -f "$1" ] || [ ! -r "$1" ]; then
    echo "run.sh: the drawing cannot be read (not a file, or no right to read it): $1" >&2
    exit 1
  fi
  case "${1,,}" in
    *.dxf | *.json) ;;
    *) echo "run.sh: a drawing is a .dxf or .json file: $1" >&2; exit 1 ;;
  esac
  set -- "$(realpath -- "$1")"
fi
cd "$(dirname "$self")"

if ! $inside; then
  source scripts/build-env.sh
  ordanex_install_packages
  echo "Building the tool and the drawing server into build/ (the first time takes a few minutes)..."
  ordanex_build ordanex drawserver
  # The tool and the drawing server meet on a session bus; make one when there is none.
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    exec dbus-run-session -- "$self" --inside "$@"
  fi
fi
drawing="${1:-samples/drawings/sample.json}"

# Ends what it started, and waits for it: when run.sh ends, so has all of it.
cleanup() {
  [ ${#pids[@]} -eq 0 ] && return
  kill "${pids[@]}" 2>/dev/null || true
  wait "${pids[@]}" 2>/dev/null || true
}
pids=()
trap cleanup EXIT

# Without a display, run on a virtual one with a window manager, on a display Xvfb finds free.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  xvfb_dir=$(mktemp -d)
  Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$xvfb_dir/display" 2>"$xvfb_dir/log" &
  xvfb=$!
  pids+=($xvfb)
  # Xvfb writes the display's number once it takes connections.
  number=""
  for _ in $(seq 100); do
    # A whole line: the number and its line end.
    if read -r line <"$xvfb_dir/display" && [[ $line =~ ^[0-9]+$ ]]; then
      number=$line
      break
    fi
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$number" ]; then
    echo "*** No virtual display could start. Xvfb said:" >&2
    sed 's/^/    /' "$xvfb_dir/log" >&2
    rm -rf "$xvfb_dir"
    exit 1
  fi
  export DISPLAY=":$number"
  # Xvfb starts afresh whenever its last client leaves (unless -noreset), and turns clients
  # away meanwhile; so may it a moment after it names the display.
  for _ in $(seq 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >"$xvfb_dir/wm" 2>&1 &
  wm=$!
  pids+=($wm)
  # Windows mapped before the window manager takes the display would stay unmanaged.
  wm_up=false
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && { wm_up=true; break; }
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.1
  done
  if ! $wm_up; then
    echo "*** The window manager (openbox) did not start: windows go without frames. It said:" >&2
    sed 's/^/    /' "$xvfb_dir/wm" >&2
  fi
  rm -rf "$xvfb_dir"
  echo "No display found: running on the virtual display $DISPLAY."
  echo "  Look at it with: import -window root -display $DISPLAY screenshot.png"
fi

# The tool stays above other windows, as it does beside a CAD application: it goes to the
# top right corner, frame and title bar on the screen, and the drawing server's window takes
# the whole screen below it.
echo "Starting the tool (build/app/ordanex)..."
build/app/ordanex &
tool=$!
pids+=($tool)
screen_width=1280 screen_height=1024
frame_left=0 frame_right=0 frame_top=0 frame_bottom=0
if command -v xdotool >/dev/null && [ -n "${DISPLAY:-}" ]; then
  read -r screen_width screen_height < <(xdotool getdisplaygeometry)
  # The only window the tool shows at start; its caption depends on the target CAD list.
  if window=$(timeout 10 xdotool search --sync --onlyvisible --pid "$tool" | head -n 1); then
    # The window manager's frame around the window: left, right, top, bottom.
    for _ in $(seq 20); do
      extents=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',')
      [ -n "$extents" ] && break
      sleep 0.1
    done
    [ -z "${extents:-}" ] || read -r frame_left frame_right frame_top frame_bottom <<<"$extents"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # The move places the window itself; its frame goes round it.
    xdotool windowmove "$window" $((screen_width - WIDTH - frame_right)) "$frame_top"
  fi
fi

# The drawing server stands in for the CAD application: pick in its window when the tool asks.
echo "Starting the drawing server with $drawing..."
build/tools/drawserver/drawserver --drawing "$drawing" \
  --geometry "$((screen_width - frame_left - frame_right))x$((screen_height - frame_top - frame_bottom))+0+0" &
server=$!
pids+=($server)
restart="DISPLAY='${DISPLAY:-}' DBUS_SESSION_BUS_ADDRESS='$DBUS_SESSION_BUS_ADDRESS' $(pwd)/build/app/ordanex &"
echo "Drawing server started on the session bus $DBUS_SESSION_BUS_ADDRESS"
echo "  Its prompts can also be answered from another shell with that address, e.g.:"
echo "    DBUS_SESSION_BUS_ADDRESS='$DBUS_SESSION_BUS_ADDRESS' scripts/drawctl pick 1"
echo "Close the drawing server's window to end both. The tool alone may be closed and started"
echo "again (to see parts lists put beside it meanwhile) from another shell with:"
echo "    $restart"

# The session lasts as long as the drawing server's window; the tool may end before it.
watched=("$server" "$tool")
while true; do
  ended="" status=0
  wait -n -p ended "${watched[@]}" || status=$?
  if [ "$ended" = "$server" ]; then
    if [ "$status" -ne 0 ]; then
      echo "*** The drawing server ended with exit code $status (the reason is above)." >&2
      exit "$status"
    fi
    echo "The drawing server's window was closed: ending."
    exit 0
  elif [ "$ended" = "$tool" ]; then
    echo "The tool ended; the drawing server keeps running. Start the tool again with:"
    echo "    $restart"
    watched=("$server")
  else
    # Interrupted by a signal: the trap ends what runs.
    exit "$status"
  fi
done
