#!/usr/bin/env bash
# The built Briefwart on a virtual display with a window manager: started without config.ini and with
# arguments that do not select a mode, it shows its main window after the first round, ends with exit
# code 0 when the window is closed, and has written nothing.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
make_work
copy_program "$1"

cat > "$work/run.sh" <<'INNER'
set -u
source "$E2E_LIB"
on_display
program=$1
# Sets wid to the program's visible window; fails when the program ended first.
window_shown()
{
    wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "Briefwart '$args' ended before showing its window"
    return 1
}
icewm >/dev/null 2>&1 &
sleep 1
for args in "" "/TRAY" "addaccount one two" "-tray"; do
    # shellcheck disable=SC2086
    "$program/Briefwart" $args &
    pid=$!
    await window_shown || fail "no window for arguments '$args'"
    name=$(xdotool getwindowname "$wid")
    [ "$name" = "Briefwart" ] || fail "window caption is '$name'"
    geometry=$(client_size "$wid")
    [ "$geometry" = "703x546" ] || fail "client area is $geometry, not 703x546"
    xdotool windowactivate --sync "$wid" key --clearmodifiers alt+F4
    await_end "$pid" "Briefwart '$args' did not end when its window closed"
    wait "$pid"; rc=$?
    [ "$rc" = 0 ] || fail "exit code $rc for arguments '$args'"
    echo "ok: '$args' shows the window and ends with 0"
done
[ ! -e "$program/config.ini" ] || fail "config.ini was written"
echo "ok: nothing written"
INNER
run_on_display "$work/run.sh" "$work/program"
