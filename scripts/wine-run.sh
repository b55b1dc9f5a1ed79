#!/usr/bin/env bash
# Runs a Windows executable under Wine: wine-run.sh PREFIX PROGRAM [ARGS...]
# PREFIX is a private Wine prefix, made on first use. Wine runs on an X display, since its RPC
# service (which COM between processes needs) does not start without one: on $DISPLAY when
# set, otherwise on a virtual display of its own.
set -euo pipefail
prefix=$1
shift
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$prefix" "$@"
fi
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No installer dialogs for the .NET and HTML runtimes while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$prefix")"
# Made once, also when tests start in parallel.
(
  flock 9
  if [ ! -f "$prefix/.made" ]; then
    # Not inherited by the services it starts, which would hold the lock while they run.
    wineboot -i >/dev/null 2>&1 9>&-
    touch "$prefix/.made"
  fi
) 9>"$prefix.lock"
exec wine "$@"
