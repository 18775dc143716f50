#!/usr/bin/env bash
# Installs what is missing, builds Briefwart and starts it. Without a display (a server, a container) it
# starts Briefwart under a virtual display instead, saves a screenshot of its window a few seconds after
# the start, says where it is, and ends the program.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
# shellcheck disable=SC2086
ensure_packages $BRIEFWART_BUILD_PACKAGES xvfb xauth icewm imagemagick x11-utils xdotool

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIEFWART_BENCH=OFF > /dev/null
cmake --build build -j "$(nproc)" --target Briefwart Linkwart briefwart_sounds

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec build/bin/Briefwart "$@"
fi

shot=$PWD/build/briefwart-screenshot.png
echo "No display found: starting Briefwart on a virtual display."
xvfb-run -a -s '-screen 0 1024x768x24 -nolisten tcp' bash -c '
    icewm >/dev/null 2>&1 &
    sleep 1
    build/bin/Briefwart "$@" &
    pid=$!
    sleep 5
    # The window of the program itself when the window manager knows it, else the whole screen.
    window=$(xdotool search --onlyvisible --pid $pid 2>/dev/null | tail -n 1)
    import -window "${window:-root}" "'"$shot"'"
    kill $pid
    wait $pid 2>/dev/null || true
' _ "$@"
echo "Screenshot of Briefwart's window: $shot"
