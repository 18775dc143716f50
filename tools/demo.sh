#!/usr/bin/env bash
# Briefwart against the demo web-mail service on loopback (tools/demo_service.py), the way a user meets
# it: the service's settings page offers one enrolment link per demo account, Linkwart takes each link
# and starts Briefwart's add-account dialog, and Briefwart then checks the accounts every minute.
# tools/run.sh --demo builds what is missing and comes here.
#
#   tools/demo.sh PROGRAM-FOLDER [--https [--untrusted]]
#
# PROGRAM-FOLDER holds the built Briefwart, Linkwart and audio/ (build/bin). They are copied into a
# temporary program folder with its own config.ini (check every minute, no clock synchronisation, on new
# mail show the window and play a list sound); neither the config.ini of the build nor an installed one
# is read or changed, and the key that protects the stored passwords stays in the temporary folder too.
# With a display the user answers each dialog and watches; Briefwart runs until its window is closed.
# There it runs in the user's desktop session: where that session runs a keyring, the key lives in the
# keyring, as an installed Briefwart's does (an existing one is used, else one is added).
# Without one everything runs on a virtual display: the dialogs are confirmed with the keyboard, the
# window is read over the accessibility bus until its summary line reports new mail, a screenshot is
# saved (BRIEFWART_DEMO_SHOT, default build/briefwart-demo.png beside the program folder) and the demo
# ends. Every process it started ends with it, also on Ctrl+C.
# Python is Debian's own, /usr/bin/python3, which python3-gi belongs to.
# --https adds a third account, checked over https: the service makes a certificate for the run, and the
# demo's Briefwart, and no other process, trusts it through SSL_CERT_FILE. With --untrusted that Briefwart
# gets no certificate but the system's own, so it does not trust the service: the round ends quietly at the
# https account, which gets no row, and no summary line is written. Without a display the demo then waits
# for the first round's rows instead of a summary line.
# BRIEFWART_DEMO_PORT: the service's port (default 8025; when it is taken, a free one).
# BRIEFWART_DEMO_PERIOD: seconds between two new mails (default 30).
set -euo pipefail
# shellcheck disable=SC2016 # the commands given to await are evaluated there, later
tools=$(cd "$(dirname "$0")" && pwd)

say() { echo "demo: $(date +%T) $*"; }
die() {
    echo "demo: $*" >&2
    exit 1
}

# Polls the command $1 every tenth of a second, up to $2 tenths (ten seconds by default).
await() {
    local i
    for ((i = 0; i < ${2:-100}; i++)); do
        eval "$1" && return 0
        sleep 0.1
    done
    return 1
}

# Whether process $1 runs (a zombie that its new parent has not reaped yet has ended).
alive() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}

# Whether one of the processes $@ runs.
any_alive() {
    local pid
    for pid; do alive "$pid" && return 0; done
    return 1
}

# The running Briefwart processes of the temporary program folder.
briefwart_pids() {
    local p
    # -ef compares the files themselves, and spares a process per entry: there may be thousands.
    for p in /proc/[0-9]*; do
        [ "$p/exe" -ef "$program/Briefwart" ] 2>/dev/null && alive "${p#/proc/}" && echo "${p#/proc/}"
    done
    return 0
}

# Enrols the account of link $1 the way a click on it does: Linkwart starts the add-account dialog of the
# temporary Briefwart. The command $2 answers the dialog, given the process id; this waits, up to $3
# tenths of a second, until the enrolment process has ended.
enrol() {
    local link=$1 answer=$2 pid=""
    say "opening the enrolment link $link"
    "$program/Linkwart" "$link"
    await 'pid=$(briefwart_pids | head -1); [ -n "$pid" ]' 150 || die "Linkwart started no Briefwart"
    "$answer" "$pid"
    await "! alive $pid" "$3" || die "the add-account dialog was not answered in time"
}

# The visible window of process $1 captioned $2, when there is one.
window_of() {
    xdotool search --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null | head -1
}

# The active window, when it belongs to process $1, is captioned $2 and is not window $3.
active_window_of() {
    local w
    w=$(xdotool getactivewindow 2>/dev/null) && [ "$w" != "${3:-none}" ] &&
        [ "$(xdotool getwindowpid "$w" 2>/dev/null)" = "$1" ] &&
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$2" ] && echo "$w"
}

