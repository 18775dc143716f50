#!/usr/bin/env bash
# Cross-builds Briefwart.exe, Linkwart.exe, LinkwartSetup.exe and their tests for 64-bit Windows with
# mingw-w64, makes the program folder a Windows user gets (build-windows/deploy/Briefwart, by
# tools/windows/deploy.sh) and runs the tests under wine: the core, widget and program tests, and the
# end-to-end tests of the program folder on virtual displays. Installs what is missing first. The
# libraries the programs need (expat, libsodium, the MP3 decoder, the TLS library, Qt's base and
# multimedia modules) and googletest are built from Debian's source packages once and kept under
# ${XDG_CACHE_HOME:-~/.cache}/briefwart-windows, one folder per package and version, so a second run on
# the same machine only builds the project.
#
#   tools/windows.sh
#
# BRIEFWART_WINDOWS_BUILD_DIR names the build folder (default build-windows), BRIEFWART_WINDOWS_JOBS the
# number of parallel jobs (default: one per processor), BRIEFWART_WINDOWS_QT_JOBS those of Qt's build
# (default: BRIEFWART_WINDOWS_JOBS), BRIEFWART_WINDOWS_CACHE the cache folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh

host=x86_64-w64-mingw32
cache=${BRIEFWART_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/briefwart-windows}
build=${BRIEFWART_WINDOWS_BUILD_DIR:-$PWD/build-windows}
jobs=${BRIEFWART_WINDOWS_JOBS:-$(nproc)}
# Raised when a recipe below changes, so every library is built again.
recipe=1
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
patches=$PWD/tools/windows/patches
qt_jobs=${BRIEFWART_WINDOWS_QT_JOBS:-$jobs}
step() { printf '\n=== %s\n' "$*"; }

ensure_packages cmake make ninja-build pkg-config ccache perl patch dpkg-dev xz-utils bzip2 autoconf automake \
    libtool util-linux mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix googletest wine wine64 \
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-shadertools-dev qt6-shader-baker qt6-translations-l10n \
    gstreamer1.0-plugins-base xvfb xauth icewm xdotool x11-utils imagemagick pulseaudio pulseaudio-utils sox \
    lame python3 tesseract-ocr tesseract-ocr-deu
mkdir -p "$cache"

# --- Libraries from Debian's source packages ------------------------------------------------------------

# The version apt would install of a binary package built from the wanted source.
candidate() { apt-cache policy "$1" | sed -n 's/^ *Candidate: //p'; }

# apt-get or apt-cache with a private configuration that knows the source index of the machine's own package sources; nothing
# under /etc/apt changes.
aptdir=$cache/apt
apt_private()
{
    local options=(-q -o Dir::Etc::SourceList="$aptdir/sources.list" -o Dir::Etc::SourceParts="$aptdir/sources.list.d"
        -o Dir::State::Lists="$aptdir/lists" -o Dir::Cache="$aptdir/cache")
    # apt's download user cannot write into root's cache folder.
    [ "$(id -u)" -ne 0 ] || options+=(-o APT::Sandbox::User=root)
    if [ ! -f "$aptdir/lists/.updated" ]; then
        rm -rf "$aptdir"
        mkdir -p "$aptdir/sources.list.d" "$aptdir/lists/partial" "$aptdir/cache/archives/partial"
        : > "$aptdir/sources.list"
        local f
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -e "$f" ] || continue
            sed -E 's/^Types:.*/Types: deb-src/' "$f" > "$aptdir/sources.list.d/$(basename "$f")"
        done
        if [ -f /etc/apt/sources.list ]; then
            sed -n -E 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >> "$aptdir/sources.list"
        fi
        apt-get "${options[@]}" update > /dev/null
        touch "$aptdir/lists/.updated"
    fi
    local tool=$1
    shift
    "$tool" "${options[@]}" "$@"
}

