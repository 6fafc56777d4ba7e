#!/usr/bin/env bash
# Measures what deciding each page's encoding costs: sorvane on a code page 932 tree (pages that
# declare Shift_JIS) and on a UTF-8 tree of the same shape (pages that declare nothing, so each
# one holding a block is looked through whole), against a baseline binary from before pages had
# encodings of their own, on the code page 932 tree (it cannot run a UTF-8 one: it refuses a UTF-8
# content file). All alternate, round by round, with the read floor of each tree
# (`find | xargs cat`), so that the machine's load meets every contender alike.
#
#   bench/encodings.sh [--bin PATH] --baseline PATH [FILES]      (default: 20000)
#
# Environment: SORVANE_BIN, BASELINE_BIN, BENCH_RUNS (rounds, default 5), BENCH_WORK (parent of
# the scratch folder, default /tmp), BENCH_SEED, BENCH_KEEP=1. Exits 0 whether or not the
# targets are met.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
generator="$here/make_tree.py"
runs=${BENCH_RUNS:-5}
seed=${BENCH_SEED:-20240601}
bin=${SORVANE_BIN:-}
baseline=${BASELINE_BIN:-}
files=20000
while (($#)); do
    case $1 in
    --bin) bin=$2; shift 2 ;;
    --bin=*) bin=${1#--bin=}; shift ;;
    --baseline) baseline=$2; shift 2 ;;
    -h | --help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *[!0-9]* | '') echo "encodings.sh: not a file count: $1" >&2; exit 2 ;;
    *) files=$1; shift ;;
    esac
done

script=encodings.sh
# shellcheck source=common.sh
source "$here/common.sh"
ensure python3 python3
ensure sqlcipher sqlcipher
use_release_binary "$repo/build-bench"
[[ -n $baseline && -x $baseline ]] || die "give the baseline binary with --baseline PATH"

make_work_folder sorvane-encodings

floor() { # TREE: wall seconds of reading every page once
    seconds bash -c 'find "$1" -name "*.html" -print0 | xargs -0 cat >/dev/null' floor "$1"
}

for encoding in cp932 utf-8; do
    BENCH_ENCODING=$encoding python3 "$generator" content "$work/content-$encoding.txt"
    BENCH_ENCODING=$encoding python3 "$generator" tree "$work/master-$encoding" --files "$files" \
        --folders $((files * 7 / 100)) --seed "$seed" >/dev/null
    make_bench_program_folder "$work/prog-$encoding" "$work/tree-$encoding" "$work/content-$encoding.txt"
done
saved=$bin
bin=$baseline
make_bench_program_folder "$work/prog-baseline" "$work/tree-cp932" "$work/content-cp932.txt"
bin=$saved
# The history is not what is measured here: each run starts without one.
clear_history() { rm -rf "$work/prog-cp932/history" "$work/prog-utf-8/history"; }
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

base=() new_cp932=() new_utf8=() floor_cp932=() floor_utf8=()
for ((round = 1; round <= runs; round++)); do
    restore "$work/master-cp932" "$work/tree-cp932"
    base+=("$(seconds "$work/prog-baseline/sorvane" --run-list bench)")
    restore "$work/master-cp932" "$work/tree-cp932"
    clear_history
    new_cp932+=("$(seconds "$work/prog-cp932/sorvane" --run-list bench)")
    restore "$work/master-utf-8" "$work/tree-utf-8"
    clear_history
    new_utf8+=("$(seconds "$work/prog-utf-8/sorvane" --run-list bench)")
    restore "$work/master-cp932" "$work/tree-cp932"
    floor_cp932+=("$(floor "$work/tree-cp932")")
    restore "$work/master-utf-8" "$work/tree-utf-8"
    floor_utf8+=("$(floor "$work/tree-utf-8")")
    echo "  round $round: baseline ${base[-1]} s, code page 932 ${new_cp932[-1]} s, UTF-8 ${new_utf8[-1]} s," \
        "floors ${floor_cp932[-1]} / ${floor_utf8[-1]} s"
done
t_base=$(median "${base[@]}")
t_cp932=$(median "${new_cp932[@]}")
t_utf8=$(median "${new_utf8[@]}")
f_cp932=$(median "${floor_cp932[@]}")
f_utf8=$(median "${floor_utf8[@]}")

row() { printf '%-52s %10s %10s   %s\n' "$@"; }
verdict() { python3 -c "print('PASS' if $1 else 'FAIL')"; }
{
    echo
    echo "== encodings at $files files (median of $runs rounds, alternating; load after: $(cut -d' ' -f1-3 /proc/loadavg))"
    row "measure" "measured" "target" "result"
    row "baseline on the code page 932 tree" "$t_base s" "" ""
    row "sorvane on the code page 932 tree" "$t_cp932 s" "" ""
    row "sorvane on the UTF-8 tree" "$t_utf8 s" "" ""
    row "read floor, code page 932 / UTF-8 tree" "$f_cp932 / $f_utf8 s" "" ""
    r=$(calc "$t_cp932 / $t_base" 3)
    row "code page 932: sorvane / baseline" "$r" "<= 1.05" "$(verdict "$r <= 1.05")"
    # The UTF-8 tree holds more bytes (a kana takes three, not two): each run is set against the
    # time it takes to read its own tree.
    r=$(calc "($t_utf8 / $f_utf8) / ($t_base / $f_cp932)" 3)
    row "UTF-8 against baseline, each over its read floor" "$r" "<= 1.05" "$(verdict "$r <= 1.05")"
    r=$(calc "$t_utf8 / $t_cp932" 3)
    row "UTF-8 tree / code page 932 tree (same binary)" "$r" "" "(for reference)"
} | tee "$here/out/encodings.txt"
