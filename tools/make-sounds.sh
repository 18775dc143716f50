#!/bin/sh
# Makes the six alert sounds in audio/ (German speech of the sound list's row captions) and the
# tones (one second mono, 0.3 seconds stereo) that the player tests decode. Needs espeak-ng, lame and sox.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

say() # number voice text
{
    espeak-ng -v "$2" -s 150 -w "$work/$1.wav" "$3"
    lame --quiet -b 64 "$work/$1.wav" "$root/audio/$1.mp3"
}

mkdir -p "$root/audio"
# The rows marked "(2)" are a second take of the row above them, in another voice.
say 0 de "Achtung, Sie haben eine neue E-Mail erhalten!"
say 1 de "Achtung, Sie haben neue E-Mail erhalten!"
say 2 de+f3 "Achtung, Sie haben neue E-Mail erhalten!"
say 3 de "Sie haben neue E-Mail erhalten"
say 4 de "Sie haben Post!"
say 5 de+f3 "Sie haben Post!"

mkdir -p "$root/tests/data"
sox -n -r 44100 -c 1 -b 16 "$work/tone.wav" synth 1.0 sine 440 gain -6
lame --quiet -b 64 "$work/tone.wav" "$root/tests/data/tone-1s-440hz.mp3"
sox -n -r 44100 -c 2 -b 16 "$work/stereo.wav" synth 0.3 sine 440 sine 660 gain -6
lame --quiet -b 64 "$work/stereo.wav" "$root/tests/data/tone-stereo-0.3s.mp3"
