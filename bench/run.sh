#!/usr/bin/env bash
# Times `sorvane --run-list` on a generated tree of HTML pages against sed, perl and sd doing
# the same replacement, against the durable I/O floor (bench/durable_floor.c: the reads, writes,
# links, syncs and renames that a durable replacement cannot avoid, and nothing else) and
# against reading every byte once, at one or more tree sizes, and a
# second run of the same list over the tree it has just updated ("rerun"), which finds every
# page up to date and must write none. The contenders take turns run by run, so that a change in
# the machine's load meets all alike.
#
#   bench/run.sh [--bin PATH] [FILES...]      (default: 20000 100000)
#
# Environment: SORVANE_BIN (binary to time; otherwise a Release build is made),
# BENCH_RUNS (rounds, default 3), BENCH_WORK (parent of the scratch folder, default /tmp),
# BENCH_SEED (tree seed), BENCH_KEEP=1 (keep the scratch folder), BENCH_ENCODING (cp932, the
# default, for pages that declare Shift_JIS; utf-8 for UTF-8 pages that declare nothing).
#
# Installs sed, perl, sd and sqlcipher from Debian's archive when they are missing.
# Exits 0 whether or not the targets are met; non-zero only when something broke.
# bench/long_line.sh measures pages with one enormous line.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
generator="$here/make_tree.py"
runs=${BENCH_RUNS:-3}
seed=${BENCH_SEED:-20240601}
bin=${SORVANE_BIN:-}

counts=()
while (($#)); do
    case $1 in
    --bin) bin=$2; shift 2 ;;
    --bin=*) bin=${1#--bin=}; shift ;;
    -h | --help) sed -n '2,/^set /s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *[!0-9]* | '') echo "run.sh: not a file count: $1" >&2; exit 2 ;;
    *) counts+=("$1"); shift ;;
    esac
