# Debian 12 packages the project needs; sourced by the run and test scripts.
# Build and headless tests; Qt's Wayland platform, so the program runs natively on Wayland desktops.
BRIEFWART_BUILD_PACKAGES="cmake g++ make pkg-config ccache qt6-base-dev qt6-multimedia-dev qt6-svg-dev
  qt6-wayland qt6-translations-l10n libexpat1-dev libssl-dev libmpg123-dev libmpg123-0 libssl3
  libsecret-1-0 libsodium-dev libxcb1-dev libfontconfig-dev libsecret-1-dev libgtest-dev
  libbenchmark-dev fonts-liberation2 fonts-dejavu-core publicsuffix"
# Real-desktop runs, sound tests, screenshots, fuzzing, formatting, the curl comparison, the link handler,
# the screen-reader test over the accessibility bus, the demo service's https certificate, and the keyring
# tests (a private bus with a secret store daemon), the Wayland runs on headless compositors (weston,
# and sway, which gives the focus as a desktop does), and a desktop style with thick frames and a dark
# palette for the look tests.
BRIEFWART_TEST_PACKAGES="xvfb xauth icewm xdotool x11-utils imagemagick pulseaudio pulseaudio-utils
  espeak-ng lame sox clang libclang-rt-14-dev clang-format curl xdg-utils desktop-file-utils
  dbus at-spi2-core python3-gi openssl python3-dbus gnome-keyring libsecret-tools locales-all weston
  sway adwaita-qt6"

# Building the Debian package (tools/package.sh) and checking it: the build tools, the icon renderer, and
# the checkers the package test runs.
BRIEFWART_PACKAGE_PACKAGES="dpkg-dev debhelper librsvg2-bin lintian appstream desktop-file-utils"

# Installs whatever of the given packages is missing (apt-get update only when something is).
ensure_packages()
{
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
