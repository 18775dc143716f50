#!/usr/bin/env bash
# The built Briefwart plays its alert sound on a real sound server: a private PulseAudio daemon with
# a null sink whose monitor is recorded. The first check round finds one new mail at a loopback status
# server, the alert plays audio/4.mp3, and the recording holds a sound about as long as that file.
# Exit code 77 (skipped) only where no PulseAudio daemon can start.
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
need_tools pulseaudio pactl parecord
for tool in sox soxi lame python3; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

make_work
copy_program "$1"
# The daemon and the children write into $work until they are gone: "pulseaudio -k" only asks the
# daemon to end, so wait for its process before the folder is removed.
cleanup()
{
    end_children
    local daemon
    daemon=$(cat "$work/runtime/pulse/pid" 2>/dev/null || true)
    pulseaudio -k 2>/dev/null || true
    [ -z "$daemon" ] || await "! kill -0 $daemon 2>/dev/null" || true
    rm -rf "$work"
}
trap cleanup EXIT
unset PULSE_SERVER DISPLAY
export QT_QPA_PLATFORM=offscreen

pulseaudio -D -n --exit-idle-time=-1 --use-pid-file=yes --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=t_null" >"$work/pulse.log" 2>&1 \
    || skip "no PulseAudio daemon can start here: $(tail -1 "$work/pulse.log")"
await 'pactl info >/dev/null 2>&1' 50 || skip "the PulseAudio daemon does not answer"
pactl set-default-sink t_null

# The demo service on loopback, reporting one new mail to every request.
start_fixed_service 1

cat > "$work/program/config.ini" <<INI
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

parecord --device=t_null.monitor --file-format=wav --channels=1 --rate=44100 "$work/out.wav" &
recorder=$!
sleep 0.5
"$work/program/Briefwart" &
program=$!
sleep 4
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
sleep 0.3
kill -INT "$recorder" 2>/dev/null || true
wait "$recorder" 2>/dev/null || true

[ -s "$work/requests.log" ] || fail "Briefwart asked the status server nothing"
grep -q ' GET /notify?action=notify2&user=anna&pass=geheim -> 200 status 1$' "$work/requests.log" \
    || fail "unexpected request: $(head -1 "$work/requests.log")"

rms=$(sox "$work/out.wav" -n stat 2>&1 | awk '/RMS +amplitude/{print $3}')
echo "recording: $(soxi -D "$work/out.wav") s, RMS amplitude $rms"
python3 -c "import sys; sys.exit(0 if float('$rms') > 0.005 else 1)" || fail "the recording is silent"

# Compare the heard part, without the leading and trailing silence, with the same part of the file.
lame --quiet --decode "$work/program/audio/4.mp3" "$work/reference.wav"
trim=(silence 1 0.01 1% reverse silence 1 0.01 1% reverse)
sox "$work/out.wav" "$work/heard.wav" remix 1 "${trim[@]}"
sox "$work/reference.wav" "$work/expected.wav" remix 1 "${trim[@]}"
heard=$(soxi -D "$work/heard.wav")
expected=$(soxi -D "$work/expected.wav")
echo "heard $heard s of sound, the file holds $expected s"
python3 -c "import sys; sys.exit(0 if abs($heard - $expected) < 0.25 else 1)" \
    || fail "heard $heard s, expected about $expected s"
echo "ok: the alert sound was played on the default output"
