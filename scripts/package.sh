#!/usr/bin/env bash
# Builds the release tree and writes the Debian package keytrig_<version>_amd64.deb with
# CPack. Installs the Debian packages it needs first (as root or through sudo).
#
#   scripts/package.sh [BUILD-TREE [OUTPUT-FOLDER]]
#
# Defaults: build/release and build/package. A build tree that is already configured is
# only brought up to date.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tree=${1:-build/release}
output=${2:-build/package}
scripts/install-deps.sh

if [ ! -f "$tree/CMakeCache.txt" ]; then
    cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$tree" -j "${KEYTRIG_JOBS:-$(nproc)}"
mkdir -p "$output"
output=$(cd "$output" && pwd)
(cd "$tree" && cpack -G DEB -B "$output" >"$output/cpack.log") || {
    cat "$output/cpack.log" >&2
    exit 1
}
rm -rf "$output/_CPack_Packages" "$output/cpack.log"
ls "$output"/keytrig_*_amd64.deb
