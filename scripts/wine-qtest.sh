#!/usr/bin/env bash
# Runs a Qt Test program of the Windows build under Wine with its log written to a file, and
# shows the log afterwards: what Qt Test writes to its standard output does not arrive through
# Wine. wine-qtest.sh LOG EMULATOR... PROGRAM [ARGS...]
set -uo pipefail
log=$1
shift
rm -f "$log"
# Wine sees this machine's root as drive Z:.
"$@" -o "Z:$log,txt"
status=$?
[ -f "$log" ] && cat "$log"
exit $status
