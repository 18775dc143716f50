# Reads a recording (mono, 16-bit WAV) as a timeline of tones and compares it with the expected one.
# Usage: tone_timeline.py WAV FREQ[?]:SECONDS[:TOLERANCE][,FREQ[?]:SECONDS[:TOLERANCE]...]
# The recording is cut into 20 ms windows; a window is silent below an RMS of 1% of full scale, else it
# is named after the expected frequency nearest to its zero-crossing rate (within 8%), else "other".
# Runs of equal windows make the timeline. Leading and trailing silence is dropped, and so is a run of
# a single window: that is where a tone begins or ends, or one stream gives way to the next. A silence
# of up to 0.1 s inside a tone, the sound server falling behind on a loaded machine for a moment, is
# dropped too; it does not count as heard. The timeline must hold the expected tones, in order, each
# heard as long as expected within its tolerance (0.1 s unless given), with nothing between them; a
# tone marked with "?" may be missing.
import sys
import wave
from array import array

WINDOW = 0.02
SHORT_GAP = 5


def windows(path):
    with wave.open(path, "rb") as wav:
        if wav.getnchannels() != 1 or wav.getsampwidth() != 2:
            sys.exit("%s: not mono 16-bit" % path)
        rate = wav.getframerate()
        samples = array("h", wav.readframes(wav.getnframes()))
    if sys.byteorder != "little":
        samples.byteswap()
    size = int(rate * WINDOW)
    for start in range(0, len(samples) - size + 1, size):
        chunk = samples[start:start + size]
        rms = (sum(s * s for s in chunk) / size) ** 0.5 / 32768
        crossings = sum(1 for a, b in zip(chunk, chunk[1:]) if (a < 0) != (b < 0))
        yield rms, crossings / 2 / WINDOW


def name(rms, freq, expected):
    if rms < 0.01:
        return "silence"
    nearest = min(expected, key=lambda f: abs(f - freq))
    return str(nearest) if abs(nearest - freq) <= 0.08 * nearest else "other"


def merge(runs):
    merged = []
    for label, count in runs:
        if merged and merged[-1][0] == label:
            merged[-1][1] += count
        else:
            merged.append([label, count])
    return merged


def timeline(path, expected):
    runs = merge([name(rms, freq, expected), 1] for rms, freq in windows(path))
    runs = merge(run for run in runs if run[1] > 1)
    while runs and runs[0][0] == "silence":
        runs.pop(0)
    while runs and runs[-1][0] == "silence":
        runs.pop()
    runs = merge(run for i, run in enumerate(runs)
                 if not (run[0] == "silence" and run[1] <= SHORT_GAP and runs[i - 1][0] == runs[i + 1][0]))
    return [(label, count * WINDOW) for label, count in runs]


def main():
    path, wanted = sys.argv[1], sys.argv[2]
    expected = []
    for part in wanted.split(","):
        fields = part.split(":")
        expected.append((int(fields[0].rstrip("?")), float(fields[1]),
                         float(fields[2]) if len(fields) > 2 else 0.1, fields[0].endswith("?")))
    heard = timeline(path, [tone[0] for tone in expected])
    print("heard: " + ", ".join("%s Hz %.2f s" % run for run in heard))
    print("expected: " + ", ".join("%d Hz %.2f s (within %.2f s)%s" % (f, s, t, ", may be missing" if o else "")
                                   for f, s, t, o in expected))
    for freq, length, tolerance, optional in expected:
        if heard and heard[0][0] == str(freq):
            if abs(heard.pop(0)[1] - length) > tolerance:
                sys.exit(1)
        elif not optional:
            sys.exit(1)
    sys.exit(1 if heard else 0)


main()
