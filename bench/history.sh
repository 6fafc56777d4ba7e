#!/usr/bin/env bash
# Measures what the history costs: a run that keeps the old contents of the pages it replaces
# against the same run by the program as it was before it had a history (built from the last
# commit without one), alternating, on a generated tree; and the disk space the history of one
# run takes against the pages it replaced.
#
#   bench/history.sh [--bin PATH] [--baseline PATH] [FILES]      (default: 20000)
#
# Environment: SORVANE_BIN, BASELINE_BIN, BENCH_RUNS (rounds, default 3), BENCH_WORK (parent of
# the scratch folder, default /tmp), BENCH_SEED, BENCH_KEEP=1. Exits 0 whether or not the
# targets are met.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
generator="$here/make_tree.py"
runs=${BENCH_RUNS:-3}
seed=${BENCH_SEED:-20240601}
bin=${SORVANE_BIN:-}
baseline=${BASELINE_BIN:-}
# The last commit whose runs keep no history; the same durable, two-core replacement.
baseline_commit=cdc0d3a
files=20000
while (($#)); do
    case $1 in
    --bin) bin=$2; shift 2 ;;
    --bin=*) bin=${1#--bin=}; shift ;;
    --baseline) baseline=$2; shift 2 ;;
    -h | --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *[!0-9]* | '') echo "history.sh: not a file count: $1" >&2; exit 2 ;;
    *) files=$1; shift ;;
    esac
done

script=history.sh
# shellcheck source=common.sh
source "$here/common.sh"
ensure python3 python3
ensure sqlcipher sqlcipher
use_release_binary "$repo/build-bench"
if [[ -z $baseline ]]; then
    echo "== building the baseline (commit $baseline_commit) without a history"
    source_tree="$repo/build-bench-baseline/src"
    if [[ ! -d $source_tree ]]; then
        mkdir -p "$repo/build-bench-baseline"
        git -C "$repo" archive --format=tar "$baseline_commit" | tar -x -C "$(mkdir -p "$source_tree" && echo "$source_tree")"
    fi
    cmake -S "$source_tree" -B "$repo/build-bench-baseline/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_TESTING=OFF >/dev/null
    ninja -C "$repo/build-bench-baseline/build" sorvane >/dev/null
    baseline="$repo/build-bench-baseline/build/bin/sorvane"
fi
[[ -x $baseline ]] || die "no executable at $baseline"

make_work_folder sorvane-history


content="$work/content.txt"
python3 "$generator" content "$content"
python3 "$generator" tree "$work/master" --files "$files" --folders $((files * 7 / 100)) --seed "$seed" >/dev/null
make_bench_program_folder "$work/prog" "$work/tree" "$content"
sorvane="$work/prog/sorvane"
# The baseline runs in a program folder of its own: it cannot read stores made since.
saved=$bin
bin=$baseline
make_bench_program_folder "$work/prog0" "$work/tree" "$content"
bin=$saved
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

without=() with=()
for ((round = 1; round <= runs; round++)); do
    restore "$work/master" "$work/tree"
    without+=("$(seconds "$work/prog0/sorvane" --run-list bench)")
    restore "$work/master" "$work/tree"
    rm -rf "$work/prog/history"
    find "$work/tree" -name '*.html' -printf '%i\n' >"$work/inodes-before"
    with+=("$(seconds "$sorvane" --run-list bench)")
    echo "  round $round: without history ${without[-1]} s, with history ${with[-1]} s"
done
t_without=$(median "${without[@]}")
t_with=$(median "${with[@]}")

# The last run's history against the pages it replaced, as they were before the run.
run_folder=$(find "$work/prog/history" -mindepth 1 -maxdepth 1 -type d | head -1)
pages=$(($(wc -l <"$run_folder/pages")))
history_kb=$(du -sk "$run_folder" | cut -f1)
records_kb=$(du -sk "$run_folder/pages" | cut -f1)
replaced_kb=$(python3 -c '
import os, sys
folder, master, tree = sys.argv[1:]
total = 0
for line in open(os.path.join(folder, "pages"), "rb"):
    path = line.rstrip(b"\n").split(b" ", 4)[4].decode()
    total += os.stat(os.path.join(master, os.path.relpath(path, tree))).st_blocks * 512
print(total // 1024)' "$run_folder" "$work/master" "$work/tree")

# Kept files that are the old pages themselves (their inode was a page's before the run) cost no
# new space: the run would otherwise have freed their blocks.
read -r linked linked_kb < <(python3 -c '
import os, sys
folder, inodes = sys.argv[1:]
before = set(int(line) for line in open(inodes))
count = blocks = 0
for name in os.listdir(folder):
    if name.isdigit():
        st = os.stat(os.path.join(folder, name))
        if st.st_ino in before:
            count += 1
            blocks += st.st_blocks * 512
print(count, blocks // 1024)' "$run_folder" "$work/inodes-before")
new_kb=$((history_kb - linked_kb))

row() { printf '%-46s %12s %12s   %s\n' "$@"; }
verdict() { python3 -c "print('PASS' if $1 else 'FAIL')"; }
{
    echo
    echo "== history at $files files (median of $runs rounds, alternating; load after: $(cut -d' ' -f1-3 /proc/loadavg))"
    row "measure" "measured" "target" "result"
    row "run without history" "$t_without s" "" ""
    row "run with history" "$t_with s" "" ""
    r=$(calc "$t_with / $t_without" 2)
    row "with / without" "$r" "<= 1.10" "$(verdict "$r <= 1.10")"
    row "pages replaced and recorded" "$pages" "" ""
    row "their size before the run (disk blocks)" "$replaced_kb KB" "" ""
    row "history of the run (du)" "$history_kb KB" "" ""
    row "  of which the records" "$records_kb KB" "" ""
    row "  old pages kept as the very files (no copy)" "$linked of $pages" "" ""
    row "new space the history took" "$new_kb KB" "" ""
    r=$(calc "$history_kb / $replaced_kb" 3)
    row "history (old pages included) / their size" "$r" "" "(for reference)"
    r=$(calc "$new_kb / $replaced_kb" 3)
    row "new space / their size" "$r" "<= 1.00" "$(verdict "$r <= 1.00")"
} | tee "$here/out/history.txt"
