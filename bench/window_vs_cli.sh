#!/usr/bin/env bash
# Times a run of the main window (更新, offscreen) against `sorvane --run-list` on the same
# generated list, alternating, each run on a fresh copy of the tree; checks that both leave the
# same bytes and says how often the window painted its progress bar. The window's run is timed
# from the click of 更新 to its end, as a user waits for it; the command line's from its start to
# its end (its start is part of every run it makes). The window's own start (Qt, fonts, the first
# showing, the store opened once) is paid once per session, not per run, and is given apart.
#
#   bench/window_vs_cli.sh [--bin PATH] [FILES]      (default: 20000)
#
# Environment: SORVANE_BIN and WINDOW_RUN_BIN (binaries to time; otherwise a Release build is
# made), BENCH_RUNS (rounds, default 3), BENCH_WORK (parent of the scratch folder, default
# /tmp), BENCH_SEED, BENCH_KEEP=1. Exits 0 whether or not the target (the window within 1.1 ×
# the command line) is met.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
generator="$here/make_tree.py"
runs=${BENCH_RUNS:-3}
seed=${BENCH_SEED:-20240601}
bin=${SORVANE_BIN:-}
window_run=${WINDOW_RUN_BIN:-}
files=20000
while (($#)); do
    case $1 in
    --bin) bin=$2; shift 2 ;;
    --bin=*) bin=${1#--bin=}; shift ;;
    -h | --help) sed -n '2,/^set /s/^# \{0,1\}//p' "$0" | sed '$d'; exit 0 ;;
    *[!0-9]* | '') echo "window_vs_cli.sh: not a file count: $1" >&2; exit 2 ;;
    *) files=$1; shift ;;
    esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "window_vs_cli.sh: BENCH_RUNS is not a positive count: $runs" >&2; exit 2; }

script=window_vs_cli.sh
# shellcheck source=common.sh
source "$here/common.sh"
ensure python3 python3
ensure sqlcipher sqlcipher
use_release_binary "$repo/build-bench"
if [[ -z $window_run ]]; then
    ninja -C "$repo/build-bench" window_run >/dev/null
    window_run="$repo/build-bench/bin/window_run"
fi
[[ -x $window_run ]] || die "no executable at $window_run"
make_work_folder sorvane-window

loadavg() { cut -d' ' -f1-3 /proc/loadavg; }

echo "load average before: $(loadavg) on $(nproc) cores (other work on the machine skews the figures)"
content="$work/content.txt"
python3 "$generator" content "$content"
python3 "$generator" tree "$work/master" --files "$files" --folders $((files * 7 / 100)) --seed "$seed" >/dev/null
# Each door has a program folder of its own, so that both histories grow alike: a run's start
# costs more as the history holds more runs.
make_bench_program_folder "$work/prog-cli" "$work/tree" "$content"
make_bench_program_folder "$work/prog-window" "$work/tree" "$content"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"

cli=() window=() click=()
run_cli() {
    restore "$work/master" "$work/tree"
    cli+=("$(seconds "$work/prog-cli/sorvane" --run-list bench)")
    rm -rf "$work/by-cli"
    mv "$work/tree" "$work/by-cli"
}
run_window() {
    restore "$work/master" "$work/tree"
    window+=("$(seconds "$window_run" "$work/prog-window" bench)")
    click+=("$(sed -n 's/^click to end: \([0-9.]*\) s$/\1/p' "$work/stderr")")
    rm -rf "$work/by-window"
    mv "$work/tree" "$work/by-window"
}
for ((round = 1; round <= runs; round++)); do
    # Which goes first changes each round, so that neither always meets the later state.
    if ((round % 2)); then run_cli; run_window; else run_window; run_cli; fi
    echo "  round $round: command line ${cli[-1]} s, window ${window[-1]} s (from the click ${click[-1]} s)" \
        "(load $(loadavg))"
done
diff -r "$work/by-cli" "$work/by-window" >"$work/compare.diff" || {
    head -20 "$work/compare.diff" >&2
    die "the window and the command line left different pages (above)"
}
# Once more for what the window says: its messages and how often it painted the bar.
restore "$work/master" "$work/tree"
"$window_run" "$work/prog-window" bench 2>&1 | grep -v '^QStandardPaths' | sed 's/^/  window: /'

starts=()
for ((round = 0; round < runs; round++)); do
    starts+=("$(calc "${window[round]} - ${click[round]}" 4)")
done
cli_median=$(median "${cli[@]}")
window_median=$(median "${window[@]}")
click_median=$(median "${click[@]}")
start_median=$(median "${starts[@]}")
ratio=$(calc "$click_median / $cli_median")
whole_ratio=$(calc "$window_median / $cli_median")
verdict=$(python3 -c "print('PASS' if $ratio <= 1.1 else 'FAIL')")
echo "load average after: $(loadavg)"
echo "$files pages, median of $runs: command line $cli_median s, window from the click of 更新 to the end" \
    "$click_median s; the window's process as a whole $window_median s ($whole_ratio ×), of which its" \
    "start and end around the run $start_median s"
echo "$verdict  window's run / command line = $ratio (target <= 1.1)"
