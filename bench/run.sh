#!/usr/bin/env bash
# Times `sorvane --run-list` on a generated tree of HTML pages against sed doing the same
# replacement and against reading every byte once, at one or more tree sizes.
#
#   bench/run.sh [--bin PATH] [FILES...]      (default: 20000 100000)
#
# Environment: SORVANE_BIN (binary to time; otherwise a Release build is made),
# BENCH_RUNS (repetitions, default 3), BENCH_WORK (parent of the scratch folder, default /tmp),
# BENCH_SEED (tree seed), BENCH_KEEP=1 (keep the scratch folder).
#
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
    -h | --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *[!0-9]* | '') echo "run.sh: not a file count: $1" >&2; exit 2 ;;
    *) counts+=("$1"); shift ;;
    esac
done
((${#counts[@]})) || counts=(20000 100000)

script=run.sh
# shellcheck source=common.sh
source "$here/common.sh"
need python3 python3
need sqlcipher sqlcipher

use_release_binary "$repo/build-bench"

work_parent=${BENCH_WORK:-/tmp}
mkdir -p "$work_parent"
work=$(mktemp -d "$work_parent/sorvane-bench.XXXXXX")
cleanup() {
    if [[ ${BENCH_KEEP:-0} == 1 ]]; then
        echo "scratch folder kept: $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

use_hyperfine=0
command -v hyperfine >/dev/null && use_hyperfine=1
out_dir="$here/out"
mkdir -p "$out_dir"
rm -f "$out_dir"/sorvane-*.json "$out_dir"/sed-*.json "$out_dir"/floor-*.json "$out_dir/summary.txt"

# A copy that starts from the master's bytes, written out and read once, so every contender
# meets the same warm page cache and no write-back of the copy runs under the clock.
cat >"$work/restore.sh" <<'EOF'
set -e
rm -rf "$2"
cp -a "$1" "$2"
sync
find "$2" -name '*.html' -print0 | xargs -0 cat >/dev/null
EOF
cat >"$work/warm.sh" <<'EOF'
find "$1" -name '*.html' -print0 | xargs -0 cat >/dev/null
EOF

# A program folder of its own with an empty store and the list "bench" over TREE.
make_program_folder() { # FOLDER TREE CONTENT
    mkdir -p "$1"
    cp "$bin" "$1/sorvane"
    "$1/sorvane" --init-store >/dev/null
    # The store's key is whatever --init-store wrote beside it.
    local password
    password=$(sed -n 's/^password=//p' "$1/data.ini" | tr -d '\r')
    [[ -n $password ]] || die "no password in $1/data.ini"
    local sql="PRAGMA key='${password//\'/\'\'}';
INSERT INTO リスト(名称,フラグ,開始,終了,コンテンツ) VALUES('bench','html','<!-- start -->','<!-- end -->','${3//\'/\'\'}');
INSERT INTO フォルダ(名称,フォルダ,フラグ) VALUES('bench','${2//\'/\'\'}/','含む');"
    sqlcipher "$1/data.mdb" "$sql" >/dev/null
}

sed_command() { # TREE SCRIPT
    printf "find %q -name '*.html' -print0 | LC_ALL=C xargs -0 sed -i -f %q" "$1" "$2"
}

floor_command() { # TREE
    printf "find %q -name '*.html' -print0 | xargs -0 cat > /dev/null" "$1"
}

# Runs COMMAND $runs times, each after PREPARE; sets `median` and `best` in seconds, and `cpu`
# (mean user + system seconds) where hyperfine measured it.
measure() { # LABEL PREPARE COMMAND JSON
    local label=$1 prepare=$2 command=$3 json=$4
    if ((use_hyperfine)); then
        hyperfine --style basic --runs "$runs" --prepare "$prepare" --export-json "$json" \
            -n "$label" "$command" || die "$label failed"
        read -r median best cpu < <(python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
print(r["median"], r["min"], r["user"] + r["system"])' "$json")
    else
        local stamps=() t0 t1 i
        for ((i = 0; i < runs; i++)); do
            bash -c "$prepare" || die "preparing $label failed"
            t0=$(date +%s.%N)
            bash -c "$command" >/dev/null || die "$label failed"
            t1=$(date +%s.%N)
            stamps+=("$t0 $t1")
        done
        read -r median best < <(printf '%s\n' "${stamps[@]}" | python3 -c '
import statistics, sys
t = [float(b) - float(a) for a, b in (line.split() for line in sys.stdin)]
print(statistics.median(t), min(t))')
        cpu=""
        printf '  %-8s median %.3f s, best %.3f s over %d runs\n' "$label" "$median" "$best" "$runs"
    fi
}

# Peak resident memory of COMMAND in kilobytes, without /usr/bin/time; fails when the command does.
peak_kb() { # COMMAND...
    python3 -c '
import os, sys
pid = os.fork()
if pid == 0:
    fd = os.open(os.devnull, os.O_WRONLY); os.dup2(fd, 1)
    os.execv(sys.argv[1], sys.argv[1:])
_, status, usage = os.wait4(pid, 0)
if os.waitstatus_to_exitcode(status) != 0: sys.exit(1)
print(usage.ru_maxrss)' "$@" || die "$* failed"
}

calc() { python3 -c "print(format($1, '.${2:-3}f'))"; }

loadavg() { cut -d' ' -f1-3 /proc/loadavg; }
echo "load average before: $(loadavg) on $(nproc) cores (other work on the machine skews the figures)"

content="$work/content.txt"
python3 "$generator" content "$content"

# --- Does the sed program give sorvane's bytes? Checked on a small tree first. ---
echo "== checking that sed and sorvane write the same bytes (small tree)"
sample="$work/sample"
python3 "$generator" tree "$sample/master" --files 600 --folders 210 --seed "$seed" >/dev/null
make_program_folder "$sample/prog" "$sample/sorvane" "$content"
bash "$work/restore.sh" "$sample/master" "$sample/sorvane"
"$sample/prog/sorvane" --run-list bench >/dev/null || die "sorvane --run-list failed on the small tree"
changed=$(diff -rq "$sample/master" "$sample/sorvane" | wc -l || true)
((changed > 0)) || die "sorvane changed no file of the small tree"

agreement=""
sed_script=""
for variant in exact trailing; do
    script="$work/replace-$variant.sed"
    if [[ $variant == exact ]]; then
        python3 "$generator" sed-script "$script" --content "$content"
    else
        python3 "$generator" sed-script "$script" --content "$content" --trailing-empty-line
    fi
    bash "$work/restore.sh" "$sample/master" "$sample/sed"
    bash -c "$(sed_command "$sample/sed" "$script")" || die "sed failed on the small tree"
    if diff -r "$sample/sorvane" "$sample/sed" >"$work/sample.diff"; then
        sed_script=$script
        agreement=$variant
        break
    fi
done
case $agreement in
exact)
    agreement_note="agree byte for byte ($changed of 600 files changed)" ;;
trailing)
    agreement_note="agree byte for byte ($changed of 600 files changed) only when sed writes one
  empty line after the 3 content lines: sorvane puts 4 lines into each block for a 3-line content file" ;;
*)
    head -40 "$work/sample.diff" >&2
    die "sed and sorvane disagree on the small tree (diff above)" ;;
esac
echo "  sed vs sorvane: $agreement_note"
echo "  not mirrored by the sed program, and absent from the generated trees: a start line inside"
echo "  a block, a block with no end line, a last line without CR LF, a lone CR as a line end"
rm -rf "$sample"

# --- The timed runs, one tree size at a time. ---
declare -A t_sorvane t_sed t_floor cpu_sorvane rss size_note
for files in "${counts[@]}"; do
    folders=$((files * 7 / 100))
    ((folders > 0)) || folders=1
    dir="$work/$files"
    echo
    echo "== $files files"
    summary=$(python3 "$generator" tree "$dir/master" --files "$files" --folders "$folders" --seed "$seed")
    mb=$(calc "$(sed 's/.*bytes=//' <<<"$summary") / 1e6" 1)
    size_note[$files]="$(sed 's/.*folders=\([0-9]*\).*/\1/' <<<"$summary") folders, $mb MB"
    echo "  tree: ${size_note[$files]}, half the files with one block"
    make_program_folder "$dir/prog" "$dir/sorvane" "$content"

    prep() { printf 'bash %q %q %q' "$work/restore.sh" "$dir/master" "$1"; }
    run_list=$(printf '%q --run-list bench' "$dir/prog/sorvane")
    rss_log="$work/rss-$files"
    # The peak memory comes from the timed runs themselves where /usr/bin/time is at hand.
    [[ -x /usr/bin/time ]] && run_list="$(printf '/usr/bin/time -f %%M -a -o %q ' "$rss_log")$run_list"
    measure sorvane "$(prep "$dir/sorvane")" "$run_list" "$work/sorvane-$files.json"
    t_sorvane[$files]=$median
    cpu_sorvane[$files]=$cpu
    measure sed "$(prep "$dir/sed")" "$(sed_command "$dir/sed" "$sed_script")" "$work/sed-$files.json"
    t_sed[$files]=$median
    # Reading changes nothing, so the master itself serves every run of the floor.
    sync
    measure floor "$(printf 'bash %q %q' "$work/warm.sh" "$dir/master")" "$(floor_command "$dir/master")" \
        "$work/floor-$files.json"
    t_floor[$files]=$median
    cp "$work"/*-"$files".json "$out_dir/" 2>/dev/null || true

    if [[ -s $rss_log ]]; then
        rss[$files]=$(sort -n "$rss_log" | tail -1)
    else
        bash "$work/restore.sh" "$dir/master" "$dir/sorvane"
        rss[$files]=$(peak_kb "$dir/prog/sorvane" --run-list bench)
    fi

    # The last runs of sed and sorvane started from the same bytes.
    diff -rq "$dir/sorvane" "$dir/sed" >"$work/full.diff" || {
        head -20 "$work/full.diff" >&2
        die "sed and sorvane disagree on the $files-file tree"
    }
    echo "  sed and sorvane outputs agree on all $files files"
    printf '  sorvane/sed %s   sorvane/floor %s   sorvane peak memory %s MB\n' \
        "$(calc "${t_sorvane[$files]} / ${t_sed[$files]}" 2)" \
        "$(calc "${t_sorvane[$files]} / ${t_floor[$files]}" 2)" \
        "$(calc "${rss[$files]} * 1024 / 1e6" 1)"
    rm -rf "$dir"
done

# --- Summary against the targets. ---
small=${counts[0]}
large=${counts[${#counts[@]} - 1]}
verdict() { python3 -c "print('PASS' if $1 else 'FAIL')"; }
row() { printf '%-38s %12s %12s   %s\n' "$@"; }
{
    echo
    echo "== summary (median of $runs runs; sed output: $agreement; load average after: $(loadavg))"
    row "measure" "measured" "target" "result"
    for files in "${counts[@]}"; do
        row "sorvane at $files files" "$(calc "${t_sorvane[$files]}") s" "" ""
        [[ -n ${cpu_sorvane[$files]} ]] &&
            row "  its CPU time (user + system)" "$(calc "${cpu_sorvane[$files]}") s" "" ""
        row "sed at $files files" "$(calc "${t_sed[$files]}") s" "" ""
        row "floor (cat) at $files files" "$(calc "${t_floor[$files]}") s" "" ""
    done
    r=$(calc "${t_sorvane[$small]} / ${t_sed[$small]}" 2)
    row "sorvane / sed at $small" "$r" "<= 0.60" "$(verdict "$r <= 0.60")"
    r=$(calc "${t_sorvane[$small]} / ${t_floor[$small]}" 2)
    row "sorvane / floor at $small" "$r" "<= 1.50" "$(verdict "$r <= 1.50")"
    if ((large != small)); then
        limit=$(calc "1.1 * $large / $small" 2)
        r=$(calc "${t_sorvane[$large]} / ${t_sorvane[$small]}" 2)
        row "time($large) / time($small)" "$r" "<= $limit" "$(verdict "$r <= $limit")"
        # Waits on the disk vary with other load; the CPU time shows the program's own growth.
        [[ -n ${cpu_sorvane[$small]} && -n ${cpu_sorvane[$large]} ]] &&
            row "  CPU time($large) / CPU time($small)" \
                "$(calc "${cpu_sorvane[$large]} / ${cpu_sorvane[$small]}" 2)" "" "(for reference)"
    fi
    mem=$(calc "${rss[$large]} * 1024 / 1e6" 1)
    row "sorvane peak memory at $large" "$mem MB" "< 150 MB" "$(verdict "$mem < 150")"
} | tee "$out_dir/summary.txt"
