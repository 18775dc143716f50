#!/usr/bin/env bash
# Briefwart.exe of the deployed program folder under wine, on a virtual display with a window manager:
# started with two accounts on loopback web-mail stand-ins (3 and 4 new mails), its window shows the
# total and one row per account, and it ends with exit code 0 when the window is closed.
# What the window shows is read from the display by OCR: under wine the window is, for every tool of the
# build machine, an X window of pixels (no widget tree, no accessibility bus reaches into it), so the
# picture on the screen is what the user reads and what the test reads too.
#   windows_count.sh DEPLOYED-PROGRAM-FOLDER
# Exit code 77 (skipped) only where a tool is missing or the virtual display cannot start.
set -euo pipefail
# shellcheck source=tests/windows/e2e/wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"
wine_e2e_start "$1" import convert tesseract python3
two_accounts_with_mail

cat >"$work/run.sh" <<'INNER'
set -u
source "$WINE_E2E_LIB"
on_wine_display "$@"
sleep 1
"$wine" "$work/program/Briefwart.exe" >"$work/briefwart.log" 2>&1 &
pid=$!
wid=$(await_named_window Briefwart) || fail "no window captioned Briefwart"
# The window shows "Bitte warten..." until the first round has asked both accounts.
await_text "$wid" shown 'Sie haben 7 neue E-Mails' 40
for row in anna:3 bert:4; do
    shown=$(number_right_of shown "${row%:*}") || fail "no row of ${row%:*} in the list"
    [ "$shown" = "${row#*:}" ] || fail "the row of ${row%:*} shows '$shown', not ${row#*:}"
done
echo "ok: the window shows the total and the rows of both accounts"
xdotool windowactivate --sync "$wid" key --clearmodifiers alt+F4
await "! kill -0 $pid 2>/dev/null" 300 || fail "Briefwart.exe did not end when its window closed"
wait "$pid"; rc=$?
[ "$rc" = 0 ] || fail "exit code $rc"
echo "ok: closing the window ends Briefwart.exe with 0"
INNER
run_on_display "$work/run.sh" "$work" "$wine"
grep -q 'GET /notify?action=notify2&user=anna&pass=geheim -> 200' "$work/anna.log" || fail "anna's server was not asked"
grep -q 'GET /notify?action=notify2&user=bert&pass=geheim -> 200' "$work/bert.log" || fail "bert's server was not asked"
