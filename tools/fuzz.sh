#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time (seconds, default 30).
# A crash fails the run and leaves its input in build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DBRIEFWART_FUZZ=ON -DBRIEFWART_WIDGETS=OFF \
    -DBRIEFWART_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug > /dev/null
cmake --build build-fuzz -j "$(nproc)"
mkdir -p build-fuzz/crashes
found=0
for target in build-fuzz/fuzz/*_fuzz; do
    [ -x "$target" ] || continue
    found=1
    name=$(basename "$target")
    corpus=build-fuzz/corpus/$name
    mkdir -p "$corpus"
    seeds=fuzz/seeds/$name
    echo "fuzzing $name for $seconds s"
    "$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
        -artifact_prefix=build-fuzz/crashes/"$name"- "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) \
        2> "build-fuzz/$name.log" || { tail -40 "build-fuzz/$name.log"; exit 1; }
    grep -E '^#[0-9]+.*DONE' "build-fuzz/$name.log" | tail -1 || true
done
[ "$found" = 1 ] || echo "no fuzz targets built"
