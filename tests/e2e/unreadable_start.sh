#!/usr/bin/env bash
# The built Briefwart on a virtual display with a window manager, with a pipe named config.ini that no one
# writes to: it shows its main window at once, beside the error box that names the file, and leaves the pipe
# as it was.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
make_work
copy_program "$1"
mkfifo "$work/program/config.ini"

cat > "$work/run.sh" <<'INNER'
set -u
source "$E2E_LIB"
on_display
program=$1
# Counts the visible windows of the program named Briefwart: the main window and the error box.
windows_named()
{
    local w n=0
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        [ "$(window_name "$w")" = "Briefwart" ] && n=$((n + 1))
    done
    kill -0 "$pid" 2>/dev/null || fail "Briefwart ended before showing its windows"
    [ "$n" -ge 2 ]
}
icewm >/dev/null 2>&1 &
sleep 1
"$program/Briefwart" &
pid=$!
await windows_named || fail "no main window and error box with a pipe as config.ini"
echo "ok: the window and the error box show with a pipe as config.ini"
kill "$pid"
await_end "$pid" "Briefwart did not end"
[ -p "$program/config.ini" ] || fail "config.ini is no longer the pipe"
echo "ok: the pipe is left as it was"
INNER
run_on_display "$work/run.sh" "$work/program"
