#!/usr/bin/env bash
# The built Briefwart on a virtual display with a window manager that hosts a tray: after "/tray" no
# window is mapped and one tray icon is; a click on the icon maps the window and takes the icon away, at the
# release of the button over the icon;
# minimising puts the window back in the tray with no taskbar button; right clicks do nothing, a double
# click acts as one click; the icon comes back when the tray host restarts; closing the window ends the
# program with 0 and leaves no icon behind; the start-up round's alert does not take a /tray start out
# of the tray.
# Then the same desktop without a tray host: "/tray" leaves the window minimised once its wait for a tray
# host is over, and minimising leaves it minimised at once, where the window manager can bring it back; no
# icon is made.
# Exit code 77 (skipped) only where Xvfb or icewm cannot start.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
need_tools xvfb-run Xvfb icewm
make_work
copy_program "$1"
# No accounts: the start-up round asks nobody.
printf '[interval]\ninterval=10\n' >"$work/program/config.ini"
# The session bus of make_work leads nowhere: without one Qt embeds its icon in the X tray, which is what
# icewm hosts.

cat >"$work/run.sh" <<'INNER'
set -u
source "$E2E_LIB"
on_display
work=$1
program=$work/program

children() { wm_children "$1"; }
main_window() { main_window_of "$pid"; }
map_state() { map_state_of "$main"; }
wm_state() { wm_state_of "$main"; }
tray_icons() { tray_icons_of "$pid"; }
click_icon() # button [repeat]
{
    icon=$(tray_icons | head -1)
    [ -n "$icon" ] || fail "no tray icon to click"
    xdotool mousemove --window "$icon" 12 12 click --repeat "${2:-1}" "$1"
}
in_tray()
{
    [ "$(map_state)" = IsUnMapped ] && [ "$(wm_state)" != Iconic ] && [ "$(tray_icons | wc -l)" = 1 ] \
        && [ "$(children TaskPane)" = 0 ]
}
shown()
{
    [ "$(map_state)" = IsViewable ] && [ "$(wm_state)" = Normal ] && [ -z "$(tray_icons)" ] \
        && [ "$(children SystemTray)" = 0 ] && [ "$(children TaskPane)" = 1 ]
}
# What a start that shows no icon left: whether the program runs, its windows, what the tray holds.
describe_start()
{
    kill -0 "$pid" 2>/dev/null && echo -n "running, " || echo -n "ended, "
    echo -n "windows of the process: $(xdotool search --pid "$pid" 2>/dev/null | tr '\n' ' ')," \
        "tray: $(wm_window SystemTray) with $(children SystemTray) child(ren)"
}
# Starts Briefwart with "/tray" and checks that it ends up in the tray; $1 names the case.
start_in_tray()
{
    "$program/Briefwart" /tray &
    pid=$!
    # Thirty seconds: a sanitizer build's start on a loaded machine can take more than ten.
    await '[ -n "$(tray_icons)" ]' 300 || fail "no tray icon after $1: $(describe_start)"
    main=$(main_window)
    [ -n "$main" ] || fail "no main window"
    sleep 0.5
    in_tray || fail "after $1: $(describe)"
}
describe()
{
    echo "map state $(map_state), WM_STATE $(wm_state), $(tray_icons | wc -l) icon(s) ($(tray_icons | tr '\n' ' '))," \
        "$(children TaskPane) taskbar button(s), $(xprop -id "$main" _NET_WM_STATE 2>/dev/null)"
}

# The running window manager's check window exists (the property outlives a window manager that ended).
wm_running()
{
    local id
    id=$(xprop -root _NET_SUPPORTING_WM_CHECK | grep -o '0x[0-9a-f]*$')
    # Without an id xwininfo would wait for a click on a window.
    [ -n "$id" ] && xwininfo -id "$id" >/dev/null 2>&1
}
# Starts the window manager with the settings folder $1 and waits until condition $2 holds.
start_wm()
{
    ICEWM_PRIVCFG=$1 icewm >>"$work/icewm.log" 2>&1 &
    wm=$!
    await "$2" 300 || { cat "$work/icewm.log"; skip "icewm did not start"; }
    sleep 1
}
stop_wm() { kill "$wm"; wait "$wm" 2>/dev/null; }

mkdir -p "$work/icewm" "$work/notray"
# Without its taskbar icewm hosts no tray: nobody owns the tray selection.
echo 'ShowTaskBar=0' >"$work/notray/preferences"
start_wm "$work/icewm" '[ -n "$(wm_window SystemTray)" ]'

