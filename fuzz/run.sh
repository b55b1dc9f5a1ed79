#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each in turn, one at a time.
#   fuzz/run.sh [LIMIT] [target...]   (default: 60 seconds each, every target)
# LIMIT is seconds per target ("600"), or executions per target ("10000000runs").
# Each target keeps its corpus in build-fuzz/corpus/<target>, seeded from samples/ and
# fuzz/seeds/; a finding is saved as build-fuzz/findings/<target>/crash-* (or leak-, timeout-).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-env.sh
ordanex_install_packages "${ORDANEX_FUZZ_PACKAGES[@]}"

limit="${1:-60}"
shift || true
case "$limit" in
  *runs) limits=(-runs="${limit%runs}") ;;
  *) limits=(-max_total_time="$limit") ;;
esac
[[ "${limits[0]#*=}" =~ ^[0-9]+$ ]] || { echo "LIMIT is seconds or a count followed by \"runs\": $limit" >&2; exit 2; }
targets=("$@")
all=(fuzz_textdecode fuzz_fieldsplitter fuzz_partslist fuzz_pickup fuzz_profile fuzz_textsearch
     fuzz_dxf fuzz_drawingjson fuzz_targetcadlist fuzz_busvalues)
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

# The files the targets write go to memory: syncing them to a disk makes those targets ten times
# slower.
[ ! -w /dev/shm ] || export TMPDIR=/dev/shm
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1
if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DORDANEX_FUZZ=ON
fi
cmake --build build-fuzz --parallel "$(nproc)" --target "${targets[@]}"

seed() {
  local target="$1" dir="build-fuzz/corpus/$1"
  mkdir -p "$dir"
  case "$target" in
    fuzz_textdecode|fuzz_fieldsplitter|fuzz_partslist|fuzz_pickup|fuzz_textsearch)
      cp samples/*.csv samples/*.txt "$dir"/ ;;
    fuzz_dxf)
      cp fuzz/seeds/dxf/* "$dir"/ ;;
    *)
      cp fuzz/seeds/"${target#fuzz_}"/* "$dir"/ ;;
  esac
}

summary=()
for target in "${targets[@]}"; do
  seed "$target"
  mkdir -p "build-fuzz/findings/$target"
  log="build-fuzz/findings/$target/last-run.log"
  echo "== $target: $limit"
  status=0
  start=$SECONDS
  # The bus values travel through a session bus of their own.
  runner=()
  lsan="suppressions=scripts/sanitizers/lsan.supp:print_suppressions=0"
  [ "$target" != fuzz_busvalues ] || runner=(dbus-run-session --)
  # Inputs of 128 KB: long lines are where quadratic work hides.
  ASAN_OPTIONS="detect_leaks=1" LSAN_OPTIONS="$lsan" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "${runner[@]}" "build-fuzz/fuzz/$target" "build-fuzz/corpus/$target" \
    "${limits[@]}" -max_len=131072 -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$target/" >"$log" 2>&1 || status=$?
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1 || echo 'cov: ?')
  corpus=$(ls "build-fuzz/corpus/$target" | wc -l)
  line="$target: ${execs} executions in $((SECONDS - start)) s, ${cov}, corpus ${corpus} inputs"
  [ "$status" -eq 0 ] || line="$line, FINDING (exit $status; see $log)"
  echo "$line"
  summary+=("$line")
done
echo
printf '%s\n' "${summary[@]}"
