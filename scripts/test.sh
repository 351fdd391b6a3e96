#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test: a plain build (its JACK tests
# also on PipeWire's libjack), the Debian package made from it, a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, the threaded engine tests under
# ThreadSanitizer, and the fuzz targets for a bounded run. Each configuration has its own
# build tree under build/ (scripts/build-tree.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh

jobs=$(nproc)
run_tests() {
    local tree=$1
    shift
    # No test may hang a run: each one gets at most five minutes.
    ctest --test-dir "build/$tree" --output-on-failure --no-tests=error --timeout 300 \
        -j "$jobs" "$@"
}

scripts/build-tree.sh release
run_tests release -LE 'package|pipewire'
# The JACK tests again under pw-jack against PipeWire daemons, on their own so that a
# missing registration fails.
run_tests release -L pipewire
# The package from the release tree just built, on its own so that a missing test fails.
run_tests release -L package

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
scripts/build-tree.sh asan
run_tests asan

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
# Qt is not built with ThreadSanitizer, so only the engine's own tests and the JACK tests
# run here, the latter on jackd2 alone: PipeWire's libraries order their threads through
# shared memory that ThreadSanitizer cannot see, and it reports races inside them.
scripts/build-tree.sh tsan
run_tests tsan -L 'engine|threaded|jack'

# libFuzzer targets, with AddressSanitizer and UndefinedBehaviorSanitizer, for a bounded
# number of inputs each.
scripts/build-tree.sh fuzz
ctest --test-dir build/fuzz --output-on-failure --no-tests=ignore --timeout 600 -j "$jobs" -L fuzz
echo "All tests passed."
