#!/usr/bin/env bash
# The Debian package, built by tools/package.sh and installed into a throwaway root: an overlay whose lower
# layer is this machine's root, read-only, and whose upper layer lies in the test's temporary folder, so
# the package, the user the test adds and everything they write land there and vanish with it. The root
# lives in private mount, network and process namespaces: nothing is mounted on the machine, no address
# but the namespace's own loopback exists, and every process ends with the namespace.
#
# In that root: the package installs (its dependencies are all present), lintian finds no error, the
# desktop entries and the AppStream metadata validate, and the link scheme is registered for every user.
# Then an ordinary user opens an enrolment link as a browser would (xdg-open) on a virtual display, confirms
# the add-account dialog of the installed Briefwart with Enter, and the account lands in that user's
# ~/.config/briefwart/ (mode 0700) with its password sealed, and nothing beside the programs. Purging the
# package removes every file it brought and keeps the user's settings.
#
#   package_install.sh <source folder>
#
# Exit 77 (skipped) when the test does not run as root (mounting and chroot need it), the machine allows no
# overlay mount in a private namespace (a container without that right), or a tool is missing.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
[ "$(id -u)" = 0 ] || skip "the throwaway root needs root (overlay mount, chroot)"
# Every tool tools/package.sh would install is asked for here, so the test never installs anything.
need_tools unshare chroot setpriv useradd dpkg-buildpackage dh rsvg-convert lintian desktop-file-validate \
    appstreamcli xvfb-run Xvfb xauth icewm xdotool xprop xdg-open

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A container without the right to mount cannot make the root: say so instead of failing on the way.
mkdir -p "$work/probe/lower" "$work/probe/upper" "$work/probe/work" "$work/probe/merged"
unshare --mount --net --pid --fork --propagation private mount -t overlay overlay \
    -o "lowerdir=$work/probe/lower,upperdir=$work/probe/upper,workdir=$work/probe/work" "$work/probe/merged" ||
    skip "this machine allows no overlay mount in a private namespace"
started=$SECONDS
deb=$(bash "$source_dir/tools/package.sh" "$work") || fail "tools/package.sh could not build the package"
case $(basename "$deb") in
briefwart_*_"$(dpkg --print-architecture)".deb) ;;
*) fail "the package is named $(basename "$deb")" ;;
esac
echo "ok: built $(basename "$deb") in $((SECONDS - started)) s"

# What runs inside the root: the package, lib.sh (where it finds itself) and the scripts below.
kit=$work/kit
mkdir -p "$kit/tests/e2e" "$kit/tools"
cp "$deb" "$kit/"
cp "$source_dir/tests/e2e/lib.sh" "$kit/tests/e2e/"

cat > "$kit/namespace.sh" << 'NAMESPACE'
# Root of fresh mount, network and process namespaces: builds the root and enters it.
set -euo pipefail
work=$1
root=$work/root
mkdir -p "$work/upper" "$work/overlay-work" "$root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$work/upper,workdir=$work/overlay-work" "$root"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mount -t tmpfs -o mode=0755 tmpfs "$root/run"
mkdir -p "$root/opt/briefwart-test"
cp -r "$work/kit/." "$root/opt/briefwart-test/"
exec chroot "$root" /bin/bash /opt/briefwart-test/in_root.sh
NAMESPACE

cat > "$kit/in_root.sh" << 'IN_ROOT'
set -euo pipefail
source /opt/briefwart-test/tests/e2e/lib.sh
export PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8
deb=$(ls /opt/briefwart-test/briefwart_*.deb)
programs=/usr/lib/briefwart

DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" > /opt/briefwart-test/dpkg.log 2>&1 ||
    { cat /opt/briefwart-test/dpkg.log; fail "the package does not install"; }
[ "$(readlink -f /usr/bin/briefwart)" = "$programs/Briefwart" ] || fail "/usr/bin/briefwart is not the program"
for f in "$programs/Linkwart" "$programs/audio/5.mp3" "$programs/lib/libbriefwart-audio.so" /usr/share/man/man1/briefwart.1.gz \
    /usr/share/icons/hicolor/scalable/apps/briefwart.svg /usr/share/icons/hicolor/48x48/apps/briefwart.png \
    /usr/share/doc/briefwart/copyright /usr/share/briefwart/briefwart-autostart.desktop; do
    [ -e "$f" ] || fail "the package lacks $f"
