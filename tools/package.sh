#!/usr/bin/env bash
# Builds the Debian package of both programs from this clone, as a Release build in
# build/package, and prints the path of the .deb it made.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/packages.sh

# dpkg-shlibdeps (dpkg-dev) finds the package's dependencies; CPack needs `file` to pick the
# programs out for it.
missing=()
for package in dpkg-dev file; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if ((${#missing[@]} > 0)); then
    as_root=()
    if [[ $(id -u) -ne 0 ]]; then
        as_root=(sudo)
    fi
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian's own compiler and linker flags (fortified functions, stack protector, read-only
# relocations), as a package built by debian/rules would get.
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"

cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build/package
rm -f build/package/sorvane-tekmiro_*.deb
(cd build/package && cpack -G DEB)
ls build/package/sorvane-tekmiro_*.deb
