#!/usr/bin/env bash
# Builds everything with ThreadSanitizer (BRIEFWART_TSAN) and runs the test suite under it, the sound
# test on a private PulseAudio daemon with a null sink (e2e_sound_alert) included. Any race report of any
# process, the programs the end-to-end tests start included, fails the run; tools/tsan.supp holds the
# suppressions, for system libraries only. Installs what is missing first. Not part of tools/test.sh: see
# the README for what it costs.
#
#   tools/tsan.sh [ctest arguments...]
#
# With arguments, ctest runs with those instead of the default selection: for instance -L '^(core|sound)$'
# for the core tests and the sound player's only, or -R CookieLimits. BRIEFWART_TSAN_BUILD_DIR names the
# build folder (default build-tsan), BRIEFWART_TSAN_JOBS the number of parallel jobs (default: one per
# processor).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
# shellcheck disable=SC2086
ensure_packages $BRIEFWART_BUILD_PACKAGES $BRIEFWART_TEST_PACKAGES

build=${BRIEFWART_TSAN_BUILD_DIR:-$PWD/build-tsan}
jobs=${BRIEFWART_TSAN_JOBS:-$(nproc)}
step() { printf '\n=== %s\n' "$*"; }

step "Build with ThreadSanitizer"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DBRIEFWART_TSAN=ON -DBRIEFWART_BENCH=OFF \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON > /dev/null
cmake --build "$build" -j "$jobs"

# The whole suite but three programs' cases the sanitizer cannot run: the writers killed or racing in
# child processes (StoreKilled, StoreRace), whose forked children start threads, which it does not
# support in a child of a process with threads ("dup thread with used id"); and the loading of the TLS
# library (TlsLoadingTest), whose failed load leaves std::call_once by an exception, after which the
# sanitizer's pthread_once never lets the retry in.
selection=(-E '^(StoreKilled|StoreRace|TlsLoadingTest)\.')
[ $# -eq 0 ] || selection=("$@")

step "Tests under ThreadSanitizer"
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
# Every process writes its reports into a file of its own (tsan.<pid>), so a report from a program that an
# end-to-end test starts, or one that ends without its exit handlers, is not lost. A child forked from a
# process with threads may start threads of its own (die_after_fork=0). The addresses of a process
# without address space randomisation fit the sanitizer's layout on every kernel.
export TSAN_OPTIONS="suppressions=$PWD/tools/tsan.supp log_path=$reports/tsan ignore_noninstrumented_modules=1 die_after_fork=0 second_deadlock_stack=1 history_size=4"
status=0
(cd "$build" && setarch "$(uname -m)" -R ctest --output-on-failure -j "$jobs" --timeout 600 "${selection[@]}") || status=$?
if compgen -G "$reports/tsan.*" > /dev/null; then
    cat "$reports"/tsan.*
    echo "ThreadSanitizer: $(cat "$reports"/tsan.* | grep -c '^WARNING: ThreadSanitizer') reports" >&2
    exit 1
fi
[ "$status" -eq 0 ] || exit "$status"
echo "ThreadSanitizer: no reports"
