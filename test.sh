#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test on a private session bus and display.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/build-env.sh
ordanex_install_packages
ordanex_build
# Tests that need a real display find one here; widget tests use the offscreen platform.
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build --output-on-failure --timeout 300 "$@"
