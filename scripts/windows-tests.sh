#!/usr/bin/env bash
# Cross-builds the Windows parts into build-win/ and runs their tests under Wine, on a virtual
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
if ! why=$(timeout 300 scripts/wine-run.sh "$WINEPREFIX" cmd /c exit 0 2>&1); then
  echo "*** Windows tests SKIPPED: Wine cannot start here. ${why}" >&2
  exit 0
fi
status=0
ctest --test-dir build-win --output-on-failure --timeout 300 "$@" || status=$?
# Nothing of Wine outlives the display it ran on.
wineserver -k 2>/dev/null || true
exit $status