# Answers the add-account dialog of process $1 with Enter ("Ja" is the default button), then the success
# message with Enter. Each gets the key once the window manager has made it the active window: the
# program also owns a hidden window of the same caption, which never becomes active.
answer_with_keys() {
    local pid=$1 dialog="" box=""
    await 'dialog=$(active_window_of "$pid" "Account hinzufügen")' 150 || die "no add-account dialog"
    xdotool key --clearmodifiers Return
    await 'box=$(active_window_of "$pid" "Account hinzufügen" "$dialog")' 100 || die "no success message after Ja"
    xdotool key --clearmodifiers Return
}

answer_by_user() {
    say "answer the dialog \"Account hinzufügen\" (\"Ja\" adds the account)"
}

# The links of the settings page, fetched as a browser would (directly: loopback needs no proxy).
links_of() {
    /usr/bin/python3 - "$1" <<'PY'
import html, re, sys, urllib.request
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
with opener.open(sys.argv[1], timeout=10) as reply:
    page = reply.read(1 << 20).decode('utf-8', 'replace')
for link in re.findall(r'href="(vavurevadedoda://[^"]*)"', page):
    print(html.unescape(link))
PY
}

# Sets trust to the arguments of env that give the demo's Briefwart what it trusts: SSL_CERT_FILE names
# the certificate $1 when one is given; with none, the system's trust store alone counts.
trust_args() {
    trust=(-u SSL_CERT_FILE -u SSL_CERT_DIR)
    [ -z "$1" ] || trust+=("SSL_CERT_FILE=$1")
}

# On the virtual display, inside the private session bus: enrol, run, read, shoot, close. The window is
# read until the summary line reports new mail, or with "round" until the first round's rows are shown.
if [ "${1:-}" = --on-display ]; then
    work=$2 shot=$3 cert=$4 wait_for=$5
    program=$work/program
    touch "$work/display-up"
    trap 'kill $(jobs -p) 2>/dev/null; wait' EXIT
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    icewm >/dev/null 2>&1 &
    # The window manager is up once its check window exists.
    await 'id=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -o "0x[0-9a-f]*$") &&
        xwininfo -id "$id" >/dev/null 2>&1' 150 || die "the window manager did not start"
    mapfile -t links <"$work/links"
    for link in "${links[@]}"; do
        enrol "$link" answer_with_keys 150
    done
    say "accounts enrolled; starting Briefwart"
    # Its messages (a missing sound server, for one) are shown only when the demo fails.
    trust_args "$cert"
    env "${trust[@]}" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program/Briefwart" \
        2>"$work/briefwart.log" &
    pid=$!
    rc=0
    /usr/bin/python3 "$tools/demo_window.py" --timeout 90 --until "$wait_for" >"$work/window.txt" || rc=$?
    echo "Briefwart's window shows:"
    sed 's/^/  /' "$work/window.txt"
    if [ $rc != 0 ]; then
        missing="no new mail reported"
        [ "$wait_for" = report ] || missing="no rows of a check round shown"
        die "$missing in time; Briefwart said: $(cat "$work/briefwart.log")"
    fi
    wid=""
    await 'wid=$(window_of "$pid" Briefwart); [ -n "$wid" ]' 100 || die "the window is not visible"
    import -frame -window "$wid" "$shot"
    xdotool windowactivate --sync "$wid" key --clearmodifiers alt+F4
    await "! kill -0 $pid 2>/dev/null" 100 || die "Briefwart did not end when its window closed"
    exit 0
fi

usage="usage: demo.sh PROGRAM-FOLDER [--https [--untrusted]]"
[ $# -ge 1 ] || die "$usage"
bin=$(cd "$1" && pwd)
shift
https=()
untrusted=0
for arg in "$@"; do
    case $arg in
    --https) https=(--https) ;;
    --untrusted) untrusted=1 ;;
    *) die "unknown option $arg ($usage)" ;;
    esac
