# shellcheck shell=bash
# Shared by the end-to-end scripts, both the outer script and the one it runs on the virtual display.
# Source it; it defines functions only, apart from naming its own path for the inner scripts.
E2E_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lib.sh
export E2E_LIB

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

# Skips the test unless every tool named is installed.
need_tools()
{
    local tool
    for tool in "$@"; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done
}

# Makes the private work folder $work, removed on exit, with home/ and runtime/ (mode 0700), and points
# HOME and the per-user folders there, so nothing is written outside it. The session bus is dropped and
# the system bus points at a socket that does not exist, so the programs reach neither the desktop's own
# keyring nor the machine's login and network managers.
make_work()
{
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/program" "$work/home" "$work/runtime"
    chmod 700 "$work/runtime"
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/runtime
    unset DBUS_SESSION_BUS_ADDRESS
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
    cp -r "$1/audio" "$work/program/"
}

# Runs the script $1 with the other arguments on a private virtual display. The script starts with
# on_display. Skips the test when the display never came up; otherwise returns the script's status.
run_on_display()
{
    local rc=0
    E2E_WORK=$work xvfb-run -a -s '-screen 0 1024x768x24 -nolisten tcp' bash "$@" || rc=$?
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

# Waits until the command $1 succeeds, up to $2 tenths of a second (ten seconds by default).
await()
{
    for _ in $(seq 1 "${2:-100}"); do
        eval "$1" && return 0
        sleep 0.1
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
