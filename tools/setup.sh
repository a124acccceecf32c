#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures and builds into build/.
# Usage: tools/setup.sh [--tests] [--packages-only]
#   --tests          also what the tests need, and build them
#   --packages-only  install, but neither configure nor build
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset=program
build=yes
for arg in "$@"; do
    case $arg in
        --tests) preset=tests ;;
        --packages-only) build=no ;;
        *)
            echo "usage: $0 [--tests] [--packages-only]" >&2
            exit 2
            ;;
    esac
done

. "$here/tools/packages.sh"
packages=("${build_packages[@]}")
if [[ $preset == tests ]]; then
    packages+=(libgtest-dev python3 xvfb imagemagick desktop-file-utils appstream dpkg-dev openbox wmctrl
        lintian groff-base python3-pytest python3-xlib python3-pil weston xwayland clang-tidy)
fi
install_packages "${packages[@]}"

if [[ $build == no ]]; then exit 0; fi
# The presets of CMakePresets.json, both in build/.
cd "$here"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)"
