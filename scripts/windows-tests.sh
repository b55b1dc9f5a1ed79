#!/usr/bin/env bash
# Cross-builds the whole tool for Windows into build-win/ (the parts without Qt only, with
# ORDANEX_WINDOWS_QT=0) and runs its tests under Wine, the package's among them, on a virtual
# display of their own. Skips the tests, and says so, when Wine cannot start here. Arguments
# go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--on-display" ]; then
  source scripts/build-env.sh
  ordanex_install_packages "${ORDANEX_WINDOWS_PACKAGES[@]}"
  ordanex_build_windows
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --on-display "$@"
fi
shift

prefix=build-win/wineprefix
export WINEPREFIX="$PWD/$prefix"
log=build-win/wine-start.log
if ! timeout 300 scripts/wine-run.sh "$WINEPREFIX" cmd /c exit 0 >"$log" 2>&1; then
  echo "*** Windows tests SKIPPED: Wine cannot start here. $(tail -n 5 "$log")" >&2
  exit 0
fi
# One Wine session for every test rather than a start of Wine's services per test: a
# persistent server on the prefix made above, its services started here, since they outlive
# the program that starts them and would hold the output of a test open to the end.
wineserver -w
wineserver -p
scripts/wine-run.sh "$WINEPREFIX" cmd /c exit 0 >/dev/null 2>&1 || true
status=0
ctest --test-dir build-win --output-on-failure --timeout 300 "$@" || status=$?
# Nothing of Wine outlives the display it ran on.
wineserver -k 2>/dev/null || true
exit $status
