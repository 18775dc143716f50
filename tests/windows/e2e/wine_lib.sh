# shellcheck shell=bash
# Shared by the end-to-end scripts of the Windows build: the deployed program folder under wine, in a wine
# prefix of the test's own in its work folder, on a virtual display. Source it, in the outer script and in
# the one it runs on the virtual display; it brings tests/e2e/lib.sh along and defines functions only.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../e2e/lib.sh"
WINE_E2E_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wine_lib.sh
export WINE_E2E_LIB

# The start of each test: skips it unless the tools named after the program folder $1 are installed,
# makes the work folder and copies the folder into it with a wine prefix (wine_program_folder).
wine_e2e_start()
{
    local folder=$1
    shift
    need_tools xvfb-run Xvfb icewm xdotool xwininfo "$@"
    make_work
    wine_program_folder "$folder"
}

# The first step of a script on the virtual display (run_on_display "$work/run.sh" "$work" "$wine"): sets
# work and wine from its arguments and starts the window manager (icewm, which hosts a tray).
on_wine_display()
{
    on_display
    work=$1 wine=$2
    icewm >/dev/null 2>&1 &
}

# Copies the deployed program folder $1 into $work/program, and makes the wine prefix $work/wine without a
# display (so that nothing of its set-up shows). The prefix's server lingers a few seconds after the
# set-up, and a program started on a display meanwhile would get no window driver: it is waited for.
wine_program_folder()
{
    [ -x "$1/Briefwart.exe" ] || fail "no deployed program folder at $1"
    cp -r "$1/." "$work/program/"
    export WINEPREFIX=$work/wine WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # The prefix's server makes its socket folder in TMPDIR and leaves it behind: it goes with the work
    # folder.
    export TMPDIR=$work/tmp
    mkdir -p "$TMPDIR"
    # The test programs' own search path for the build's DLLs would hide a DLL missing from the folder.
    unset WINEPATH QT_QPA_PLATFORM QT_PLUGIN_PATH
    wine=$(command -v /usr/lib/wine/wine64 || command -v wine64 || command -v wine) || skip "wine is not installed"
    DISPLAY='' "$wine" wineboot -i </dev/null >"$work/wineboot.log" 2>&1 || fail "wineboot: $(tail -3 "$work/wineboot.log")"
    wineserver -w
    # The stand-ins and the prefix's server outlive the test unless they are ended with the work folder.
    trap 'end_children; wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; rm -rf "$work"' EXIT
}

# The Windows path of the file $1 in the work folder (drive Z: is the root).
windows_path() { printf 'Z:%s\n' "${1//\//\\}"; }

# On the virtual display: the largest visible window named exactly $1 (decimal id), waiting up to $2 tenths
# of a second (30 s by default).
await_named_window()
{
    local found=""
    for _ in $(seq 1 "${2:-300}"); do
        found=$(for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
            echo "$(xwininfo -id "$w" | awk '/Width:/ { print $2 }') $w"
        done | sort -n | tail -1 | cut -d' ' -f2)
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.1
    done
    return 1
}

# What the window $1 shows, as text: its picture taken from the display ($work/$2.png), enlarged four
# times (the forms' 11-pixel fonts are too small for the recogniser as they are) and read by OCR as
# scattered words, the way a form places them. Also writes the words with their places to $work/$2.tsv
# (tesseract's table, at the enlarged scale) and the text to $work/$2.txt.
window_text()
{
    import -window "$1" "$work/$2.png"
    # For a look at what was read: BRIEFWART_E2E_PICTURES names a folder that keeps the pictures.
    [ -z "${BRIEFWART_E2E_PICTURES:-}" ] || cp "$work/$2.png" "$BRIEFWART_E2E_PICTURES/"
    convert "$work/$2.png" -filter Lanczos -resize 400% "$work/$2-large.png"
    tesseract "$work/$2-large.png" "$work/$2" -l deu --psm 11 tsv >/dev/null 2>&1
    tesseract "$work/$2-large.png" - -l deu --psm 11 2>/dev/null | tee "$work/$2.txt"
}

# Fails with the message $1; keeps a picture of the whole screen where BRIEFWART_E2E_PICTURES says.
fail_on_screen()
{
    [ -z "${BRIEFWART_E2E_PICTURES:-}" ] || import -window root "$BRIEFWART_E2E_PICTURES/screen.png"
    fail "$1"
}

# The centre of the first word $2 in the OCR table of the picture $1 (window_text), as "X Y" in the
# window's own pixels.
word_centre()
{
    awk -F'\t' -v word="$2" '$12 == word { printf "%d %d\n", ($7 + $9 / 2) / 4, ($8 + $10 / 2) / 4; exit }' \
        "$work/$1.tsv"
}

# The number shown to the right of the word $2 on its line of the picture $1 (window_text): the report
# list's count beside an account. The recogniser drops a lone digit among scattered words, so the strip
# right of the word is read again on its own, as one line of digits.
number_right_of()
{
    local at x y width
    at=$(awk -F'\t' -v word="$2" '$12 == word { printf "%d %d\n", ($7 + $9) / 4 + 4, ($8 + $10 / 2) / 4; exit }' \
        "$work/$1.tsv")
    [ -n "$at" ] || return 1
    read -r x y <<<"$at"
    width=$(identify -format '%w' "$work/$1.png")
    # Up to the list's right edge, short of the window's frame.
    convert "$work/$1.png" -crop "$((width - 12 - x))x16+$x+$((y - 8))" +repage -colorspace Gray -scale 600% \
        -bordercolor white -border 30 "$work/$1-$2.png"
    tesseract "$work/$1-$2.png" - --psm 7 -c tessedit_char_whitelist=0123456789 2>/dev/null | tr -d '[:space:]'
}

# Starts a demo web-mail service answering every request with the count $1, logging to $work/$2.log; sets
# port to its port on 127.0.0.1.
start_counting_service()
{
    /usr/bin/python3 "$E2E_TOOLS/demo_service.py" --port 0 --fixed "$1" --state "$work/$2.state" \
        --log "$work/$2.log" &
    await "[ -s '$work/$2.state' ]" 100 || fail "the demo service did not start"
    port=$(sed -n 's/^http=//p' "$work/$2.state")
}

# The program folder's config.ini with two accounts, anna and bert, on stand-ins of their own that report 3
# and 4 new mails (logs $work/anna.log, $work/bert.log); no alert window, no sound.
two_accounts_with_mail()
{
    local anna bert
    start_counting_service 3 anna
    anna=$port
    start_counting_service 4 bert
    bert=$port
    cat >"$work/program/config.ini" <<INI
[aktion]
showwindow=0
playsound=0
[interval]
interval=10
[accounts]
count=1
acc0_user=anna
acc0_pass=geheim
acc0_url=http://127.0.0.1:$anna/notify
acc1_user=bert
acc1_pass=geheim
acc1_url=http://127.0.0.1:$bert/notify
INI
}

# On the virtual display: reads the window $1 (window_text, picture $2) until its text holds the pattern
# $3, up to $4 times half a second apart (20 by default); prints the last text read, each line marked.
# Fails when the pattern never shows.
await_text()
{
    local text=""
    for _ in $(seq 1 "${4:-20}"); do
        text=$(window_text "$1" "$2")
        grep -q "$3" <<<"$text" && break
        sleep 0.5
    done
    echo "$text" | sed 's/^/  read: /'
    grep -q "$3" <<<"$text" || fail "the window does not show \"$3\""
}
