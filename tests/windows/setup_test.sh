#!/usr/bin/env bash
# The Windows setup under wine: one case a run, in a fresh wine prefix of its own in a temporary folder and
# on a virtual display of its own. The prefix is made without a display and its server has ended before
# anything starts on the display (a program started while that server still runs gets no window driver).
# HOME and the desktop's data folders point into the temporary folder, and wine's menu builder is off, so
# the Start-menu entry the setup makes never reaches the machine's desktop.
#
#   setup_test.sh CASE BriefwartSetup-<version>.exe
#
# The files the setup must install are listed in setup-build/files.txt beside it (tools/windows-setup.sh).
# Exit 77 (skipped) only when a tool the run needs is missing or the virtual display cannot start.
set -euo pipefail

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

if [ "${1:-}" != --on-display ]; then
    [ $# -eq 2 ] || { echo "usage: $0 CASE SETUP" >&2; exit 2; }
    for tool in xvfb-run Xvfb xauth icewm xdotool wineserver; do
        command -v "$tool" > /dev/null || skip "$tool is not installed"
    done
    [ -f "$2" ] || fail "no setup at $2 (tools/windows-setup.sh builds it)"
    work=$(mktemp -d)
    # The prefix's server and every program in it end with the test, on the failure paths too.
    trap 'WINEPREFIX=$work/prefix wineserver -k 2> /dev/null || true; rm -rf "$work"' EXIT
    # The prefix's server makes its socket folder in TMPDIR and leaves it behind: it goes with the work
    # folder.
    mkdir -p "$work/home" "$work/tmp"
    export TMPDIR=$work/tmp HOME=$work/home XDG_DATA_HOME=$work/home/.local/share \
        XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache WINEPREFIX=$work/prefix \
        WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
    started=$SECONDS
    /usr/lib/wine/wine64 wineboot -i > "$work/wine.log" 2>&1 || fail "wineboot failed: $(tail -5 "$work/wine.log")"
    wineserver -w
    echo "wine prefix made in $((SECONDS - started)) s"
    rc=0
    xvfb-run -a -s '-screen 0 1024x768x24 -nolisten tcp -noreset' bash "$0" --on-display "$work" "$@" || rc=$?
    [ -e "$work/display-up" ] || skip "the virtual display could not start (xvfb-run ended with $rc)"
    exit "$rc"
fi

# --- On the display ------------------------------------------------------------------------------------

work=$2
case=$3
setup=$(cd "$(dirname "$4")" && pwd)/$(basename "$4")
manifest=$(dirname "$setup")/setup-build/files.txt
version=$(basename "$setup" .exe)
version=${version#BriefwartSetup-}
touch "$work/display-up"
icewm > /dev/null 2>&1 &
trap 'kill $(jobs -p) 2> /dev/null || true; wineserver -k 2> /dev/null || true; wait' EXIT

# Waits up to $2 tenths of a second (default 300) for the command $1 to succeed.
await()
{
    local tries=${2:-300}
    while [ "$tries" -gt 0 ]; do
        eval "$1" && return 0
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}

# Keys go to the window that the window manager made active.
await 'xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id"' 300 || fail "icewm did not start"

wine=/usr/lib/wine/wine64
# The wine user's folders, as the setup sees them and as files here.
user=""
for folder in "$WINEPREFIX"/drive_c/users/*; do
    [ "$(basename "$folder")" = Public ] || { user=$(basename "$folder"); break; }
done
[ -n "$user" ] || fail "the wine prefix has no user folder"
profile=$WINEPREFIX/drive_c/users/$user
local_dir=$profile/AppData/Local/Programs/Briefwart
local_win="C:\\users\\$user\\AppData\\Local\\Programs\\Briefwart"
roaming=$profile/AppData/Roaming
user_menu="$roaming/Microsoft/Windows/Start Menu/Programs/Briefwart.lnk"
common_dir=$WINEPREFIX/drive_c/Program\ Files/Briefwart
common_win="C:\\Program Files\\Briefwart"
common_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Briefwart.lnk"
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Briefwart'
scheme_key='Software\Classes\vavurevadedoda'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
# An account as the web-mail service's page puts it into the link: user, password and address, tab-separated.
payload=$(printf 'anna\tgeheim 1\thttps://127.0.0.1:9/notify' | base64 -w 0)

# The data of value $2 of key $1 ("" for the key's default value); fails when either is missing.
reg_value()
{
    local out
    if [ -z "$2" ]; then
        out=$("$wine" reg query "$1" /ve 2> /dev/null) || return 1
    else
        out=$("$wine" reg query "$1" /v "$2" 2> /dev/null) || return 1
    fi
    printf '%s\n' "$out" | tr -d '\r' | sed -n -E 's/^    .*    REG_[A-Z_]+    ?//p' | head -n 1
}
has_key() { "$wine" reg query "$1" > /dev/null 2>&1; }
expect_value()
{
    local got
    got=$(reg_value "$1" "$2") || fail "no value '${2:-(Default)}' under $1"
    [ "$got" = "$3" ] || fail "$1 '${2:-(Default)}' is '$got', not '$3'"
}

# Runs the setup silently with the switches given and waits for it.
install()
{
    "$wine" "$setup" /S "$@" > /dev/null 2>&1 || fail "the setup ended with $?"
}

# Runs the uninstall entry's quiet command, as the list of installed apps does, and waits until the
# uninstaller (which goes on from a copy of itself in the temporary folder) has ended.
uninstall()
{
    local root=$1 command
    command=$(reg_value "$root\\$uninstall_key" QuietUninstallString) || fail "no QuietUninstallString"
    eval "set -- $(printf '%s' "$command" | sed 's/\\/\\\\/g')"
    "$wine" "$@" > /dev/null 2>&1 || fail "the uninstaller ended with $?"
    # The entry goes last.
    await '! has_key "$root\\$uninstall_key"' 300 || fail "the uninstall entry is still there"
    await '[ -z "$(prefix_pids "Un_[A-Z]\.exe|Deinstallieren\.exe")" ]' 300 || fail "the uninstaller did not end"
}

# Every file of the program folder is in $1, and nothing else but the uninstaller and the files named
# after it.
expect_files()
{
    local folder=$1 listed expected
    shift
    [ -s "$manifest" ] || fail "no file list at $manifest"
    while IFS= read -r file; do
        [ -f "$folder/$file" ] || fail "the setup did not install $file"
    done < "$manifest"
    listed=$(cd "$folder" && find . -type f | sed 's|^\./||' | sort)
    expected=$( (cat "$manifest"; printf '%s\n' Deinstallieren.exe "$@") | sort)
    [ "$listed" = "$expected" ] ||
        fail "the program folder holds other files: $(diff <(printf '%s\n' "$expected") <(printf '%s\n' "$listed"))"
}

# The processes of this test's prefix whose command line matches the extended expression $1.
prefix_pids()
{
    local pid
    for pid in $(pgrep -f -- "$1"); do
        tr '\0' '\n' < "/proc/$pid/environ" 2> /dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
    done
    return 0
}

# The process id of a running Briefwart.exe of this prefix, or nothing.
briefwart_pid() { prefix_pids '\\Briefwart\.exe' | head -n 1; }

# The visible window called $1, or nothing.
window_named() { xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | head -n 1; }

# Presses Enter in window $1: the window manager activates it, the key goes to the window with the focus.
press_return()
{
    xdotool windowactivate "$1" 2> /dev/null || true
    xdotool windowfocus "$1" 2> /dev/null || true
    sleep 0.3
    xdotool key --clearmodifiers Return
}

# Opens the enrolment link through the registered handler and answers the add-account dialog with Ja and
# its confirmation with OK (Enter both times: "Ja" is the dialog's default button). With "shell", the shell
# opens it (wine start). With a key, the link is run as the shell runs a link of a scheme registered there:
# the key's command with the link for %1. Wine 8 reads the link schemes of HKEY_CLASSES_ROOT only, which
# holds the machine's classes but not the user's own (HKCU\Software\Classes), so the shell itself finds
# only a registration for all users.
enrol_through_link()
{
    local link="vavurevadedoda://$payload/"
    if [ "$1" = shell ]; then
        "$wine" start "$link" > /dev/null 2>&1 || fail "wine start ended with $?"
    else
        local command
        command=$(reg_value "$1\\shell\\open\\command" "") || fail "no command under $1"
        eval "set -- $(printf '%s' "${command//%1/$link}" | sed 's/\\/\\\\/g')"
        "$wine" "$@" > /dev/null 2>&1 || fail "the registered command ended with $?"
    fi
    local dialog box
    await '[ -n "$(window_named "Account hinzufügen")" ]' 600 || fail "the add-account dialog did not open"
    dialog=$(window_named "Account hinzufügen")
    sleep 0.5
    press_return "$dialog"
    # The confirmation is a window of the same caption; the dialog may stay open beneath it.
    await 'box=$(xdotool search --onlyvisible --name "^Account hinzufügen\$" 2> /dev/null | grep -vx "$dialog" | head -n 1)
        [ -n "$box" ]' 300 ||
        fail "no confirmation after Ja"
    sleep 0.3
    press_return "$box"
    await '[ -z "$(briefwart_pid)" ]' 300 || fail "Briefwart did not end after the confirmation"
}

# config.ini in folder $1 holds the one account of the link, its password protected.
expect_account()
{
    local config=$1/config.ini
    [ -f "$config" ] || fail "no config.ini in $1"
    tr -d '\r' < "$config" > "$work/config.txt"
    grep -qx 'acc0_user=anna' "$work/config.txt" || { cat "$work/config.txt"; fail "config.ini lacks the account"; }
    grep -qx 'acc0_url=https://127.0.0.1:9/notify' "$work/config.txt" || fail "config.ini lacks the address"
    local pass
    pass=$(sed -n 's/^acc0_pass=//p' "$work/config.txt")
    [ -n "$pass" ] && [ "$pass" != "geheim 1" ] || fail "the password is not protected: '$pass'"
}

# The visible window captioned "Briefwart" that is a window to look at (not a one-pixel holder of a
# taskbar entry), or nothing.
main_window()
{
    local w
    for w in $(xdotool search --onlyvisible --name '^Briefwart$' 2> /dev/null); do
        WIDTH=0 HEIGHT=0
        eval "$(xdotool getwindowgeometry --shell "$w" 2> /dev/null)"
        [ "$WIDTH" -lt 200 ] || [ "$HEIGHT" -lt 150 ] || { echo "$w ${WIDTH}x$HEIGHT"; return 0; }
    done
}

# Starts the installed program through its Start-menu entry and waits for its window.
start_from_menu()
{
    "$wine" start /unix "$1" > /dev/null 2>&1 || fail "wine start ended with $?"
    await '[ -n "$(main_window)" ]' 600 || fail "Briefwart showed no window"
    [ -n "$(briefwart_pid)" ] || fail "no process of Briefwart.exe to be seen"
}

case $case in
InstallWritesFilesShortcutSchemeAndUninstallEntry)
    install
    expect_files "$local_dir"
    [ -f "$user_menu" ] || fail "no Start-menu entry at $user_menu"
    expect_value "HKCU\\$scheme_key" "" "URL:vavurevadedoda"
    expect_value "HKCU\\$scheme_key" "URL Protocol" ""
    expect_value "HKCU\\$scheme_key\\shell\\open\\command" "" "\"$local_win\\Linkwart.exe\" \"%1\""
    key="HKCU\\$uninstall_key"
    expect_value "$key" DisplayName Briefwart
    expect_value "$key" DisplayVersion "$version"
    expect_value "$key" Publisher "Das Briefwart-Team"
    expect_value "$key" DisplayIcon "\"$local_win\\Briefwart.exe\",0"
    expect_value "$key" InstallLocation "$local_win"
    expect_value "$key" UninstallString "\"$local_win\\Deinstallieren.exe\""
    expect_value "$key" QuietUninstallString "\"$local_win\\Deinstallieren.exe\" /S"
    size=$(reg_value "$key" EstimatedSize) || fail "no EstimatedSize"
    kib=$(du -sk "$local_dir" | cut -f1)
    [ $((size)) -gt $((kib / 2)) ] && [ $((size)) -lt $((kib * 2)) ] ||
        fail "EstimatedSize $size KiB, the folder takes $kib KiB"
    ! has_key "HKLM\\$uninstall_key" && ! has_key "HKLM\\$scheme_key" || fail "keys of all users written"
    ! reg_value "$run_key" Briefwart > /dev/null || fail "a start at login nobody asked for"
    echo "ok: files, Start-menu entry, link scheme and uninstall entry of the current user"
    ;;
InstalledBriefwartShowsItsWindow)
    install
    start_from_menu "$user_menu"
    echo "ok: the Start-menu entry started Briefwart.exe, which shows its window ($(main_window | cut -d' ' -f2))"
    ;;
StartAtLoginOnlyWhenAsked)
    install /Autostart
    expect_value "$run_key" Briefwart "\"$local_win\\Briefwart.exe\" /tray"
    # Over an installed version the start at login stays without the switch.
    install
    expect_value "$run_key" Briefwart "\"$local_win\\Briefwart.exe\" /tray"
    uninstall HKCU
    ! reg_value "$run_key" Briefwart > /dev/null || fail "the uninstaller left the start at login"
    echo "ok: /Autostart writes the start at login, an update keeps it, the uninstaller removes it"
    ;;
LinkThroughTheHandlerEnrolsAnAccount)
    install
    enrol_through_link "HKCU\\$scheme_key"
    expect_account "$local_dir"
    echo "ok: the link opened through the registered handler enrolled the account into the program folder"
    ;;
SecondInstallKeepsTheAccount)
    install
    enrol_through_link "HKCU\\$scheme_key"
    cp "$local_dir/config.ini" "$work/before.ini"
    # A running Briefwart is ended first, so that its program can be replaced.
    start_from_menu "$user_menu"
    install
    [ -z "$(briefwart_pid)" ] || fail "the running Briefwart was not ended"
    cmp -s "$work/before.ini" "$local_dir/config.ini" || fail "the second install changed config.ini"
    expect_account "$local_dir"
    expect_files "$local_dir" config.ini config.ini.lock
    expect_value "HKCU\\$uninstall_key" DisplayVersion "$version"
    expect_value "HKCU\\$scheme_key\\shell\\open\\command" "" "\"$local_win\\Linkwart.exe\" \"%1\""
    echo "ok: the second install ended the running Briefwart, replaced the programs and kept the account"
    ;;
UninstallRemovesWhatTheSetupWroteAndKeepsTheSettings)
    install /Autostart
    enrol_through_link "HKCU\\$scheme_key"
    ls -A "$roaming/Briefwart" > "$work/roaming-before" 2> /dev/null || fail "no %APPDATA%\\Briefwart after the enrolment"
    start_from_menu "$user_menu"
    uninstall HKCU
    [ -z "$(briefwart_pid)" ] || fail "the running Briefwart was not ended"
    left=$(cd "$local_dir" && find . -mindepth 1 | sed 's|^\./||' | sort | tr '\n' ' ')
    [ "$left" = "config.ini config.ini.lock " ] || fail "the program folder holds '$left' after the uninstall"
    expect_account "$local_dir"
    ls -A "$roaming/Briefwart" | cmp -s - "$work/roaming-before" || fail "%APPDATA%\\Briefwart changed"
    [ ! -e "$user_menu" ] || fail "the Start-menu entry is still there"
    ! has_key "HKCU\\$scheme_key" || fail "the link scheme is still registered"
    ! reg_value "$run_key" Briefwart > /dev/null || fail "the start at login is still there"
    ! grep -rqi 'Programs\\\\Briefwart\|Deinstallieren' "$WINEPREFIX/user.reg" "$WINEPREFIX/system.reg" ||
        fail "a key naming the program folder is left: $(grep -i 'Programs\\\\Briefwart\|Deinstallieren' "$WINEPREFIX"/*.reg)"
    echo "ok: the uninstall ended Briefwart, removed every file, entry and key of the setup and kept the settings"
    ;;
AllUsersInstallUsesTheMachinesKeys)
    install /AllUsers
    expect_files "$common_dir"
    [ -f "$common_menu" ] || fail "no Start-menu entry for all users at $common_menu"
    [ ! -e "$user_menu" ] || fail "a Start-menu entry of the user's own"
    expect_value "HKLM\\$scheme_key\\shell\\open\\command" "" "\"$common_win\\Linkwart.exe\" \"%1\""
    expect_value "HKLM\\$uninstall_key" InstallLocation "$common_win"
    ! has_key "HKCU\\$uninstall_key" && ! has_key "HKCU\\$scheme_key" || fail "keys of the user's own written"
    # The shell finds the machine's registration; where config.ini goes follows the program folder's
    # rights, which wine does not enforce: it lands beside the programs.
    enrol_through_link shell
    expect_account "$common_dir"
    # A second setup without a switch goes over the installation for all users.
    install
    [ ! -e "$local_dir" ] || fail "the second setup installed for the current user"
    uninstall HKLM
    left=$(cd "$common_dir" && find . -mindepth 1 | sed 's|^\./||' | sort | tr '\n' ' ')
    [ "$left" = "config.ini config.ini.lock " ] || fail "Program Files\\Briefwart holds '$left' after the uninstall"
    [ ! -e "$common_menu" ] || fail "the Start-menu entry is still there"
    ! has_key "HKLM\\$scheme_key" || fail "the link scheme is still registered"
    ! grep -qi 'Program Files\\\\Briefwart\|Deinstallieren' "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" ||
        fail "a key naming the program folder is left"
    echo "ok: for all users: Program Files, the common Start menu and the machine's keys, all removed again"
    ;;
UninstallLeavesAnotherInstallationsLinkScheme)
    install
    # Another program folder registers the scheme for its own Linkwart afterwards.
    mkdir -p "$work/other"
    cp "$local_dir/Linkwart.exe" "$local_dir/LinkwartSetup.exe" "$work/other/"
    "$wine" "$work/other/LinkwartSetup.exe" --install > /dev/null 2>&1 || fail "LinkwartSetup --install ended with $?"
    other=$(reg_value "HKCU\\$scheme_key\\shell\\open\\command" "")
    case $other in *'\other\Linkwart.exe" "%1"') ;; *) fail "LinkwartSetup registered '$other'" ;; esac
    uninstall HKCU
    expect_value "HKCU\\$scheme_key\\shell\\open\\command" "" "$other"
    [ ! -e "$local_dir" ] || fail "the program folder is still there: $(ls -A "$local_dir")"
    echo "ok: the uninstaller left the link scheme that names another installation's Linkwart"
    ;;
*)
    fail "no case $case"
    ;;
esac
