# shellcheck shell=bash
# Shared by the end-to-end scripts, both the outer script and the one it runs on the virtual display.
# Source it; it defines functions only, apart from naming its own path for the inner scripts.
E2E_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lib.sh
export E2E_LIB
E2E_TOOLS=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools" && pwd)
export E2E_TOOLS

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

# Skips the test unless every tool named is installed.
need_tools()
{
    local tool
    for tool in "$@"; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done
}

# Makes the private work folder $work, removed on exit, with home/ and runtime/ (mode 0700), and points
# HOME and the per-user folders there, so nothing is written outside it. Both buses point at sockets that
# do not exist, so the programs reach neither the desktop's own keyring nor the machine's login and network
# managers. The session bus gets such an address rather than none: with no address and a display the bus
# library forks the running program to launch a bus of its own, which would start one on a machine that
# has the launcher, and in a sanitizer build that child can spin for good on an allocator lock that
# another thread held at the fork, leaving the program waiting for its bus before it has made a window.
make_work()
{
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/program" "$work/home" "$work/runtime"
    chmod 700 "$work/runtime"
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/runtime
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/runtime/no-session-bus
    export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/runtime/no-system-bus
}

# Keeps desktop entries and link handler registrations inside $work: an empty XDG_DATA_DIRS keeps the
# system's own handlers out of the lookup, and no desktop session is named.
private_desktop_data()
{
    export XDG_DATA_HOME=$work/home/.local/share XDG_DATA_DIRS=$work/data-dirs
    mkdir -p "$XDG_DATA_DIRS"
    unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
}

# Runs the install script of the sources in $source_dir with the programs built in $build_dir, both set
# by the calling script.
# shellcheck disable=SC2154
install_sh() { BRIEFWART_BUILD_DIR=$build_dir BRIEFWART_NO_BUILD=1 bash "$source_dir/tools/install.sh" "$@"; }

# Copies Briefwart and its sounds from the build's program folder $1 into $work/program.
copy_program()
{
    cp "$1/Briefwart" "$work/program/"
    cp -r "$1/audio" "$1/lib" "$work/program/"
}

# Runs the script $1 with the other arguments on a private virtual display. The script starts with
# on_display. Skips the test when the display never came up; otherwise returns the script's status.
run_on_display()
{
    local rc=0
    E2E_WORK=$work xvfb-run -a -s '-screen 0 1024x768x24 -nolisten tcp -noreset' bash "$@" || rc=$?
    [ -e "$work/display-up" ] || skip "the virtual display could not start (xvfb-run ended with $rc)"
    return "$rc"
}

# The first step of a script on the virtual display: records that the display came up, and makes every
# child (window manager, program, server) end before the display goes and the work folder is removed,
# on the failure paths too.
on_display()
{
    touch "$E2E_WORK/display-up"
    trap end_children EXIT
}

# Ends every child of this shell and waits for them.
end_children()
{
    # shellcheck disable=SC2046 # one process id per word
    kill $(jobs -p) 2>/dev/null || true
    wait
}

# Waits until the command $1 succeeds, up to $2 tenths of a second (thirty seconds by default: a sanitizer
# build on a loaded machine can take more than ten for what takes a second alone). Every caller fails its
# test when the wait runs out, so the bound only decides how long a real fault takes to show.
await()
{
    for _ in $(seq 1 "${2:-300}"); do
        eval "$1" && return 0
        sleep 0.1
    done
    return 1
}

# The enrolment link of "user<TAB>pass<TAB>https://mail.example.org/notify", as the settings page would
# send it, with a final "/".
# shellcheck disable=SC2034 # for the scripts that source this
ENROL_LINK='vavurevadedoda://dXNlcglwYXNzCWh0dHBzOi8vbWFpbC5leGFtcGxlLm9yZy9ub3RpZnk=/'

# On the virtual display: starts the window manager, then opens ENROL_LINK as a browser hands a link on
# (xdg-open), and waits for the process of the program $1 that the link starts; sets pid to it.
# shellcheck disable=SC2034 # pid is for the calling script
open_enrol_link()
{
    # shellcheck disable=SC2034 # read by the command that await evaluates
    local started_program=$1
    icewm > /dev/null 2>&1 &
    sleep 1
    xdg-open "$ENROL_LINK" || fail "xdg-open could not open the link"
    pid=""
    # shellcheck disable=SC2016 # evaluated by await
    await 'pid=$(program_pid "$started_program")' 150 || fail "Linkwart did not start the installed Briefwart"
}

