#!/usr/bin/env bash
# A password with a line break, end to end on a virtual display: Briefwart in enrolment mode gets a payload
# whose password is "geheim", CR LF, "X-Injected: yes"; Enter confirms the dialog and the success message.
# config.ini then holds the one account in five lines, and a normal start's check round asks the loopback
# status server with the password cut at the line break: the request's path ends in "&pass=geheim" and its
# header block holds no injected header.
#
#   enrol_password_cut.sh <program folder>
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
need_tools xvfb-run Xvfb xauth icewm xdotool xprop base64 python3
make_work
copy_program "$1"

cat >"$work/run.sh" <<'INNER'
set -u
source "$E2E_LIB"
on_display
work=$1
program=$work/program
icewm >/dev/null 2>&1 &
sleep 1
# Count 0: the check round finds no new mail, so no alert and no sound.
start_fixed_service 0 --headers "$work/requests.log.headers"
payload=$(printf 'anna\tgeheim\r\nX-Injected: yes\thttp://127.0.0.1:%s/notify' "$port" | base64 -w0)

"$program/Briefwart" addaccount "$payload" &
pid=$!
dialog=$(await_window "$pid" "Account hinzufügen") || fail "the add-account dialog did not open"
sleep 0.3
confirm_enrolment "$pid" "$dialog"
echo "ok: the account was confirmed with the keyboard"

config=$work/config.txt
tr -d '\r' <"$program/config.ini" >"$config"
[ "$(grep -c . "$config")" = 5 ] || { cat "$config"; fail "config.ini holds more than the one account"; }
grep -q 'X-Injected' "$config" && fail "the injected header reached config.ini"
grep -qx 'acc0_user=anna' "$config" || { cat "$config"; fail "no acc0_user=anna"; }
echo "ok: config.ini holds the one account in five lines"

# The normal start runs one check round at once; no clock synchronisation.
printf '[time]\r\nsynctime=0\r\n' >>"$program/config.ini"
"$program/Briefwart" &
pid=$!
await '[ -s "$work/requests.log" ]' 150 || fail "the check round asked nothing"
sleep 0.3
kill "$pid"
wait "$pid" 2>/dev/null
# A log line reads "time GET target -> status result".
request=$(awk '{ print $3 }' "$work/requests.log")
[ "$request" = "/notify?action=notify2&user=anna&pass=geheim" ] ||
    fail "the check request asked for '$request'"
grep -qi 'X-Injected' "$work/requests.log.headers" &&
    fail "the check request carried the injected header: $(cat "$work/requests.log.headers")"
echo "ok: the check request carries the password up to its line break, and no injected header"
INNER
run_on_display "$work/run.sh" "$work"
