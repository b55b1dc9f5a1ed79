#!/usr/bin/env bash
# Installs what is missing, builds, then starts the tool (from its application folder, build/app)
# and beside it the drawing server's window with a sample drawing.
set -euo pipefail
cd "$(dirname "$0")"

if [ "${1:-}" != "--inside" ]; then
  source scripts/build-env.sh
  ordanex_install_packages
  ordanex_build
  # The tool and the drawing server meet on a session bus; make one when there is none.
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    exec dbus-run-session -- "$0" --inside
  fi
fi

cleanup() { [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true; }
pids=()
trap cleanup EXIT

# Without a display, run on a virtual one with a window manager.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export DISPLAY=:77
  Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  pids+=($!)
  # Windows mapped before the window manager takes the display would stay unmanaged.
  for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
  echo "No display found: running on the virtual display $DISPLAY."
  echo "  Look at it with: import -window root -display $DISPLAY screenshot.png"
fi

# The tool first, moved to the right edge of the screen; the drawing server's window fills the
# rest on the left, so that the two do not overlap.
build/app/ordanex &
tool=$!
pids+=($tool)
screen_width=1280 screen_height=1024 tool_width=600
if command -v xdotool >/dev/null && [ -n "${DISPLAY:-}" ]; then
  read -r screen_width screen_height < <(xdotool getdisplaygeometry)
  if window=$(timeout 10 xdotool search --sync --onlyvisible --pid "$tool" --name ORDANEX | head -n 1); then
    eval "$(xdotool getwindowgeometry --shell "$window")"
    tool_width=$WIDTH
    xdotool windowmove "$window" $((screen_width - tool_width - 2)) 0
  fi
fi
server_width=$((screen_width - tool_width - 24))
server_height=$((screen_height - 60))
[ "$server_height" -le 900 ] || server_height=900

# The drawing server stands in for the CAD application: pick in its window when the tool asks.
build/tools/drawserver/drawserver --drawing samples/drawings/sample.json \
  --geometry "${server_width}x${server_height}+0+0" &
pids+=($!)
echo "Drawing server started on the session bus $DBUS_SESSION_BUS_ADDRESS"
echo "  Its prompts can also be answered from another shell with that address, e.g.:"
echo "    DBUS_SESSION_BUS_ADDRESS='$DBUS_SESSION_BUS_ADDRESS' scripts/drawctl pick 1"

wait "$tool"