done
((${#counts[@]})) || counts=(20000 100000)
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "run.sh: BENCH_RUNS is not a positive count: $runs" >&2; exit 2; }

script=run.sh
# shellcheck source=common.sh
source "$here/common.sh"
ensure python3 python3
ensure sqlcipher sqlcipher
ensure sed sed
ensure perl perl
ensure sd sd
ensure cc gcc

use_release_binary "$repo/build-bench"
bin=$(realpath -- "$bin")

make_work_folder sorvane-bench

out_dir="$here/out"
mkdir -p "$out_dir"
rm -f "$out_dir"/*.json "$out_dir/summary.txt" "$out_dir/runs.txt"

# A copy that starts from the master's bytes, written out and read once, so every contender
# meets the same warm page cache and no write-back of the copy runs under the clock.
cat >"$work/restore.sh" <<'EOF'
set -e
rm -rf "$2"
cp -a "$1" "$2"
sync
find "$2" -name '*.html' -print0 | xargs -0 cat >/dev/null
EOF

# Runs a command with its output thrown away and appends "LABEL WALL CPU PEAK_KB" to LOG: wall
# seconds, user + system seconds of the command and all it waited for, peak resident KB.
cat >"$work/timed.py" <<'EOF'
import os, sys, time
log, label, argv = sys.argv[1], sys.argv[2], sys.argv[3:]
null = os.open(os.devnull, os.O_WRONLY)
start = time.perf_counter()
pid = os.fork()
if pid == 0:
    os.dup2(null, 1)
    try:
        os.execvp(argv[0], argv)
    finally:
        os._exit(127)
_, status, usage = os.wait4(pid, 0)
wall = time.perf_counter() - start
code = os.waitstatus_to_exitcode(status)
if code != 0:
    sys.exit(f"{label}: exit status {code}")
with open(log, "a") as out:
    print(label, f"{wall:.6f}", f"{usage.ru_utime + usage.ru_stime:.6f}", usage.ru_maxrss, file=out)
EOF

# The peers, each a pipeline over the *.html files of the tree in $1. Paths reach them only as
# arguments, never inside the command text. sed and perl read bytes in the C locale; sd's
# pattern says so itself.
# shellcheck disable=SC2016
declare -A pipeline=(
    [sed]='find "$1" -name "*.html" -print0 | LC_ALL=C xargs -0 sed -i -f "$2"'
    [perl]='find "$1" -name "*.html" -print0 | LC_ALL=C xargs -0 perl -0777 -pi "$2"'
    [sd]='find "$1" -name "*.html" -print0 | xargs -0 sd -- "$2" "$3"'
    [floor]='find "$1" -name "*.html" -print0 | xargs -0 cat >/dev/null'
)
peers=(sed perl sd)
contenders=(sorvane rerun "${peers[@]}" durable floor)
cc -O2 -pthread -o "$work/durable_floor" "$here/durable_floor.c" || die "cannot build bench/durable_floor.c"


# Writes each peer's program for the content file; VARIANT "trailing" puts one empty line
# after the content lines. Sets `sd_args` and `sd_bytes` (exact or utf8).
make_peer_programs() { # VARIANT
    local flag=()
    [[ $1 == trailing ]] && flag=(--trailing-empty-line)
    python3 "$generator" sed-script "$work/replace.sed" --content "$content" "${flag[@]}"
    python3 "$generator" perl-script "$work/replace.pl" --content "$content" "${flag[@]}"
    sd_bytes=$(python3 "$generator" sd-args "$work/sd.args" --content "$content" "${flag[@]}")
    mapfile -d '' -t sd_args <"$work/sd.args"
    ((${#sd_args[@]} == 2)) || die "sd-args wrote ${#sd_args[@]} arguments, not 2"
}

# Runs contender NAME once on TREE under the clock, appending to $times.
run_timed() { # NAME TREE
    local name=$1 tree=$2
    case $name in
    sorvane)
        local measured=()
        # The peak memory comes from /usr/bin/time where it is at hand: the timer's own fork
        # would count the timer's memory as well.
        [[ -x /usr/bin/time ]] && measured=(/usr/bin/time -f %M -o "$work/peak")
        python3 "$work/timed.py" "$times" sorvane "${measured[@]}" "$prog/sorvane" --run-list bench ;;
    rerun) python3 "$work/timed.py" "$times" rerun "$prog/sorvane" --run-list bench ;;
    sed) python3 "$work/timed.py" "$times" sed bash -o pipefail -c "${pipeline[sed]}" sed "$tree" "$work/replace.sed" ;;
    perl) python3 "$work/timed.py" "$times" perl bash -o pipefail -c "${pipeline[perl]}" perl "$tree" "$work/replace.pl" ;;
    sd) python3 "$work/timed.py" "$times" sd bash -o pipefail -c "${pipeline[sd]}" sd "$tree" "${sd_args[@]}" ;;
    durable) python3 "$work/timed.py" "$times" durable "$work/durable_floor" "$tree" "$work/floor-content.txt" \
        '<!-- start -->' '<!-- end -->' "$floor_history" ;;
    floor) python3 "$work/timed.py" "$times" floor bash -o pipefail -c "${pipeline[floor]}" floor "$tree" ;;
    esac || die "$name failed on $tree"
}

# Whether peer NAME's TREE holds sorvane's bytes in EXPECTED; sd's content is put back into
# code page 932 first when it could only be given UTF-8.
same_output() { # NAME EXPECTED TREE
    if [[ $1 == sd && $sd_bytes == utf8 ]]; then
        python3 "$generator" compare-utf8 "$2" "$3" --content "$content" "${variant_flag[@]}" \
            >/dev/null 2>"$work/compare.diff"
    else
        diff -r "$2" "$3" >"$work/compare.diff"
    fi
}

loadavg() { cut -d' ' -f1-3 /proc/loadavg; }
echo "load average before: $(loadavg) on $(nproc) cores (other work on the machine skews the figures)"
echo "pages and content in ${BENCH_ENCODING:-cp932}"

content="$work/content.txt"
python3 "$generator" content "$content"

# --- Do the peers give sorvane's bytes? Checked on a small tree first. ---
echo "== checking that every peer writes sorvane's bytes (small tree)"
sample="$work/sample"
python3 "$generator" tree "$sample/master" --files 600 --folders 210 --seed "$seed" >/dev/null
prog="$sample/prog"
make_bench_program_folder "$prog" "$sample/sorvane" "$content"
bash "$work/restore.sh" "$sample/master" "$sample/sorvane"
"$prog/sorvane" --run-list bench >/dev/null || die "sorvane --run-list failed on the small tree"
changed=$(diff -rq "$sample/master" "$sample/sorvane" | wc -l || true)
((changed > 0)) || die "sorvane changed no file of the small tree"

times="$work/sample-times"
variant=""
for candidate in exact trailing; do
    make_peer_programs "$candidate"
    bash "$work/restore.sh" "$sample/master" "$sample/sed"
    run_timed sed "$sample/sed"
    if diff -r "$sample/sorvane" "$sample/sed" >"$work/sample.diff"; then
        variant=$candidate
        break
    fi
done
case $variant in
exact)
    echo "  sed: agrees byte for byte ($changed of 600 files changed)" ;;
trailing)
    echo "  sed: agrees byte for byte ($changed of 600 files changed) only when it writes one empty"
    echo "  line after the 3 content lines: sorvane puts 4 lines into each block for a 3-line content file" ;;
*)
    head -40 "$work/sample.diff" >&2
    die "sed and sorvane disagree on the small tree (diff above)" ;;
esac
variant_flag=()
[[ $variant == trailing ]] && variant_flag=(--trailing-empty-line)
# The floor inserts its content file's bytes as they are: with the empty line where sorvane adds one.
cp "$content" "$work/floor-content.txt"
[[ $variant == trailing ]] && printf '\r\n' >>"$work/floor-content.txt"
for peer in perl sd durable; do
    bash "$work/restore.sh" "$sample/master" "$sample/$peer"
    floor_history="$sample/floor-history"
    [[ $peer != durable ]] || mkdir "$floor_history"
    run_timed "$peer" "$sample/$peer"
    same_output "$peer" "$sample/sorvane" "$sample/$peer" || {
        head -40 "$work/compare.diff" >&2
        die "$peer and sorvane disagree on the small tree (above)"
    }
done
echo "  perl: agrees byte for byte"
echo "  durable floor: agrees byte for byte"
if [[ $sd_bytes == utf8 ]]; then
    sd_note="takes only UTF-8 arguments (code page 932 bytes make it stop), so it writes the
  content in UTF-8 and its pages are not compared byte for byte; each comparison checks instead
  that they equal sorvane's once that UTF-8 is put back in code page 932"
else
    sd_note="agrees byte for byte"
fi
echo "  sd: $sd_note"
echo "  not mirrored by the peers, and absent from the generated trees: a start line inside"
echo "  a block, a block with no end line, a last line without CR LF, a lone CR as a line end"
rm -rf "$sample"

# --- The timed runs, one tree size at a time; within a size the contenders take turns. ---
runs_file="$out_dir/runs.txt"
echo "# files round contender wall_s cpu_s peak_kb" >"$runs_file"
declare -A tree_note
for files in "${counts[@]}"; do
    folders=$((files * 7 / 100))
    ((folders > 0)) || folders=1
    dir="$work/$files"
    echo
    echo "== $files files"
    made=$(python3 "$generator" tree "$dir/master" --files "$files" --folders "$folders" --seed "$seed")
    mb=$(python3 -c 'import sys; print(f"{int(sys.argv[1]) / 1e6:.1f}")' "${made##*bytes=}")
    made_folders=${made##*folders=}
    tree_note[$files]="${made_folders%% *} folders, $mb MB"
    echo "  tree: ${tree_note[$files]}, half the files with one block"
    prog="$dir/prog"
    make_bench_program_folder "$prog" "$dir/sorvane" "$content"
    times="$work/times-$files"
    : >"$times"

    for ((round = 1; round <= runs; round++)); do
        progress="  round $round/$runs:"
        for name in "${contenders[@]}"; do
            tree="$dir/$name"
            if [[ $name == rerun ]]; then
                # The tree sorvane has just updated, as it left it.
                tree="$dir/sorvane"
                touch "$work/before-rerun"
            else
                bash "$work/restore.sh" "$dir/master" "$tree" || die "preparing $name failed"
            fi
            # The floor keeps the old pages linked in a history of its own, as sorvane does: a
            # folder for each round, all kept until the tree size is done, as sorvane's history
            # keeps each run, so that both meet a file system that holds as many old pages.
            if [[ $name == durable ]]; then
                floor_history="$dir/floor-history/$round"
                mkdir -p "$floor_history"
            fi
            run_timed "$name" "$tree"
            if [[ $name == rerun ]]; then
                newer=$(find "$tree" -newer "$work/before-rerun" -print -quit)
                [[ -z $newer ]] || die "the second run of the list changed $newer"
            fi
            read -r _ wall cpu peak < <(tail -n 1 "$times")
            [[ $name == sorvane && -s $work/peak ]] && peak=$(tail -n 1 "$work/peak")
            rm -f "$work/peak"
            echo "$files $round $name $wall $cpu $peak" >>"$runs_file"
            progress+=" $name $(printf '%.3f' "$wall")"
            # Each peer's last run started from the same bytes as sorvane's last run.
            if ((round == runs)) && [[ $name != sorvane && $name != floor ]]; then
                same_output "$name" "$dir/sorvane" "$tree" || {
                    head -20 "$work/compare.diff" >&2
                    die "$name and sorvane disagree on the $files-file tree (above)"
                }
            fi
            # sorvane's tree stays for its second run, and its last one for the peers that follow.
            if [[ $name != sorvane && $name != rerun ]] || { [[ $name == rerun ]] && ((round < runs)); }; then
                rm -rf "$tree"
            fi
        done
        echo "$progress s"
    done
    echo "  every peer's output agrees with sorvane's on all $files files"
    rm -rf "$dir"
done

# --- Summary against the targets. ---
peak_source="/usr/bin/time"
[[ -x /usr/bin/time ]] || peak_source="the timer's wait4, which counts the timer's own 10-15 MB too"
{
    echo
    echo "== summary (median of $runs alternating runs; load average after: $(loadavg))"
    echo "  sorvane makes its writes durable (syncs before it renames); sed, perl and sd do not sync."
    echo "  rerun: the same list again over the tree sorvane has just updated; it writes no page."
    echo "  sd: $sd_note"
    echo "  sorvane's peak memory from $peak_source."
    for files in "${counts[@]}"; do
        echo "  tree of $files files: ${tree_note[$files]}"
    done
    python3 - "$runs_file" "$runs" "${counts[@]}" <<'EOF'
import statistics, sys
from collections import defaultdict

runs_file, rounds, sizes = sys.argv[1], sys.argv[2], [int(s) for s in sys.argv[3:]]
PEERS = ["sed", "perl", "sd"]
wall, cpu, peak = defaultdict(list), defaultdict(list), defaultdict(list)
for line in open(runs_file):
    if line.startswith("#"):
        continue
    files, _, name, w, c, p = line.split()
    key = (int(files), name)
    wall[key].append(float(w))
    cpu[key].append(float(c))
    peak[key].append(int(p))
median = lambda values: statistics.median(values)

print()
print(f"{'files':>7} {'contender':<9} {'median':>9} {'best':>9} {'CPU':>9} {'wall - CPU':>11} {'peak':>9}")
for files in sizes:
    for name in ["sorvane", "rerun"] + PEERS + ["durable", "floor"]:
        key = (files, name)
        waiting = median([w - c for w, c in zip(wall[key], cpu[key])])
        memory = f"{max(peak[key]) * 1024 / 1e6:.1f} MB" if name == "sorvane" else ""
        print(f"{files:>7} {name:<9} {median(wall[key]):>7.3f} s {min(wall[key]):>7.3f} s"
              f" {median(cpu[key]):>7.3f} s {waiting:>9.3f} s {memory:>9}")
print("  CPU: user + system of the contender and all it started; wall - CPU: time spent waiting")
print("  (on the disk, the page cache, the scheduler), negative where threads ran side by side.")
print("  durable: the durable I/O floor (bench/durable_floor.c); floor: reading every byte once.")

small, large = min(sizes), max(sizes)
row = lambda *cells: print(f"{cells[0]:<44} {cells[1]:>10} {cells[2]:>10}   {cells[3]}")
verdict = lambda ok: "PASS" if ok else "FAIL"
print()
row("measure", "measured", "target", "result")
for files in sorted(sizes):
    t = median(wall[(files, "sorvane")])
    to_durable = t / median(wall[(files, "durable")])
    to_floor = t / median(wall[(files, "floor")])
    again = median(wall[(files, "rerun")]) / median(wall[(files, "floor")])
    row(f"sorvane / durable I/O floor at {files}", f"{to_durable:.3f}", "<= 1.10", verdict(to_durable <= 1.10))
    for peer in PEERS:
        to_peer = t / median(wall[(files, peer)])
        row(f"sorvane / {peer} at {files}", f"{to_peer:.3f}", "<= 0.25", verdict(to_peer <= 0.25))
    row(f"second run / read floor at {files}", f"{again:.3f}", "<= 1.00", verdict(again <= 1.00))
    row(f"sorvane / read floor at {files}", f"{to_floor:.3f}", "", "(for reference)")
if large != small:
    limit = 1.1 * large / small
    growth = median(wall[(large, "sorvane")]) / median(wall[(small, "sorvane")])
    row(f"time({large}) / time({small})", f"{growth:.3f}", f"<= {limit:.3f}", verdict(growth <= limit))
    # Waits on the disk vary with other load; the CPU time shows the program's own growth.
    cpu_growth = median(cpu[(large, "sorvane")]) / median(cpu[(small, "sorvane")])
    row(f"  CPU time({large}) / CPU time({small})", f"{cpu_growth:.3f}", "", "(for reference)")
memory = max(max(peak[(files, "sorvane")]) for files in sizes) * 1024 / 1e6
row("sorvane peak memory, largest of all runs", f"{memory:.1f} MB", "< 150 MB", verdict(memory < 150))
EOF
} | tee "$out_dir/summary.txt"
