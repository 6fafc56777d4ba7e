#!/usr/bin/env bash
# Measures how sorvane scales with the size of a tree: at each size a dry run, a run, a second
# run over the pages it left up to date, and an undo of the run (checked to give back every
# page's bytes), each timed with its peak memory and pages per second; then the slope from the
# next-to-largest size to the largest (the ratio of the median times against the file ratio) and
# the peak memory at the largest, and for reference the slopes of the user and the system CPU
# time (the work the program did itself, and the kernel's for it; the rest is waiting).
#
#   bench/scale.sh [--bin PATH] [--cold] [--rounds N] [FILES...]   (default: 20000 100000 1000000)
#
# Every size gets its own tree, and the sizes take turns: each round times every operation at
# every size, smallest first, so that whatever else slows the machine for a while falls on all
# sizes alike; the slope is taken from each operation's median over the rounds (--rounds, or
# BENCH_ROUNDS, default 3), since one time alone can be a quarter off the next on a shared
# machine.
#
# --cold empties the kernel's caches (sync, then 3 into /proc/sys/vm/drop_caches: root) before
# every timed operation, so that each size starts from the disk: a machine whose page cache keeps
# the smaller tree but not the larger one otherwise puts its cache into the slope. Only the
# kernel's own caches go: a virtual machine's disk may be cached by its host as well, beyond reach.
# A machine that pages out memory left unused for a while (DAMON's pageout) does just that once an
# operation outlasts the while; without --cold, the figures say so.
#
# Each round starts from an empty history, as the first did: what earlier rounds kept would
# otherwise crowd the trees out of the page cache, round after round.
#
# A size whose tree and history would not fit on the disk under BENCH_WORK beside the smaller
# ones is skipped and said so (about 20 KB a page: the tree on 4 KB blocks, then the old and the
# new content of the half that changes, kept by the run and by the undo). Environment:
# SORVANE_BIN, BENCH_WORK (parent of the scratch folder, default /tmp), BENCH_SEED, BENCH_ROUNDS,
# BENCH_KEEP=1. Exits 0 whether or not the targets are met.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
generator="$here/make_tree.py"
seed=${BENCH_SEED:-20240601}
bin=${SORVANE_BIN:-}
rounds=${BENCH_ROUNDS:-3}
slope_target=1.1      # time ratio at most 1.1 × the file ratio (11 for 1,000,000 against 100,000)
memory_target_kb=204800

counts=()
cold=0
while (($#)); do
    case $1 in
    --bin) bin=$2; shift 2 ;;
    --bin=*) bin=${1#--bin=}; shift ;;
    --cold) cold=1; shift ;;
    --rounds) rounds=$2; shift 2 ;;
    --rounds=*) rounds=${1#--rounds=}; shift ;;
    -h | --help) sed -n '2,/^set /s/^# \{0,1\}//p' "$0" | sed '$d'; exit 0 ;;
    *[!0-9]* | '') echo "scale.sh: not a file count: $1" >&2; exit 2 ;;
    *) counts+=("$1"); shift ;;
    esac
