#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a while, or replays the kept failing inputs.
#
#   tests/fuzz/run.sh [SECONDS] [TARGET...]   fuzz each target SECONDS (default $FUZZ_SECONDS or 600)
#   tests/fuzz/run.sh --replay [TARGET...]    run every input under regressions/ once
#
# Environment: FUZZ_PARALLEL targets at a time (default 1), FUZZ_WORK scratch folder for corpora,
# logs and found inputs (default /tmp/fuzz-work), FUZZ_BUILD build folder (default build-fuzz),
# FUZZ_KEEP inputs kept per distinct finding (default 2).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
all_targets=(fuzz_line_file fuzz_cp932 fuzz_file_pattern fuzz_block_rewrite fuzz_page_rewrite fuzz_encoding_declaration
    fuzz_access_file)

replay=0
if [[ ${1:-} == --replay ]]; then
    replay=1
    shift
fi
seconds=${FUZZ_SECONDS:-600}
if [[ $replay == 0 && ${1:-} =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=("${all_targets[@]}")
build=${FUZZ_BUILD:-$root/build-fuzz}
work=${FUZZ_WORK:-/tmp/fuzz-work}
parallel=${FUZZ_PARALLEL:-1}
keep=${FUZZ_KEEP:-2}
most_replays=40 # found inputs replayed per target to tell them apart

# --- build ---------------------------------------------------------------------------------------
if ! command -v clang++-14 >/dev/null || [[ ! -d /usr/lib/llvm-14/lib/clang ]] ||
    ! ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    if [[ $(id -u) == 0 ]]; then
        apt-get install -y clang-14 libclang-rt-14-dev >/dev/null
    else
        echo "needs clang-14 and libclang-rt-14-dev (apt-get install clang-14 libclang-rt-14-dev)" >&2
        exit 1
    fi
fi
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFUZZING=ON -DBUILD_TESTING=OFF -DSANITIZE=OFF >"$build.cmake.log" 2>&1 ||
    { cat "$build.cmake.log" >&2; exit 1; }
ninja -C "$build" "${targets[@]}" >"$build.ninja.log" 2>&1 || { tail -50 "$build.ninja.log" >&2; exit 1; }
rm -f "$build.cmake.log" "$build.ninja.log"

mkdir -p "$work"

# The one-line reason an input fails for: the property message, else the sanitizer's summary.
reason_of() { # binary input scratch
    local out
    out=$(FUZZ_SCRATCH=$3 timeout 120 "$1" -timeout=10 -rss_limit_mb=2048 "$2" 2>&1 || true)
    local line
    line=$(grep -m1 'PROPERTY FAILED' <<<"$out" || true)
    [[ -n $line ]] || line=$(grep -m1 '^SUMMARY:' <<<"$out" || true)
    [[ -n $line ]] || line="passes now"
    echo "${line#==== }"
}

# --- replay ---------------------------------------------------------------------------------------
if [[ $replay == 1 ]]; then
    failed=0
    for target in "${targets[@]}"; do
        scratch=$work/$target/files
        mkdir -p "$scratch"
        for input in "$here/regressions/$target"/*; do
            [[ -f $input ]] || continue
            reason=$(reason_of "$build/bin/$target" "$input" "$scratch")
            [[ $reason == "passes now" ]] || failed=$((failed + 1))
            printf '%-20s %-50s %s\n' "$target" "$(basename "$input")" "$reason"
        done
        rm -rf "$scratch"
    done
    echo "$failed kept input(s) still fail"
    [[ $failed == 0 ]]
    exit
fi

# --- fuzz -----------------------------------------------------------------------------------------
fuzz_one() { # target
    local target=$1 dir=$work/$1
    mkdir -p "$dir/corpus" "$dir/files"
    rm -rf "$dir/artifacts" "$dir/files"/*
    mkdir -p "$dir/artifacts"
    local started=$SECONDS
    # One process at a time, started afresh after each failure, so that a run goes on past what
    # it finds; the inputs found are kept under artifacts/.
    FUZZ_SCRATCH=$dir/files TMPDIR=$dir/files "$build/bin/$target" \
        -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -timeout=10 -rss_limit_mb=2048 -use_value_profile=1 -print_funcs=0 \
        -max_total_time="$seconds" -artifact_prefix="$dir/artifacts/" \
        "$dir/corpus" "$here/corpus/$target" >"$dir/log" 2>&1 || true
    echo $((SECONDS - started)) >"$dir/seconds"
}

summarize() { # target
    local target=$1 dir=$work/$1
    local execs
    execs=$(grep -o '^#[0-9]*' "$dir/log" | tail -1 | tr -d '#' || true)
    local found
    found=$(find "$dir/artifacts" -type f | wc -l)
    echo "== $target: ${execs:-0} executions in $(cat "$dir/seconds") s, corpus $(find "$dir/corpus" -type f | wc -l) inputs, $found failing input(s)"
    [[ $found -gt 0 ]] || return 0
    mkdir -p "$here/regressions/$target"
    declare -A kept=()
    local replays=0 input reason key
    # Smallest first: the smallest input of each finding is the one worth keeping.
    while read -r input; do
        if [[ $(basename "$input") == timeout-* ]]; then
            reason="SUMMARY: libFuzzer: timeout (no end within 10 s)"
        elif [[ $replays -lt $most_replays ]]; then
            replays=$((replays + 1))
            reason=$(reason_of "$build/bin/$target" "$input" "$dir/files")
        else
            continue
        fi
        # Inputs that fail the same way differ only in the bytes and numbers they show.
        key=$(sed -E 's/"([^"\\]|\\.)*"/"…"/g; s/[0-9]+/N/g' <<<"$reason")
        if [[ ${kept[$key]:-0} -lt $keep ]]; then
            kept[$key]=$((${kept[$key]:-0} + 1))
            cp "$input" "$here/regressions/$target/"
            echo "   $reason"
            echo "      kept as tests/fuzz/regressions/$target/$(basename "$input") ($(stat -c %s "$input") bytes)"
        fi
    done < <(find "$dir/artifacts" -type f -printf '%s %p\n' | sort -n | cut -d' ' -f2-)
    rm -rf "${dir:?}/files"/*
}

trap 'kill $(jobs -p) 2>/dev/null || true' INT TERM
echo "fuzzing ${targets[*]} for $seconds s each, $parallel at a time; scratch in $work"
running=0
for target in "${targets[@]}"; do
    if [[ $running -ge $parallel ]]; then
        wait -n || true
        running=$((running - 1))
    fi
    fuzz_one "$target" &
    running=$((running + 1))
done
wait || true
for target in "${targets[@]}"; do
    summarize "$target"
done
