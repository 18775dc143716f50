#!/usr/bin/env bash
# Briefwart.exe of the deployed program folder under wine, on a virtual display whose window manager hosts
# a tray: the task pane's "Verstecken" takes the window off the screen and puts the program's icon into
# the tray (wine docks it there), and a click on the icon brings the window back and takes the icon away.
# "Verstecken" is found where the window shows it, by OCR (see windows_count.sh for why).
#   windows_tray.sh DEPLOYED-PROGRAM-FOLDER
# Exit code 77 (skipped) only where a tool is missing or the virtual display cannot start.
set -euo pipefail
# shellcheck source=tests/windows/e2e/wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"
wine_e2e_start "$1" import convert tesseract python3
# No accounts: the start-up round asks nobody.
printf '[interval]\ninterval=10\n' >"$work/program/config.ini"

cat >"$work/run.sh" <<'INNER'
set -u
source "$WINE_E2E_LIB"
on_wine_display "$@"
await '[ -n "$(wm_window SystemTray)" ]' 300 || fail "icewm shows no tray"
"$wine" "$work/program/Briefwart.exe" >"$work/briefwart.log" 2>&1 &
pid=$!
wid=$(await_named_window Briefwart) || fail "no window captioned Briefwart"
await '[ "$(wm_children SystemTray)" = 0 ]' 300 || fail "an icon is in the tray while the window shows"
# The pane is drawn once the window has shown; its words are read until "Verstecken" is among them.
at=""
for _ in $(seq 1 20); do
    window_text "$wid" pane >/dev/null
    at=$(word_centre pane Verstecken)
    [ -n "$at" ] && break
    sleep 0.5
done
[ -n "$at" ] || fail "the window shows no \"Verstecken\""
read -r x y <<<"$at"
xdotool mousemove --window "$wid" "$x" "$y" click 1
await '[ -z "$(xdotool search --onlyvisible --name "^Briefwart\$" 2>/dev/null)" ]' 300 \
    || fail "the window still shows after \"Verstecken\""
await '[ "$(wm_children SystemTray)" = 1 ]' 300 || fail "no icon in the tray after \"Verstecken\" ($(wm_children SystemTray))"
echo "ok: \"Verstecken\" takes the window away and puts one icon into the tray"
icon=$(xwininfo -children -id "$(wm_window SystemTray)" | awk '$1 ~ /^0x/ { print $1; exit }')
xdotool mousemove --window "$icon" 8 8 click 1
await_named_window Briefwart 300 >/dev/null || fail "a click on the icon did not bring the window back"
await '[ "$(wm_children SystemTray)" = 0 ]' 300 || fail "the icon stays in the tray with the window shown"
echo "ok: a click on the icon brings the window back and takes the icon away"
wid=$(await_named_window Briefwart)
xdotool windowactivate --sync "$wid" key --clearmodifiers alt+F4
await "! kill -0 $pid 2>/dev/null" 300 || fail "Briefwart.exe did not end when its window closed"
INNER
run_on_display "$work/run.sh" "$work" "$wine"
