#!/usr/bin/env bash
# The built Briefwart on Wayland (weston's headless backend, QT_QPA_PLATFORM=wayland), with a private
# session bus: the window shows; the enrolment process maps only its dialog; a compositor that gives it no
# focus keeps it from coming forward, so the alert of a round with new mail sends the desktop notification
# instead, and its default action shows the window of a /tray start; a /tray start without any tray host
# waits, then shows the window minimised; a status notifier host that comes three seconds after a /tray
# start gets the item, and no window shows.
# The protocol log of each program (WAYLAND_DEBUG) says what it asked of the compositor. The window's own
# test ($2) runs under the same compositor: the window shows, its pages switch, hiding without a tray host
# leaves it minimised, and the parts that only X11 has do nothing.
# Exit code 77 (skipped) only where weston, the bus daemon or Python's GLib bindings are missing.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
make_work
copy_program "$1"
trap 'kill $(jobs -p) 2>/dev/null || true; wait; rm -rf "$work"' EXIT
start_session_bus
start_weston
start_standin notifications
notifications=$work/notifications.log

# Starts Briefwart from the program folder $1 with the further arguments, logging its protocol messages
# to $1/client.log; sets pid.
start_briefwart()
{
    local folder=$1
    shift
    WAYLAND_DEBUG=client "$folder/Briefwart" "$@" 2>"$folder/client.log" &
    pid=$!
}
titled() { grep -q 'xdg_toplevel@[0-9]*\.set_title("Briefwart")' "$1/client.log"; }
drawn() { titled "$1" && grep -q 'wl_surface@[0-9]*\.attach(wl_buffer@' "$1/client.log"; }
minimised() { grep -q 'xdg_toplevel@[0-9]*\.set_minimized()' "$1/client.log"; }
# A program folder beside the first, with the same program and the settings $2.
program_folder()
{
    mkdir -p "$work/$1"
    cp -r "$work/program/Briefwart" "$work/program/audio" "$work/program/lib" "$work/$1/"
    printf '%b' "$2" >"$work/$1/config.ini"
}

# Without a tray host and without accounts: no alert, and after the wait the window shows minimised.
program_folder quiet '[interval]\ninterval=10\n[time]\nsynctime=0\n'
start_briefwart "$work/quiet" /tray
quiet=$pid
quiet_start=$SECONDS

start_fixed_service 3
mail="[interval]\ninterval=10\n[time]\nsynctime=0\n[aktion]\nshowwindow=1\n[accounts]\ncount=0\nacc0_user=anna\nacc0_pass=geheim\nacc0_url=http://127.0.0.1:$port/notify\n"
program_folder shown "$mail"
start_briefwart "$work/shown"
shown=$pid
await "drawn '$work/shown'" 300 || fail "no window drawn: $(tail -5 "$work/shown/client.log")"
echo "ok: a normal start draws the window \"Briefwart\" on Wayland"
await "[ \"\$(standin_events notifications notify)\" = 1 ]" 300 || fail "no notification: $(cat "$notifications")"
grep '"event": "notify"' "$notifications" | grep -q '"body": "Sie haben 3 neue E-Mails."' \
    || fail "the notification: $(cat "$notifications")"
kill -0 "$shown" || fail "Briefwart ended"
echo "ok: the window that the compositor does not bring forward leaves the alert to the notification"
kill "$shown"
wait "$shown" 2>/dev/null || true

program_folder tray "$mail"
start_briefwart "$work/tray" /tray
tray=$pid
await "[ \"\$(standin_events notifications notify)\" = 2 ]" 300 || fail "no notification: $(cat "$notifications")"
titled "$work/tray" && fail "a /tray start showed its window"
standin_control notifications Invoke string:default || fail "the notification's action failed"
await "drawn '$work/tray'" 300 || fail "the action showed no window: $(tail -5 "$work/tray/client.log")"
echo "ok: the notification's default action shows the window of a /tray start"
kill "$tray"

# The enrolment process maps the add-account dialog and nothing else: no window that holds a taskbar entry,
# which a Wayland task bar would list as a second window.
program_folder enrol '[time]\nsynctime=0\n'
start_briefwart "$work/enrol" addaccount dXNlcglwYXNzCWh0dHBzOi8vbWFpbC5leGFtcGxlLm9yZy9ub3RpZnk=
enrol=$pid
await "grep -q 'set_title(\"Account hinzufügen\")' '$work/enrol/client.log'" 300 \
    || fail "no add-account dialog: $(tail -5 "$work/enrol/client.log")"
sleep 1
toplevels=$(grep -c 'xdg_surface@[0-9]*\.get_toplevel(' "$work/enrol/client.log" || true)
[ "$toplevels" = 1 ] || fail "the enrolment process made $toplevels toplevels: $(grep set_title "$work/enrol/client.log")"
kill "$enrol"
echo "ok: the enrolment process maps only the add-account dialog"

# The quiet start waits thirty seconds for a tray host, then shows its window minimised.
await "minimised '$work/quiet'" 600 || fail "no minimised window after the wait: $(tail -5 "$work/quiet/client.log")"
waited=$((SECONDS - quiet_start))
[ "$waited" -ge 29 ] || fail "the window came after $waited s, before the wait was over"
await "titled '$work/quiet'" || fail "the minimised window has no title"
echo "ok: without a tray host a /tray start shows its window minimised after the wait (${waited} s)"
grep -iE 'xcb|segmentation|fatal' "$work"/*/client.log && fail "the program complained"
kill "$quiet"
echo "ok: nothing of X11 was asked for"

"$2" >"$work/window-test.log" 2>&1 || { cat "$work/window-test.log"; fail "the window's test on Wayland failed"; }
grep -E '^(PASS|FAIL|Totals)' "$work/window-test.log"
echo "ok: the window's test passes on Wayland"

program_folder late '[interval]\ninterval=10\n[time]\nsynctime=0\n'
start_briefwart "$work/late" /tray
late=$pid
# The status notifier host comes three seconds after the start, as a panel that starts late does.
sleep 3
start_standin watcher
await "[ \"\$(standin_events watcher registered)\" = 1 ]" 300 || fail "no item registered: $(cat "$work/watcher.log")"
sleep 1
titled "$work/late" && fail "the window of a /tray start showed although a host came"
echo "ok: a status notifier host that comes after a /tray start gets the item; the window stays hidden"
kill "$late"
