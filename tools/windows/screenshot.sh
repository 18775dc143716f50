#!/usr/bin/env bash
# Takes docs/screenshots/windows-welcome.png: Briefwart.exe of the deployed program folder under wine on
# a private virtual display, as the window manager frames it, after its first round against two loopback
# web-mail stand-ins (3 and 4 new mails). The program folder is copied into a temporary folder with a
# wine prefix of its own; nothing leaves the machine.
#
#   tools/windows/screenshot.sh [DEPLOYED-PROGRAM-FOLDER, default build-windows/deploy/Briefwart] [OUTPUT]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/windows/e2e/wine_lib.sh
source "$root/tests/windows/e2e/wine_lib.sh"
folder=${1:-$root/build-windows/deploy/Briefwart}
out=${2:-$root/docs/screenshots/windows-welcome.png}
wine_e2e_start "$folder" import
two_accounts_with_mail

cat >"$work/run.sh" <<'INNER'
set -u
source "$WINE_E2E_LIB"
on_wine_display "$@"
out=$3
icewm >/dev/null 2>&1 &
sleep 1
"$wine" "$work/program/Briefwart.exe" >"$work/briefwart.log" 2>&1 &
wid=$(await_named_window Briefwart) || fail "no window captioned Briefwart"
# Both stand-ins have answered once their logs hold a request.
await "[ -s '$work/anna.log' ] && [ -s '$work/bert.log' ]" 200 || fail "the round did not ask both accounts"
# Away from the task pane: no item is drawn hot in the picture.
xdotool mousemove 1000 700
sleep 2
# The window manager's frame is the ancestor that is a child of the root window.
frame=$wid
top=$(xwininfo -root | awk '/Window id:/{print $4}')
while parent=$(xwininfo -tree -id "$frame" | awk '/Parent window id:/{print $4}') &&
    [ -n "$parent" ] && [ "$parent" != "$top" ]; do
    frame=$parent
done
geometry=$(xwininfo -id "$frame" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
    /Width:/{w=$NF} /Height:/{h=$NF} END{print w "x" h "+" x "+" y}')
import -window root -crop "$geometry" +repage "$out"
echo "saved $out"
xdotool windowactivate --sync "$wid" key --clearmodifiers alt+F4
INNER
run_on_display "$work/run.sh" "$work" "$wine" "$out"
