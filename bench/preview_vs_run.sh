#!/usr/bin/env bash
# Times a look at a run against the run itself on a generated tree of HTML pages: `sorvane
# --run-list NAME --dry-run --summary` (collects and rewrites every page in memory, writes
# nothing) against `sorvane --run-list NAME` (writes every page with a block). The look must take
# at most 1.5 times as long as the run. The two take turns, round by round, so that a change in
# the machine's load meets both alike; each run of the list starts from a fresh copy of the tree.
#
#   bench/preview_vs_run.sh [--bin PATH] [FILES]      (default: 10000)
#
# Environment: SORVANE_BIN (binary to time; otherwise a Release build is made), BENCH_RUNS
# (rounds, default 3), BENCH_WORK (parent of the scratch folder, default /tmp), BENCH_SEED
# (tree seed), BENCH_KEEP=1 (keep the scratch folder).
#
# Installs python3 and sqlcipher from Debian's archive when they are missing. Exits 0 whether
# or not the target is met; non-zero only when something broke.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
generator="$here/make_tree.py"
runs=${BENCH_RUNS:-3}
seed=${BENCH_SEED:-20240601}
bin=${SORVANE_BIN:-}
files=10000
target=1.5

while (($#)); do
    case $1 in
    --bin) bin=$2; shift 2 ;;
    --bin=*) bin=${1#--bin=}; shift ;;
    -h | --help) sed -n '2,/^set /s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *[!0-9]* | '') echo "preview_vs_run.sh: not a file count: $1" >&2; exit 2 ;;
    *) files=$1; shift ;;
    esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "preview_vs_run.sh: BENCH_RUNS is not a positive count: $runs" >&2; exit 2; }

script=preview_vs_run.sh
# shellcheck source=common.sh
source "$here/common.sh"
ensure python3 python3
ensure sqlcipher sqlcipher

use_release_binary "$repo/build-bench"
bin=$(realpath -- "$bin")

make_work_folder sorvane-preview-bench

# A copy that starts from the master's bytes, written out and read once, so both meet the same
# warm page cache and no write-back of the copy runs under the clock.

# Runs the command after LABEL with its output going to OUT, and appends "LABEL SECONDS" to
# the times; a failing command ends the benchmark.
timed() { # LABEL OUT COMMAND...
    local label=$1 out=$2
    shift 2
    local start end
    start=$(date +%s%N)
    "$@" >"$out" || die "$label: exit status $?"
    end=$(date +%s%N)
    echo "$label $(((end - start) / 1000))" >>"$times"
}

median() { # LABEL: the median of its times, in seconds
    awk -v label="$1" '$1 == label { print $2 }' "$times" | sort -n |
        awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f", m / 1e6 }'
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (other work on the machine skews the figures)"
content="$work/content.txt"
python3 "$generator" content "$content"
echo "== making a tree of $files pages"
python3 "$generator" tree "$work/master" --files "$files" --seed "$seed" >/dev/null
prog="$work/prog"
make_bench_program_folder "$prog" "$work/tree" "$content"
times="$work/times"
: >"$times"

# The look must name as many pages as the run then changes.
restore "$work/master" "$work/tree"
"$prog/sorvane" --run-list bench --dry-run --summary >"$work/summary" || die "the dry run failed"
would=$(sed -n 's/^pages that would change: //p' "$work/summary")
cmp -s <(cd "$work/master" && find . -type f -print0 | sort -z | xargs -0 sha1sum) \
    <(cd "$work/tree" && find . -type f -print0 | sort -z | xargs -0 sha1sum) ||
    die "the dry run changed the tree"
"$prog/sorvane" --run-list bench >/dev/null || die "the run failed"
changed=$(diff -rq "$work/master" "$work/tree" | wc -l || true)
[[ $would == "$changed" ]] || die "the dry run names $would pages that would change, the run changed $changed"
echo "  the dry run names the $changed pages that the run changes"

for ((round = 1; round <= runs; ++round)); do
    echo "== round $round of $runs"
    restore "$work/master" "$work/tree"
    timed dry-run "$work/summary" "$prog/sorvane" --run-list bench --dry-run --summary
    timed run /dev/null "$prog/sorvane" --run-list bench
done

dry=$(median dry-run)
run=$(median run)
ratio=$(awk -v d="$dry" -v r="$run" 'BEGIN { printf "%.2f", (r > 0) ? d / r : 0 }')
verdict=$(awk -v q="$ratio" -v t="$target" 'BEGIN { print (q <= t) ? "met" : "MISSED" }')
echo
echo "$files pages, median of $runs rounds:"
echo "  --dry-run --summary  ${dry} s"
echo "  --run-list           ${run} s"
echo "  ratio ${ratio} (target at most ${target}): ${verdict}"
