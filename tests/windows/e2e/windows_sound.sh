#!/usr/bin/env bash
# Briefwart.exe of the deployed program folder plays its alert sound under wine on a real sound server: a
# private PulseAudio daemon with a null sink whose monitor is recorded, which wine's audio driver plays
# into. The first round finds one new mail at a loopback web-mail stand-in, the alert plays audio\4.mp3
# through Qt Multimedia's WASAPI output (wine's), and the recording holds a sound about as long as the file.
#   windows_sound.sh DEPLOYED-PROGRAM-FOLDER
# Exit code 77 (skipped) only where a tool is missing, no PulseAudio daemon can start or the virtual
# display cannot start.
set -euo pipefail
# shellcheck source=tests/windows/e2e/wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"
wine_e2e_start "$1" pulseaudio pactl parecord sox soxi lame python3
trap 'end_children; wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; end_null_sink; rm -rf "$work"' EXIT
start_null_sink

start_counting_service 1 anna
cat >"$work/program/config.ini" <<INI
[aktion]
showwindow=0
playsound=1
ownsound=0
listsound=4
[interval]
interval=10
[accounts]
count=0
acc0_user=anna
acc0_pass=geheim
acc0_url=http://127.0.0.1:$port/notify
INI

cat >"$work/run.sh" <<'INNER'
set -u
source "$WINE_E2E_LIB"
on_wine_display "$@"
start_recording "$work/out.wav"
"$wine" "$work/program/Briefwart.exe" >"$work/briefwart.log" 2>&1 &
pid=$!
wid=$(await_named_window Briefwart) || fail "no window captioned Briefwart"
# The sound lasts about 2 s; wine's output may start it a little late.
stop_recording 8
xdotool windowactivate --sync "$wid" key --clearmodifiers alt+F4
await "! kill -0 $pid 2>/dev/null" 300 || fail "Briefwart.exe did not end when its window closed"
INNER
run_on_display "$work/run.sh" "$work" "$wine"
grep -q 'GET /notify?action=notify2&user=anna&pass=geheim -> 200 status 1$' "$work/anna.log" \
    || fail "Briefwart.exe did not ask the stand-in: $(cat "$work/anna.log")"
heard_as_long_as "$work/out.wav" "$work/program/audio/4.mp3"
echo "ok: the alert sound was played on the default output"
