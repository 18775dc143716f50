#!/usr/bin/env bash
# The built Briefwart on a virtual display with a window manager: started without config.ini and with
# arguments that do not select a mode, it shows its main window after the first round, ends with exit
# code 0 when the window is closed, and has written nothing.
set -euo pipefail
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/program" "$work/home"
cp "$bin/Briefwart" "$work/program/"
[ -d "$bin/audio" ] && cp -r "$bin/audio" "$work/program/"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/home

cat > "$work/run.sh" <<'INNER'
set -u
program=$1
# Every child ends before the display goes and the work folder is removed.
trap 'kill $(jobs -p) 2>/dev/null; wait' EXIT
fail() { echo "FAIL: $*"; exit 1; }
icewm >/dev/null 2>&1 &
sleep 1
for args in "" "/TRAY" "addaccount one two" "-tray"; do
    # shellcheck disable=SC2086
    "$program/Briefwart" $args &
    pid=$!
    wid=""
    for _ in $(seq 1 100); do
        wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)
        [ -n "$wid" ] && break
        kill -0 "$pid" 2>/dev/null || fail "Briefwart '$args' ended before showing its window"
        sleep 0.1
    done
    [ -n "$wid" ] || fail "no window for arguments '$args'"
    name=$(xdotool getwindowname "$wid")
    [ "$name" = "Briefwart" ] || fail "window caption is '$name'"
    geometry=$(xwininfo -id "$wid" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
    [ "$geometry" = "703x546" ] || fail "client area is $geometry, not 703x546"
    xdotool windowactivate --sync "$wid" key --clearmodifiers alt+F4
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "Briefwart '$args' did not end when its window closed"; }
    wait "$pid"; rc=$?
    [ "$rc" = 0 ] || fail "exit code $rc for arguments '$args'"
    echo "ok: '$args' shows the window and ends with 0"
done
[ ! -e "$program/config.ini" ] || fail "config.ini was written"
echo "ok: nothing written"
INNER
xvfb-run -a -s '-screen 0 1024x768x24 -nolisten tcp' bash "$work/run.sh" "$work/program"
