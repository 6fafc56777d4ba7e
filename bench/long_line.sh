#!/usr/bin/env bash
# Runs `sorvane --run-list` on pages with one enormous line and reports what it costs:
#
#   1. a tree of one page whose 1 GiB line comes before a block: sorvane's peak memory
#      (target: under 100 MB) and whether the page came out right;
#   2. under `ulimit -v 1000000`, a tree of one page with a 3 GiB line before a block and ten
#      ordinary pages with blocks: the big page must be updated or named, every other page
#      updated, and the exit status 0 or 3.
#
#   bench/long_line.sh [--bin PATH]
#
# Environment: SORVANE_BIN (binary to run; otherwise a Release build is made in
# build/bench-longline), BENCH_WORK (parent of the scratch folder, default /tmp; needs about
# 7 GB free: each big page and its new version), BENCH_LONG_MIB (the first page's line, default
# 1024), BENCH_HUGE_MIB (the second page's line, default 3072), BENCH_KEEP=1 (keep the scratch
# folder).
#
# Exits 0 whether or not the targets are met; non-zero only when something broke.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
bin=${SORVANE_BIN:-}
long_mib=${BENCH_LONG_MIB:-1024}
huge_mib=${BENCH_HUGE_MIB:-3072}
memory_limit_kb=1000000

while (($#)); do
    case $1 in
    --bin) bin=$2; shift 2 ;;
    --bin=*) bin=${1#--bin=}; shift ;;
    -h | --help) sed -n '2,/^set /s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "long_line.sh: unknown argument: $1" >&2; exit 2 ;;
    esac
done

script=long_line.sh
# shellcheck source=common.sh
source "$here/common.sh"
need sqlcipher sqlcipher
[[ -x /usr/bin/time ]] || die "/usr/bin/time is missing (apt-get install -y time)"

use_release_binary "$repo/build/bench-longline"

make_work_folder sorvane-longline

printf '<p>new one</p>\r\n<p>new two</p>\r\n' >"$work/content.txt"

# A page whose second line is MIB MiB of "x", or the word "ordinary" when MIB is 0, with a block after it.
write_page() { # FILE MIB
    {
        printf '<html>\r\n'
        if (($2 > 0)); then head -c "$(($2 * 1024 * 1024))" /dev/zero | tr '\0' x; else printf ordinary; fi
        printf '\r\n<!-- start -->\r\n<p>old</p>\r\n<!-- end -->\r\n</html>\r\n'
    } >"$1"
}

# Whether the big page FILE is the ordinary page REWRITTEN with its line made MIB MiB long.
is_rewritten() { # FILE MIB REWRITTEN
    local at
    at=$(grep -bo ordinary "$3" | cut -d: -f1)
    cmp -s "$1" <(head -c "$at" "$3"; head -c "$(($2 * 1024 * 1024))" /dev/zero | tr '\0' x; tail -c +$((at + 9)) "$3")
}

# Runs the list in PROGRAM under /usr/bin/time -v, with the shell's limits; sets `status` and `peak_kb`.
run_list() { # PROGRAM LOG
    status=0
    /usr/bin/time -v -o "$2.time" "$1/sorvane" --run-list bench >"$2.out" 2>"$2.err" || status=$?
    peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$2.time")
}

mb() { echo "$(($1 * 1024 / 1000000)).$(($1 * 1024 / 100000 % 10))"; }

# --- 1: peak memory over a 1 GiB line ---
echo "== a page with a $long_mib MiB line and a block"
tree="$work/one"
mkdir -p "$tree"
write_page "$tree/long.html" "$long_mib"
write_page "$work/ordinary.html" 0
make_bench_program_folder "$work/prog1" "$tree" "$work/content.txt"
run_list "$work/prog1" "$work/one"
[[ $status == 0 ]] || { cat "$work/one.err" >&2; die "sorvane exited $status on the $long_mib MiB page"; }
# What an ordinary page becomes, to check the big page against.
mkdir -p "$work/control"
cp "$work/ordinary.html" "$work/control/"
make_bench_program_folder "$work/prog0" "$work/control" "$work/content.txt"
"$work/prog0/sorvane" --run-list bench >/dev/null || die "sorvane failed on an ordinary page"
rewritten="$work/control/ordinary.html"
cmp -s "$rewritten" "$work/ordinary.html" && die "sorvane left the ordinary page as it was"
long_ok=no
is_rewritten "$tree/long.html" "$long_mib" "$rewritten" && long_ok=yes
long_peak=$peak_kb
echo "  exit $status, page updated byte for byte: $long_ok, peak memory $(mb "$long_peak") MB"
rm -rf "$tree" "$work/prog1"

# --- 2: a 3 GiB line under a memory limit ---
echo "== under ulimit -v $memory_limit_kb: a page with a $huge_mib MiB line and ten ordinary pages"
tree="$work/two"
mkdir -p "$tree"
write_page "$tree/huge.html" "$huge_mib"
for i in 0 1 2 3 4 5 6 7 8 9; do cp "$work/ordinary.html" "$tree/page$i.html"; done
make_bench_program_folder "$work/prog2" "$tree" "$work/content.txt"
(
    ulimit -v "$memory_limit_kb"
    run_list "$work/prog2" "$work/two"
    echo "$status $peak_kb" >"$work/two.result"
)
read -r huge_status huge_peak <"$work/two.result"
huge_state="left as it was and not named"
if is_rewritten "$tree/huge.html" "$huge_mib" "$rewritten"; then
    huge_state="updated byte for byte"
elif grep -q huge.html "$work/two.err"; then
    huge_state="named: $(grep -m1 huge.html "$work/two.err")"
fi
others=0
for i in 0 1 2 3 4 5 6 7 8 9; do cmp -s "$tree/page$i.html" "$rewritten" && others=$((others + 1)); done
echo "  exit $huge_status, big page $huge_state, ordinary pages updated: $others of 10, peak memory $(mb "$huge_peak") MB"
rm -rf "$tree"

# --- summary ---
verdict() { if "$@"; then echo PASS; else echo FAIL; fi; }
row() { printf '%-46s %-24s %-18s %s\n' "$@"; }
echo
echo "== summary"
row "measure" "measured" "target" "result"
row "peak memory, $long_mib MiB line" "$(mb "$long_peak") MB" "< 100 MB" \
    "$(verdict test $((long_peak * 1024)) -lt 100000000 -a $long_ok == yes)"
row "$huge_mib MiB line under ulimit -v: exit status" "$huge_status" "0 or 3" \
    "$(verdict test "$huge_status" == 0 -o "$huge_status" == 3)"
row "  the big page" "${huge_state%%:*}" "updated or named" \
    "$(verdict test "${huge_state%%:*}" != "left as it was and not named")"
row "  the ordinary pages updated" "$others of 10" "10 of 10" "$(verdict test "$others" == 10)"
