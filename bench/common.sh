# shellcheck shell=bash
# What the benchmark scripts share. Sourced after setting `script` (the script's name for its
# messages), `repo` (the checkout) and `bin` (a sorvane to use, or empty).

die() { echo "$script: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null || die "$1 is missing (apt-get install -y --no-install-recommends $2)"; }

# Installs PACKAGE from Debian's archive when COMMAND is missing (as root, or through sudo).
ensure() { # COMMAND PACKAGE
    command -v "$1" >/dev/null && return
    echo "== installing $2 (for $1)"
    local as=()
    ((EUID == 0)) || as=(sudo)
    local install=("${as[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300)
    # A fresh machine may have no package lists yet.
    "${install[@]}" install -y --no-install-recommends "$2" >/dev/null ||
        { "${install[@]}" update >/dev/null && "${install[@]}" install -y --no-install-recommends "$2" >/dev/null; } ||
        die "could not install $2, which gives $1"
    need "$1" "$2"
}

# Makes `bin` a Release sorvane built in BUILD_DIR, unless it names one already.
use_release_binary() { # BUILD_DIR
    if [[ -z $bin ]]; then
        echo "== building the Release binary"
        cmake -S "$repo" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
        ninja -C "$1" sorvane >/dev/null
        bin="$1/bin/sorvane"
    fi
    [[ -x $bin ]] || die "no executable at $bin"
}

# Makes FOLDER a program folder of its own: a copy of `bin`, an empty store, and the list
# "bench" over TREE with its sub-folders, whose content file is CONTENT.
make_bench_program_folder() { # FOLDER TREE CONTENT
    need sqlcipher sqlcipher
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

# Makes `work`, a scratch folder named after PREFIX under BENCH_WORK (default /tmp), removed when
# the script ends unless BENCH_KEEP=1.
make_work_folder() { # PREFIX
    local parent=${BENCH_WORK:-/tmp}
    mkdir -p -- "$parent"
    parent=$(cd -- "$parent" && pwd)
    work=$(mktemp -d "$parent/$1.XXXXXX")
    trap remove_work_folder EXIT
}
remove_work_folder() {
    if [[ ${BENCH_KEEP:-0} == 1 ]]; then
        echo "scratch folder kept: $work"
    else
        rm -rf "$work"
    fi
}

# Makes COPY a fresh copy of the tree MASTER, synced and read once, so that every contender starts
# from the same bytes with the same pages in the page cache.
restore() { # MASTER COPY
    rm -rf "$2"
    cp -a "$1" "$2"
    sync
    find "$2" -name '*.html' -print0 | xargs -0 cat >/dev/null
}

# Wall seconds of one run of COMMAND; its output is thrown away, its errors kept in $work/stderr
# (the last run's), and a failure stops the script.
seconds() { # COMMAND...
    python3 -c '
import subprocess, sys, time
t = time.perf_counter()
with open(sys.argv[1], "w") as errors:
    subprocess.run(sys.argv[2:], check=True, stdout=subprocess.DEVNULL, stderr=errors)
print(f"{time.perf_counter() - t:.4f}")' "$work/stderr" "$@"
}

median() { python3 -c 'import statistics, sys; print(f"{statistics.median(map(float, sys.argv[1:])):.4f}")' "$@"; }
calc() { python3 -c "print(format($1, '.${2:-3}f'))"; } # EXPRESSION [DECIMALS]