# Confirms the add-account dialog $2 of the process $1 with Enter, acknowledges the success message (the
# process's second window of that caption) with Enter, and waits for the process to end.
confirm_enrolment()
{
    local pid=$1 dialog=$2 box="" w
    xdotool windowactivate --sync "$dialog" key --clearmodifiers Return
    for _ in $(seq 1 100); do
        for w in $(xdotool search --onlyvisible --pid "$pid" 2> /dev/null); do
            [ "$w" != "$dialog" ] && [ "$(window_name "$w")" = "Account hinzufügen" ] && box=$w
        done
        [ -n "$box" ] && break
        sleep 0.1
    done
    [ -n "$box" ] || fail "no success message after Enter"
    xdotool windowactivate --sync "$box" key --clearmodifiers Return
    await_end "$pid" "Briefwart did not end after the confirmation"
}

# The process id of a running program whose executable is $1, read from /proc, since a minimal system may
# lack the process tools.
program_pid()
{
    local p
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/exe" 2>/dev/null)" = "$1" ] && { echo "${p#/proc/}"; return 0; }
    done
    return 1
}

# The client area of the window $1 as WIDTHxHEIGHT.
client_size() { xwininfo -id "$1" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}'; }

# Waits for the process $1 to end; fails with the message $2, ending it, when it does not.
await_end()
{
    await "! kill -0 $1 2>/dev/null" || { kill "$1" 2>/dev/null; fail "$2"; }
}

# Starts the demo web-mail service in the background, answering every request with a status reply of the
# count $1 and logging each request in $work/requests.log (further arguments go to the service); sets
# service to its process id and port to its port on 127.0.0.1.
# shellcheck disable=SC2034 # service and port are for the calling script
start_fixed_service()
{
    local count=$1
    shift
    /usr/bin/python3 "$E2E_TOOLS/demo_service.py" --port 0 --fixed "$count" --state "$work/service" \
        --log "$work/requests.log" "$@" &
    service=$!
    await '[ -s "$work/service" ]' 100 || fail "the demo service did not start"
    port=$(sed -n 's/^http=//p' "$work/service")
}

# The name of the window $1 (_NET_WM_NAME).
window_name() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^[^=]*= "\(.*\)"$/\1/p'; }

# The window that the window $1 stands above (WM_TRANSIENT_FOR), as 0x... like the root's client list.
transient_for() { xprop -id "$1" WM_TRANSIENT_FOR | grep -o '0x[0-9a-f]*$' || true; }

# The window id $1 (decimal, as xdotool prints it) written as the window manager's lists write it.
hex_id() { printf '0x%x\n' "$1"; }

# Whether the window $1 asks to stay off the taskbar.
skips_taskbar() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR; }

# The taskbar entries of the process $1, one "id name" line each: the windows the window manager manages
# (_NET_CLIENT_LIST of the root) that belong to the process (_NET_WM_PID) and do not ask to stay off it.
taskbar_entries()
{
    local w
    for w in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
        xprop -id "$w" _NET_WM_PID 2>/dev/null | grep -q "= $1\$" || continue
        skips_taskbar "$w" && continue
        echo "$w $(window_name "$w")"
    done
}

# The mapped buttons on icewm's own taskbar (its window "TaskPane"): what the user sees there.
taskbar_buttons()
{
    local pane child n=0
    pane=$(xwininfo -root -tree | awk '$2 == "\"TaskPane\":" { print $1; exit }')
    [ -n "$pane" ] || { echo none; return; }
    for child in $(xwininfo -children -id "$pane" | awk '$1 ~ /^0x/ { print $1 }'); do
        xwininfo -id "$child" | grep -q 'Map State: IsViewable' && n=$((n + 1))
    done
    echo "$n"
}

# The first visible window of the process $1 named $2 (decimal id), waiting up to thirty seconds: a
# sanitizer build on a loaded machine can take several times its usual few seconds to show a window.
await_window()
{
    local w found=""
    for _ in $(seq 1 300); do
        for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
            [ "$(window_name "$w")" = "$2" ] && { found=$w; break; }
        done
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.1
    done
    return 1
}

# --- the tray: helpers for scripts on the virtual display ---

# The id of the window manager's window with the name $1, e.g. "SystemTray" or "TaskPane".
wm_window() { xwininfo -root -tree | awk -v name="\"$1\":" '$2 == name { print $1; exit }'; }

