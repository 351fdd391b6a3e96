#!/usr/bin/env bash
# Installs what Keytrig needs (Debian 12 packages, as root or through sudo), builds the
# release tree and starts the program. Arguments are passed on to keytrig.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release --target keytrig
exec build/release/src/app/keytrig "$@"
