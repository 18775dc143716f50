#!/usr/bin/env bash
# The built Briefwart where a status notifier host draws the tray (a stand-in watcher on a private session
# bus) and no XEmbed tray exists: after "/tray" the window is not mapped and the watcher sees one item with
# the tooltip "Briefwart" and a menu of one entry, "Briefwart anzeigen"; the host's activation brings the
# window back and takes the item away, as a click does; "Verstecken" registers the item again, and its menu
# entry brings the window back too. After a round has completed, the tooltip's second line is the summary.
# The start-up round's alert leaves the window in the tray and sends the desktop notification (a stand-in
# notification server on the same bus), which the host's activation withdraws as it brings the window back.
# Exit code 77 (skipped) only where Xvfb, icewm, the bus daemon or Python's GLib bindings are missing.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
need_tools xvfb-run Xvfb icewm xdotool
make_work
copy_program "$1"
start_fixed_service 3
printf '[interval]\ninterval=10\n[time]\nsynctime=0\n[aktion]\nshowwindow=1\n[accounts]\ncount=0\nacc0_user=anna\nacc0_pass=geheim\nacc0_url=http://127.0.0.1:%s/notify\n' \
    "$port" >"$work/program/config.ini"
trap 'kill $(jobs -p) 2>/dev/null || true; wait; rm -rf "$work"' EXIT
start_session_bus
start_standin watcher
start_standin notifications

cat >"$work/run.sh" <<'INNER'
set -u
source "$E2E_LIB"
on_display
work=$1
log=$work/watcher.log
mkdir -p "$work/icewm"
# A window manager without its taskbar: nobody hosts an XEmbed tray.
echo 'ShowTaskBar=0' >"$work/icewm/preferences"
ICEWM_PRIVCFG=$work/icewm icewm >>"$work/icewm.log" 2>&1 &
await '[ -n "$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -o "0x[0-9a-f]*$")" ]' 300 \
    || skip "icewm did not start"

"$work/program/Briefwart" /tray &
pid=$!
await "[ \"\$(standin_events watcher registered)\" = 1 ]" 300 || fail "no item registered: $(cat "$log")"
main=$(main_window_of "$pid")
[ -n "$main" ] || fail "no main window"
last() { grep "\"event\": \"$1\"" "$log" | tail -1; }
last registered | grep -q '"tooltip": \["Briefwart' || fail "the item's tooltip: $(last registered)"
last registered | grep -q '"entries": \["Briefwart anzeigen"\]' || fail "the item's menu: $(last registered)"
[ "$(map_state_of "$main")" = IsUnMapped ] || fail "/tray mapped the window"
[ -z "$(tray_icons_of "$pid")" ] || fail "an XEmbed icon appeared"
echo "ok: /tray registers one item with the tooltip \"Briefwart\" and the menu entry \"Briefwart anzeigen\""

# The tooltip as the host saw it last, at the registration or at a change.
tooltip() { grep '"tooltip": ' "$log" | tail -1 | grep -o '"tooltip": \[[^]]*\]'; }
await '[ "$(tooltip)" = "\"tooltip\": [\"Briefwart\\nSie haben 3 neue E-Mails.\", \"\"]" ]' 300 \
    || fail "the tooltip after the round: $(tooltip)"
echo "ok: after the round the tooltip's second line is the summary line"

await "[ \"\$(standin_events notifications notify)\" = 1 ]" 300 \
    || fail "no notification from the alert: $(cat "$work/notifications.log")"
[ "$(standin_events notifications closed)" = 0 ] || fail "the notification was withdrawn in the tray"
echo "ok: the alert that leaves the window in the tray sends the notification"

shown() { [ "$(map_state_of "$main")" = IsViewable ] && [ "$(wm_state_of "$main")" = Normal ]; }
standin_control watcher Activate || fail "the item did not take the activation"
await shown || fail "the activation did not show the window"
await "[ \"\$(standin_events watcher unregistered)\" = 1 ]" || fail "the item stayed: $(cat "$log")"
await "[ \"\$(standin_events notifications closed)\" = 1 ]" 300 \
    || fail "the notification stayed up: $(cat "$work/notifications.log")"
notified=$(grep '"event": "notify"' "$work/notifications.log" | grep -o '"id": [0-9]*')
grep '"event": "closed"' "$work/notifications.log" | grep -q "$notified" || fail "another notification was withdrawn"
echo "ok: the host's activation shows the window, takes the item away and withdraws the notification"

# "Verstecken" in the task pane: its second item, below "Willkommen".
xdotool mousemove --window "$main" 80 93 click 1
await "[ \"\$(standin_events watcher registered)\" = 2 ]" || fail "\"Verstecken\" registered no item"
await '[ "$(map_state_of "$main")" = IsUnMapped ]' || fail "\"Verstecken\" left the window mapped"
echo "ok: \"Verstecken\" hides the window and registers the item again"

standin_control watcher ClickMenu 'string:Briefwart anzeigen' || fail "the menu entry did not take the click"
await shown || fail "the menu entry did not show the window"
await "[ \"\$(standin_events watcher unregistered)\" = 2 ]" || fail "the item stayed: $(cat "$log")"
echo "ok: the menu entry \"Briefwart anzeigen\" shows the window and takes the item away"
kill "$pid"
INNER
run_on_display "$work/run.sh" "$work"
