#!/usr/bin/env bash
# Runs a Windows executable under Wine: wine-run.sh [--dlls DIR:DIR...] PREFIX PROGRAM [ARGS...]
# PREFIX is a private Wine prefix, made on first use. --dlls: folders of this machine searched
# for DLLs after the program's own (Qt's and the compiler's runtime, for the build tree). Wine runs on an X display, since its RPC
# service (which COM between processes needs) does not start without one: on $DISPLAY when
# set, otherwise on a virtual display of its own.
set -euo pipefail
dlls=""
if [ "${1:-}" = "--dlls" ]; then
  dlls=$2
  shift 2
fi
prefix=$1
shift
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" ${dlls:+--dlls "$dlls"} "$prefix" "$@"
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
if [ -n "$dlls" ]; then
  # Wine sees this machine's root as drive Z:.
  WINEPATH="Z:${dlls//:/;Z:}${WINEPATH:+;$WINEPATH}"
  export WINEPATH
fi
exec wine "$@"
