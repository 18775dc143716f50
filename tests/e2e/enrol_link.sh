#!/usr/bin/env bash
# The whole enrolment path on a virtual display: tools/install.sh installs the built programs into a
# temporary home and registers the link scheme there; the link is opened through the registration as a
# browser would (xdg-open); Linkwart starts Briefwart's add-account dialog, Enter confirms it, Enter
# acknowledges the success message, and the account is in config.ini with its password protected.
# Afterwards tools/install.sh --uninstall takes the registration back.
#
#   enrol_link.sh <source folder> <build folder>
#
# Exit 77 (skipped) only when a tool the run needs is missing or the virtual display cannot start.
set -euo pipefail
source_dir=$1
build_dir=$2
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
need_tools xvfb-run Xvfb xauth icewm xdotool xprop xwininfo xdg-open xdg-mime
# Nothing outside the temporary folder: per-user files, desktop entries, the handler registration and the
# password key all land here.
make_work
private_desktop_data
export XDG_CACHE_HOME=$work/home/.cache
unset BROWSER DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
program=$work/home/.local/lib/briefwart

install_sh > /dev/null
[ "$(xdg-mime query default x-scheme-handler/vavurevadedoda)" = linkwart.desktop ] ||
    fail "the link scheme is not registered"
grep -qx "MimeType=x-scheme-handler/vavurevadedoda;" "$XDG_DATA_HOME/applications/linkwart.desktop" ||
    fail "linkwart.desktop does not claim the link scheme"
[ -x "$program/Briefwart" ] && [ -x "$program/Linkwart" ] && [ -f "$program/audio/0.mp3" ] ||
    fail "the program folder lacks a program or the sounds"
echo "ok: installed in the temporary home; linkwart.desktop handles x-scheme-handler/vavurevadedoda"

cat > "$work/run.sh" << 'INNER'
set -u
source "$E2E_LIB"
on_display
program=$1
work=$2
# The dialog is found by its process: the Briefwart started from the installed folder.
open_enrol_link "$program/Briefwart"
tr '\0' '\n' < "/proc/$pid/cmdline" > "$work/argv"
printf '%s\n' "$program/Briefwart" addaccount 'dXNlcglwYXNzCWh0dHBzOi8vbWFpbC5leGFtcGxlLm9yZy9ub3RpZnk=' |
    cmp -s - "$work/argv" || fail "Briefwart got the arguments $(cat "$work/argv")"
await '[ -n "$(xdotool search --onlyvisible --pid "$pid" 2> /dev/null)" ]' 150 ||
    fail "the add-account dialog did not open"
sleep 0.5
# Besides the dialog the process shows only the one-pixel window that holds its taskbar entry.
wid=""
owner=""
for w in $(xdotool search --onlyvisible --pid "$pid" 2> /dev/null); do
    case "$(window_name "$w") $(client_size "$w")" in
    "Account hinzufügen "*) [ -z "$wid" ] || fail "two dialogs"; wid=$w ;;
    "VelkoBriefwart 1x1") [ -z "$owner" ] || fail "two taskbar windows"; owner=$w ;;
    *) fail "the enrolment process shows a window '$(window_name "$w")' of $(client_size "$w")" ;;
    esac
done
[ -n "$wid" ] || fail "no window captioned 'Account hinzufügen'"
[ -n "$owner" ] || fail "no window holds the taskbar entry"
# The application title is also the class of the process's windows.
xprop -id "$wid" WM_CLASS | grep -q '"VelkoBriefwart"$' || fail "the taskbar entry is $(xprop -id "$wid" WM_CLASS)"
geometry=$(client_size "$wid")
[ "$geometry" = "439x256" ] || fail "client area is $geometry, not 439x256"
echo "ok: the link opened the add-account dialog of the installed Briefwart, and nothing else"

# The enrolment process opens no network connection: its sockets are local ones (the display's).
for fd in /proc/$pid/fd/*; do
    inode=$(readlink "$fd" | sed -n 's/^socket:\[\([0-9]*\)\]$/\1/p')
    [ -n "$inode" ] || continue
    for table in tcp tcp6 udp udp6; do
        awk -v i="$inode" '$10 == i { found = 1 } END { exit !found }' "/proc/$pid/net/$table" &&
            fail "the enrolment process holds a network socket ($table)"
    done
done
[ ! -e "$program/config.ini" ] || fail "config.ini was written before the confirmation"
echo "ok: no network socket, nothing written yet"

xdotool windowactivate --sync "$wid" key --clearmodifiers Return
box=""
# The success message: the process's other visible window.
message_box() {
    box=$(xdotool search --onlyvisible --pid "$pid" 2> /dev/null | grep -vx -e "$wid" -e "$owner" | head -1) &&
        [ -n "$box" ]
}
await message_box || fail "no success message after Enter"
boxTitle=$(xprop -id "$box" _NET_WM_NAME | sed -n 's/^[^=]*= "\(.*\)"$/\1/p')
[ "$boxTitle" = "Account hinzufügen" ] || fail "the success message's caption is '$boxTitle'"
xdotool windowactivate --sync "$box" key --clearmodifiers Return
await_end "$pid" "Briefwart did not end after the confirmation"
echo "ok: Enter confirmed, the success message was acknowledged and Briefwart ended"
INNER
run_on_display "$work/run.sh" "$program" "$work"

[ -f "$program/config.ini" ] || fail "no config.ini"
# The store writes the line breaks of the platform the file format comes from.
config=$work/config.txt
tr -d '\r' < "$program/config.ini" > "$config"
expect() { grep -qx "$1" "$config" || { cat "$config"; fail "config.ini lacks '$1'"; }; }
expect '\[accounts\]'
expect 'count=0'
expect 'acc0_user=user'
expect 'acc0_url=https://mail.example.org/notify'
pass=$(sed -n 's/^acc0_pass=//p' "$config")
[ -n "$pass" ] && [ "$pass" != pass ] || fail "the password is not protected: '$pass'"
[ "$(grep -c . "$config")" = 5 ] || { cat "$config"; fail "config.ini holds more than the one account"; }
[ -d "$XDG_CONFIG_HOME/briefwart" ] || fail "no per-user key folder under XDG_CONFIG_HOME"
echo "ok: config.ini holds the account with a protected password"

bash "$source_dir/tools/install.sh" --uninstall > /dev/null
[ -z "$(xdg-mime query default x-scheme-handler/vavurevadedoda)" ] || fail "the registration is still there"
[ ! -e "$XDG_DATA_HOME/applications/linkwart.desktop" ] || fail "linkwart.desktop is still there"
[ ! -e "$program/Briefwart" ] && [ ! -e "$program/Linkwart" ] || fail "the programs are still there"
[ -f "$program/config.ini" ] || fail "--uninstall removed config.ini with the accounts"
echo "ok: --uninstall took the registration and the programs back and kept config.ini"
