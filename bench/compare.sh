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
# COMPARE_MIN_MS the least total time of the runs behind one figure (default 1000)
#
# Prints: row, ours, peer, ratio, goal, holds. Exit status 0 when every goal holds; a row whose
# benchmark is not built prints as missing and does not hold.
set -euo pipefail

build=${1:-build}
reps=${COMPARE_REPS:-5}
clock=${COMPARE_CLOCK:-cpu}
rows=${COMPARE_ROWS:-.}
min_ms=${COMPARE_MIN_MS:-1000}
case $clock in cpu|real) ;; *) echo "COMPARE_CLOCK must be cpu or real" >&2; exit 2 ;; esac

parts=$build/bench/partslist/bench_partslist
editor=$build/bench/editor/bench_editor
bus=$build/bench/bus/bench_bus
bare=$build/bench/startup/bench_bare_window
drawingdxf=$build/bench/drawserver/bench_drawingdxf
drawscene=$build/bench/drawserver/bench_drawscene
drawserver=$build/tools/drawserver/drawserver
app=$build/app/ordanex
for b in "$parts" "$editor" "$bus" "$bare" "$app"; do
    [ -x "$b" ] || { echo "missing $b: build the bench_* targets first" >&2; exit 2; }
done
here=$(cd "$(dirname "$0")" && pwd)
# Debian's interpreter, which holds python3-ezdxf, whatever else comes first on the path.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

if [ -n "${COMPARE_DIR:-}" ]; then
    dir=$COMPARE_DIR
    mkdir -p "$dir"
else
    dir=$(mktemp -d)
    trap 'rm -rf "$dir"' EXIT
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export ORDANEX_BENCH_DIR=$dir

want() { [[ $1 =~ $rows ]]; }

# --- inputs ---------------------------------------------------------------------------------
echo "inputs in $dir" >&2
sjis100k=$dir/parts-sjis-100000.csv
sjis1m=$dir/parts-sjis-1000000.csv
paste=$dir/paste.txt
paste1m=$dir/paste-1000000.txt
dxf=$dir/drawing-100000.dxf
[ -s "$sjis100k" ] || ORDANEX_BENCH_LINES=100000 "$parts" --benchmark_filter=BM_ReadAndDecode/utf8:1 --benchmark_min_time=0 >/dev/null 2>&1
[ -s "$sjis1m" ] || ORDANEX_BENCH_LINES=1000000 "$parts" --benchmark_filter=BM_ReadAndDecode/utf8:1 --benchmark_min_time=0 >/dev/null 2>&1
[ -s "$paste" ] || ORDANEX_BENCH_TEXT=$paste "$editor" --benchmark_filter=NONE >/dev/null 2>&1
[ -s "$paste1m" ] || ORDANEX_BENCH_TEXT=$paste1m ORDANEX_BENCH_TEXT_LINES=1000000 "$editor" --benchmark_filter=NONE >/dev/null 2>&1
for f in "$sjis100k" "$sjis1m" "$paste" "$paste1m"; do
    [ -s "$f" ] || { echo "input $f was not written" >&2; exit 2; }
done
if { want dxf-open-save || want repaint-100k || want wheel-step-100k || want pan-100k || want plot-100k; } &&
    [ ! -s "$dxf" ]; then
    "$python" "$here/make_drawing.py" "$dxf" 100000 || echo "cannot write $dxf (python3-ezdxf?)" >&2
fi
# The tool in folders of its own, each remembering one list.
for n in 100000 1000000; do
    mkdir -p "$dir/app-$n"
    cp "$app" "$dir/app-$n/ordanex"
    cp "$dir/parts-sjis-$n.csv" "$dir/app-$n/parts.csv"
    printf '[Ordanex]\r\nFileName=parts.csv\r\n' >"$dir/app-$n/ordanex.ini"
done

