#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test on a private session bus and display.
# With --sanitize: the same suite built with AddressSanitizer + UndefinedBehaviorSanitizer
# (leak detection on) into build-asan/. Further arguments go to ctest. Without --sanitize, the
# sources are checked against .clang-format, and after the Linux suite the Windows parts are
# cross-built into build-win/ and tested under Wine; ORDANEX_WINDOWS=0 leaves them out.
set -euo pipefail
cd "$(dirname "$0")"
windows=${ORDANEX_WINDOWS:-1}
[ "${1:-}" != "--sanitize" ] || windows=0
# Without a Qt kit for Windows beside the clone the Windows part builds one first: say so
# before anything starts, and again when it does.
kit_note=""
if [ "$windows" != 0 ] && [ "${ORDANEX_WINDOWS_QT:-1}" != 0 ] && scripts/qt-kit.sh --needs-build; then
  kit_note="the Windows part will first build the Qt kit for Windows from Debian's qt6-base source:
  it adds a deb-src line to the apt sources, downloads the source as root and builds it, about
  40 minutes to an hour on two cores (once; it is kept in .cache/qt-kit/)."
  echo "*** Note: after the Linux suite, $kit_note"
  echo "    For the Linux suite alone: ORDANEX_WINDOWS=0 ./test.sh"
  echo "    For the Windows parts without Qt, no kit needed: ORDANEX_WINDOWS_QT=0 ./test.sh"
fi
source scripts/build-env.sh
ordanex_install_packages
build=build
status=0
if [ "${1:-}" = "--sanitize" ]; then
  shift
  ordanex_build_sanitized
  ordanex_sanitizer_env
  build=build-asan
else
  ordanex_check_format || { echo "*** Sources do not follow .clang-format (see above)."; status=1; }
  ordanex_build
fi
# Tests that need a real display find one here; widget tests use the offscreen platform.
dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$build" --output-on-failure --timeout 300 "$@" || status=$?
# The Windows parts: cross-built, tested under Wine.
if [ "$windows" != 0 ]; then
  [ -z "$kit_note" ] || echo "*** The Linux suite is done; now $kit_note"
  scripts/windows-tests.sh || status=$?
else
  echo "Windows parts left out (ORDANEX_WINDOWS=0 or --sanitize)."
fi
exit $status
