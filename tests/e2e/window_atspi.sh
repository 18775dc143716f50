#!/usr/bin/env bash
# The built Briefwart read from outside the process, as a screen reader reads it: a virtual display, a
# private session bus with the accessibility bus on it, and Qt's bridge switched on. First the
# add-account dialog, then the main window; the checks are in window_atspi.py. Exits 77 (skipped) where
# the desktop pieces are not installed.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
launcher=/usr/libexec/at-spi-bus-launcher
need_tools xvfb-run dbus-run-session
[ -x "$launcher" ] || skip "at-spi2-core is not installed"
/usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null || skip "python3-gi is not installed"
make_work
copy_program "$1"
# No check round reaches anything: no accounts, and no clock synchronisation.
printf '[aktion]\nownsound_src=/home/anna/Musik/Gong.mp3\n[time]\nsynctime=0\n' >"$work/program/config.ini"

# On the display: a private session bus for the accessibility bus and the programs.
cat >"$work/run.sh" <<'INNER'
set -u
source "$E2E_LIB"
on_display
dbus-run-session -- bash "$E2E_WORK/bus.sh" "$@"
INNER
cat >"$work/bus.sh" <<'INNER'
set -u
source "$E2E_LIB"
trap end_children EXIT
program=$1 here=$2 launcher=$3
"$launcher" --launch-immediately >/dev/null 2>&1 &
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
rc=0
payload=$(printf 'carla.berg\tGeheim1\thttps://mail.example/notify.php' | base64 -w0)
"$program/Briefwart" addaccount "$payload" &
pid=$!
/usr/bin/python3 "$here/window_atspi.py" dialog || rc=1
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
"$program/Briefwart" &
pid=$!
/usr/bin/python3 "$here/window_atspi.py" window || rc=1
exit $rc
INNER
run_on_display "$work/run.sh" "$work/program" "$(cd "$(dirname "$0")" && pwd)" "$launcher"