# --- measuring ------------------------------------------------------------------------------
# Splits "env... -- binary filter" into the globals envs, bin and filter.
split_args() {
    envs=()
    while [ "$1" != -- ]; do envs+=("$1"); shift; done
    bin=$2 filter=$3
}

# One benchmark in a process of its own: prints milliseconds, or nothing when the benchmark is
# not there. One iteration, or with min_time set (seconds), as many as fill that time, and their
# mean.
min_time=0
ours() { # env... -- binary name
    local envs bin filter column=4
    split_args "$@"
    [ "$clock" = real ] && column=3
    [ -x "$bin" ] || return 0
    env "${envs[@]}" "$bin" --benchmark_filter="^$filter\$" --benchmark_min_time="$min_time" --benchmark_format=csv 2>/dev/null |
        awk -F, -v c=$column -v name="\"$filter\"" '
            $1 == name && $9 != "true" { t = $c; u = $5
                         if (u == "ns") t /= 1e6; else if (u == "us") t /= 1e3; else if (u == "s") t *= 1e3
                         printf "%.3f\n", t }' || true
}

# A counter the benchmark reports, by name, or nothing.
counter() { # env... -- binary name counter
    local envs bin filter name=${*: -1}
    split_args "${@:1:$#-1}"
    [ -x "$bin" ] || return 0
    env "${envs[@]}" "$bin" --benchmark_filter="^$filter\$" --benchmark_min_time=0 --benchmark_format=csv 2>/dev/null |
        awk -F, -v name="$name" -v row="\"$filter\"" '
            /^"?name"?,/ { for (i = 1; i <= NF; ++i) { h = $i; gsub(/"/, "", h); if (h == name) col = i } next }
            $1 == row && col { printf "%.3f\n", $col }' || true
}

# `count` runs of a shell command, timed by the shell: prints their total milliseconds.
timed() { # command count
    local TIMEFORMAT='%3R %3U %3S' t
    t=$( { time bash -c 'for ((i = 0; i < $2; ++i)); do bash -c "$1"; done' - "$1" "$2" >/dev/null 2>&1; } 2>&1 | tail -1)
    if [ "$clock" = real ]; then
        awk '{ printf "%.3f\n", $1 * 1000 }' <<<"$t"
    else
        awk '{ printf "%.3f\n", ($2 + $3) * 1000 }' <<<"$t"
    fi
}

# A shell command, timed by the shell: prints milliseconds. Processor time is counted in ticks
# of the kernel's clock, some milliseconds each, and a busy machine stretches a short run at
# random: a command quicker than min_ms runs as often as its runs together take min_ms, and
# their mean is its figure.
peer() {
    local once n
    once=$(timed "$1" 1)
    n=$(awk -v t="$once" -v m="$min_ms" 'BEGIN { print (t >= m ? 1 : int(m / (t > 1 ? t : 1)) + 1) }')
    if [ "$n" = 1 ]; then
        echo "$once"
    else
        awk -v t="$(timed "$1" "$n")" -v n="$n" 'BEGIN { printf "%.3f\n", t / n }'
    fi
}

# Peak resident set of a benchmark process, in kilobytes.
peak_kb() { # env... -- binary filter
    local envs bin filter
    split_args "$@"
    env "${envs[@]}" /usr/bin/time -f %M "$bin" --benchmark_filter="$filter" --benchmark_min_time=0 2>&1 >/dev/null | tail -1
}

# A file's text as UTF-16, in KiB.
utf16_kib() { # encoding file
    iconv -f "$1" -t UTF-16LE "$2" | wc -c | awk '{ print int($1 / 1024) }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A row's figures of one repetition; a missing figure marks the row as missing.
declare -A mine theirs missing
add() {
    if [ -z "$2" ] || [ -z "$3" ]; then
        missing[$1]=1
        return
    fi
    mine[$1]+="$2"$'\n'
    theirs[$1]+="$3"$'\n'
}

q() { printf '%q' "$1"; }
grep2="LC_ALL=C grep -i SUS304 $(q "$sjis100k") | LC_ALL=C grep -i M4"
grep2m="LC_ALL=C grep -i SUS304 $(q "$sjis1m") | LC_ALL=C grep -i M4"
dxfpeer="$(q "$python") -c 'import sys, ezdxf; ezdxf.readfile(sys.argv[1]).saveas(sys.argv[2])' $(q "$dxf") $(q "$dir/peer-out.dxf")"

# The bus rows run in one process on a private bus; both sides are ours, timed by the wall clock.
bus_pair() {
    dbus-run-session -- "$bus" --benchmark_filter='BM_PropertyGet|BM_BareRoundTrip' \
        --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null |
        awk -F, '$1 == "\"BM_PropertyGet/real_time\"" { a = $3 } $1 == "\"BM_BareRoundTrip/real_time\"" { b = $3 }
                 END { printf "%.4f %.4f\n", a / 1e6, b / 1e6 }'
}

reload() { echo "BM_GridReload/utf8:0/filter:$1/process_time"; }
startup() { peer "cd $(q "$dir/app-$1") && ORDANEX_QUIT_WHEN_IDLE=1 ./ordanex"; }
memory() { # lines
    local loaded base
    loaded=$(peak_kb ORDANEX_BENCH_LINES=$1 -- "$parts" '^BM_GridLoadNow$')
    # Counted from the same window showing the list's first lines: fonts, glyphs and window
    # buffers are not the list.
    base=$(peak_kb ORDANEX_BENCH_LINES=$1 -- "$parts" '^BM_GridShownSample$')
    echo $((loaded - base))
}
replace() { # regex(0/1) lines file
    local cmd="perl -pe 's/abc/XYZ/g'"
    [ "$1" = 1 ] && cmd="perl -pe 's/ab(c)/X\$1/g'"
    add "replace-all-$([ "$1" = 1 ] && echo regex || echo plain)-$([ "$2" = 200000 ] && echo 200k || echo 1m)" \
        "$(ours -- "$editor" "BM_ReplaceAllLines/regex:$1/lines:$2")" "$(peer "$cmd $(q "$3")")"
}

for ((r = 1; r <= reps; ++r)); do
    echo "repetition $r of $reps" >&2
    if want reload-filter-100k; then
        add reload-filter-100k "$(ours ORDANEX_BENCH_LINES=100000 -- "$parts" "$(reload 1)")" "$(peer "$grep2")"
    fi
    if want reload-filter-1m; then
        add reload-filter-1m "$(ours ORDANEX_BENCH_LINES=1000000 -- "$parts" "$(reload 1)")" "$(peer "$grep2m")"
    fi
    if want reload-100k; then
        add reload-100k "$(ours ORDANEX_BENCH_LINES=100000 -- "$parts" "$(reload 0)")" \
                        "$(ours ORDANEX_BENCH_LINES=100000 -- "$parts" 'BM_ReadAndDecode/utf8:0')"
    fi
    if want reload-1m; then
        add reload-1m "$(ours ORDANEX_BENCH_LINES=1000000 -- "$parts" "$(reload 0)")" \
                      "$(ours ORDANEX_BENCH_LINES=1000000 -- "$parts" 'BM_ReadAndDecode/utf8:0')"
    fi
    if want stall-1m; then
        add stall-1m "$(counter ORDANEX_BENCH_LINES=1000000 -- "$parts" BM_GridStall/process_time stall_ms)" 1
    fi
    if want memory-100k; then
        add memory-100k "$(memory 100000)" "$(utf16_kib SHIFT_JIS "$sjis100k")"
    fi
    if want memory-1m; then
        add memory-1m "$(memory 1000000)" "$(utf16_kib SHIFT_JIS "$sjis1m")"
    fi
    # Ours: the tool from start to an idle window taking input, with the list remembered. The
    # peer of 100k: a bare window holding only the grid, from start to idle, with the same list
    # loaded; that of 1m: the same bare window with the empty grid.
    # A start takes a tenth of a second, so short that a passing slow spell of the machine
    # swings a median of a few: these rows are timed three times per repetition.
    for ((k = 0; k < 3; ++k)); do
        if want startup-100k; then
            add startup-100k "$(startup 100000)" "$(peer "$(q "$bare") $(q "$dir/app-100000/parts.csv")")"
        fi
        if want startup-1m; then
            add startup-1m "$(startup 1000000)" "$(peer "$(q "$bare")")"
        fi
    done
    if want bus-call; then
        read -r a b < <(bus_pair)
        add bus-call "$a" "$b"
    fi
    if want extract-keystroke-200k; then
        add extract-keystroke-200k "$(ours -- "$editor" BM_ExtractWithFilter)" "$(peer "LC_ALL=C grep -F -i abc $(q "$paste")")"
    fi
    if want extract-keystroke-1m; then
        add extract-keystroke-1m "$(min_time=$(awk -v m="$min_ms" 'BEGIN { print m / 1000 }') ours -- "$editor" \
                                      BM_ExtractKeystroke/lines:1000000)" \
                                 "$(peer "LC_ALL=C grep -F -i abc $(q "$paste1m")")"
    fi
    want replace-all-plain-200k && replace 0 200000 "$paste"
    want replace-all-regex-200k && replace 1 200000 "$paste"
    want replace-all-plain-1m && replace 0 1000000 "$paste1m"
    want replace-all-regex-1m && replace 1 1000000 "$paste1m"
    if want paste-1m; then
        add paste-1m "$(ours -- "$editor" BM_PasteLines/lines:1000000)" "$(peer "cat $(q "$paste1m") >$(q "$dir/cat-out.txt")")"
    fi
    if want memory-paste-1m; then
        add memory-paste-1m "$(counter -- "$editor" BM_PasteMemory/lines:1000000/iterations:1 held_KiB)" \
                            "$(utf16_kib UTF-8 "$paste1m")"
    fi
    if want dxf-open-save; then
        if [ -s "$dxf" ]; then
            add dxf-open-save "$(ours ORDANEX_BENCH_DXF="$dxf" -- "$drawingdxf" BM_DxfOpenSave/100000)" "$(peer "$dxfpeer")"
        else
            missing[dxf-open-save]=1
        fi
    fi
    # The window with the drawing fitted to it, where a repaint draws the most: the repaint, and
    # a wheel step and a pan with their repaint, each the mean of as many as fill min_ms, as an
    # operator zooms and pans on.
    for view in repaint-100k:BM_Repaint wheel-step-100k:BM_WheelStep/steps:0 pan-100k:BM_Pan/steps:0; do
        if want "${view%%:*}"; then
            add "${view%%:*}" "$(min_time=$(awk -v m="$min_ms" 'BEGIN { print m / 1000 }') ours ORDANEX_BENCH_DXF="$dxf" -- \
                                     "$drawscene" "${view#*:}/real_time")" 1
        fi
    done
    if want plot-100k; then
        # Both from the file to a picture of the whole drawing, each in a process of its own.
        add plot-100k "$(peer "$(q "$drawserver") --plot $(q "$dir/plot.png") --drawing $(q "$dxf")")" \
                      "$(peer "$python $(q "$here/../tests/drawserver/plot_cases.py") --draw $(q "$dxf") $(q "$dir/plot-peer.png")")"
    fi
done

# --- the table ------------------------------------------------------------------------------
# A goal is the most the ratio ours/peer may be; a row without a peer has a goal in its unit.
declare -A goal=(
    [reload-filter-100k]=1.5 [reload-filter-1m]=1.5 [reload-100k]=5 [reload-1m]=5 [stall-1m]=50
    [memory-100k]=1.5 [memory-1m]=1.5 [startup-100k]=1.3 [startup-1m]=1.3 [bus-call]=1.2
    [extract-keystroke-200k]=3 [extract-keystroke-1m]=3
    [replace-all-plain-200k]=2 [replace-all-regex-200k]=2 [replace-all-plain-1m]=2 [replace-all-regex-1m]=2
    [paste-1m]=5 [memory-paste-1m]=3 [dxf-open-save]=0.2 [repaint-100k]=16 [wheel-step-100k]=16 [pan-100k]=16
    [plot-100k]=0.2)
declare -A peername=(
    [reload-filter-100k]="grep -i | grep -i" [reload-filter-1m]="grep -i | grep -i"
    [reload-100k]="read+decode" [reload-1m]="read+decode" [stall-1m]="-"
    [memory-100k]="file as UTF-16" [memory-1m]="file as UTF-16"
    [startup-100k]="bare window+grid" [startup-1m]="bare window" [bus-call]="bare QtDBus"
    [extract-keystroke-200k]="grep -F -i" [extract-keystroke-1m]="grep -F -i"
    [replace-all-plain-200k]="perl -pe" [replace-all-regex-200k]="perl -pe"
    [replace-all-plain-1m]="perl -pe" [replace-all-regex-1m]="perl -pe"
    [paste-1m]="cat > file" [memory-paste-1m]="text as UTF-16" [dxf-open-save]="ezdxf" [repaint-100k]="-" [wheel-step-100k]="-" [pan-100k]="-"
    [plot-100k]="ezdxf drawing")
# A keystroke must also feel instant, whatever the peer does: a cap in ms besides the ratio.
declare -A cap=([extract-keystroke-200k]=100 [extract-keystroke-1m]=100)
order=(reload-filter-100k reload-filter-1m reload-100k reload-1m stall-1m memory-100k memory-1m
       startup-100k startup-1m bus-call extract-keystroke-200k extract-keystroke-1m
       replace-all-plain-200k replace-all-regex-200k replace-all-plain-1m replace-all-regex-1m
       paste-1m memory-paste-1m dxf-open-save repaint-100k wheel-step-100k pan-100k plot-100k)

all=0
line() { printf '%-23s %12s %12s %-20s %7s %10s %s\n' "$@"; }
line row ours peer "(peer)" ratio goal holds
for row in "${order[@]}"; do
    want "$row" || continue
    g=${goal[$row]}
    extra=${cap[$row]:-}
    [ -n "$extra" ] && g="$g,<${extra}ms"
    if [ -n "${missing[$row]:-}" ] || [ -z "${mine[$row]:-}" ]; then
        line "$row" - - "(${peername[$row]})" - "$g" missing
        all=1
        continue
    fi
    a=$(printf '%s' "${mine[$row]}" | median)
    b=$(printf '%s' "${theirs[$row]}" | median)
    if [ "${peername[$row]}" = - ]; then
        # No peer: the figure itself against the goal.
        holds=$(awk -v a="$a" -v g="${goal[$row]}" 'BEGIN { print a <= g ? "yes" : "no" }')
        line "$row" "$a" - "(-)" - "$g" "$holds"
    else
        verdict=$(awk -v a="$a" -v b="$b" -v g="${goal[$row]}" -v cap="$extra" 'BEGIN {
            ratio = b > 0 ? a / b : 0; ok = b > 0 && ratio <= g; if (cap != "" && a >= cap) ok = 0
            printf "%.2f %s\n", ratio, ok ? "yes" : "no" }')
        read -r ratio holds <<<"$verdict"
        line "$row" "$a" "$b" "(${peername[$row]})" "$ratio" "$g" "$holds"
    fi
    [ "$holds" = yes ] || all=1
done
echo "clock: $clock, $reps repetitions, medians (start-up rows: three runs each); times in ms (bus-call: wall ms), memory in KiB; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
exit $all