# Unpacks the source package that builds binary package $1 into $2/tree, with Debian's patches applied.
# The newest version comes first; when a mirror lacks its files, the next older one is taken. A missing
# upstream signature (.asc) is no reason to give up: apt has checked every file it fetched against the
# signed index, which is all dpkg-source needs.
unpack_source()
{
    local binary=$1 into=$2 source version
    source=$(apt_private apt-cache showsrc "$binary" 2>/dev/null | sed -n 's/^Package: //p' | head -n 1)
    [ -n "$source" ] || { echo "no source package for $binary" >&2; return 1; }
    for version in $(apt_private apt-cache showsrc "$source" 2>/dev/null | sed -n 's/^Version: //p' | sort -u -r -V); do
        rm -rf "$into" && mkdir -p "$into"
        (cd "$into" && apt_private apt-get source --download-only "$source=$version" > /dev/null 2>&1) || true
        if (cd "$into" && dpkg-source --no-check -x ./*.dsc tree > /dev/null 2>&1); then
            echo "  from source package $source $version" >&2
            return 0
        fi
    done
    echo "no version of source package $source could be fetched" >&2
    return 1
}

# Builds one library into its own prefix unless that prefix is complete: build_library NAME PACKAGE RECIPE
# runs RECIPE in the unpacked source of PACKAGE with $prefix set; with a fourth argument, the source is
# the one PACKAGE installs and RECIPE runs in an empty folder.
build_library()
{
    local name=$1 binary=$2 recipe_function=$3 installed=${4:-}
    local version
    if [ -n "$installed" ]; then
        version=$(dpkg-query -W -f='${Version}' "$binary")
    else
        version=$(candidate "$binary")
    fi
    [ -n "$version" ] || { echo "no version of $binary known to apt" >&2; exit 1; }
    prefix=$cache/$name-${version//[:~]/_}-r$recipe
    # Another run on this machine (another clone) may be building the same library: one at a time.
    local lock
    exec {lock}> "$cache/$name.lock"
    flock "$lock"
    if [ ! -f "$prefix/.complete" ]; then
        local started=$SECONDS work=$cache/src/$name
        echo "Building $name $version for Windows (once; kept in $prefix)" >&2
        if [ -n "$installed" ]; then
            rm -rf "$work" && mkdir -p "$work/tree"
        else
            unpack_source "$binary" "$work"
        fi
        rm -rf "$prefix"
        # Outside a condition, so that the first failing command of the recipe ends it.
        set +e
        (
            set -e
            cd "$work/tree"
            "$recipe_function"
        ) > "$cache/$name.log" 2>&1
        local status=$?
        set -e
        if [ $status -ne 0 ]; then
            tail -n 40 "$cache/$name.log" >&2
            echo "building $name failed; log: $cache/$name.log" >&2
            exit 1
        fi
        rm -rf "$work"
        touch "$prefix/.complete"
        echo "  $name built in $((SECONDS - started)) s" >&2
    fi
    exec {lock}>&-
}

# Static libraries need their consumers to skip the import declarations of the DLL build.
mark_static() { sed -i -E "s|^Cflags: |Cflags: -D$2 |" "$prefix/lib/pkgconfig/$1.pc"; }

recipe_expat()
{
    # Debian's tree is the upstream repository's: the library is in expat/, built with its CMake files.
    # Debian's patches test "#if XML_DTD == 1", as its configure script defines it; so does CMake here.
    sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' expat/expat_config.h.cmake
    cmake -S expat -B build -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
        -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF
    cmake --build build -j "$jobs"
    cmake --install build
    mark_static expat XML_STATIC
}

recipe_sodium()
{
    # Debian's tree has no generated configure script. No stack protector: it would make every consumer link
    # mingw's libssp.
    autoreconf -fi
    ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static --disable-ssp
    make -j "$jobs" install
    mark_static libsodium SODIUM_STATIC
}

recipe_mpg123()
{
    # Only the decoder library, as a DLL: the core opens it at run time.
    ./configure --host=$host --prefix="$prefix" --enable-shared --disable-static --disable-components \
        --enable-libmpg123 --with-cpu=x86-64
    make -j "$jobs" install
}

recipe_openssl()
{
    # Static libraries and headers, and the two DLLs linked from the static libraries: OpenSSL's own shared
    # build compiles every source a second time. The core opens the DLLs at run time; the tests' own
    # certificate authority and TLS servers link the static libraries.
    ./Configure mingw64 --cross-compile-prefix=$host- --prefix="$prefix" --openssldir="$prefix/ssl" \
        --libdir=lib no-shared no-tests no-engine no-legacy no-module no-dtls no-srp no-idea no-mdc2 no-rc5 \
        no-camellia no-seed no-whirlpool no-ssl3 no-comp
    make -j "$jobs" build_libs
    make install_dev
    local system=(-lws2_32 -lgdi32 -lcrypt32 -ladvapi32 -luser32 -static-libgcc)
    mkdir -p "$prefix/bin"
    $host-gcc -shared -o "$prefix/bin/libcrypto-3-x64.dll" -Wl,--export-all-symbols \
        -Wl,--out-implib,libcrypto-import.a -Wl,--whole-archive libcrypto.a -Wl,--no-whole-archive "${system[@]}"
    $host-gcc -shared -o "$prefix/bin/libssl-3-x64.dll" -Wl,--export-all-symbols \
        -Wl,--whole-archive libssl.a -Wl,--no-whole-archive libcrypto-import.a "${system[@]}"
}

recipe_googletest()
{
    cmake -S /usr/src/googletest -B build -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
    cmake --build build -j "$jobs"
    cmake --install build
}

# Qt for Windows from Debian's qtbase source: the modules the window program and its tests link, with
# the libraries the source bundles (zlib, libpng, libjpeg, harfbuzz, pcre2, freetype, md4c), Schannel for
# TLS and the D-Bus module (it opens the D-Bus library at run time, so none is needed to build it). The
# build machine's Qt gives the host tools (moc, rcc, uic). Debian's repack removed the sources of the SQL
# module's sqlite and of the tablet support, so both are off. The C and C++ runtimes go into every DLL, so
# the program folder needs no mingw DLLs. The build tree takes gigabytes and goes once Qt is installed.
qt_common_options()
{
    echo -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_SHARED_LINKER_FLAGS=-static -DCMAKE_MODULE_LINKER_FLAGS=-static \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DCMAKE_C_COMPILER_LAUNCHER=ccache \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
}

# Applies the project's patches for one Qt module: tools/windows/patches/<module>-*.patch, each named
# after what it mends.
apply_patches()
{
    local patch
    for patch in "$patches/$1"-*.patch; do
        [ -e "$patch" ] || continue
        patch -p1 --forward < "$patch"
    done
}

recipe_qtbase()
{
    apply_patches qtbase
    cmake -S . -B build $(qt_common_options) -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DFEATURE_sql=OFF -DFEATURE_tabletevent=OFF -DFEATURE_schannel=ON -DFEATURE_openssl=OFF \
        -DINPUT_openssl=no -DFEATURE_dbus=ON -DFEATURE_dbus_linked=OFF -DFEATURE_system_zlib=OFF \
        -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_harfbuzz=OFF \
        -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF -DFEATURE_vulkan=OFF \
        -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
    cmake --build build -j "$qt_jobs"
    cmake --install build
    rm -rf build
}

# Qt Multimedia for its audio output (QAudioSink on WASAPI, inside the multimedia library), against the
# qtbase above; its shaders are baked by the build machine's shader tools.
recipe_qtmultimedia()
{
    apply_patches qtmultimedia
    cmake -S . -B build $(qt_common_options) -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBRIEFWART_WINDOWS_PREFIXES="$qtbase_prefix" -DCMAKE_PREFIX_PATH="$qtbase_prefix" \
        -DFEATURE_ffmpeg=OFF -DFEATURE_gstreamer=OFF -DFEATURE_spatialaudio=OFF -DFEATURE_wmf=ON
    cmake --build build -j "$qt_jobs"
    cmake --install build
    rm -rf build
}

step "Libraries for Windows"
build_library expat libexpat1 recipe_expat
expat_prefix=$prefix
build_library sodium libsodium23 recipe_sodium
sodium_prefix=$prefix
build_library mpg123 libmpg123-0 recipe_mpg123
mpg123_prefix=$prefix
build_library openssl libssl3 recipe_openssl
openssl_prefix=$prefix
build_library googletest googletest recipe_googletest installed
googletest_prefix=$prefix
build_library qtbase qt6-base-dev recipe_qtbase
qtbase_prefix=$prefix
# Built against that qtbase: a new qtbase makes a new multimedia module too.
build_library "qtmultimedia-on-$(basename "$qtbase_prefix")" qt6-multimedia-dev recipe_qtmultimedia
qtmultimedia_prefix=$prefix

# --- The project ---------------------------------------------------------------------------------------

# wine keeps its prefix with this cache, never in ~/.wine; no window of it ever shows.
export WINEPREFIX=$cache/wine WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
wineserver_started=0
end_wine()
{
    if [ $wineserver_started = 1 ]; then
        wineserver -k 2> /dev/null || true
        wineserver -w 2> /dev/null || true
        # The server leaves its socket folder in TMPDIR; the prefix names it.
        local socket_folder
        socket_folder=$(cat "$WINEPREFIX/wineserver" 2> /dev/null || true)
        [[ $socket_folder != wine-* ]] || rm -rf "${TMPDIR:-/tmp}/$socket_folder"
    fi
}
trap end_wine EXIT

step "wine prefix and server"
# One persistent server for the whole run, started before anything runs under wine: a server or a
# service process started by the first test would keep that test's output open, and ctest would wait for
# it forever. Their output goes to a log, never to a pipe of ours.
# Another run on this machine (another clone) uses the same prefix and would end its server under us:
# one run at a time from here to the end of the tests.
exec {wine_lock}> "$cache/wine.lock"
flock "$wine_lock"
mkdir -p "$WINEPREFIX"
# A server left running for this prefix (a run that was stopped) is taken over: it fails to start twice.
wineserver -p < /dev/null > "$cache/wine.log" 2>&1 || true
wineserver_started=1
started=$SECONDS
/usr/lib/wine/wine64 wineboot -u < /dev/null >> "$cache/wine.log" 2>&1
# No display: windows are made by wine's null graphics driver, so the window tests run without one. The
# prefix's desktop starts with the driver it finds then, so a prefix that lacked the setting starts again.
drivers='HKCU\Software\Wine\Drivers'
if ! /usr/lib/wine/wine64 reg query "$drivers" /v Graphics < /dev/null 2>> "$cache/wine.log" | grep -q null; then
    /usr/lib/wine/wine64 reg add "$drivers" /v Graphics /d null /f < /dev/null >> "$cache/wine.log" 2>&1
    wineserver -k 2> /dev/null || true
    wineserver -w 2> /dev/null || true
    wineserver -p < /dev/null >> "$cache/wine.log" 2>&1 || true
    /usr/lib/wine/wine64 wineboot -u < /dev/null >> "$cache/wine.log" 2>&1
fi
echo "wine ready in $((SECONDS - started)) s ($WINEPREFIX)"

step "Cross-build: the programs and their tests"
PKG_CONFIG_LIBDIR=$expat_prefix/lib/pkgconfig:$sodium_prefix/lib/pkgconfig:$mpg123_prefix/lib/pkgconfig
PKG_CONFIG_LIBDIR+=:$openssl_prefix/lib/pkgconfig
export PKG_CONFIG_LIBDIR
unset PKG_CONFIG_PATH
prefixes="$expat_prefix;$sodium_prefix;$mpg123_prefix;$openssl_prefix;$googletest_prefix;$qtbase_prefix"
prefixes+=";$qtmultimedia_prefix"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRIEFWART_WINDOWS_PREFIXES="$prefixes" -DOPENSSL_ROOT_DIR="$openssl_prefix" \
    -DCMAKE_PREFIX_PATH="$qtbase_prefix;$qtmultimedia_prefix" -DQT_ADDITIONAL_PACKAGES_PREFIX_PATH="$qtmultimedia_prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBRIEFWART_WIDGETS=ON -DBRIEFWART_BENCH=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON > /dev/null
cmake --build "$build" -j "$jobs"

step "The program folder: $build/deploy/Briefwart"
tools/windows/deploy.sh "$build" "$build/deploy/Briefwart" "$qtbase_prefix" "$qtmultimedia_prefix" \
    "$mpg123_prefix" "$openssl_prefix"

# --- The setup program (tools/windows-setup.sh) -----------------------------------------------------------
# BriefwartSetup-<version>.exe from the deployed program folder, into $build/setup/, where the setup's tests
# (tests/windows/setup_test.sh, in ctest below) find it. BRIEFWART_SETUP_PROGRAM_DIR names another program
# folder.
step "Setup program"
ensure_packages nsis librsvg2-bin python3 xvfb xauth icewm xdotool x11-utils
setup_program=${BRIEFWART_SETUP_PROGRAM_DIR:-$build/deploy/Briefwart}
echo "program folder: $setup_program"
started=$SECONDS
tools/windows-setup.sh "$setup_program" "$build/setup"
echo "setup ready in $((SECONDS - started)) s"

step "Tests under wine"
# The test programs find Qt's DLLs and the audio module where the build has them; the end-to-end tests run
# the deployed program folder without this.
export WINEPATH="Z:$qtbase_prefix/bin;Z:$qtmultimedia_prefix/bin;Z:$build/bin/lib"
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300)
