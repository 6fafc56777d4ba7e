#!/usr/bin/env bash
# Installs what is missing, builds, makes the program folder's store and starts Sorvane
# (or Tekmiro with the argument "tekmiro"). Further arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

program=sorvane
if [[ ${1:-} == sorvane || ${1:-} == tekmiro ]]; then
    program=$1
    shift
fi

bash tools/packages.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/release
build/release/bin/"$program" --init-store
exec build/release/bin/"$program" "$@"
