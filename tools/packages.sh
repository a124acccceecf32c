#!/usr/bin/env bash
# The Debian packages the project's scripts need, and the one way they are installed. Sourced by
# tools/setup.sh, bench.sh and tools/windows/build.sh:
#   . "$here/tools/packages.sh"
#   install_packages "${build_packages[@]}" xvfb
# or run on its own: tools/packages.sh PACKAGE...
# Only what is not installed yet is installed, after one apt-get update per run; as root, or else
# through sudo. Other jobs may hold apt's lock: every apt-get waits up to 10 minutes for it.
#
# Without apt (another distribution) nothing is installed: what each package gives (a command,
# a pkg-config module, a Python module) is looked for instead, and what is missing is named with
# its Debian, Fedora and Arch packages; install_optional_packages names what it misses and goes
# on (for what only serves tests that are skipped without it).

# What building the game needs: the compiler, Allegro, libpng and rsvg-convert for the icons, Xlib
# for the window, and its MIT-SHM and XCB sides for the frame it shares with the display.
build_packages=(g++ cmake make pkg-config liballegro4-dev libpng-dev librsvg2-bin libx11-dev
    libxext-dev libx11-xcb-dev libxcb-shm0-dev)
# What the tests and the tree's check need beside those; and what only the package's tests and
# the Wayland desktop's test need, which are skipped, saying why, without it.
test_packages=(libgtest-dev python3 xvfb imagemagick desktop-file-utils appstream openbox wmctrl
    groff-base python3-pytest python3-xlib python3-pil clang-format clang-tidy)
debian_test_packages=(dpkg-dev lintian weston xwayland)
# What the Linux download (tools/release.sh) takes from the system it runs on: the C++ runtime,
# Xlib with the extensions the game and Allegro use; Allegro itself lies in the download.
download_packages=(libstdc++6 libgcc-s1 libx11-6 libxext6 libx11-xcb1 libxcb1 libxcb-shm0 libxcursor1
    libxpm4 libxxf86vm1)

# Debian's name, what it gives (command:NAME, pkg-config:MODULE, python:MODULE; several with
# commas), Fedora's names and Arch's (with commas where there are more; "-" where that
# distribution has none).
package_table='
g++                 command:g++                         gcc-c++               gcc
cmake               command:cmake                       cmake                 cmake
make                command:make                        make                  make
pkg-config          command:pkg-config                  pkgconf-pkg-config    pkgconf
liballegro4-dev     pkg-config:allegro,command:dat      allegro-devel,allegro-tools  allegro4
libpng-dev          pkg-config:libpng                   libpng-devel          libpng
librsvg2-bin        command:rsvg-convert                librsvg2-tools        librsvg
libx11-dev          pkg-config:x11                      libX11-devel          libx11
libxext-dev         pkg-config:xext                     libXext-devel         libxext
libx11-xcb-dev      pkg-config:x11-xcb                  libX11-devel          libx11
libxcb-shm0-dev     pkg-config:xcb-shm                  libxcb-devel          libxcb
libgtest-dev        pkg-config:gtest                    gtest-devel           gtest
python3             command:python3                     python3               python
xvfb                command:Xvfb                        xorg-x11-server-Xvfb  xorg-server-xvfb
imagemagick         command:convert                     ImageMagick           imagemagick
desktop-file-utils  command:desktop-file-validate       desktop-file-utils    desktop-file-utils
appstream           command:appstreamcli                appstream             appstream
openbox             command:openbox                     openbox               openbox
wmctrl              command:wmctrl                      wmctrl                wmctrl
groff-base          command:groff                       groff-base            groff
python3-pytest      python:pytest                       python3-pytest        python-pytest
python3-xlib        python:Xlib                         python3-xlib          python-xlib
python3-pil         python:PIL                          python3-pillow        python-pillow
clang-format        command:clang-format                clang-tools-extra     clang
clang-tidy          command:clang-tidy                  clang-tools-extra     clang
weston              command:weston                      weston                weston
xwayland            command:Xwayland                    xorg-x11-server-Xwayland  xorg-xwayland
dpkg-dev            command:dpkg-deb,command:dpkg-shlibdeps  dpkg,dpkg-dev  dpkg
lintian             command:lintian                     -                     -
file                command:file                        file                  file
'

packages_updated=""

# package_row NAME: the table's row for a Debian package, or nothing.
package_row() {
    local name row
    while read -r name row; do
        [[ $name == "$1" ]] && printf '%s\n' "$row" && return 0
    done <<<"$package_table"
    return 1
}

# package_present NAME: whether what the Debian package NAME gives is here, off Debian.
package_present() {
    local row checks check kind what
    row=$(package_row "$1") || return 1
    read -r checks _ <<<"$row"
    IFS=, read -ra checks <<<"$checks"
    for check in "${checks[@]}"; do
        kind=${check%%:*} what=${check#*:}
        case $kind in
            command) command -v "$what" >/dev/null || return 1 ;;
            pkg-config) command -v pkg-config >/dev/null && pkg-config --exists "$what" || return 1 ;;
            python) command -v python3 >/dev/null && python3 -c "import $what" 2>/dev/null || return 1 ;;
        esac
    done
}

# check_without_apt [--optional] PACKAGE...: names what is missing of each, and fails when any
# is, unless they are optional.
check_without_apt() {
    local optional="" p row checks fedora arch line missing=()
    [[ ${1:-} != --optional ]] || { optional=yes; shift; }
    for p in "$@"; do
        package_present "$p" && continue
        if row=$(package_row "$p"); then
            read -r checks fedora arch <<<"$row"
            checks=${checks//command:/the command }
            checks=${checks//pkg-config:/the pkg-config module }
            checks=${checks//python:/the Python module }
            [[ $fedora != - ]] || fedora="none"
            [[ $arch != - ]] || arch="none"
            line="  ${checks//,/ and } (Debian: $p; Fedora: ${fedora//,/ }; Arch: ${arch//,/ })"
        else
            line="  what Debian's $p gives (no check for it is known off Debian)"
        fi
        missing+=("$line")
    done
    ((${#missing[@]})) || return 0
    if [[ -n $optional ]]; then
        echo "packages.sh: there is no apt here; missing, so the tests that need them are skipped:" >&2
        printf '%s\n' "${missing[@]}" >&2
        return 0
    fi
    echo "packages.sh: there is no apt here to install what is missing; install these, then run this again:" >&2
    printf '%s\n' "${missing[@]}" >&2
    return 1
}

have_apt() { command -v apt-get >/dev/null && command -v dpkg-query >/dev/null; }

# install_optional_packages PACKAGE...: installs them as install_packages does, where there is
# apt; elsewhere names the missing ones and goes on.
install_optional_packages() {
    if have_apt; then install_packages "$@"; else check_without_apt --optional "$@"; fi
}

install_packages() {
    if ! have_apt; then
        check_without_apt "$@"
        return
    fi
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    echo "Installing: ${missing[*]}" >&2
    local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
    if [[ $(id -u) -ne 0 ]]; then
        if ! command -v sudo >/dev/null; then
            echo "packages.sh: installing ${missing[*]} needs root or sudo" >&2
            return 1
        fi
        apt=(sudo "${apt[@]}")
    fi
    if [[ -z $packages_updated ]]; then
        "${apt[@]}" update -qq
        packages_updated=yes
    fi
    "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    set -euo pipefail
    install_packages "$@"
fi
