#!/bin/sh
# Runs one test with what it needs beyond the offscreen platform, so that ctest works from any
# shell: --bus gives it a private session bus, --display a private X display. Both are private
# even when the shell has its own: the tests register classes, own bus names and type keys.
# Usage: launch.sh [--bus] [--display] -- test [arguments...]
set -eu
bus=false
display=false
while [ $# -gt 0 ]; do
  case $1 in
    --bus) bus=true ;;
    --display) display=true ;;
    --) shift; break ;;
    *) break ;;
  esac
  shift
done
if $bus; then
  set -- dbus-run-session -- "$@"
fi
if ! $display; then
  exec "$@"
fi

dir=$(mktemp -d)
# Xvfb picks a free display itself and writes its number once it accepts clients: no race with
# other displays starting at the same time.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT
trap 'exit 143' HUP INT TERM
tries=0
while [ ! -s "$dir/display" ]; do
  tries=$((tries + 1))
  if ! kill -0 "$xvfb" 2>/dev/null || [ "$tries" -gt 200 ]; then
    echo "launch.sh: Xvfb did not start" >&2
    cat "$dir/log" >&2
    exit 1
  fi
  sleep 0.05
done
DISPLAY=:$(cat "$dir/display")
export DISPLAY
status=0
"$@" || status=$?
exit "$status"
