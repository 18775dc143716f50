#!/usr/bin/env bash
# Installs Briefwart and Linkwart for the current user and makes Linkwart the handler of the enrolment
# links (vavurevadedoda://), so that a click on such a link in the browser opens the add-account dialog.
#
#   tools/install.sh [--autostart] [program-folder]  install and register; --autostart also starts
#                                                    Briefwart in the notification area at login
#   tools/install.sh --uninstall [program-folder]    remove the programs, the entries (the login entry
#                                                    too) and the registration
#
# The program folder (default ~/.local/lib/briefwart) receives Briefwart, Linkwart, audio/ and lib/ (the
# audio output module); config.ini
# is kept there too when the user can write to it (else in ~/.config/briefwart, as for the Debian package). The desktop entries go to
# $XDG_DATA_HOME/applications (default ~/.local/share/applications), the icon they name (briefwart) to the
# hicolor theme in $XDG_DATA_HOME/icons; the registration is a line in $XDG_CONFIG_HOME/mimeapps.list
# (default ~/.config), the login entry to $XDG_CONFIG_HOME/autostart.
# --uninstall leaves config.ini and the folder
# in place when config.ini exists, since it holds the accounts.
#
# BRIEFWART_BUILD_DIR names the build to install from (default: build, built here when its programs are
# missing). BRIEFWART_NO_BUILD=1 installs what is there without building.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scheme=x-scheme-handler/vavurevadedoda
uninstall=0
autostart=0
while [ $# -gt 0 ]; do
    case $1 in
    --uninstall) uninstall=1 ;;
    --autostart) autostart=1 ;;
    *) break ;;
    esac
    shift
done
target=${1:-$HOME/.local/lib/briefwart}
build=${BRIEFWART_BUILD_DIR:-$root/build}
apps=${XDG_DATA_HOME:-$HOME/.local/share}/applications
icons=${XDG_DATA_HOME:-$HOME/.local/share}/icons/hicolor
mimeapps=${XDG_CONFIG_HOME:-$HOME/.config}/mimeapps.list
autostart_dir=${XDG_CONFIG_HOME:-$HOME/.config}/autostart

fail() { echo "install.sh: $*" >&2; exit 1; }

case $target in
/*) ;;
*) target=$PWD/$target ;;
esac

refresh_entries() {
    if command -v update-desktop-database > /dev/null; then
        update-desktop-database "$apps" || true
    fi
}

if [ "$uninstall" = 1 ]; then
    rm -f "$apps/briefwart.desktop" "$apps/linkwart.desktop" "$autostart_dir/briefwart.desktop"
    # Both places where desktops keep a user's choice of handler.
    for list in "$mimeapps" "$apps/mimeapps.list"; do
        if [ -f "$list" ]; then
            sed -i -e "\\|^$scheme=|d" "$list"
        fi
    done
    [ -d "$apps" ] && refresh_entries
    rm -f "$icons"/*/apps/briefwart.png "$icons/scalable/apps/briefwart.svg"
    # The theme's folders go too where nothing else is left in them.
    for folder in "$icons"/*/apps; do
        rmdir "$folder" "${folder%/apps}" 2> /dev/null || true
    done
    rmdir "$icons" "${icons%/hicolor}" 2> /dev/null || true
    rm -f "$target/Briefwart" "$target/Linkwart"
    rm -f "$target"/audio/[0-5].mp3
    rmdir "$target/audio" 2> /dev/null || true
    rm -f "$target/lib/libbriefwart-audio.so"
    rmdir "$target/lib" 2> /dev/null || true
    rmdir "$target" 2> /dev/null || true
    if [ -e "$target/config.ini" ]; then
        echo "Briefwart removed; $target/config.ini with the accounts is kept"
    else
        echo "Briefwart removed"
    fi
    exit 0
fi

# The desktop entries are written by the same script as for cmake --install, which holds the rules for the
# folder; it checks the folder first, so that a refused folder receives nothing.
command -v cmake > /dev/null || fail "cmake not found: it writes the desktop entries"
entries=$root/cmake/DesktopEntries.cmake
if ! refusal=$(cmake -D "BRIEFWART_DIR=$target" -D BRIEFWART_CHECK_ONLY=ON -P "$entries" 2>&1); then
    case $refusal in
    *"The program folder"*) fail "the program folder must not contain \", \`, \$, \\, % or control characters: $target" ;;
    *) fail "cannot check the program folder: $refusal" ;;
    esac
fi

drawn_icons=$build/icons/hicolor
if [ "${BRIEFWART_NO_BUILD:-0}" != 1 ] && { [ ! -x "$build/bin/Briefwart" ] || [ ! -x "$build/bin/Linkwart" ] ||
    [ ! -f "$drawn_icons/48x48/apps/briefwart.png" ]; }; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIEFWART_BENCH=OFF > /dev/null
    cmake --build "$build" -j "$(nproc)" --target Briefwart Linkwart briefwart_icons
fi
for program in Briefwart Linkwart; do
    [ -x "$build/bin/$program" ] || fail "$build/bin/$program is missing; build it first"
done
[ -f "$drawn_icons/48x48/apps/briefwart.png" ] || fail "$drawn_icons holds no icons; build it first"
[ -f "$build/bin/lib/libbriefwart-audio.so" ] || fail "$build/bin/lib/libbriefwart-audio.so is missing; build it first"

mkdir -p "$target" "$apps"
install -m 0755 "$build/bin/Briefwart" "$build/bin/Linkwart" "$target/"
install -D -m 0644 -t "$target/lib" "$build/bin/lib/libbriefwart-audio.so"
sounds=$build/bin/audio
[ -d "$sounds" ] || sounds=$root/audio
if [ -d "$sounds" ]; then
    mkdir -p "$target/audio"
    install -m 0644 "$sounds"/*.mp3 "$target/audio/"
fi

for drawn in "$drawn_icons"/*/apps/briefwart.png; do
    size=${drawn#"$drawn_icons"/}
    install -D -m 0644 "$drawn" "$icons/${size%%/*}/apps/briefwart.png"
done
install -D -m 0644 "$root/ui/assets/app.svg" "$icons/scalable/apps/briefwart.svg"
# Desktops that keep a cache of the theme look again when the theme's folder has changed.
touch "$icons"

autostart_entry=()
[ "$autostart" = 1 ] && autostart_entry=(-D "BRIEFWART_AUTOSTART_DIR=$autostart_dir")
cmake -D "BRIEFWART_DIR=$target" -D "BRIEFWART_APPS_DIR=$apps" -D "BRIEFWART_SOURCE_DIR=$root" \
    "${autostart_entry[@]}" -P "$entries"

if command -v xdg-mime > /dev/null; then
    xdg-mime default linkwart.desktop "$scheme"
else
    echo "install.sh: xdg-mime not found (package xdg-utils): the link scheme is not registered" >&2
fi
refresh_entries

echo "Briefwart installed in $target"
echo "Desktop entries: $apps/briefwart.desktop, $apps/linkwart.desktop"
echo "Icon: $icons/scalable/apps/briefwart.svg and $icons/<size>/apps/briefwart.png"
if [ "$autostart" = 1 ]; then
    echo "Login entry: $autostart_dir/briefwart.desktop"
fi
