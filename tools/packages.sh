#!/usr/bin/env bash
# The Debian packages the project's scripts need, and the one way they are installed. Sourced by
# tools/setup.sh, bench.sh and tools/windows/build.sh:
#   . "$here/tools/packages.sh"
#   install_packages "${build_packages[@]}" xvfb
# or run on its own: tools/packages.sh PACKAGE...
# Only what is not installed yet is installed, after one apt-get update per run; as root, or else
# through sudo. Other jobs may hold apt's lock: every apt-get waits up to 10 minutes for it.

# What building the game needs: the compiler, Allegro, libpng and rsvg-convert for the icons, Xlib
# for the window, and its MIT-SHM and XCB sides for the frame it shares with the display.
build_packages=(g++ cmake make pkg-config liballegro4-dev libpng-dev librsvg2-bin libx11-dev
    libxext-dev libx11-xcb-dev libxcb-shm0-dev)

packages_updated=""

install_packages() {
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
