#!/usr/bin/env bash
# Installs what is missing, builds the tool and the drawing server (not the tests: ./test.sh
# builds those), then starts the drawing server's window with a sample drawing and, above it,
# the tool from its application folder, build/app.
set -euo pipefail
cd "$(dirname "$0")"

if [ "${1:-}" != "--inside" ]; then
  source scripts/build-env.sh
  ordanex_install_packages
  echo "Building the tool and the drawing server into build/ (the first time takes a few minutes)..."
  ordanex_build ordanex drawserver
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
echo "Starting the drawing server with samples/drawings/sample.json..."
build/tools/drawserver/drawserver --drawing samples/drawings/sample.json \
  --geometry "$((screen_width - frame_left - frame_right))x$((screen_height - frame_top - frame_bottom))+0+0" &
pids+=($!)
echo "Drawing server started on the session bus $DBUS_SESSION_BUS_ADDRESS"
echo "  Its prompts can also be answered from another shell with that address, e.g.:"
echo "    DBUS_SESSION_BUS_ADDRESS='$DBUS_SESSION_BUS_ADDRESS' scripts/drawctl pick 1"
echo "Close the tool's window to end both."

wait "$tool"
