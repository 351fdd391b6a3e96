#!/usr/bin/env bash
# Runs the tests that wait for threads, servers, windows and child processes (labels gui,
# jack, pipewire, cli and threaded) over and over, all at once, while every core but two
# is kept busy: each test up to N times in a row, stopping at its first failure. A test
# that passes here does not depend on how fast the machine answers. Not part of the test
# command; the packages must be installed (scripts/install-deps.sh).
#
#   scripts/stress-tests.sh [N [TREE [LABELS]]]
#
# N is 10 by default; TREE (release by default, or asan, tsan) is built first with
# scripts/build-tree.sh; LABELS is a ctest label expression, by default
# 'gui|jack|pipewire|cli|threaded' (for example 'jack|pipewire' with asan).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
repeats=${1:-10}
tree=${2:-release}
labels=${3:-gui|jack|pipewire|cli|threaded}
[[ $repeats =~ ^[1-9][0-9]*$ ]] || {
    echo "scripts/stress-tests.sh: N must be a whole number above 0, not '$repeats'" >&2
    exit 2
}

scripts/build-tree.sh "$tree"

cores=$(nproc)
loops=$((cores > 2 ? cores - 2 : 1))
busy=()
stop_busy_loops() {
    [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true
    [ ${#busy[@]} -eq 0 ] || wait "${busy[@]}" 2>/dev/null || true
}
trap stop_busy_loops EXIT
for ((i = 0; i < loops; ++i)); do
    (while :; do :; done) &
    busy+=($!)
done
echo "stress-tests: $loops busy loops, each test of '$labels' in build/$tree up to $repeats times, $cores at once"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
ctest --test-dir "build/$tree" --output-on-failure --no-tests=error --timeout 300 \
    --repeat "until-fail:$repeats" -j "$cores" -L "$labels"
