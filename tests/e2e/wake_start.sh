#!/usr/bin/env bash
# The built Briefwart with a private bus as its system bus: after the start-up round (no new mail, so no
# alert), a stand-in login manager announces that the machine woke, and Briefwart asks the web-mail
# stand-in again at once, not an hour later when its check timer would. Needs no display. Exit code 77 (skipped) only where the bus
# daemon or Python's D-Bus module is missing.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
need_tools dbus-daemon setpriv
/usr/bin/python3 -c 'import dbus' 2>/dev/null || skip "python3-dbus is not installed"
make_work
copy_program "$1"

# Every child ends before the work folder goes, on the failure paths too.
trap 'kill $(jobs -p) 2>/dev/null || true; wait; rm -rf "$work"' EXIT

bash "$E2E_TOOLS/bus_config.sh" system "unix:path=$work/runtime/system-bus" >"$work/bus.conf"
setpriv --pdeathsig TERM dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 \
    3>"$work/bus-address" 2>"$work/bus.log" &
await "[ -s '$work/bus-address' ]" || fail "the private bus did not start: $(cat "$work/bus.log")"
DBUS_SYSTEM_BUS_ADDRESS=$(head -1 "$work/bus-address")
export DBUS_SYSTEM_BUS_ADDRESS

start_fixed_service 0
printf '[accounts]\ncount=0\nacc0_user=anna\nacc0_pass=pa\nacc0_url=http://127.0.0.1:%s/notify.php\n[interval]\ninterval=60\n[time]\nsynctime=0\n' \
    "$port" >"$work/program/config.ini"

QT_QPA_PLATFORM=offscreen "$work/program/Briefwart" /tray &
await "[ -s '$work/requests.log' ]" || fail "no start-up round"
[ "$(wc -l <"$work/requests.log")" = 1 ] || fail "more than the start-up round before any wake"
echo "ok: the start-up round asked once"

/usr/bin/python3 "$here/login_standin.py" "$work/requests.log" 2 || fail "no round after the wake"
grep -c 'user=anna&pass=pa' "$work/requests.log" | grep -qx '[2-9]' || fail "the rounds asked something else"
echo "ok: a wake announced by the login manager starts a round at once"
