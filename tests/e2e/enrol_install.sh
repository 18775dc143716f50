#!/usr/bin/env bash
# Both install ways into temporary folders: the desktop entries they write, the folders they refuse, and
# what --uninstall takes back and what it leaves. Needs no display.
#
#   enrol_install.sh <source folder> <build folder>
set -euo pipefail
source_dir=$1
build_dir=$2
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
need_tools xdg-mime desktop-file-validate
make_work
private_desktop_data
apps=$XDG_DATA_HOME/applications
icons=$XDG_DATA_HOME/icons/hicolor
exec_of() { sed -n 's/^Exec=//p' "$1"; }
# The width and height of the PNG file $1, from its header.
png_size()
{
    /usr/bin/python3 -c 'import struct, sys
data = open(sys.argv[1], "rb").read(24)
assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR"
print("%dx%d" % struct.unpack(">II", data[16:24]))' "$1"
}
# The entries in the applications folder $1 name the icon, and the hicolor theme in $2 holds it: scalable,
# and drawn in each size of the theme's folders at that size.
names_icon()
{
    local entry png size
    for entry in "$1/briefwart.desktop" "$1/linkwart.desktop"; do
        grep -qx 'Icon=briefwart' "$entry" || fail "$entry names no icon: $(grep Icon= "$entry" || true)"
    done
    grep -q '<svg' "$2/scalable/apps/briefwart.svg" || fail "no scalable icon in $2"
    for size in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256; do
        png=$2/$size/apps/briefwart.png
        [ -f "$png" ] || fail "no $size icon in $2"
        [ "$(png_size "$png")" = "$size" ] || fail "the $size icon is $(png_size "$png")"
    done
}

# A plain folder gets a plain Exec= (the launcher of xdg-open reads its first word literally); a folder
# with a blank gets a quoted one. Either way the entries are valid and point at the installed programs.
plain=$work/plain/briefwart
spaced="$work/with blank/briefwart"
while IFS='|' read -r folder linkwart briefwart; do
    rm -rf "$apps"
    install_sh "$folder" > /dev/null || fail "install.sh refused $folder"
    [ -x "$folder/Briefwart" ] && [ -x "$folder/Linkwart" ] && [ -f "$folder/audio/5.mp3" ] &&
        [ -f "$folder/lib/libbriefwart-audio.so" ] || fail "$folder lacks a program, a sound or the audio module"
    desktop-file-validate "$apps/linkwart.desktop" "$apps/briefwart.desktop" || fail "invalid entries for $folder"
    [ "$(exec_of "$apps/linkwart.desktop")" = "$linkwart" ] || fail "Exec $(exec_of "$apps/linkwart.desktop")"
    [ "$(exec_of "$apps/briefwart.desktop")" = "$briefwart" ] || fail "Exec $(exec_of "$apps/briefwart.desktop")"
    grep -qx "Path=$folder" "$apps/briefwart.desktop" || fail "briefwart.desktop does not start in $folder"
    [ "$(xdg-mime query default x-scheme-handler/vavurevadedoda)" = linkwart.desktop ] ||
        fail "the link scheme is not registered for $folder"
    names_icon "$apps" "$icons"
done << EOF
$plain|$plain/Linkwart %u|$plain/Briefwart
$spaced|"$spaced/Linkwart" %u|"$spaced/Briefwart"
EOF
echo "ok: install.sh writes plain or quoted Exec= lines as the folder needs and registers the handler"
echo "ok: install.sh puts the icon the entries name into the user's hicolor theme, scalable and in every size"

# --autostart adds the login entry, which starts Briefwart in the notification area; without it there is
# none. The Exec= line is quoted as the folder needs, like the other entries.
autostart=$XDG_CONFIG_HOME/autostart/briefwart.desktop
[ ! -e "$autostart" ] || fail "install.sh wrote a login entry without --autostart"
while IFS='|' read -r folder briefwart; do
    install_sh --autostart "$folder" > /dev/null || fail "install.sh --autostart refused $folder"
    desktop-file-validate "$autostart" || fail "invalid login entry for $folder"
    [ "$(exec_of "$autostart")" = "$briefwart /tray" ] || fail "login entry Exec $(exec_of "$autostart")"
    grep -qx "Path=$folder" "$autostart" || fail "the login entry does not start in $folder"
    grep -qx 'Icon=briefwart' "$autostart" || fail "the login entry names no icon"
    [ -x "$folder/Briefwart" ] && [ -f "$apps/briefwart.desktop" ] || fail "--autostart left out the rest"
done << EOF
$plain|$plain/Briefwart
$spaced|"$spaced/Briefwart"
EOF
echo "ok: install.sh --autostart writes a valid login entry that starts Briefwart with /tray"

