#!/usr/bin/env bash
# Takes the pictures of docs/screenshots/: the five pages of the main window, the about box, the
# add-account dialog, an open menu, a task pane hint, the file dialog and the apply confirmation, each as
# the window manager frames it, on a private virtual display.
#
#   tools/screenshots.sh [build-dir]
#
# Without a build dir it builds the program into build/. The program runs from a temporary program folder
# with its own config.ini; its two sample accounts are enrolled through the program's own add-account
# dialog, so their passwords are stored protected as always. The accounts point at 127.0.0.1 on a closed
# port, so the check round at start fails at once; the time server is 127.0.0.1 too, and its first
# synchronisation would come five minutes after the start, long after the run (bounded to three minutes)
# has ended. Nothing leaves the machine.
# HOME and XDG_CONFIG_HOME point into the temporary folder, so the per-user password key and anything the
# window manager writes stay there too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = "--inside" ]; then
    shift
    program=$1 out=$2 port=$3
    fail() {
        echo "screenshots: $*" >&2
        exit 1
    }

    # The first visible window of a process whose caption is exactly the given text.
    window_of() {
        local pid=$1 caption=$2 wid
        for _ in $(seq 1 150); do
            for wid in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
                [ "$(xdotool getwindowname "$wid" 2>/dev/null)" = "$caption" ] && {
                    echo "$wid"
                    return 0
                }
            done
            kill -0 "$pid" 2>/dev/null || fail "the program ended before showing '$caption'"
            sleep 0.1
        done
        fail "no window '$caption'"
    }

    # Saves a window with its frame, once its contents have settled.
    shoot() {
        local wid=$1 name=$2
        xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
        # Away from the task pane: no item is drawn hot in the picture.
        xdotool mousemove 1000 760
        sleep 0.7
        grab "$wid" "$name"
    }

    # The screen's pixels inside the window's frame, so that a menu open over the window shows too.
    grab() {
        local wid=$1 name=$2 frame=$1 parent root geometry
        # The window manager's frame is the ancestor that is a child of the root window.
        root=$(xwininfo -root | awk '/Window id:/{print $4}')
        while parent=$(xwininfo -tree -id "$frame" | awk '/Parent window id:/{print $4}') &&
            [ -n "$parent" ] && [ "$parent" != "$root" ]; do
            frame=$parent
        done
        geometry=$(xwininfo -id "$frame" |
            awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF}
                 /Height:/{h=$NF} END{print w "x" h "+" x "+" y}')
        import -window root -crop "$geometry" +repage "$out/$name.png"
        echo "saved $out/$name.png"
    }

    wait_end() {
        local pid=$1
        for _ in $(seq 1 100); do
            kill -0 "$pid" 2>/dev/null || {
                wait "$pid" || true
                return 0
            }
            sleep 0.1
        done
        kill "$pid"
        fail "the program did not end"
    }

    icewm >/dev/null 2>&1 &
    sleep 1

    # Enrolment, as the link handler would start it: user name, tab, password, tab, service address.
    enrol() {
        local user=$1 pass=$2 picture=${3:-} payload pid wid box
        payload=$(printf '%s\t%s\t%s' "$user" "$pass" "http://127.0.0.1:$port/notify.php" | base64 -w0)
        "$program/Briefwart" addaccount "$payload" &
        pid=$!
        wid=$(window_of "$pid" "Account hinzufügen")
        [ -n "$picture" ] && shoot "$wid" "$picture"
        # "Ja" has the focus; the confirmation box that follows is closed with Enter as well.
        xdotool windowactivate --sync "$wid" key --clearmodifiers Return
        sleep 0.5
        box=$(window_of "$pid" "Account hinzufügen")
        xdotool windowactivate --sync "$box" key --clearmodifiers Return
        wait_end "$pid"
    }
    enrol "anna.muster" "Sommer2026" add-account-dialog
    enrol "info@mueller-bau" "Fenster#Tuer7"
    grep -q '^acc1_user=info@mueller-bau$' "$program/config.ini" || fail "the second account was not stored"

    # The file dialog opens in the working folder: a music folder of the sample user.
    mkdir -p "$HOME/Musik"
    cp "$program/audio/4.mp3" "$HOME/Musik/Klingelton.mp3"
    cp "$program/audio/1.mp3" "$HOME/Musik/Gong.mp3"
    touch -d '2026-03-02 09:30' "$HOME/Musik"/*.mp3
    cd "$HOME/Musik"
    "$program/Briefwart" &
    pid=$!
    wid=$(window_of "$pid" "Briefwart")

    # Task pane items, in client coordinates: the pane starts below the 23-pixel menu bar, its items
    # stand 20 pixels apart in groups that begin at 8 and take 32 pixels of header each.
    click_item() {
        xdotool mousemove --window "$wid" 60 $((23 + $1)) sleep 0.2 click 1
        sleep 0.5
    }
    shoot "$wid" page-welcome
    # A task pane item under the pointer: underlined, with its hint.
    xdotool mousemove --window "$wid" 70 79
    sleep 1.5
    grab "$wid" pane-hint
    # The "Optionen" menu, open, with its item images.
    xdotool mousemove --window "$wid" 187 11 sleep 0.2 click 1
    sleep 0.8
    grab "$wid" menu-options
    xdotool key --clearmodifiers Escape
    sleep 0.3
    click_item 152
    shoot "$wid" page-accounts
    click_item 172
    shoot "$wid" page-add
    click_item 248
    shoot "$wid" page-settings
    # Qt's own dialogs in German: the file dialog of the "..." button and the apply confirmation.
    xdotool mousemove --window "$wid" 650 290 sleep 0.2 click 1
    shoot "$(window_of "$pid" "Öffnen")" dialog-browse
    xdotool key --clearmodifiers Escape
    sleep 0.3
    xdotool mousemove --window "$wid" 458 523 sleep 0.2 click 1
    shoot "$(window_of "$pid" "Übernehmen")" box-apply
    xdotool key --clearmodifiers Return
    sleep 0.3
    click_item 268
    shoot "$wid" page-time
    click_item 288
    shoot "$(window_of "$pid" "Info")" about-box
    xdotool key --clearmodifiers Return
    sleep 0.3
    xdotool windowactivate --sync "$wid" key --clearmodifiers alt+F4
    wait_end "$pid"
    exit 0
fi

source "$root/tools/packages.sh"
ensure_packages xvfb xauth icewm xdotool x11-utils imagemagick

build=${1:-}
if [ -z "$build" ]; then
    # shellcheck disable=SC2086
    ensure_packages $BRIEFWART_BUILD_PACKAGES
    build=$root/build
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j "$(nproc)" --target Briefwart
fi
[ -x "$build/bin/Briefwart" ] || {
    echo "screenshots: no $build/bin/Briefwart" >&2
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/program" "$work/home/.config" "$work/shots"
cp "$build/bin/Briefwart" "$work/program/"
cp -r "$root/audio" "$build/bin/lib" "$work/program/"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/home
# No session bus: the desktop's tray, keyring and notification services would change the pictures. An
# address that leads nowhere rather than none, with which the bus library would launch a bus of its own.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/home/no-session-bus
chmod 700 "$work/home"

# A loopback port that nothing listens on: a connection to it is refused. The same one each time where
# it is free, so that the pictures only change when the program does.
port=""
for candidate in 49999 $(shuf -i 20000-60000 -n 20); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
        port=$candidate
        break
    fi
done
[ -n "$port" ] || {
    echo "screenshots: no closed loopback port found" >&2
    exit 1
}

cat >"$work/program/config.ini" <<INI
[proxy]
useproxy=0
server=127.0.0.1
port=3128
[aktion]
showwindow=1
playsound=1
ownsound=0
ownsound_src=
listsound=4
[interval]
interval=5
[time]
synctime=1
server=127.0.0.1
port=37
INI

timeout 180 xvfb-run -a -s '-screen 0 1024x768x24 -nolisten tcp' \
    bash "$root/tools/screenshots.sh" --inside "$work/program" "$work/shots" "$port"
mkdir -p "$root/docs/screenshots"
cp "$work"/shots/*.png "$root/docs/screenshots/"
echo "screenshots in $root/docs/screenshots"
