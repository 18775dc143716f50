#!/usr/bin/env bash
# Installs what is missing, builds Briefwart and starts it. Without a display (a server, a container) it
# starts Briefwart under a virtual display instead, saves a screenshot of its window a few seconds after
# the start, says where it is, and ends the program.
#
#   tools/run.sh [ARGUMENTS FOR BRIEFWART]
#   tools/run.sh --demo [--https [--untrusted]]
#
# --demo runs Briefwart against a stand-in web-mail service on loopback whose demo accounts are enrolled
# through Linkwart and the add-account dialog; --https adds an account checked over https (tools/demo.sh
# says how).
# BRIEFWART_BUILD_DIR names another build folder; BRIEFWART_NO_BUILD=1 takes what is built there and
# installs and builds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
demo=0
if [ "${1:-}" = --demo ]; then
    demo=1
    shift
fi
build=${BRIEFWART_BUILD_DIR:-$PWD/build}

if [ "${BRIEFWART_NO_BUILD:-0}" != 1 ]; then
    # shellcheck disable=SC2086
    ensure_packages $BRIEFWART_BUILD_PACKAGES xvfb xauth icewm imagemagick x11-utils xdotool
    # The demo's service and, on a virtual display, the reading of the window over the accessibility bus.
    [ $demo = 0 ] || ensure_packages python3 openssl dbus at-spi2-core python3-gi
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIEFWART_BENCH=OFF > /dev/null
    cmake --build "$build" -j "$(nproc)" --target Briefwart Linkwart briefwart_sounds
fi

if [ $demo = 1 ]; then
    exec bash tools/demo.sh "$build/bin" "$@"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$build/bin/Briefwart" "$@"
fi

shot=$build/briefwart-screenshot.png
echo "No display found: starting Briefwart on a virtual display."
xvfb-run -a -s '-screen 0 1024x768x24 -nolisten tcp' bash -c '
    icewm >/dev/null 2>&1 &
    sleep 1
    "$0/bin/Briefwart" "$@" &
    pid=$!
    sleep 5
    # The window of the program itself when the window manager knows it, else the whole screen.
    window=$(xdotool search --onlyvisible --pid $pid 2>/dev/null | tail -n 1)
    import -window "${window:-root}" "'"$shot"'"
    kill $pid
    wait $pid 2>/dev/null || true
' "$build" "$@"
echo "Screenshot of Briefwart's window: $shot"
