#!/usr/bin/env bash
# Configures and builds one of the build trees the tests run in, under build/TREE:
#   release  the plain build (RelWithDebInfo), with the window program and the benchmarks
#   asan     AddressSanitizer and UndefinedBehaviorSanitizer (Debug), no benchmarks
#   tsan     ThreadSanitizer (RelWithDebInfo): the engine, threaded and JACK tests only
#   fuzz     the libFuzzer targets, built with clang, with AddressSanitizer and
#            UndefinedBehaviorSanitizer
# Every option is given, so that a tree configured otherwise before builds what the tests
# need. The packages must be installed (scripts/install-deps.sh).
#
#   scripts/build-tree.sh TREE
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tree=${1:?usage: scripts/build-tree.sh release|asan|tsan|fuzz}

options=(-DKEYTRIG_SANITIZE= -DKEYTRIG_BUILD_APP=ON -DKEYTRIG_BUILD_TESTS=ON
    -DKEYTRIG_BUILD_BENCH=ON -DKEYTRIG_BUILD_FUZZ=OFF)
compiler=()
case $tree in
    release) options+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    asan) options+=(-DCMAKE_BUILD_TYPE=Debug -DKEYTRIG_SANITIZE=address,undefined
        -DKEYTRIG_BUILD_BENCH=OFF) ;;
    # Qt is not built with ThreadSanitizer, so the window program is left out.
    tsan) options+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYTRIG_SANITIZE=thread
        -DKEYTRIG_BUILD_BENCH=OFF -DKEYTRIG_BUILD_APP=OFF) ;;
    fuzz)
        options+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYTRIG_SANITIZE=address,undefined
            -DKEYTRIG_BUILD_FUZZ=ON -DKEYTRIG_BUILD_TESTS=OFF -DKEYTRIG_BUILD_BENCH=OFF
            -DKEYTRIG_BUILD_APP=OFF)
        compiler=(env CXX=clang++)
        ;;
    *)
        echo "scripts/build-tree.sh: no build tree '$tree' (release, asan, tsan or fuzz)" >&2
        exit 2
        ;;
esac
"${compiler[@]}" cmake -S . -B "build/$tree" -G Ninja "${options[@]}"
cmake --build "build/$tree" -j "$(nproc)"
