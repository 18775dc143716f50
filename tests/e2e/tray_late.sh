#!/usr/bin/env bash
# The built Briefwart on a virtual display where the tray host comes late, as a panel started after the
# login programs: a "/tray" start three seconds before the window manager and its tray ends in the tray,
# and no window is ever mapped. When the tray host goes away while the window is in the tray and another
# comes back in time, the icon goes there; when none comes within thirty seconds, the window comes back
# minimised, where the window manager finds it.
# Exit code 77 (skipped) only where Xvfb or icewm cannot start.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
need_tools xvfb-run Xvfb icewm xdotool
make_work
copy_program "$1"
printf '[interval]\ninterval=10\n[time]\nsynctime=0\n' >"$work/program/config.ini"
# The session bus of make_work leads nowhere: without one Qt embeds its icon in the X tray, which is what
# icewm hosts.

cat >"$work/run.sh" <<'INNER'
set -u
source "$E2E_LIB"
on_display
work=$1
mkdir -p "$work/icewm" "$work/notray"
# Without its taskbar icewm hosts no tray: nobody owns the tray selection.
echo 'ShowTaskBar=0' >"$work/notray/preferences"
start_wm()
{
    ICEWM_PRIVCFG=$1 icewm >>"$work/icewm.log" 2>&1 &
    wm=$!
}
stop_wm() { kill "$wm"; wait "$wm" 2>/dev/null || true; }
# Whether a window manager ever managed the window: it then got a WM_STATE, which stays (Withdrawn) after
# the window is unmapped.
ever_mapped() { xprop -id "$main" WM_STATE 2>/dev/null | grep -q 'window state:'; }
in_tray()
{
    [ "$(map_state_of "$main")" = IsUnMapped ] && [ "$(tray_icons_of "$pid" | wc -l)" = 1 ]
}
describe() { echo "map state $(map_state_of "$main"), WM_STATE $(wm_state_of "$main"), $(tray_icons_of "$pid" | wc -l) icon(s)"; }

"$work/program/Briefwart" /tray &
pid=$!
await '[ -n "$(main_window_of "$pid")" ]' 300 || fail "no main window"
main=$(main_window_of "$pid")
# The desktop's panel comes three seconds after the program.
sleep 3
[ "$(map_state_of "$main")" = IsUnMapped ] || fail "the window was mapped before any tray host came"
start_wm "$work/icewm"
await '[ -n "$(tray_icons_of "$pid")" ]' 300 || fail "no tray icon after the tray host came: $(describe)"
sleep 1
in_tray || fail "after the tray host came: $(describe)"
ever_mapped && fail "the window was mapped on the way to the tray"
echo "ok: a /tray start three seconds before the tray host ends in the tray; no window was mapped"

# The tray host goes and a window manager without a tray comes; the tray comes back in time.
stop_wm
start_wm "$work/notray"
await '[ -z "$(tray_icons_of "$pid")" ]' || fail "the icon stayed embedded after the tray host ended"
sleep 5
[ "$(map_state_of "$main")" = IsUnMapped ] || fail "the window came back while a tray host could still come"
stop_wm
start_wm "$work/icewm"
await '[ -n "$(tray_icons_of "$pid")" ]' 300 || fail "no icon in the tray host that came back: $(describe)"
sleep 1
in_tray || fail "after the tray host came back: $(describe)"
echo "ok: a tray host that comes back in time gets the icon; the window stays hidden"

# The tray host goes for good: after thirty seconds the window comes back minimised.
stop_wm
start_wm "$work/notray"
gone=$SECONDS
await '[ "$(wm_state_of "$main")" = Iconic ]' 600 || fail "the window did not come back: $(describe)"
waited=$((SECONDS - gone))
[ "$waited" -ge 25 ] || fail "the window came back after $waited s, before the wait was over"
[ -z "$(tray_icons_of "$pid")" ] || fail "an icon stayed: $(describe)"
echo "ok: without a tray host for thirty seconds the window comes back minimised (after ${waited} s)"
xdotool windowactivate --sync "$main" 2>/dev/null
await '[ "$(map_state_of "$main")" = IsViewable ] && [ "$(wm_state_of "$main")" = Normal ]' \
    || fail "the window manager could not bring it back: $(describe)"
echo "ok: the window manager brings the window back"
kill "$pid"
INNER
run_on_display "$work/run.sh" "$work"
