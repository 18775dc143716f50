#!/usr/bin/env bash
# Start-up of the built Briefwart with no accounts: the time from starting the program to its main window
# being mapped on a virtual display (no window manager), and its resident memory a few seconds after a
# start on the offscreen platform. Prints the median of each over the runs.
#   bench/startup.sh PROGRAM-FOLDER [runs, default 9]
# Goals: window mapped within 150 ms, resident memory at most 36 MiB.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../tests/e2e/lib.sh"
need_tools xvfb-run Xvfb xdotool
[ -x "$1/Briefwart" ] || { echo "usage: $0 PROGRAM-FOLDER [runs]"; exit 1; }
runs=${2:-9}
make_work
copy_program "$1"
export BENCH_RUNS=$runs

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

cat >"$work/shown.sh" <<'INNER'
set -u
source "$E2E_LIB"
on_display
for _ in $(seq 1 "$BENCH_RUNS"); do
    start=$(date +%s%N)
    "$E2E_WORK/program/Briefwart" &
    pid=$!
    # Polls as fast as xdotool runs: the figure is at most a few milliseconds late.
    until xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; do
        kill -0 "$pid" 2>/dev/null || fail "Briefwart ended before showing its window"
    done
    echo $((($(date +%s%N) - start) / 1000000)) >>"$E2E_WORK/shown-ms"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
done
INNER
run_on_display "$work/shown.sh"

for _ in $(seq 1 "$runs"); do
    QT_QPA_PLATFORM=offscreen "$work/program/Briefwart" >/dev/null 2>&1 &
    pid=$!
    sleep 3
    awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" >>"$work/rss-kib"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
done

shown=$(median <"$work/shown-ms")
rss=$(median <"$work/rss-kib")
echo "start to window mapped, no accounts, median of $runs: $shown ms (goal 150 ms); all: $(tr '\n' ' ' <"$work/shown-ms")"
echo "resident memory 3 s after start, offscreen, median of $runs: $((rss / 1024)) MiB ($rss KiB; goal 36 MiB)"
