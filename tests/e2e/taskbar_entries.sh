#!/usr/bin/env bash
# The built Briefwart on a virtual display with a window manager and its taskbar: each process has one
# taskbar entry, named by the application title, and its dialogs and message boxes stand above their owner
# (WM_TRANSIENT_FOR) and ask for no entry of their own (_NET_WM_STATE_SKIP_TASKBAR):
# - the enrolment process lists one entry, "VelkoBriefwart"; the add-account dialog "Account hinzufügen"
#   stands above it, and the success message above the dialog;
# - the normal process lists one entry, "Briefwart"; the "Übernehmen" confirmation stands above the main
#   window;
# - the error box of a /tray start whose start-up fails (a decoder library without its functions) stands
#   above the program's other windows, and the process lists no entry while it is open.
#
#   taskbar_entries.sh <program folder> <decoder library without functions>
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
need_tools xvfb-run Xvfb xauth icewm xdotool xprop xwininfo
make_work
copy_program "$1"
# No check round reaches anything: no accounts, and no clock synchronisation.
printf '[time]\nsynctime=0\n' >"$work/program/config.ini"
mkdir -p "$work/broken"
cp "$work/program/Briefwart" "$work/broken/"
cp -r "$work/program/audio" "$work/program/lib" "$work/broken/"
cp "$2" "$work/broken/libmpg123.so.0"
cp "$work/program/config.ini" "$work/broken/"

cat >"$work/run.sh" <<'INNER'
set -u
source "$E2E_LIB"
on_display
work=$1
program=$work/program
describe() { echo "entries: $(taskbar_entries "$pid" | tr '\n' ';') icewm buttons: $(taskbar_buttons)"; }
# The window $1 is a dialog that stands above the window $2 and asks for no taskbar entry.
owned_by() {
    local owner
    owner=$(transient_for "$1")
    [ "$owner" = "$2" ] || fail "$(window_name "$1") stands above '$owner', not $2"
    skips_taskbar "$1" || fail "$(window_name "$1") asks for a taskbar entry: $(xprop -id "$1" _NET_WM_STATE)"
    xprop -id "$1" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG ||
        fail "$(window_name "$1") is no dialog: $(xprop -id "$1" _NET_WM_WINDOW_TYPE)"
}
# The process lists exactly one taskbar entry, named $1; prints its id.
one_entry() {
    local entries
    entries=$(taskbar_entries "$pid")
    [ "$(echo "$entries" | grep -c .)" = 1 ] && [ "${entries#* }" = "$1" ] ||
        fail "the taskbar lists '$entries' instead of one '$1'; $(describe)"
    [ "$(taskbar_buttons)" = 1 ] || fail "icewm shows $(taskbar_buttons) taskbar buttons"
    echo "${entries%% *}"
}
icewm >/dev/null 2>&1 &
sleep 1

# "user<TAB>pass<TAB>https://127.0.0.1:9/notify": the normal process's start-up round below asks this
# account, at a loopback port that refuses it.
"$program/Briefwart" addaccount dXNlcglwYXNzCWh0dHBzOi8vMTI3LjAuMC4xOjkvbm90aWZ5 &
pid=$!
dialog=$(await_window "$pid" "Account hinzufügen") || fail "the add-account dialog did not open"
sleep 0.5
owner=$(one_entry VelkoBriefwart) || exit 1
owned_by "$(hex_id "$dialog")" "$owner"
echo "ok: the enrolment process lists one taskbar entry, 'VelkoBriefwart'; the dialog stands above it"
xdotool windowactivate --sync "$dialog" key --clearmodifiers Return
box=""
message_box() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        [ "$w" != "$dialog" ] && [ "$(window_name "$w")" = "Account hinzufügen" ] && { box=$w; return 0; }
    done
    return 1
}
await message_box || fail "no success message after Enter"
sleep 0.3
[ "$(one_entry VelkoBriefwart)" = "$owner" ] || exit 1
owned_by "$(hex_id "$box")" "$(hex_id "$dialog")"
echo "ok: the success message stands above the dialog, and the taskbar still lists one entry"
xdotool windowactivate --sync "$box" key --clearmodifiers Return
await_end "$pid" "the enrolment process did not end"

"$program/Briefwart" &
pid=$!
main=$(await_window "$pid" Briefwart) || fail "the main window did not open"
sleep 0.5
[ "$(one_entry Briefwart)" = "$(hex_id "$main")" ] || exit 1
# "Einstellungen" in the task pane, then "Übernehmen" (client coordinates below the 23-pixel menu bar).
xdotool mousemove --window "$main" 60 271 sleep 0.2 click 1
sleep 0.5
xdotool mousemove --window "$main" 458 523 sleep 0.2 click 1
box=$(await_window "$pid" "Übernehmen") || fail "no confirmation after 'Übernehmen'"
sleep 0.3
[ "$(one_entry Briefwart)" = "$(hex_id "$main")" ] || exit 1
owned_by "$(hex_id "$box")" "$(hex_id "$main")"
echo "ok: the normal process lists one entry, 'Briefwart'; the confirmation stands above the main window"
xdotool windowactivate --sync "$box" key --clearmodifiers Return
sleep 0.3
xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4
await_end "$pid" "Briefwart did not end"

"$work/broken/Briefwart" /tray &
pid=$!
box=$(await_window "$pid" Briefwart) || fail "no error box"
sleep 0.5
xprop -id "$box" WM_CLASS >/dev/null
[ -n "$(transient_for "$box")" ] || fail "the error box stands above nothing"
skips_taskbar "$box" || fail "the error box asks for a taskbar entry"
[ -z "$(taskbar_entries "$pid")" ] && [ "$(taskbar_buttons)" = 0 ] ||
    fail "with no window shown the taskbar lists $(describe)"
echo "ok: the start-up error box of a /tray start gets no taskbar entry"
xdotool windowactivate --sync "$box" key --clearmodifiers Return
sleep 0.5
kill "$pid"
INNER
run_on_display "$work/run.sh" "$work"
