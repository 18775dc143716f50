#!/usr/bin/env bash
# The sample pane read from outside the process, as a screen reader reads it: a virtual display, a
# private session bus with the accessibility bus on it, and Qt's bridge switched on. The checks are in
# access_atspi.py. Exits 77 (skipped) where the desktop pieces are not installed.
set -euo pipefail
demo=$1
here=$(cd "$(dirname "$0")" && pwd)
launcher=/usr/libexec/at-spi-bus-launcher
for tool in xvfb-run dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x "$launcher" ] || { echo "SKIP: at-spi2-core is not installed"; exit 77; }
/usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null || { echo "SKIP: python3-gi is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
chmod 700 "$work/home"
export HOME=$work/home XDG_RUNTIME_DIR=$work/home XDG_CONFIG_HOME=$work/home/.config \
    XDG_CACHE_HOME=$work/home/.cache XDG_DATA_HOME=$work/home/.local/share
unset QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

cat >"$work/run.sh" <<'INNER'
set -u
demo=$1 here=$2 out=$3
"$4" --launch-immediately >/dev/null 2>&1 &
launcher=$!
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$demo" >"$out" 2>"$out.err" &
pid=$!
/usr/bin/python3 "$here/access_atspi.py" "$out"
rc=$?
kill "$pid" "$launcher" 2>/dev/null
wait "$pid" 2>/dev/null
[ $rc -eq 0 ] || { echo "The demo program's errors:"; cat "$out.err"; }
exit $rc
INNER
xvfb-run -a -s '-screen 0 1024x768x24 -nolisten tcp -noreset' \
    dbus-run-session -- bash "$work/run.sh" "$demo" "$here" "$work/clicks.txt" "$launcher"