# Folders a desktop entry cannot carry are refused before anything is copied.
for bad in 'dollar$x' 'percent%x' 'quote"x' 'back\slash' $'tab\tx' $'escape\ex'; do
    if install_sh "$work/$bad/briefwart" > /dev/null 2>&1; then
        fail "install.sh accepted the folder $bad"
    fi
    [ ! -e "$work/$bad" ] || fail "install.sh created the refused folder $bad"
done
echo "ok: install.sh refuses folders with \$, %, \", \\ or a control character"

# --uninstall takes back the entries, the handler line and the programs; it keeps config.ini and every
# other handler the user has chosen.
printf '[Default Applications]\ntext/html=other.desktop\n' > "$XDG_CONFIG_HOME/mimeapps.list.keep"
{
    echo '[Default Applications]'
    echo 'text/html=other.desktop'
    echo 'x-scheme-handler/vavurevadedoda=linkwart.desktop'
} > "$XDG_CONFIG_HOME/mimeapps.list"
printf 'count=0\r\n' > "$spaced/config.ini"
# Another program's icon in the theme stays, and so does its folder.
touch "$icons/48x48/apps/other.png"
install_sh --uninstall "$spaced" > /dev/null
[ ! -e "$apps/linkwart.desktop" ] && [ ! -e "$apps/briefwart.desktop" ] || fail "the entries are still there"
[ ! -e "$autostart" ] || fail "the login entry is still there"
[ -z "$(xdg-mime query default x-scheme-handler/vavurevadedoda)" ] || fail "the handler is still registered"
cmp -s "$XDG_CONFIG_HOME/mimeapps.list" "$XDG_CONFIG_HOME/mimeapps.list.keep" ||
    fail "mimeapps.list lost more than the handler line: $(cat "$XDG_CONFIG_HOME/mimeapps.list")"
[ ! -e "$spaced/Briefwart" ] && [ ! -e "$spaced/Linkwart" ] && [ ! -e "$spaced/audio" ] && [ ! -e "$spaced/lib" ] ||
    fail "the programs, sounds or the audio module are still there"
[ "$(cat "$spaced/config.ini")" = $'count=0\r' ] || fail "--uninstall touched config.ini"
left=$(find "$XDG_DATA_HOME/icons" | sort | tr '\n' ' ')
[ "$left" = "$XDG_DATA_HOME/icons $icons $icons/48x48 $icons/48x48/apps $icons/48x48/apps/other.png " ] ||
    fail "--uninstall left in the icon theme: $left"
rm "$icons/48x48/apps/other.png"
install_sh "$plain" > /dev/null
install_sh --uninstall "$plain" > /dev/null
[ ! -e "$XDG_DATA_HOME/icons" ] || fail "--uninstall left the emptied icon theme: $(find "$XDG_DATA_HOME/icons")"
[ ! -e "$plain" ] || fail "--uninstall left the emptied program folder $plain"
echo "ok: --uninstall removes entries, login entry, handler line, icons and programs; keeps config.ini and others'"

# cmake --install: the same entries under the prefix, filled in with the prefix given at install time.
prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" > /dev/null
folder=$prefix/lib/briefwart
[ -x "$folder/Briefwart" ] && [ -x "$folder/Linkwart" ] && [ -f "$folder/audio/0.mp3" ] &&
    [ -f "$folder/lib/libbriefwart-audio.so" ] || fail "cmake --install left out a program, a sound or the audio module"
entries=$prefix/share/applications
desktop-file-validate "$entries/linkwart.desktop" "$entries/briefwart.desktop" || fail "invalid entries"
[ "$(exec_of "$entries/linkwart.desktop")" = "$folder/Linkwart %u" ] || fail "Exec $(exec_of "$entries/linkwart.desktop")"
grep -qx "MimeType=x-scheme-handler/vavurevadedoda;" "$entries/linkwart.desktop" ||
    fail "linkwart.desktop does not claim the link scheme"
names_icon "$entries" "$prefix/share/icons/hicolor"
[ ! -e "$autostart" ] || fail "cmake --install wrote a login entry without BRIEFWART_AUTOSTART=1"
BRIEFWART_AUTOSTART=1 cmake --install "$build_dir" --prefix "$prefix" > /dev/null
desktop-file-validate "$autostart" || fail "invalid login entry from cmake --install"
[ "$(exec_of "$autostart")" = "$folder/Briefwart /tray" ] || fail "login entry Exec $(exec_of "$autostart")"
for bad in 'refused$x' $'refused\ex'; do
    if BRIEFWART_AUTOSTART=1 cmake --install "$build_dir" --prefix "$work/$bad" > /dev/null 2>&1; then
        fail "cmake --install accepted the prefix $bad"
    fi
    [ ! -e "$work/$bad" ] || fail "cmake --install wrote into the refused prefix $bad"
    ! grep -q "refused" "$autostart" || fail "cmake --install wrote a login entry for the refused prefix $bad"
done
echo "ok: cmake --install writes the entries (the login entry with BRIEFWART_AUTOSTART=1) for its prefix"
echo "ok: cmake --install refuses a prefix with \$ or a control character"
