#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs each once. They are never part of the tests.
#   tools/bench.sh [runs of the check round and of the https requests, default 15]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
# Qt wants an owner-only runtime folder; without one it makes its own under /tmp.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBRIEFWART_BENCH=ON > /dev/null
known=$(cmake --build build-bench --target help)
targets=()
for t in check_round_bench https_check_bench exbar_bench window_gap_bench store_bench account_page_bench; do
    grep -qw "$t" <<<"$known" && targets+=("$t")
done
[ ${#targets[@]} -gt 0 ] || { echo "no benchmarks configured"; exit 0; }
cmake --build build-bench -j "$(nproc)" --target "${targets[@]}"
status=0
for t in "${targets[@]}"; do
    printf '\n=== %s\n' "$t"
    case $t in
    check_round_bench)
        # Exit status 2: the round was slower than curl.
        QT_QPA_PLATFORM=offscreen build-bench/bench/check_round_bench "$runs" || status=$?
        ;;
    account_page_bench)
        # Exit status 2: the page took longer than a second.
        QT_QPA_PLATFORM=offscreen build-bench/bench/account_page_bench 5 100000 || status=$?
        ;;
    https_check_bench)
        # Exit status 2: the requests were slower than curl.
        build-bench/bench/https_check_bench "$runs" || status=$?
        ;;
    *)
        QT_QPA_PLATFORM=offscreen "build-bench/bench/$t" || status=$?
        ;;
    esac
done
# Start-up time and memory of the program itself (skipped without a virtual display).
if grep -qw Briefwart <<<"$known"; then
    printf '\n=== startup\n'
    cmake --build build-bench -j "$(nproc)" --target Briefwart briefwart_sounds
    cmake --build build-bench -j "$(nproc)" --target startup_floor startup_text_floor
    bash bench/startup.sh build-bench/bin build-bench/bench/startup_floor || { rc=$?; [ "$rc" = 77 ] || status=$rc; }
fi
exit "$status"