done
for size in 16 22 24 32 48 64 128 256; do
    png=/usr/share/icons/hicolor/${size}x$size/apps/briefwart.png
    # Width and height: the two big-endian words at byte 16 of the header.
    pixels=$(head -c 24 "$png" | tail -c 8 | od -An -tu1 | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
    [ "$pixels" = "${size}x$size" ] ||
        fail "$png is not $size pixels square"
done
[ ! -e /etc/xdg/autostart/briefwart.desktop ] || fail "the package starts Briefwart at every login"
depends=$(dpkg-query -W -f '${Depends}' briefwart)
for lib in libqt6widgets6 libqt6multimedia6 libsodium23 libexpat1 libmpg123-0 libssl3; do
    grep -q "\\b$lib\\b" <<< "$depends" || fail "Depends lacks $lib: $depends"
done
grep -q libsecret-1-0 <<< "$(dpkg-query -W -f '${Recommends}' briefwart)" ||
    fail "Recommends lacks libsecret-1-0"
echo "ok: installed; /usr/bin/briefwart, the sounds, icons, man page and copyright in place; Depends: $depends"

lintian --fail-on error --no-tag-display-limit "$deb" > /opt/briefwart-test/lintian.log 2>&1 ||
    { cat /opt/briefwart-test/lintian.log; fail "lintian reports an error"; }
desktop-file-validate /usr/share/applications/briefwart.desktop /usr/share/applications/linkwart.desktop \
    /usr/share/briefwart/briefwart-autostart.desktop || fail "a desktop entry does not validate"
appstreamcli validate --no-net /usr/share/metainfo/*.metainfo.xml > /opt/briefwart-test/appstream.log 2>&1 ||
    { cat /opt/briefwart-test/appstream.log; fail "the AppStream metadata does not validate"; }
grep -qx 'x-scheme-handler/vavurevadedoda=linkwart.desktop;' /usr/share/applications/mimeinfo.cache ||
    fail "the link scheme is not in the system's handler cache"
echo "ok: lintian shows no error ($(grep -c '^W: ' /opt/briefwart-test/lintian.log || true) warnings)"
echo "ok: the desktop entries and the AppStream metadata validate; the scheme is registered for every user"

user=briefwart-test
useradd --create-home --shell /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
mkdir -m 1777 /tmp/.X11-unix
setpriv --reuid "$user" --regid "$user" --init-groups --reset-env \
    env HOME="$home" USER="$user" PATH=/usr/bin:/bin LC_ALL=C.UTF-8 bash /opt/briefwart-test/as_user.sh

config=$home/.config/briefwart
[ "$(stat -c %a "$config")" = 700 ] || fail "$config has the mode $(stat -c %a "$config")"
[ "$(stat -c %U "$config/config.ini")" = "$user" ] || fail "config.ini does not belong to the user"
tr -d '\r' < "$config/config.ini" > /opt/briefwart-test/config.txt
expect()
{
    grep -qx "$1" /opt/briefwart-test/config.txt ||
        { cat /opt/briefwart-test/config.txt; fail "config.ini lacks '$1'"; }
}
expect '\[accounts\]'
expect 'count=0'
expect 'acc0_user=user'
expect 'acc0_url=https://mail.example.org/notify'
pass=$(sed -n 's/^acc0_pass=//p' /opt/briefwart-test/config.txt)
[ -n "$pass" ] && [ "$pass" != pass ] || fail "the password is not sealed: '$pass'"
[ -f "$config/password.key" ] || fail "no password key in $config"
find "$programs" -mindepth 1 | sort > /opt/briefwart-test/present
dpkg -L briefwart | grep "^$programs/" | sort > /opt/briefwart-test/packaged
diff /opt/briefwart-test/packaged /opt/briefwart-test/present ||
    fail "the program folder holds more than the package brought"
echo "ok: the account is in $config/config.ini (mode 700), with its key beside it; nothing beside the programs"

cp "$config/config.ini" /opt/briefwart-test/config.before
dpkg --purge briefwart > /opt/briefwart-test/dpkg.log 2>&1 ||
    { cat /opt/briefwart-test/dpkg.log; fail "the package does not purge"; }
[ ! -e "$programs" ] && [ ! -e /usr/bin/briefwart ] && [ ! -e /usr/share/applications/linkwart.desktop ] ||
    fail "the purge left files of the package"
! grep -q vavurevadedoda /usr/share/applications/mimeinfo.cache || fail "the scheme is still registered"
cmp -s "$config/config.ini" /opt/briefwart-test/config.before && [ -f "$config/password.key" ] ||
    fail "the purge took or changed the user's settings"
echo "ok: purged; the user's settings stay"
IN_ROOT

cat > "$kit/as_user.sh" << 'AS_USER'
# An ordinary user with a desktop of nothing but a virtual display: no session bus, so the password key
# goes to the key file.
set -euo pipefail
source /opt/briefwart-test/tests/e2e/lib.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/no-bus
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/no-system-bus
[ "$(xdg-mime query default x-scheme-handler/vavurevadedoda)" = linkwart.desktop ] ||
    fail "the user's desktop does not find Linkwart for the link scheme"

cat > "$work/display.sh" << 'DISPLAY'
set -u
source "$E2E_LIB"
on_display
open_enrol_link /usr/lib/briefwart/Briefwart
wid=$(await_window "$pid" "Account hinzufügen") || fail "the add-account dialog did not open"
[ ! -e "$HOME/.config/briefwart/config.ini" ] || fail "config.ini was written before the confirmation"
confirm_enrolment "$pid" "$wid"
echo "ok: as $(id -un): the link opened the installed add-account dialog, Enter stored the account"
DISPLAY
run_on_display "$work/display.sh"
AS_USER

unshare --mount --net --pid --fork --propagation private bash "$kit/namespace.sh" "$work"
echo "ok: the whole run took $((SECONDS - started)) s"
