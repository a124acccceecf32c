#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures and builds into build/. Without
# apt (another distribution) it installs nothing: it names what is missing, with the package
# names of Debian, Fedora and Arch, and builds once everything is there.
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
    packages+=("${test_packages[@]}")
    # Where apt installs everything in one go; elsewhere the package's tests are skipped without
    # these.
    if have_apt; then
        packages+=("${debian_test_packages[@]}")
    else
        install_optional_packages "${debian_test_packages[@]}"
    fi
fi
install_packages "${packages[@]}"

if [[ $build == no ]]; then exit 0; fi
# The presets of CMakePresets.json, both in build/. Without --tests, a build/ already configured
# keeps its settings (its tests on or off) and is only brought up to date.
cd "$here"
if [[ $preset == program && -f build/CMakeCache.txt ]]; then
    cmake --build build -j"$(nproc)"
else
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$(nproc)"
fi