done
[ $untrusted = 0 ] || [ ${#https[@]} = 1 ] || die "--untrusted needs --https ($usage)"
for file in Briefwart Linkwart audio/0.mp3 lib/libbriefwart-audio.so; do
    [ -e "$bin/$file" ] || die "no $bin/$file"
done
shot=${BRIEFWART_DEMO_SHOT:-$(dirname "$bin")/briefwart-demo.png}

work=$(mktemp -d)
program=$work/program

# The processes of the demo, as the keys of the array found: the descendants of this shell, and the
# Briefwart processes of the temporary program folder, which Linkwart started and which are nobody's
# children once Linkwart has ended.
find_processes() {
    local -A children=()
    local f line fields pid queue
    found=()
    for f in /proc/[0-9]*/stat; do
        { read -r line <"$f"; } 2>/dev/null || continue
        # After the command name in parentheses: the state, then the parent's id.
        read -ra fields <<<"${line##*) }"
        children[${fields[1]}]+=" ${line%% *}"
    done
    queue=($$)
    while [ ${#queue[@]} -gt 0 ]; do
        for pid in ${children[${queue[0]}]:-}; do
            found[$pid]=1
            queue+=("$pid")
        done
        queue=("${queue[@]:1}")
    done
    for pid in $(briefwart_pids); do found[$pid]=1; done
}

# Ends every process of the demo with TERM, and KILL when one is still there five seconds later. xvfb-run
# is left to end by itself once its command has: it then removes its own files. A second look finds
# what was started while the first one ran.
end_processes() {
    local -A found=()
    local pid first
    for _ in 1 2 3; do
        find_processes
        [ ${#found[@]} -gt 0 ] || break
        first=()
        for pid in "${!found[@]}"; do
            [ "$pid" = "${virtual_display:-none}" ] || first+=("$pid")
        done
        [ ${#first[@]} = 0 ] || kill "${first[@]}" 2>/dev/null || true
        await "! any_alive ${!found[*]}" 50 || kill -KILL "${!found[@]}" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}
cleanup() {
    trap '' INT TERM
    end_processes
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$program" "$work/home/.config" "$work/runtime"
chmod 700 "$work/runtime"
cp "$bin/Briefwart" "$bin/Linkwart" "$program/"
cp -r "$bin/audio" "$bin/lib" "$program/"
# The time server is loopback too, though synchronisation is off.
cat >"$program/config.ini" <<INI
[aktion]
showwindow=1
playsound=1
ownsound=0
listsound=4
[interval]
interval=1
[time]
synctime=0
server=127.0.0.1
port=37
INI
# The password key of the temporary program folder lives in the temporary folder as well.
export XDG_CONFIG_HOME=$work/home/.config

/usr/bin/python3 "$tools/demo_service.py" --port "${BRIEFWART_DEMO_PORT:-8025}" --any-port \
    --period "${BRIEFWART_DEMO_PERIOD:-30}" --state "$work/service" "${https[@]}" &
await '[ -s "$work/service" ]' 150 || die "the demo service did not start"
page=$(sed -n 's/^page=//p' "$work/service")
cert=$(sed -n 's/^cert=//p' "$work/service")
wait_for=report
if [ $untrusted = 1 ]; then
    say "Briefwart gets no certificate for the https account: its check fails, and the round ends there"
    cert="" wait_for=round
fi
say "the demo service's settings page is $page"
links_of "$page" >"$work/links"
[ -s "$work/links" ] || die "the settings page holds no enrolment link"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    mapfile -t links <"$work/links"
    for link in "${links[@]}"; do
        enrol "$link" answer_by_user 6000
    done
    say "Briefwart runs until its window is closed; it checks every minute, the service's log follows"
    trust_args "$cert"
    env "${trust[@]}" "$program/Briefwart" &
    # Waiting in the background keeps Ctrl+C working.
    wait $! || true
    exit 0
fi

say "no display found: running on a virtual display"
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime XDG_CACHE_HOME=$work/home/.cache \
    XDG_DATA_HOME=$work/home/.local/share
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS QT_QPA_PLATFORM
# The private session bus starts no service of its own: no keyring or other desktop service of the machine
# starts for the demo (a keyring would wait for an unlock prompt that nobody answers here), so the key that
# protects the stored passwords stays in the temporary folder. The demo starts the accessibility bus itself.
bash "$tools/bus_config.sh" session "unix:dir=$work/runtime" >"$work/session.conf"
rc=0
# -noreset: the server does not reset each time its last client goes (the accessibility bus launcher goes
# first, and a window manager connecting during such a reset finds no display).
xvfb-run -a -s '-screen 0 1024x768x24 -nolisten tcp -noreset' \
    dbus-run-session --config-file="$work/session.conf" -- \
    bash "$tools/demo.sh" --on-display "$work" "$shot" "$cert" "$wait_for" &
virtual_display=$!
wait $virtual_display || rc=$?
[ -e "$work/display-up" ] || die "the virtual display could not start"
[ $rc = 0 ] || exit $rc
echo "Screenshot of Briefwart's window: $shot"
