#!/usr/bin/env bash
# Builds the Debian package briefwart_<version>_<arch>.deb from the source tree, with dpkg-buildpackage and
# the debian/ folder (installing the build tools it needs with apt-get first).
#
#   tools/package.sh [output-folder]     default: build/ of the source tree
#
# The sources (the files git knows, committed or not, and new ones it does not ignore) are copied to a
# staging folder under ~/.cache/briefwart/package/, one per source tree, which keeps its build folder
# between runs: a second run compiles only what changed, and the source tree itself stays clean.
# BRIEFWART_PACKAGE_CACHE names another staging place. Prints the path of the package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# shellcheck source=tools/packages.sh
source "$root/tools/packages.sh"
# shellcheck disable=SC2086
ensure_packages $BRIEFWART_BUILD_PACKAGES $BRIEFWART_PACKAGE_PACKAGES

fail() { echo "package.sh: $*" >&2; exit 1; }

version=$(sed -n 's/^project(Briefwart VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
packaged=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
[ "$version" = "$packaged" ] ||
    fail "CMakeLists.txt says version $version, debian/changelog $packaged: add a changelog entry"
arch=$(dpkg-architecture -qDEB_HOST_ARCH)

cache=${BRIEFWART_PACKAGE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/briefwart/package}
stage=$cache/$(printf '%s' "$root" | sha256sum | cut -c1-16)
src=$stage/briefwart-$version
mkdir -p "$src"
# One build at a time per staging folder.
exec 9> "$stage/lock"
flock 9

# Everything but the kept build folder is replaced; files keep their times, so make sees what changed.
find "$src" -mindepth 1 -maxdepth 1 ! -name 'obj-*' -exec rm -rf {} +
if git -C "$root" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
        tar --null -T - -cf -) | tar -xf - -C "$src"
else
    tar -C "$root" --exclude='./build*' --exclude=./.git -cf - . | tar -xf - -C "$src"
fi

# debhelper gives the build a home of its own: name the compiler cache explicitly so it is still shared.
if command -v ccache > /dev/null && [ -z "${CCACHE_DIR:-}" ]; then
    CCACHE_DIR=$(ccache -k cache_dir 2> /dev/null || true)
    [ -n "$CCACHE_DIR" ] && export CCACHE_DIR
fi
rm -f "$stage"/briefwart_*
# -nc: the build folder of the last run stays, so make rebuilds only what changed.
(cd "$src" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -b -us -uc -nc \
    > "$stage/build.log" 2>&1) ||
    { tail -n 40 "$stage/build.log" >&2; fail "dpkg-buildpackage failed; the whole log is $stage/build.log"; }
deb=briefwart_${version}_$arch.deb
[ -f "$stage/$deb" ] || fail "dpkg-buildpackage made no $deb"
cp "$stage/$deb" "$out/$deb"
echo "$out/$deb"
