#!/usr/bin/env bash
# Our benchmarks side by side with the tools an operator would use instead, on the same inputs,
# in one run. Each row runs ours and the peer in turn, COMPARE_REPS times, and takes medians.
#
#   bench/compare.sh [build folder]          (default: build)
#
# COMPARE_REPS   repetitions (default 5)
# COMPARE_CLOCK  cpu (default: user+system time, steadier on a busy machine) or real
# COMPARE_DIR    where the inputs go (default: a temporary folder, removed at the end)
# COMPARE_ROWS   a regular expression choosing rows by name (default: all)
#
# Prints: row, ours, peer, ratio, goal, holds. Exit status 0 when every goal holds.
set -euo pipefail

build=${1:-build}
reps=${COMPARE_REPS:-5}
clock=${COMPARE_CLOCK:-cpu}
rows=${COMPARE_ROWS:-.}
case $clock in cpu|real) ;; *) echo "COMPARE_CLOCK must be cpu or real" >&2; exit 2 ;; esac

parts=$build/bench/partslist/bench_partslist
editor=$build/bench/editor/bench_editor
bus=$build/bench/bus/bench_bus
bare=$build/bench/startup/bench_bare_window
app=$build/app/ordanex
for b in "$parts" "$editor" "$bus" "$bare" "$app"; do
    [ -x "$b" ] || { echo "missing $b: build the bench_* targets first" >&2; exit 2; }
done

if [ -n "${COMPARE_DIR:-}" ]; then
    dir=$COMPARE_DIR
    mkdir -p "$dir"
else
    dir=$(mktemp -d)
    trap 'rm -rf "$dir"' EXIT
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export ORDANEX_BENCH_DIR=$dir

# --- inputs ---------------------------------------------------------------------------------
echo "inputs in $dir" >&2
ORDANEX_BENCH_LINES=100000 "$parts" --benchmark_filter=BM_ReadAndDecode/utf8:1 --benchmark_min_time=0 >/dev/null 2>&1
ORDANEX_BENCH_LINES=1000000 "$parts" --benchmark_filter=BM_ReadAndDecode/utf8:1 --benchmark_min_time=0 >/dev/null 2>&1
ORDANEX_BENCH_TEXT=$dir/paste.txt "$editor" --benchmark_filter=NONE >/dev/null 2>&1
sjis100k=$dir/parts-sjis-100000.csv
sjis1m=$dir/parts-sjis-1000000.csv
paste=$dir/paste.txt
for f in "$sjis100k" "$sjis1m" "$paste"; do
    [ -s "$f" ] || { echo "input $f was not written" >&2; exit 2; }
done
# The tool in a folder of its own, remembering the 100 000-line list.
appdir=$dir/app
mkdir -p "$appdir"
cp "$app" "$appdir/ordanex"
cp "$sjis100k" "$appdir/parts.csv"
printf '[Ordanex]\r\nFileName=parts.csv\r\n' >"$appdir/ordanex.ini"

# --- measuring ------------------------------------------------------------------------------
# One benchmark, one iteration, in a process of its own: prints milliseconds.
ours() { # env... -- binary filter
    local envs=()
    while [ "$1" != -- ]; do envs+=("$1"); shift; done
    shift
    local column=4
    [ "$clock" = real ] && column=3
    env "${envs[@]}" "$1" --benchmark_filter="^$2\$" --benchmark_min_time=0 --benchmark_format=csv 2>/dev/null |
        awk -F, -v c=$column -v name="\"$2\"" '
            $1 == name { t = $c; u = $5
                         if (u == "ns") t /= 1e6; else if (u == "us") t /= 1e3; else if (u == "s") t *= 1e3
                         printf "%.3f\n", t; found = 1 }
            END { if (!found) exit 1 }'
}

# A shell command, timed by the shell: prints milliseconds.
peer() {
    local TIMEFORMAT='%3R %3U %3S' t
    t=$( { time bash -c "$1" >/dev/null 2>&1; } 2>&1 | tail -1)
    if [ "$clock" = real ]; then
        awk '{ printf "%.3f\n", $1 * 1000 }' <<<"$t"
    else
        awk '{ printf "%.3f\n", ($2 + $3) * 1000 }' <<<"$t"
    fi
}

