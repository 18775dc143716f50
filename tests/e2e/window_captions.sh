#!/usr/bin/env bash
# The built Briefwart on a virtual display with a window manager: the captions the window manager shows
# are the windows' own ("Briefwart", "Info", "Übernehmen"), with nothing appended; the main window and
# the about box stand centred, frame included, on the desktop; the about box opened from the task pane
# has its design size and closes with Enter.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
make_work
copy_program "$1"
# No check round reaches anything: no accounts, and no clock synchronisation.
printf '[time]\nsynctime=0\n' >"$work/program/config.ini"

cat >"$work/run.sh" <<'INNER'
set -u
source "$E2E_LIB"
on_display
program=$1
# The visible windows of the process, one "id caption" line each.
windows() { for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do echo "$w $(xdotool getwindowname "$w")"; done; }
wait_for() {
    local pid=$1 caption=$2 line
    for _ in $(seq 1 100); do
        line=$(windows "$pid" | awk -v c="$caption" '{id=$1; $1=""; if (substr($0, 2) == c) {print id; exit}}')
        [ -n "$line" ] && { echo "$line"; return 0; }
        sleep 0.1
    done
    echo "FAIL: no window captioned '$caption'; the process shows:" >&2
    windows "$pid" >&2
    return 1
}
# Whether the window manager's frame around a window (the ancestor just below the root) is centred on
# the work area, to within a pixel.
centred() {
    local frame=$1 parent root area geometry
    root=$(xwininfo -root | awk '/Window id:/{print $4}')
    while parent=$(xwininfo -tree -id "$frame" | awk '/Parent window id:/{print $4}') &&
        [ -n "$parent" ] && [ "$parent" != "$root" ]; do
        frame=$parent
    done
    area=$(xprop -root _NET_WORKAREA | awk -F'= ' '{split($2, a, ", "); print a[1], a[2], a[3], a[4]}')
    geometry=$(xwininfo -id "$frame" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
        /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}')
    # shellcheck disable=SC2086
    set -- $area $geometry
    echo "frame ${7}x${8}+${5}+${6} in work area ${3}x${4}+${1}+${2}" >&2
    [ $(( (2 * $5 + $7) - (2 * $1 + $3) )) -ge -2 ] && [ $(( (2 * $5 + $7) - (2 * $1 + $3) )) -le 2 ] &&
        [ $(( (2 * $6 + $8) - (2 * $2 + $4) )) -ge -2 ] && [ $(( (2 * $6 + $8) - (2 * $2 + $4) )) -le 2 ]
}
icewm >/dev/null 2>&1 &
sleep 1
cd "$program"
"$program/Briefwart" &
pid=$!
main=$(wait_for "$pid" "Briefwart") || exit 1
echo "ok: main window captioned 'Briefwart'"
sleep 0.5
centred "$main" || fail "the main window's frame is not centred on the desktop"
echo "ok: main window centred with its frame"

# "Info" in the task pane: third group, third item (client coordinates below the 23-pixel menu bar).
xdotool mousemove --window "$main" 60 311 sleep 0.2 click 1
about=$(wait_for "$pid" "Info") || exit 1
size=$(client_size "$about")
[ "$size" = "273x167" ] || fail "about box client area is $size"
echo "ok: about box captioned 'Info', 273x167"
sleep 0.5
centred "$about" || fail "the about box's frame is not centred on the desktop"
echo "ok: about box centred with its frame"
xdotool windowactivate --sync "$about" key --clearmodifiers Return
sleep 0.5
windows "$pid" | grep -q ' Info$' && fail "Enter did not close the about box"
echo "ok: Enter closes the about box"

# "Einstellungen", then "Übernehmen": the confirmation box keeps its own caption.
xdotool mousemove --window "$main" 60 271 sleep 0.2 click 1
sleep 0.5
xdotool mousemove --window "$main" 458 523 sleep 0.2 click 1
box=$(wait_for "$pid" "Übernehmen") || exit 1
echo "ok: confirmation captioned 'Übernehmen'"
xdotool windowactivate --sync "$box" key --clearmodifiers Return
sleep 0.3
xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4
await_end "$pid" "Briefwart did not end"
wait "$pid" || fail "exit code $?"
grep -q '^interval=3$' "$program/config.ini" || fail "the apply did not write the settings page"
echo "ok: closed"
INNER
run_on_display "$work/run.sh" "$work/program"
