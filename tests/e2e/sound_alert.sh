#!/usr/bin/env bash
# The built Briefwart plays its alert sound on a real sound server: a private PulseAudio daemon with
# a null sink whose monitor is recorded. The first check round finds one new mail at a loopback status
# server, the alert plays audio/4.mp3, and the recording holds a sound about as long as that file.
# Then the sound probe ($2) drives the same player: a tone plays to its end while the probe's main
# thread is busy, a second sound replaces the first from its own beginning, and the probe ends at once
# while a sound plays; a copy of the probe in a folder without lib/ fails with "Output device failure".
# A process that opened the audio output ends without the exit handlers, in which Qt Multimedia's
# teardown races its own event thread and now and then aborts the process.
# Usage: sound_alert.sh PROGRAM_DIR SOUND_PROBE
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
trap 'end_children; end_null_sink; rm -rf "$work"' EXIT
unset DISPLAY
export QT_QPA_PLATFORM=offscreen
start_null_sink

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

start_recording "$work/out.wav"
"$work/program/Briefwart" &
program=$!
sleep 4
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
stop_recording 0.3

[ -s "$work/requests.log" ] || fail "Briefwart asked the status server nothing"
grep -q ' GET /notify?action=notify2&user=anna&pass=geheim -> 200 status 1$' "$work/requests.log" \
    || fail "unexpected request: $(head -1 "$work/requests.log")"

heard_as_long_as "$work/out.wav" "$work/program/audio/4.mp3"
echo "ok: the alert sound was played on the default output"

# The probe runs from the program folder, as Briefwart does, and finds the audio module in lib/ there.
cp "$2" "$work/program/"
probe=$work/program/$(basename "$2")
timeline=$(dirname "$0")/tone_timeline.py
# Tones made here: sox writes the wave, lame encodes it as the player's files are.
make_tone()
{
    local name=$1
    shift
    sox -n -r 44100 -c 1 -b 16 "$work/$name.wav" "$@"
    lame --quiet "$work/$name.wav" "$work/$name.mp3"
}
make_tone long synth 6 sine 440 gain -6
make_tone first synth 3 sine 440 gain -6
sox -n -r 44100 -c 1 -b 16 "$work/head.wav" synth 0.5 sine 660 gain -6
sox -n -r 44100 -c 1 -b 16 "$work/tail.wav" synth 1.5 sine 880 gain -6
sox "$work/head.wav" "$work/tail.wav" "$work/second.wav"
lame --quiet "$work/second.wav" "$work/second.mp3"

# Runs the probe with the steps given, fails the test when it fails, and checks that it ended without
# the exit handlers once it had played.
probe_run()
{
    "$probe" "$@" >"$work/probe.log" 2>&1 || { cat "$work/probe.log"; fail "the probe failed: $*"; }
    cat "$work/probe.log"
    if grep -qx 'exit handlers ran' "$work/probe.log"; then
        fail "the exit handlers ran after the audio output was opened"
    fi
}

# Records what the probe plays with the steps given ($4...) into the file $1 and compares it with the
# timeline $2 (tone_timeline.py); $3 says what went wrong. The probe itself must succeed every time. The
# monitor of the null sink records only once sound flows, and after a stream has been stopped it loses the
# first tens of milliseconds of the next one, whichever client plays (paplay alike); so a run that does
# not match is made again, up to three times, and a player that plays wrongly fails all three.
heard_as()
{
    local file=$1 expected=$2 what=$3 attempt
    shift 3
    for attempt in 1 2 3; do
        start_recording "$file"
        probe_run "$@"
        stop_recording 0.3
        python3 "$timeline" "$file" "$expected" && return 0
        echo "attempt $attempt: $what"
    done
    fail "$what"
}

# The main thread is busy for 4 of the tone's 6 seconds: the tone is heard whole. The probe waits well
# past the tone's end, which a loaded machine may delay, before it ends.
heard_as "$work/busy.wav" 440:6.0:0.15 "the tone was not heard whole while the thread was busy" \
    play "$work/long.mp3" block 4000 run 4500

# A second sound after one second stops the first and plays from its own beginning: its 660 Hz half
# second is heard in full, then its 880 Hz part, again while the main thread is busy.
# The first stream of a process on the null sink is heard with a varying delay of up to a second, so
# how much of the first sound is heard before the second replaces it varies, down to nothing.
heard_as "$work/restart.wav" '440?:0.5:0.5,660:0.5,880:1.5' \
    "the second sound did not replace the first from its beginning" \
    play "$work/first.mp3" run 1000 play "$work/second.mp3" block 1500 run 2000

# Quitting while a sound plays ends the player at once and the program cleanly.
rc=0
timeout 10 "$probe" play "$work/long.mp3" run 300 >"$work/quit.log" || rc=$?
cat "$work/quit.log"
[ "$rc" -eq 0 ] || fail "the probe ended with $rc when it quit while a sound played"
ended=$(sed -n 's/^player ended in \([0-9]*\) ms$/\1/p' "$work/quit.log")
if [ -z "$ended" ] || [ "$ended" -ge 1000 ]; then
    fail "ending the player while a sound played took too long"
fi
grep -qx 'exit handlers ran' "$work/quit.log" && fail "the exit handlers ran after the audio output was opened"
echo "ok: the player plays on its own thread and restarts and quits cleanly"

# Ending just as a sound ends: the server reports the output's change of state while the process ends.
# This aborted one process in a few dozen when Qt Multimedia's exit handler ran.
sox -n -r 44100 -c 1 -b 16 "$work/short.wav" synth 0.3 sine 440 gain -6
lame --quiet "$work/short.wav" "$work/short.mp3"
for _ in $(seq 1 10); do
    probe_run play "$work/short.mp3" run 300
done
# Without the audio module in lib/ of its folder a sound fails with the player's message, as one
# without an audio device does.
mkdir "$work/bare"
cp "$probe" "$work/bare/"
rc=0
"$work/bare/$(basename "$probe")" play "$work/short.mp3" >"$work/bare.log" 2>&1 || rc=$?
cat "$work/bare.log"
[ "$rc" -eq 2 ] || fail "a sound without the audio module ended the probe with $rc, not 2"
grep -qx "play $work/short.mp3: Output device failure" "$work/bare.log" \
    || fail "a sound without the audio module did not fail with \"Output device failure\""
echo "ok: without the audio module a sound fails with \"Output device failure\""
# A process that never opened the output ends as usual.
"$probe" run 10 >"$work/plain.log"
grep -qx 'exit handlers ran' "$work/plain.log" || fail "the exit handlers did not run without a sound"
echo "ok: a process that played ends without the audio library's teardown"
