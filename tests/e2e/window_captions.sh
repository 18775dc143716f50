#!/usr/bin/env bash
# The built Briefwart on a virtual display with a window manager: the captions the window manager shows
# are the windows' own ("Briefwart", "Info", "Übernehmen"), with nothing appended, and the about box
# opened from the task pane has its design size and closes with Enter.
set -euo pipefail
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/program" "$work/home"
cp "$bin/Briefwart" "$work/program/"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/home
chmod 700 "$work/home"
# No check round reaches anything: no accounts, and no clock synchronisation.
printf '[time]\nsynctime=0\n' >"$work/program/config.ini"

cat >"$work/run.sh" <<'INNER'
set -u
program=$1
fail() { echo "FAIL: $*"; exit 1; }
# The visible windows of the process, one "id caption" line each.
windows() { for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do echo "$w $(xdotool getwindowname "$w")"; done; }
wait_for() {
    local pid=$1 caption=$2 line
    for _ in $(seq 1 100); do
        line=$(windows "$pid" | awk -v c="$caption" '{id=$1; $1=""; if (substr($0, 2) == c) {print id; exit}}')
        [ -n "$line" ] && { echo "$line"; return 0; }
        sleep 0.1
    done
    echo "FAIL: no window captioned '$caption'; the process shows:" >&2
    windows "$pid" >&2
    return 1
}
icewm >/dev/null 2>&1 &
sleep 1
cd "$program"
"$program/Briefwart" &
pid=$!
main=$(wait_for "$pid" "Briefwart") || exit 1
echo "ok: main window captioned 'Briefwart'"

# "Info" in the task pane: third group, third item (client coordinates below the 23-pixel menu bar).
xdotool mousemove --window "$main" 60 311 sleep 0.2 click 1
about=$(wait_for "$pid" "Info") || exit 1
size=$(xwininfo -id "$about" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
[ "$size" = "273x167" ] || fail "about box client area is $size"
echo "ok: about box captioned 'Info', 273x167"
xdotool windowactivate --sync "$about" key --clearmodifiers Return
sleep 0.5
windows "$pid" | grep -q ' Info$' && fail "Enter did not close the about box"
echo "ok: Enter closes the about box"

# "Einstellungen", then "Übernehmen": the confirmation box keeps its own caption.
xdotool mousemove --window "$main" 60 271 sleep 0.2 click 1
sleep 0.5
xdotool mousemove --window "$main" 458 523 sleep 0.2 click 1
box=$(wait_for "$pid" "Übernehmen") || exit 1
echo "ok: confirmation captioned 'Übernehmen'"
xdotool windowactivate --sync "$box" key --clearmodifiers Return
sleep 0.3
xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "Briefwart did not end"; }
wait "$pid" || fail "exit code $?"
grep -q '^interval=3$' "$program/config.ini" || fail "the apply did not write the settings page"
echo "ok: closed"
INNER
xvfb-run -a -s '-screen 0 1024x768x24 -nolisten tcp' bash "$work/run.sh" "$work/program"