# How many windows the window manager's window $1 holds: icons in the tray, buttons on the taskbar.
wm_children()
{
    local id
    id=$(wm_window "$1")
    [ -n "$id" ] || { echo none; return; }
    xwininfo -children -id "$id" | awk '/child(ren)?[:.]$/ { print $1; exit }'
}

# The main window of the process $1: its largest window with the caption "Briefwart".
main_window_of()
{
    local w
    for w in $(xdotool search --pid "$1" --name '^Briefwart$' 2>/dev/null); do
        echo "$(xwininfo -id "$w" | awk '/Width:/ { print $2 }') $w"
    done | sort -n | tail -1 | cut -d' ' -f2
}

# The map state of the window $1 (IsViewable, IsUnMapped) and its WM_STATE (Normal, Iconic).
map_state_of() { xwininfo -id "$1" | awk '/Map State:/ { print $3 }'; }
wm_state_of() { xprop -id "$1" WM_STATE | awk '/window state:/ { print $3 }'; }

# The icon windows of the process $1 that sit in an XEmbed tray host.
tray_icons_of()
{
    local w
    for w in $(xdotool search --pid "$1" 2>/dev/null); do
        xwininfo -children -id "$w" 2>/dev/null | grep -q 'Parent window id: .*"YXTrayEmbedder"' && echo "$w"
    done
}


# --- a private sound server whose output is recorded ---

# Starts a private PulseAudio daemon (its files in $XDG_RUNTIME_DIR/pulse) with the null sink t_null as the
# default output. Skips the test where no daemon can start.
start_null_sink()
{
    unset PULSE_SERVER
    pulseaudio -D -n --exit-idle-time=-1 --use-pid-file=yes --load=module-native-protocol-unix \
        --load="module-null-sink sink_name=t_null" >"$work/pulse.log" 2>&1 \
        || skip "no PulseAudio daemon can start here: $(tail -1 "$work/pulse.log")"
    await 'pactl info >/dev/null 2>&1' 50 || skip "the PulseAudio daemon does not answer"
    pactl set-default-sink t_null
}

# Ends the daemon of start_null_sink and waits for it: "pulseaudio -k" only asks it to end, and it writes
# into $work until it is gone.
end_null_sink()
{
    local daemon
    daemon=$(cat "$work/runtime/pulse/pid" 2>/dev/null || true)
    pulseaudio -k 2>/dev/null || true
    [ -z "$daemon" ] || await "! kill -0 $daemon 2>/dev/null" || true
}

# Records the null sink's monitor of start_null_sink into the file $1 until stop_recording; sets recorder to
# the recorder's process id. A short latency makes the null sink play in small blocks at the pace of the
# clock, rather than seconds ahead of it.
start_recording()
{
    parecord --latency-msec=20 --device=t_null.monitor --file-format=wav --channels=1 --rate=44100 "$1" &
    recorder=$!
    sleep 0.5
}

# Waits $1 seconds, for the sound still to come and the last blocks to reach the file, then ends the
# recording of start_recording.
stop_recording()
{
    sleep "$1"
    kill -INT "$recorder" 2>/dev/null || true
    wait "$recorder" 2>/dev/null || true
}

# Fails unless the recording $1 holds sound about as long as the MP3 file $2: the heard part, without the
# leading and trailing silence, against the same part of the file.
heard_as_long_as()
{
    local rms heard expected trim=(silence 1 0.01 1% reverse silence 1 0.01 1% reverse)
    rms=$(sox "$1" -n stat 2>&1 | awk '/RMS +amplitude/{print $3}')
    echo "recording: $(soxi -D "$1") s, RMS amplitude $rms"
    python3 -c "import sys; sys.exit(0 if float('$rms') > 0.005 else 1)" || fail "the recording is silent"
    lame --quiet --decode "$2" "$work/reference.wav"
    sox "$1" "$work/heard.wav" remix 1 "${trim[@]}"
    sox "$work/reference.wav" "$work/expected.wav" remix 1 "${trim[@]}"
    heard=$(soxi -D "$work/heard.wav")
    expected=$(soxi -D "$work/expected.wav")
    echo "heard $heard s of sound, the file holds $expected s"
    python3 -c "import sys; sys.exit(0 if abs($heard - $expected) < 0.25 else 1)" \
        || fail "heard $heard s, expected about $expected s"
}

