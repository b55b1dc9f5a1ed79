#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test on a private session bus and display.
# With --sanitize: the same suite built with AddressSanitizer + UndefinedBehaviorSanitizer
# (leak detection on) into build-asan/. Further arguments go to ctest. Without --sanitize, the
# Windows parts are then cross-built into build-win/ and tested under Wine as well, and the
# sources are checked against .clang-format.
set -euo pipefail
cd "$(dirname "$0")"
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
if [ "$build" = build ]; then
  scripts/windows-tests.sh || status=$?
fi
exit $status
