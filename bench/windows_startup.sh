#!/usr/bin/env bash
# Start-up of Briefwart.exe under wine against two floors, the empty Qt window of the main window's size
# (bench/empty_window.cpp) and the same window with one line of text (bench/text_window.cpp), built for
# Windows: the time from starting each program to its window being mapped on a virtual display (no window
# manager), the three taken in turns so that a load on the machine falls on all alike. The floors run from
# a copy of the deployed program folder, with the same Qt DLLs and plugins. The wine prefix is made once
# and its server kept running, so no start pays for the server's own. Prints the medians, the ratios, and
# the resident memory of each process 3 s and 10 s after its start (the wake watcher starts at 5 s).
#   bench/windows_startup.sh DEPLOYED-PROGRAM-FOLDER [FLOOR-FOLDER, default DEPLOYED/../../bench] [runs, default 11]
# tools/windows.sh builds both; the deployed folder is build-windows/deploy/Briefwart.
set -euo pipefail
# shellcheck source=tests/windows/e2e/wine_lib.sh
source "$(dirname "$0")/../tests/windows/e2e/wine_lib.sh"
need_tools xvfb-run Xvfb xdotool
[ -x "${1:-}/Briefwart.exe" ] || { echo "usage: $0 DEPLOYED-PROGRAM-FOLDER [FLOOR-FOLDER] [runs]"; exit 1; }
floors=${2:-$1/../../bench}
for floor in startup_floor startup_text_floor; do
    [ -f "$floors/$floor.exe" ] || { echo "no $floor.exe in $floors (tools/windows.sh builds it)"; exit 1; }
done
runs=${3:-11}
make_work
wine_program_folder "$1"
cp "$floors/startup_floor.exe" "$floors/startup_text_floor.exe" "$work/program/"
export BENCH_RUNS=$runs

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

cat >"$work/shown.sh" <<'INNER'
set -u
source "$WINE_E2E_LIB"
on_wine_display "$@"
wineserver -p
# Starts the program $1 whose window is captioned $2; prints the milliseconds until that window is mapped,
# then the resident memory in KiB at 3 s and 10 s after the start (when $3 is "memory").
shown_after()
{
    local start pid
    start=$(date +%s%N)
    "$wine" "$work/program/$1.exe" >/dev/null 2>&1 &
    pid=$!
    # Polls as fast as xdotool runs: the figure is at most a few milliseconds late.
    until xdotool search --onlyvisible --name "^$2\$" >/dev/null 2>&1; do
        kill -0 "$pid" 2>/dev/null || fail "$1 ended before showing its window"
    done
    printf '%s' $((($(date +%s%N) - start) / 1000000))
    if [ "${3:-}" = memory ]; then
        sleep $((3 - ($(date +%s%N) - start) / 1000000000))
        printf ' %s' "$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")"
        sleep 7
        printf ' %s' "$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")"
    fi
    echo
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    await '[ -z "$(xdotool search --onlyvisible --name "^$2\$" 2>/dev/null)" ]' 50 || true
}
# One start of each before the measured ones, so that all find their files in the page cache.
shown_after Briefwart Briefwart >/dev/null
shown_after startup_floor Leer >/dev/null
shown_after startup_text_floor Leer >/dev/null
for _ in $(seq 1 "$BENCH_RUNS"); do
    shown_after Briefwart Briefwart >>"$work/briefwart-ms"
    shown_after startup_floor Leer >>"$work/floor-ms"
    shown_after startup_text_floor Leer >>"$work/text-ms"
done
# Memory: three starts of each, in turns.
for _ in 1 2 3; do
    shown_after Briefwart Briefwart memory | cut -d' ' -f2- >>"$work/briefwart-kib"
    shown_after startup_floor Leer memory | cut -d' ' -f2- >>"$work/floor-kib"
    shown_after startup_text_floor Leer memory | cut -d' ' -f2- >>"$work/text-kib"
done
wineserver -k
INNER
run_on_display "$work/shown.sh" "$work" "$wine"

briefwart=$(median <"$work/briefwart-ms")
empty=$(median <"$work/floor-ms")
text=$(median <"$work/text-ms")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "start to window mapped under wine, no accounts, median of $runs:"
echo "  Briefwart.exe $briefwart ms, empty window $empty ms, window with one line of text $text ms"
echo "  ratio Briefwart.exe/empty window $(ratio "$briefwart" "$empty"), Briefwart.exe/one line $(ratio "$briefwart" "$text")"
echo "  Briefwart.exe: $(tr '\n' ' ' <"$work/briefwart-ms")"
echo "  empty:         $(tr '\n' ' ' <"$work/floor-ms")"
echo "  one line:      $(tr '\n' ' ' <"$work/text-ms")"
for program in briefwart floor text; do
    at3=$(cut -d' ' -f1 <"$work/$program-kib" | median)
    at10=$(cut -d' ' -f2 <"$work/$program-kib" | median)
    echo "resident memory of $program under wine, median of 3: $((at3 / 1024)) MiB at 3 s, $((at10 / 1024)) MiB at 10 s"
done
