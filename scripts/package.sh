#!/usr/bin/env bash
# Builds the release tree and writes the Debian package keytrig_<version>_amd64.deb with
# CPack. Installs the Debian packages it needs first (as root or through sudo).
#
#   scripts/package.sh [--no-install] [BUILD-TREE [OUTPUT-FOLDER]]
#
# Defaults: build/release and build/package. A build tree that is already configured is
# only brought up to date. --no-install leaves the installed packages alone (for the test).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
install=yes
if [ "${1:-}" = --no-install ]; then
    install=no
    shift
fi
tree=$(realpath -m "${1:-$root/build/release}")
output=$(realpath -m "${2:-$root/build/package}")
cd "$root"
[ "$install" = no ] || scripts/install-deps.sh

if [ ! -f "$tree/CMakeCache.txt" ]; then
    cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$tree" -j "${KEYTRIG_JOBS:-$(nproc)}"
mkdir -p "$output"
(cd "$tree" && cpack -G DEB -B "$output" >"$output/cpack.log" 2>&1) || {
    cat "$output/cpack.log" >&2
    exit 1
}
rm -rf "$output/_CPack_Packages" "$output/cpack.log"
ls "$output"/keytrig_*_amd64.deb
