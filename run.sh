#!/usr/bin/env bash
# Installs what is missing, builds, then starts the drawing server with a sample drawing and the
# tool from its application folder (build/app).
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
  echo "No display found: running on the virtual display $DISPLAY."
  echo "  Look at it with: import -window root -display $DISPLAY screenshot.png"
fi

# The drawing server stands in for the CAD application; it answers the tool's prompts with what
# scripts/drawctl queues (it has no window of its own yet).
build/tools/drawserver/drawserver --headless --drawing samples/drawings/sample.json &
pids+=($!)
echo "Drawing server started on the session bus $DBUS_SESSION_BUS_ADDRESS"
echo "  Answer its prompts from another shell with that address, e.g.:"
echo "    DBUS_SESSION_BUS_ADDRESS='$DBUS_SESSION_BUS_ADDRESS' scripts/drawctl pick 1"

build/app/ordanex
