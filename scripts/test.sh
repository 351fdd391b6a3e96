#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test: a plain build (its JACK tests
# also on PipeWire's libjack), the Debian package made from it, a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, the threaded engine tests under
# ThreadSanitizer, and the fuzz targets for a bounded run. Each configuration has its own
# build tree under build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh

jobs=$(nproc)
# Every option is given, so that a tree configured otherwise before builds what this needs.
configure_and_build() {
    local tree=$1
    shift
    cmake -S . -B "build/$tree" -G Ninja -DKEYTRIG_SANITIZE= -DKEYTRIG_BUILD_APP=ON \
        -DKEYTRIG_BUILD_TESTS=ON -DKEYTRIG_BUILD_BENCH=ON -DKEYTRIG_BUILD_FUZZ=OFF "$@"
    cmake --build "build/$tree" -j "$jobs"
}
run_tests() {
    local tree=$1
    shift
    # No test may hang a run: each one gets at most five minutes.
    ctest --test-dir "build/$tree" --output-on-failure --no-tests=error --timeout 300 \
        -j "$jobs" "$@"
}

configure_and_build release -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_tests release -LE 'package|pipewire'
# The JACK tests again under pw-jack against PipeWire daemons, on their own so that a
# missing registration fails.
run_tests release -L pipewire
# The package from the release tree just built, on its own so that a missing test fails.
run_tests release -L package

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
configure_and_build asan -DCMAKE_BUILD_TYPE=Debug -DKEYTRIG_SANITIZE=address,undefined \
    -DKEYTRIG_BUILD_BENCH=OFF
run_tests asan -LE 'jack|pipewire'
# The JACK tests (also those on PipeWire) one at a time: each starts a server of its own,
# and beside a full parallel run under the sanitizers a server has been seen to stall for
# seconds.
jobs=1 run_tests asan -L 'jack|pipewire'

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
# Qt is not built with ThreadSanitizer, so only the engine's own tests and the JACK tests
# run here, the latter on jackd2 alone: PipeWire's libraries order their threads through
# shared memory that ThreadSanitizer cannot see, and it reports races inside them.
configure_and_build tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYTRIG_SANITIZE=thread \
    -DKEYTRIG_BUILD_BENCH=OFF -DKEYTRIG_BUILD_APP=OFF
run_tests tsan -L 'engine|threaded|jack'

# libFuzzer targets, with AddressSanitizer and UndefinedBehaviorSanitizer, for a bounded
# number of inputs each.
CXX=clang++ configure_and_build fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKEYTRIG_SANITIZE=address,undefined -DKEYTRIG_BUILD_FUZZ=ON \
    -DKEYTRIG_BUILD_TESTS=OFF -DKEYTRIG_BUILD_BENCH=OFF -DKEYTRIG_BUILD_APP=OFF
ctest --test-dir build/fuzz --output-on-failure --no-tests=ignore --timeout 600 -j "$jobs" -L fuzz
echo "All tests passed."