done
((${#counts[@]})) || counts=(20000 100000 1000000)
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "scale.sh: not a number of rounds: $rounds" >&2; exit 2; }
bytes_per_page=20000

script=scale.sh
# shellcheck source=common.sh
source "$here/common.sh"
ensure python3 python3
ensure sqlcipher sqlcipher
ensure /usr/bin/time time
ensure cc gcc
use_release_binary "$repo/build-bench"
bin=$(realpath -- "$bin")
make_work_folder sorvane-scale

out_dir="$here/out"
mkdir -p "$out_dir"
summary="$out_dir/scale.txt"
: >"$summary"
say() { echo "$*" | tee -a "$summary"; }
loadavg() { cut -d' ' -f1-3 /proc/loadavg; }

content="$work/content.txt"
python3 "$generator" content "$content"
cc -O2 -pthread -o "$work/durable_floor" "$here/durable_floor.c" || die "cannot build bench/durable_floor.c"
# The floor inserts its content file's bytes as they are: a small tree shows whether sorvane ends
# each block with an empty line, which the floor's content file then gets too, so that the floor
# writes the very bytes of the run.
sample="$work/sample"
python3 "$generator" tree "$sample/updated" --files 200 --folders 14 --seed "$seed" >/dev/null
cp -a "$sample/updated" "$sample/pristine"
make_bench_program_folder "$sample/prog" "$sample/updated" "$content"
"$sample/prog/sorvane" --run-list bench >/dev/null 2>"$work/stderr" ||
    { cat "$work/stderr" >&2; die "the run over the sample tree failed"; }
floor_content="$work/floor-content.txt"
for ending in '' '\r\n' fail; do
    [[ $ending != fail ]] || die "the durable floor writes other bytes than sorvane, with or without an empty line"
    cp "$content" "$floor_content"
    printf "$ending" >>"$floor_content"
    rm -rf "$sample/floor" "$sample/floor-history"
    cp -a "$sample/pristine" "$sample/floor"
    mkdir "$sample/floor-history"
    "$work/durable_floor" "$sample/floor" "$floor_content" '<!-- start -->' '<!-- end -->' "$sample/floor-history"
    diff -rq "$sample/updated" "$sample/floor" >/dev/null && break
done
rm -rf "$sample"
if ((cold)); then
    [[ -w /proc/sys/vm/drop_caches ]] || die "--cold needs to write /proc/sys/vm/drop_caches (run as root)"
    say "caches emptied before every timed operation"
fi
# With --cold, the next operation reads every page from the disk.
cool() {
    ((cold)) || return 0
    sync
    echo 3 >/proc/sys/vm/drop_caches
}

# A machine that pages out what it has left unused for a while (DAMON's pageout, as some virtual
# machines do) keeps the smaller trees in memory from one operation to the next, but not the
# largest, whose operations each outlast that while: there a page, or what the run kept of it,
# comes back from the disk where the smaller sizes find it in memory, and the slope holds the
# difference. Prints that while in seconds, or nothing.
pageout_after() {
    local scheme context
    for scheme in /sys/kernel/mm/damon/admin/kdamonds/*/contexts/*/schemes/*; do
        [[ -r $scheme/action && $(<"$scheme/action") == pageout ]] || continue
        [[ $(<"${scheme%/contexts/*}/state") == on ]] || continue
        context=${scheme%/schemes/*}
        echo $(($(<"$scheme/access_pattern/age/min") * $(<"$context/monitoring_attrs/intervals/aggr_us") / 1000000))
        return
    done
}

# The bytes of every page, in the order of their paths; reading them also warms the page cache.
digest() { # TREE
    find "$1" -type f -print0 | sort -z | xargs -0 cat | md5sum | cut -d' ' -f1
}

# Each size's tree, made before the first round: all sizes stay on the disk together, so each
# must fit beside the smaller ones.
declare -A before
measured=()
reserved=0
for files in "${counts[@]}"; do
    available=$(df --output=avail -B1 "$work" | tail -n 1 | tr -d ' ')
    needed=$((files * bytes_per_page))
    if ((available < reserved + needed)); then
        say "$files pages skipped: $((available / 1024 / 1024)) MB free under $work, about" \
            "$(((reserved + needed) / 1024 / 1024)) MB needed with the smaller sizes"
        continue
    fi
    python3 "$generator" tree "$work/$files/tree" --files "$files" --folders $((files * 7 / 100)) --seed "$seed" >/dev/null
    # The tree is on the disk now; its history is still to come.
    reserved=$((reserved + files * (bytes_per_page - 8000)))
    measured+=("$files")
done
((${#measured[@]})) || exit 0
sync
for files in "${measured[@]}"; do
    before[$files]=$(digest "$work/$files/tree")
done

say "load average before: $(loadavg) on $(nproc) cores (other work on the machine skews the figures)"
if ((!cold)) && pageout=$(pageout_after) && [[ -n $pageout ]]; then
    say "this machine pages out memory left unused for $pageout s: an operation at the largest size that"
    say "  outlasts it reads from the disk what the smaller sizes find in memory, the floors' too (--cold"
    say "  reads every size from the disk; to measure without it, as root write off into its kdamond's"
    say "  state under /sys/kernel/mm/damon/admin/kdamonds for the while, and on again after)"
fi
say "$(printf '%-6s %-10s %-13s %9s %9s %10s %12s' round files operation seconds cpu peak_MB pages/s)"

declare -A wall user_cpu system_cpu peak
# Runs one operation of sorvane under /usr/bin/time, its output thrown away; adds its wall, user
# and system seconds to the rounds' seconds of FILES and OPERATION, keeps their highest peak
# resident KB and prints a line.
timed() { # ROUND FILES OPERATION ARGS...
    local round=$1 files=$2 operation=$3
    shift 3
    local status=0
    cool
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$prog/sorvane" "$@" >/dev/null 2>"$work/stderr" || status=$?
    # 3: some pages named and left; anything else but 0 is a failure.
    ((status == 0 || status == 3)) || { cat "$work/stderr" >&2; die "$operation at $files pages: exit status $status"; }
    local seconds user system kb
    read -r seconds user system kb < <(tail -n 1 "$work/time")
    wall[$files,$operation]+=" $seconds"
    user_cpu[$files,$operation]+=" $user"
    system_cpu[$files,$operation]+=" $system"
    ((kb <= ${peak[$files,$operation]:-0})) || peak[$files,$operation]=$kb
    say "$(printf '%-6s %-10s %-13s %9s %9s %10s %12s' "$round" "$files" "$operation" "$seconds" \
        "$(calc "$user + $system" 2)" "$(calc "$kb / 1024" 1)" "$(calc "$files / max($seconds, 0.001)" 0)")"
}

# Times one floor, a command that does only the I/O of an operation, and prints its line.
floored() { # ROUND FILES NAME COMMAND...
    local round=$1 files=$2 name=$3
    shift 3
    cool
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" || die "$name at $files pages failed"
    local seconds user system
    read -r seconds user system _ < <(tail -n 1 "$work/time")
    wall[$files,$name]+=" $seconds"
    user_cpu[$files,$name]+=" $user"
    system_cpu[$files,$name]+=" $system"
    say "$(printf '%-6s %-10s %-13s %9s %9s %10s %12s' "$round" "$files" "$name" "$seconds" \
        "$(calc "$user + $system" 2)" "" "$(calc "$files / max($seconds, 0.001)" 0)")"
}

for ((round = 1; round <= rounds; round++)); do
    for files in "${measured[@]}"; do
        tree="$work/$files/tree"
        prog="$work/$files/prog"
        rm -rf "$prog"
        make_bench_program_folder "$prog" "$tree" "$content"
        # The history's default room (2 GB at most) would let the second run drop the run to undo.
        "$prog/sorvane" --keep-size $((files * bytes_per_page)) >/dev/null
        sync
        timed "$round" "$files" "dry run" --run-list bench --dry-run
        timed "$round" "$files" run --run-list bench
        run=$("$prog/sorvane" --history | awk 'NR == 2 { print $1 }')
        [[ $run =~ ^[0-9]+$ ]] || die "no run in the history at $files pages"
        sync # the run's write-back is its own, not the next operation's
        timed "$round" "$files" "second run" --run-list bench
        # What reading every page once costs the machine at this size, in the same state: the
        # second run's slope is read beside this one's (the kernel's caches over a million files
        # grow too).
        floored "$round" "$files" "read floor" bash -o pipefail -c \
            'find "$1" -name "*.html" -print0 | xargs -0 cat >/dev/null' floor "$tree"
        # What a durable replacement of the same pages costs the machine at this size: the durable
        # floor writes the very bytes the run wrote (so the undo still finds them) through new
        # files, links and renames, and its slope is read beside the run's.
        mkdir "$work/floor-history"
        floored "$round" "$files" "durable floor" "$work/durable_floor" "$tree" "$floor_content" \
            '<!-- start -->' '<!-- end -->' "$work/floor-history"
        rm -rf "$work/floor-history"
        sync
        timed "$round" "$files" undo --undo "$run"
        sync
        [[ $(digest "$tree") == "${before[$files]}" ]] ||
            die "the undo at $files pages did not give back the pages as they were"
    done
done

say ""
say "load average after: $(loadavg)"
operations=("dry run" run "second run" undo "read floor" "durable floor")
declare -A middle middle_user middle_system
say "medians over $rounds rounds (fastest and slowest round in brackets), then the median user and"
say "system CPU seconds:"
for files in "${measured[@]}"; do
    for operation in "${operations[@]}"; do
        # shellcheck disable=SC2086 # the rounds' seconds, one word each
        read -r median fastest slowest < <(python3 -c '
import statistics, sys
v = sorted(sys.argv[1:], key=float)
print(statistics.median(map(float, v)), v[0], v[-1])' ${wall[$files,$operation]})
        middle[$files,$operation]=$median
        # shellcheck disable=SC2086
        middle_user[$files,$operation]=$(median ${user_cpu[$files,$operation]})
        # shellcheck disable=SC2086
        middle_system[$files,$operation]=$(median ${system_cpu[$files,$operation]})
        say "$(printf '  %-10s %-13s %9s  [%s, %s] %12s  user %s system %s' "$files" "$operation" \
            "$(calc "${middle[$files,$operation]}" 2)" "$fastest" "$slowest" \
            "$(calc "$files / max(${middle[$files,$operation]}, 0.001)" 0)" \
            "$(calc "${middle_user[$files,$operation]}" 2)" "$(calc "${middle_system[$files,$operation]}" 2)")"
    done
done
largest=${measured[-1]}
for operation in "dry run" run "second run" undo; do
    kb=${peak[$largest,$operation]}
    verdict=PASS
    ((kb < memory_target_kb)) || verdict=FAIL
    say "$verdict  $operation at $largest pages: peak memory $(calc "$kb / 1024" 1) MB (target < $((memory_target_kb / 1024)) MB)"
done
if ((${#measured[@]} >= 2)); then
    smaller=${measured[-2]}
    limit=$(calc "$slope_target * $largest / $smaller" 2)
    for operation in "${operations[@]}"; do
        ratio=$(calc "${middle[$largest,$operation]} / max(${middle[$smaller,$operation]}, 0.001)" 2)
        if [[ $operation == *floor ]]; then
            say "      $operation: time($largest) / time($smaller) = $ratio (for reference: the machine's own slope)"
            continue
        fi
        verdict=PASS
        python3 -c "import sys; sys.exit(0 if $ratio <= $limit else 1)" || verdict=FAIL
        say "$verdict  $operation: time($largest) / time($smaller) = $ratio (target <= $limit)"
    done
    # The user time is the work each did itself, the system time the kernel's work for it
    # (reading from the disk into the page cache, reclaiming memory, journalling); the wall time
    # beyond both is waiting for the disk. Their slopes show where a steep wall slope comes from.
    for operation in "${operations[@]}"; do
        say "      $operation: user time $(calc "${middle_user[$largest,$operation]} / \
            max(${middle_user[$smaller,$operation]}, 0.001)" 2)×, system time $(calc \
            "${middle_system[$largest,$operation]} / max(${middle_system[$smaller,$operation]}, 0.001)" 2)× (for reference)"
    done
fi
echo "summary: $summary"
