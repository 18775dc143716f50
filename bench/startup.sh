#!/usr/bin/env bash
# Start-up of the built Briefwart with no accounts against the floor, an empty Qt window of the same size
# (bench/empty_window.cpp): the time from starting each program to its window being mapped on a virtual
# display (no window manager), the two taken in turns so that a load on the machine falls on both alike.
# Prints both medians and their ratio (and, where startup_text_floor lies beside the floor, the median of
# that window with one line of text, which shows what the font set-up alone costs), and Briefwart's
# resident memory 3 s and 10 s after a start on the offscreen platform (the wake watcher starts at 5 s).
#   bench/startup.sh PROGRAM-FOLDER [FLOOR-PROGRAM, default PROGRAM-FOLDER/../bench/startup_floor] [runs, default 15]
# Goals: Briefwart at most 1.25 times the floor; resident memory at most 36 MiB.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../tests/e2e/lib.sh"
need_tools xvfb-run Xvfb xdotool
[ -x "${1:-}/Briefwart" ] || { echo "usage: $0 PROGRAM-FOLDER [FLOOR-PROGRAM] [runs]"; exit 1; }
floor=${2:-$1/../bench/startup_floor}
[ -x "$floor" ] || { echo "no floor program at $floor (build the target startup_floor)"; exit 1; }
runs=${3:-15}
make_work
copy_program "$1"
cp "$floor" "$work/program/startup_floor"
text_floor=$(dirname "$floor")/startup_text_floor
[ -x "$text_floor" ] && cp "$text_floor" "$work/program/startup_text_floor"
export BENCH_RUNS=$runs

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

cat >"$work/shown.sh" <<'INNER'
set -u
source "$E2E_LIB"
on_display
# Starts the program and prints the milliseconds until its window is mapped.
shown_after()
{
    local start pid
    start=$(date +%s%N)
    "$E2E_WORK/program/$1" &
    pid=$!
    # Polls as fast as xdotool runs: the figure is at most a few milliseconds late.
    until xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; do
        kill -0 "$pid" 2>/dev/null || fail "$1 ended before showing its window"
    done
    echo $((($(date +%s%N) - start) / 1000000))
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}
# One start of each before the measured ones, so that both find the libraries in the page cache.
shown_after Briefwart >/dev/null
shown_after startup_floor >/dev/null
text=$E2E_WORK/program/startup_text_floor
[ -x "$text" ] && shown_after startup_text_floor >/dev/null
for _ in $(seq 1 "$BENCH_RUNS"); do
    shown_after Briefwart >>"$E2E_WORK/shown-ms"
    shown_after startup_floor >>"$E2E_WORK/floor-ms"
    [ -x "$text" ] && shown_after startup_text_floor >>"$E2E_WORK/text-ms"
done
INNER
run_on_display "$work/shown.sh"

for _ in $(seq 1 "$runs"); do
    QT_QPA_PLATFORM=offscreen "$work/program/Briefwart" >/dev/null 2>&1 &
    pid=$!
    sleep 3
    awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" >>"$work/rss3-kib"
    sleep 7
    awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" >>"$work/rss10-kib"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
done

shown=$(median <"$work/shown-ms")
empty=$(median <"$work/floor-ms")
rss3=$(median <"$work/rss3-kib")
rss10=$(median <"$work/rss10-kib")
echo "start to window mapped, no accounts, median of $runs: Briefwart $shown ms, empty window $empty ms"
echo "ratio Briefwart/empty window: $(awk -v a="$shown" -v b="$empty" 'BEGIN { printf "%.2f", a / b }') (goal 1.25)"
echo "  Briefwart: $(tr '\n' ' ' <"$work/shown-ms")"
echo "  empty:     $(tr '\n' ' ' <"$work/floor-ms")"
if [ -s "$work/text-ms" ]; then
    text=$(median <"$work/text-ms")
    echo "empty window with one line of text: $text ms; ratio Briefwart/that window: $(awk -v a="$shown" -v b="$text" 'BEGIN { printf "%.2f", a / b }')"
fi
echo "resident memory after start, offscreen, median of $runs: $((rss3 / 1024)) MiB at 3 s, $((rss10 / 1024)) MiB at 10 s (goal 36 MiB)"