# Peak resident set of a benchmark process, in kilobytes.
peak_kb() { # env... -- binary filter
    local envs=()
    while [ "$1" != -- ]; do envs+=("$1"); shift; done
    shift
    env "${envs[@]}" /usr/bin/time -f %M "$1" --benchmark_filter="$2" --benchmark_min_time=0 2>&1 >/dev/null | tail -1
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A mine theirs
add() { mine[$1]+="$2"$'\n'; theirs[$1]+="$3"$'\n'; }
want() { [[ $1 =~ $rows ]]; }

q() { printf '%q' "$1"; }
grep2="LC_ALL=C grep -i SUS304 $(q "$sjis100k") | LC_ALL=C grep -i M4"
grep2m="LC_ALL=C grep -i SUS304 $(q "$sjis1m") | LC_ALL=C grep -i M4"

# The bus rows run in one process on a private bus; both sides are ours, timed by the wall clock.
bus_pair() {
    dbus-run-session -- "$bus" --benchmark_filter='BM_PropertyGet|BM_BareRoundTrip' \
        --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null |
        awk -F, '$1 == "\"BM_PropertyGet/real_time\"" { a = $3 } $1 == "\"BM_BareRoundTrip/real_time\"" { b = $3 }
                 END { printf "%.4f %.4f\n", a / 1e6, b / 1e6 }'
}

for ((r = 1; r <= reps; ++r)); do
    echo "repetition $r of $reps" >&2
    if want reload-filter-100k; then
        add reload-filter-100k "$(ours ORDANEX_BENCH_LINES=100000 -- "$parts" 'BM_GridReload/utf8:0/filter:1/process_time')" "$(peer "$grep2")"
    fi
    if want reload-filter-1m; then
        add reload-filter-1m "$(ours ORDANEX_BENCH_LINES=1000000 -- "$parts" 'BM_GridReload/utf8:0/filter:1/process_time')" "$(peer "$grep2m")"
    fi
    if want reload-100k; then
        add reload-100k "$(ours ORDANEX_BENCH_LINES=100000 -- "$parts" 'BM_GridReload/utf8:0/filter:0/process_time')" \
                        "$(ours ORDANEX_BENCH_LINES=100000 -- "$parts" 'BM_ReadAndDecode/utf8:0')"
    fi
    if want extract-keystroke; then
        add extract-keystroke "$(ours -- "$editor" BM_ExtractWithFilter)" "$(peer "LC_ALL=C grep -F -i abc $(q "$paste")")"
    fi
    if want replace-all-plain; then
        add replace-all-plain "$(ours -- "$editor" BM_ReplaceAllPlain)" "$(peer "perl -pe 's/abc/XYZ/g' $(q "$paste")")"
    fi
    if want replace-all-regex; then
        add replace-all-regex "$(ours -- "$editor" BM_ReplaceAllRegex)" "$(peer "perl -pe 's/ab(c)/X\$1/g' $(q "$paste")")"
    fi
    if want bus-call; then
        read -r a b < <(bus_pair)
        add bus-call "$a" "$b"
    fi
    if want startup-100k; then
        # Ours: the tool from start to an idle window with the list shown. The peer: a bare
        # window holding only the grid, from start to idle, with the same list loaded.
        add startup-100k "$(peer "cd $(q "$appdir") && ORDANEX_QUIT_WHEN_IDLE=1 ./ordanex")" \
                         "$(peer "$(q "$bare") $(q "$appdir/parts.csv")")"
    fi
    if want memory-100k; then
        loaded=$(peak_kb ORDANEX_BENCH_LINES=100000 -- "$parts" '^BM_GridLoadNow$')
        # Counted from the same window without a list: fonts and window buffers are not the list.
        base=$(peak_kb ORDANEX_BENCH_LINES=100000 -- "$parts" '^BM_GridShownEmpty$')
        add memory-100k "$(( (loaded - base) ))" "$(iconv -f SHIFT_JIS -t UTF-16LE "$sjis100k" | wc -c | awk '{ print int($1 / 1024) }')"
    fi
done

# --- the table ------------------------------------------------------------------------------
declare -A goal=(
    [reload-filter-100k]=1.5 [reload-filter-1m]=1.5 [reload-100k]=5 [extract-keystroke]=3
    [replace-all-plain]=2 [replace-all-regex]=2 [bus-call]=1.2 [startup-100k]=1.3 [memory-100k]=3)
declare -A peername=(
    [reload-filter-100k]="grep -i | grep -i" [reload-filter-1m]="grep -i | grep -i"
    [reload-100k]="read+decode" [extract-keystroke]="grep -F -i" [replace-all-plain]="perl -pe"
    [replace-all-regex]="perl -pe" [bus-call]="bare QtDBus" [startup-100k]="bare window+grid"
    [memory-100k]="file as UTF-16")
order=(reload-filter-100k reload-filter-1m reload-100k extract-keystroke replace-all-plain
       replace-all-regex bus-call startup-100k memory-100k)

all=0
printf '%-20s %12s %12s %-18s %7s %6s %s\n' row ours peer "(peer)" ratio goal holds
for row in "${order[@]}"; do
    want "$row" || continue
    if [ -z "${mine[$row]:-}" ]; then
        printf '%-20s %12s %12s %-18s %7s %6s %s\n' "$row" - - - - "${goal[$row]}" "not measured"
        all=1
        continue
    fi
    unit=ms
    case $row in bus-call) unit="ms(real)" ;; memory-100k) unit=KiB ;; esac
    a=$(printf '%s' "${mine[$row]}" | median)
    b=$(printf '%s' "${theirs[$row]}" | median)
    g=${goal[$row]}
    extra=
    # A keystroke must also feel instant, whatever the peer does.
    [ "$row" = extract-keystroke ] && extra=100
    verdict=$(awk -v a="$a" -v b="$b" -v g="$g" -v cap="$extra" 'BEGIN {
        ratio = b > 0 ? a / b : 0; ok = b > 0 && ratio <= g; if (cap != "" && a >= cap) ok = 0
        printf "%.2f %s\n", ratio, ok ? "yes" : "no" }')
    read -r ratio holds <<<"$verdict"
    [ -n "$extra" ] && g="$g,<${extra}ms"
    printf '%-20s %12s %12s %-18s %7s %6s %s\n' "$row" "$a" "$b" "(${peername[$row]})" "$ratio" "$g" "$holds"
    [ "$holds" = yes ] || all=1
done
echo "clock: $clock, $reps repetitions, medians; times in ms, memory in KiB; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
exit $all
