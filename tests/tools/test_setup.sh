#!/usr/bin/env bash
# tools/setup.sh on a copy of the tools, against a stand-in cmake that logs how it is called:
# with a build/ already configured it brings it up to date and keeps its settings (./run.sh
# leaves the tests of a build/ as they were), without one it configures the program's preset,
# with --tests the tests' preset. Without apt (another distribution) it installs nothing: it
# names what is missing with the package names of Debian, Fedora and Arch and stops before
# cmake, and builds once everything is there; the package's own tools missing are named and the
# build goes on.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$root/tests/support/checks.sh"

tree="$scratch/tree"
mkdir -p "$tree/tools"
cp "$root/tools/setup.sh" "$root/tools/packages.sh" "$tree/tools/"

# A bin folder that is the whole PATH: the stand-ins and the few real tools the scripts use.
bin="$scratch/bin"
mkdir "$bin"
for tool in bash env grep cat dirname id nproc; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
done
# cmake logs its arguments.
cat >"$bin/cmake" <<'STAND_IN'
#!/bin/bash
echo "cmake $*" >>"$SCRATCH/log"
STAND_IN
# Debian's tools: every package is installed.
cat >"$bin/dpkg-query" <<'STAND_IN'
#!/bin/bash
echo "install ok installed"
STAND_IN
cat >"$bin/apt-get" <<'STAND_IN'
#!/bin/bash
echo "apt-get $*" >>"$SCRATCH/log"
STAND_IN
chmod +x "$bin"/*

# Off Debian: the commands, pkg-config modules and Python modules of $scratch/present (one a
# line) are there, and nothing else.
other="$scratch/other"
mkdir "$other"
for tool in bash env grep cat dirname id nproc; do
    ln -s "$(command -v "$tool")" "$other/$tool"
done
cp "$bin/cmake" "$other/cmake"
cat >"$scratch/pkg-config" <<'STAND_IN'
#!/bin/bash
[[ $1 == --exists ]] && grep -qx "pkg-config:$2" "$SCRATCH/present"
STAND_IN
cat >"$scratch/python3" <<'STAND_IN'
#!/bin/bash
[[ $1 == -c && $2 == "import "* ]] && grep -qx "python:${2#import }" "$SCRATCH/present"
STAND_IN
chmod +x "$scratch/pkg-config" "$scratch/python3"
# present ITEM...: what is there off Debian (command:NAME, pkg-config:MODULE, python:MODULE).
present() {
    printf '%s\n' "$@" >"$scratch/present"
    local item
    for item in "$@"; do
        case $item in
            command:pkg-config) cp "$scratch/pkg-config" "$other/pkg-config" ;;
            command:python3) cp "$scratch/python3" "$other/python3" ;;
            command:cmake) ;;  # the logging stand-in, always there
            command:*) printf '#!/bin/bash\n' >"$other/${item#command:}" && chmod +x "$other/${item#command:}" ;;
        esac
    done
}

# run PATH ARGS...: tools/setup.sh ARGS with that PATH; the log of cmake and apt in $scratch/log,
# what it printed in $scratch/out; answers with its exit status.
run() {
    local path=$1 status=0
    shift
    : >"$scratch/log"
    env -i PATH="$path" SCRATCH="$scratch" "$bin/bash" "$tree/tools/setup.sh" "$@" \
        >"$scratch/out" 2>&1 || status=$?
    return $status
}
fail() {
    e2e_fail "$1"
    sed 's/^/    log: /' "$scratch/log" >&2
    sed 's/^/    out: /' "$scratch/out" >&2
}

# The program alone, no build/ yet: the program's preset.
run "$bin" || fail "no build/: failed"
grep -qx "cmake --preset program" "$scratch/log" && grep -qx "cmake --build --preset program -j.*" "$scratch/log" ||
    fail "no build/: not the program's preset"

# A build/ configured with the tests: brought up to date, never configured by a preset.
mkdir -p "$tree/build"
echo "CHROMAFALL_TESTS:BOOL=ON" >"$tree/build/CMakeCache.txt"
run "$bin" || fail "a build/ with tests: failed"
[[ $(cat "$scratch/log") == "cmake --build build -j"* ]] && ! grep -q -- "--preset" "$scratch/log" ||
    fail "a build/ with tests: its settings not kept"
# With --tests: the tests' preset, whatever build/ had.
run "$bin" --tests || fail "--tests: failed"
grep -qx "cmake --preset tests" "$scratch/log" || fail "--tests: not the tests' preset"

# Off Debian, with nothing there: every missing command and library named, with its names on
# Debian, Fedora and Arch; no cmake.
present
if run "$other" --tests; then
    fail "off Debian, nothing there: succeeded"
fi
grep -q "no apt here" "$scratch/out" || fail "off Debian: does not say there is no apt"
grep -qx "  the pkg-config module allegro and the command dat (Debian: liballegro4-dev; Fedora: allegro-devel allegro-tools; Arch: allegro4)" "$scratch/out" ||
    fail "off Debian: Allegro not named as missing with its packages"
grep -qx "  the Python module pytest (Debian: python3-pytest; Fedora: python3-pytest; Arch: python-pytest)" "$scratch/out" ||
    fail "off Debian: pytest not named as missing with its packages"
grep -q "command clang-format " "$scratch/out" || fail "off Debian: clang-format not named"
[[ ! -s $scratch/log ]] || fail "off Debian, nothing there: cmake or apt called"

# Off Debian, with all the build and the tests need but Debian's own tools: named as skipped,
# and it builds.
everything=(command:g++ command:cmake command:make command:pkg-config pkg-config:allegro
    command:dat pkg-config:libpng command:rsvg-convert pkg-config:x11 pkg-config:xext
    pkg-config:x11-xcb pkg-config:xcb-shm pkg-config:gtest command:python3 command:Xvfb
    command:convert command:desktop-file-validate command:appstreamcli command:openbox
    command:wmctrl command:groff python:pytest python:Xlib python:PIL command:clang-format
    command:clang-tidy)
present "${everything[@]}"
rm -rf "$tree/build"
run "$other" --tests || fail "off Debian, all there: failed"
grep -q "tests that need them are skipped" "$scratch/out" && grep -q "command lintian " "$scratch/out" ||
    fail "off Debian: lintian's absence not named"
! grep -q "install these" "$scratch/out" || fail "off Debian, all there: something named as needed"
grep -qx "cmake --preset tests" "$scratch/log" || fail "off Debian, all there: not built"
grep -q "apt-get" "$scratch/log" && fail "off Debian: apt called"

# One library missing: that one alone named.
present "${everything[@]/pkg-config:xcb-shm/}"
if run "$other"; then
    fail "off Debian, xcb-shm missing: succeeded"
fi
[[ $(grep -c "^  " "$scratch/out") == 1 ]] && grep -q "pkg-config module xcb-shm (Debian: libxcb-shm0-dev;" "$scratch/out" ||
    fail "off Debian, xcb-shm missing: not that alone named"

e2e_finish
