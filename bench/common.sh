# What the benchmark scripts share. Sourced after setting `script` (the script's name for its
# messages), `repo` (the checkout) and `bin` (a sorvane to use, or empty).

die() { echo "$script: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null || die "$1 is missing (apt-get install -y $2)"; }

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