start_in_tray "/tray"
[ "$(children SystemTray)" = 1 ] || fail "the tray holds $(children SystemTray) icons"
echo "ok: /tray maps no window and puts one icon in the tray"

click_icon 3
click_icon 2
sleep 0.5
in_tray || fail "after a right and a middle click: $(describe)"
echo "ok: right and middle clicks do nothing"

stop_wm
await '[ -z "$(tray_icons)" ]' || fail "the icon stayed embedded after the tray host ended"
start_wm "$work/icewm" '[ -n "$(wm_window SystemTray)" ]'
await '[ -n "$(tray_icons)" ]' || fail "no icon in the restarted tray"
# Let the new tray host and the program finish their hand-over before the icon is clicked.
sleep 1
in_tray || fail "after the tray host restarted: $(describe)"
echo "ok: the icon comes back when the tray host restarts"

# The click acts at the release over the icon: a press alone does nothing, nor does a release away from it.
icon=$(tray_icons | head -1)
xdotool mousemove --window "$icon" 12 12 mousedown 1 sleep 0.3 mousemove --window "$icon" 60 60 mouseup 1
sleep 0.5
in_tray || fail "after a press on the icon and a release away from it: $(describe)"
xdotool mousemove --window "$icon" 12 12 mousedown 1
sleep 0.7
in_tray || fail "a press on the icon without its release acted: $(describe)"
echo "ok: neither a press alone nor a release away from the icon acts"
xdotool mouseup 1
await shown || fail "after the release on the icon: $(describe)"
echo "ok: the release maps the window in its normal state and takes the icon away"

xdotool windowminimize "$main"
await in_tray || fail "after minimising: $(describe)"
echo "ok: minimising puts the window back in the tray, with no taskbar button"

click_icon 1 2
await shown || fail "after a double click: $(describe)"
sleep 0.5
shown || fail "a double click left: $(describe)"
echo "ok: a double click acts as one click"

xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4
await_end "$pid" "Briefwart did not end when its window closed"
wait "$pid"
rc=$?
[ "$rc" = 0 ] || fail "exit code $rc"
[ "$(children SystemTray)" = 0 ] || fail "an icon stayed in the tray"
echo "ok: closing ends the program with 0 and leaves no icon"

# The start-up round finds new mail and its alert would bring the window up, but the window is not yet
# the program's main window then: a /tray start still ends in the tray.
start_fixed_service 1
printf '[interval]\ninterval=10\n[aktion]\nshowwindow=1\n[accounts]\ncount=0\nacc0_user=anna\nacc0_pass=geheim\nacc0_url=http://127.0.0.1:%s/notify\n' \
    "$port" >"$program/config.ini"
start_in_tray "/tray with new mail"
# The round runs beside the window: its result, and its alert, may come after the icon is up.
await '[ -s "$work/requests.log" ]' || fail "the start-up round asked nothing"
sleep 1
in_tray || fail "after the start-up round's alert: $(describe)"
kill "$pid" "$service"
wait "$pid" "$service" 2>/dev/null
echo "ok: the start-up round's alert leaves a /tray start in the tray"

stop_wm
start_wm "$work/notray" wm_running
[ -z "$(wm_window SystemTray)" ] || fail "icewm still shows its tray"

"$program/Briefwart" /tray &
pid=$!
minimised()
{
    [ "$(map_state)" = IsUnMapped ] && [ "$(wm_state)" = Iconic ] && [ -z "$(tray_icons)" ]
}
await '[ -n "$(main_window)" ]' || fail "no main window"
main=$(main_window)
# The /tray start waits thirty seconds for a tray host first.
await minimised 600 || fail "without a tray, after /tray: $(describe)"
echo "ok: without a tray /tray minimises the window instead, after the wait"

# icewm without its taskbar keeps no active-window property, which xdotool reports on stderr.
xdotool windowactivate --sync "$main" 2>/dev/null
await '[ "$(map_state)" = IsViewable ] && [ "$(wm_state)" = Normal ]' || fail "not restored: $(describe)"
xdotool windowminimize "$main"
await minimised || fail "without a tray, after minimising: $(describe)"
sleep 0.5
minimised || fail "without a tray the minimised window went on to: $(describe)"
echo "ok: without a tray minimising keeps the window minimised, where the window manager finds it"
kill "$pid"
INNER
run_on_display "$work/run.sh" "$work"