# --- a private session bus with stand-ins for the desktop's services ---

# Starts a private session bus in $work and points DBUS_SESSION_BUS_ADDRESS at it; nothing can be started
# on it by activation. Skips the test where the bus daemon or Python's GLib bindings are missing.
start_session_bus()
{
    need_tools dbus-daemon setpriv
    /usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null || skip "python3-gi is not installed"
    bash "$E2E_TOOLS/bus_config.sh" session "unix:path=$work/runtime/session-bus" >"$work/session-bus.conf"
    setpriv --pdeathsig TERM dbus-daemon --config-file="$work/session-bus.conf" --nofork --print-address=3 \
        3>"$work/session-bus-address" 2>"$work/session-bus.log" &
    await "[ -s '$work/session-bus-address' ]" || fail "the private bus did not start: $(cat "$work/session-bus.log")"
    DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/session-bus-address")
    export DBUS_SESSION_BUS_ADDRESS
}

# Starts the stand-in $1 (watcher or notifications) on the private session bus, logging to $work/$1.log;
# sets standin to its process id.
start_standin()
{
    /usr/bin/python3 "$(dirname "$E2E_LIB")/../support/desktop_standin.py" "$1" "$work/$1.log" &
    standin=$!
    await "grep -q '\"ready\"' '$work/$1.log' 2>/dev/null" 100 || fail "the $1 stand-in did not start"
}

# Calls the stand-in $1's test control $2 with the further arguments (dbus-send notation).
standin_control()
{
    local name=org.kde.StatusNotifierWatcher
    [ "$1" = notifications ] && name=org.freedesktop.Notifications
    dbus-send --session --print-reply=literal --reply-timeout=10000 --dest="$name" /StandIn \
        "test.StandIn.$2" "${@:3}" >/dev/null
}

# How many lines of the stand-in $1's log hold the event $2.
standin_events() { grep -c "\"event\": \"$2\"" "$work/$1.log" || true; }

# --- a headless Wayland compositor ---

# Starts weston's headless backend on a socket in $XDG_RUNTIME_DIR, without any display of X11, and points
# WAYLAND_DISPLAY at it; sets compositor to its process id. It has no seat: no window ever has the keyboard,
# so none is the active window. Skips the test where weston is missing or does not start.
start_weston()
{
    need_tools weston
    unset DISPLAY
    weston --backend=headless-backend.so --socket=wayland-briefwart --no-config --idle-time=0 \
        --log="$work/weston.log" >/dev/null 2>&1 &
    compositor=$!
    await "[ -S '$XDG_RUNTIME_DIR/wayland-briefwart' ] && grep -q 'launching' '$work/weston.log'" 300 \
        || skip "weston did not start: $(cat "$work/weston.log" 2>/dev/null)"
    export WAYLAND_DISPLAY=wayland-briefwart QT_QPA_PLATFORM=wayland
}

# Starts sway on the headless backend of its compositor library, without input devices, X11 or a bar, and
# points WAYLAND_DISPLAY (a full path) and SWAYSOCK at it; sets compositor to its process id. Unlike weston's
# headless backend it has a seat, so it gives the focus as on a desktop: a newly mapped window gets it.
# Sway refuses to run as root: under root it runs as the user nobody, in a folder of its own in $work. Skips
# the test where sway is missing or does not start.
start_sway()
{
    need_tools sway swaymsg
    unset DISPLAY
    local folder=$work/sway as=()
    mkdir -p "$folder"
    chmod 700 "$folder"
    printf 'xwayland disable\noutput HEADLESS-1 resolution 1024x768\ndefault_border normal\n' >"$folder/config"
    if [ "$(id -u)" = 0 ]; then
        need_tools setpriv
        chmod o+x "$work"
        chown -R nobody: "$folder"
        as=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
    fi
    env HOME="$folder" XDG_RUNTIME_DIR="$folder" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_RENDERER=pixman "${as[@]}" sway -c "$folder/config" >"$work/sway.log" 2>&1 &
    compositor=$!
    await "[ -S '$folder/wayland-1' ] && ls '$folder'/sway-ipc.*.sock >/dev/null 2>&1" 300 \
        || skip "sway did not start: $(tail -5 "$work/sway.log")"
    SWAYSOCK=$(ls "$folder"/sway-ipc.*.sock)
    export WAYLAND_DISPLAY=$folder/wayland-1 SWAYSOCK QT_QPA_PLATFORM=wayland
}
