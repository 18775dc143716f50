#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the format check, the core with its
# tests built and run without Qt, the normal build (warnings as errors), the fuzz targets for a bounded
# time, and the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer and again without; then
# the programs and their tests cross-built for Windows and run under wine, the deployed program folder end
# to end (tools/windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
# shellcheck disable=SC2086
ensure_packages $BRIEFWART_BUILD_PACKAGES $BRIEFWART_TEST_PACKAGES $BRIEFWART_PACKAGE_PACKAGES

jobs=$(nproc)
step() { printf '\n=== %s\n' "$*"; }

step "Format check"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

step "Core, Linkwart and the core tests without Qt"
# Qt's package disabled, as if Qt were not installed: a find_package(Qt6) in this build fails the configure.
# A fresh cache each time, so that the check below sees this configure's findings only; the variable is
# unused unless something asks for Qt, hence no warning about unused variables.
cmake --fresh --no-warn-unused-cli -S . -B build-core -DBRIEFWART_WIDGETS=OFF -DBRIEFWART_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON > /dev/null
# Nor did anything else find a part of Qt (pkg-config, find_library).
if grep -i qt build-core/CMakeCache.txt | grep -v '^CMAKE_DISABLE_FIND_PACKAGE_Qt6:'; then
    echo "build-core found Qt (above)" >&2
    exit 1
fi
cmake --build build-core -j "$jobs"
(cd build-core && ctest --output-on-failure -j "$jobs" --timeout 300)

step "Build (warnings are errors)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON > /dev/null
cmake --build build -j "$jobs"

step "Fuzz targets, bounded"
tools/fuzz.sh 15

step "Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DBRIEFWART_SANITIZE=ON -DBRIEFWART_BENCH=OFF \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON > /dev/null
cmake --build build-asan -j "$jobs"
# Every finding fails, leaks too, but for what the system libraries named in tools/lsan.supp keep for
# themselves. The slow unwinder follows a leak's stack through libraries built without frame pointers, so
# that a suppression can name the library a leak comes from.
suppressions=$PWD/tools/lsan.supp
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0 \
    LSAN_OPTIONS=suppressions=$suppressions:print_suppressions=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$jobs" --timeout 300)

step "Tests"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)

step "Windows: the programs and their tests under wine"
tools/windows.sh
